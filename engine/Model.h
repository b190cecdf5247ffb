// A loaded ".3do" model: the shared form that the renderer's model registry keeps by path and makes
// instances from. This header holds only what the registry needs; the model code fills in the rest.
#pragma once

class ModelInstance;
struct Orientation;
class Renderer;

class Model {
public:
    explicit Model(::Renderer* renderer);

    // Reads the file at path (a data path below the renderer's object folder). A file that cannot be read
    // leaves the model empty; nothing is reported.
    void Load(const char* path);
    // Poses the model's bones and vertices; null = no placement.
    void UpdatePose(const Orientation* placement);
    // Vertex normals from the posed faces.
    void ComputeNormals();
    // A new instance at the scale, owned by the caller; null while the model has nothing to draw.
    ModelInstance* CreateInstance(float scale);

    ::Renderer* Renderer;
    char Path[512];  // the path given to Load
};
