// Procedural low-poly models of the data set: every creature, building, item and piece of scenery as a
// ".3do" model built from boxes, cylinders, cones and spheres, with named bones and simple animation clips,
// coloured through the swatches of the shared model texture.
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
