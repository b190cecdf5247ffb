// Fixtures for game-world tests: the application's five game particle pools made for one test and freed
// when it ends (the program keeps them for the whole run), and a flat terrain loaded into a ground.
#pragma once
#include "game/MyEngine.h"

#include <cstdint>

class Ground;

class GamePools {
public:
    // MyEngine::CreateParticlePools on the application.
    explicit GamePools(MyEngine& app);
    // Deletes the particles and arrays of the five pools and empties them.
    ~GamePools();
    GamePools(const GamePools&) = delete;
    GamePools& operator=(const GamePools&) = delete;

    // Live particles of a pool (0 for a bad index).
    int Live(int pool) const;

    MyEngine& App;
};

// Loads a flat terrain of n x n vertices (n = 32k + 1) at the height in tenths into the ground, so that
// HeightAt answers tenths / 10 for 0 <= x, z < n - 1; false when the ground refused the block.
bool LoadFlatTerrain(Ground* ground, int n, std::uint8_t tenths);
