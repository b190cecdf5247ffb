// Game-world test fixtures: the game particle pools of one test (freed at its end, their indices put back to
// -1 so that nothing spawns from freed particles) and flat terrains.
#include "tests/support/WorldFixtures.h"

#include "engine/Ground.h"
#include "engine/Particle.h"
#include "tests/support/TerrainBlock.h"

#include <cstdio>

GamePools::GamePools(MyEngine& app) : App(app) { App.CreateParticlePools(); }

GamePools::~GamePools() {
    int* pools[] = {&App.WavePool, &App.RavenPool, &App.LightPool, &App.FeatherPool, &App.EmberPool};
    for (int* pool : pools) {
        App.FreeParticlePool(*pool);
        *pool = -1;
    }
}

int GamePools::Live(int pool) const {
    return pool >= 0 && pool < App.PoolCount ? App.PoolLive[pool] : 0;
}

bool LoadFlatTerrain(Ground* ground, int n, std::uint8_t tenths) {
    if (ground == nullptr)
        return false;
    std::FILE* file = TerrainFile(TerrainBlock::Flat(n, 32, tenths).Bytes());
    if (file == nullptr)
        return false;
    const bool loaded = ground->Load(file);
    std::fclose(file);
    return loaded;
}
