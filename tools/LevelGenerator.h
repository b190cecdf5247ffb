// The five mission levels of the data set: rolling land with mountains at the rim, flattened places for the
// villages, farms, mills, smithies, towers and stone circles of the missions, the master and the start point.
#pragma once

#include "tools/LevelWriter.h"

#include <vector>

class Ground;

// A place of a mission level whose ground is made flat: the ground within Radius of (X, Z) is made one height,
// and the land around blends into it over LevelGenerator::BlendWidth more units.
struct FlatPlace {
    float X, Z, Radius;
};

class LevelGenerator {
public:
    static constexpr int GridSize = 513;      // 16 x 16 chunks of 32 cells
    static constexpr int ColourMapSize = 512; // one colour texel per unit

    // Fills the ground (made ready here with Ground::Init) and the level data of mission 1..5. False for a
    // mission number outside 1..5 or a ground that could not be made ready.
    static bool Build(int mission, Ground& ground, LevelFileData* data);

    // The start point of the mission (the point the mission script uses), for tests.
    static void StartPoint(int mission, float* x, float* y, float* z);

    // How far the flat ground of a place blends into the land around it.
    static constexpr float BlendWidth = 20.0f;
    // The flat places of mission 1..5 (the start point, the sites, the scripted points), in the order they are
    // made, for tests; none for another number.
    static std::vector<FlatPlace> FlatPlaces(int mission);
};
