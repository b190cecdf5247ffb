// The five mission levels of the data set: rolling land with mountains at the rim, flattened places for the
// villages, farms, mills, smithies, towers and stone circles of the missions, the master and the start point.
#pragma once

#include "tools/LevelWriter.h"

class Ground;

class LevelGenerator {
public:
    static constexpr int GridSize = 513;      // 16 x 16 chunks of 32 cells
    static constexpr int ColourMapSize = 512; // one colour texel per unit

    // Fills the ground (made ready here with Ground::Init) and the level data of mission 1..5. False for a
    // mission number outside 1..5 or a ground that could not be made ready.
    static bool Build(int mission, Ground& ground, LevelFileData* data);

    // The start point of the mission (the point the mission script uses), for tests.
    static void StartPoint(int mission, float* x, float* y, float* z);
};
