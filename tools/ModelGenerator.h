// Procedural low-poly models of the data set: creatures, buildings, items and scenery built from boxes,
// cylinders, cones and spheres, with named bones, simple clips and the swatches of the shared model texture.
#pragma once

#include "tools/ModelWriter.h"

#include <string>
#include <vector>

class ModelGenerator {
public:
    // The model of the recipe (see the data manifest); false in known for an unknown recipe (the model is
    // then a single cube).
    static ModelWriter Make(const std::string& recipe, bool* known = nullptr);
    // The texture files the models' materials name.
    static std::vector<std::string> TexturesUsed();
    // The recipes this generator knows.
    static std::vector<std::string> Recipes();
};
