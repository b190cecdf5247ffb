// The model registry's side of a model: the path it was loaded from. Reading, posing and instancing belong
// to the model code, which replaces these bodies.
#include "engine/Model.h"

#include <cstdio>

Model::Model(::Renderer* renderer) : Renderer(renderer)
{
    Path[0] = '\0';
}

void Model::Load(const char* path)
{
    std::snprintf(Path, sizeof Path, "%s", path != nullptr ? path : "");
}

void Model::UpdatePose(const Orientation*) {}

void Model::ComputeNormals() {}

ModelInstance* Model::CreateInstance(float)
{
    return nullptr;
}
