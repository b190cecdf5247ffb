// The game world on its own: this program links the world, engine and platform libraries and nothing of the
// application, so its link shows the world needs nothing above it; a started GameWorld plays a small level.
#include "engine/Actor.h"
#include "engine/Engine.h"
#include "engine/GameClock.h"
#include "engine/Level.h"
#include "engine/Mission.h"
#include "engine/Projectile.h"
#include "platform/SystemClock.h"
#include "platform/null/NullBackends.h"
#include "world/Building.h"
#include "world/GameLevel.h"
#include "world/GameWorld.h"
#include "world/Player.h"

#include <gtest/gtest.h>

namespace {

// The per-frame script of the test: each frame hurts the ally a little more, reads the player's mana rate,
// and ends the frame loop after the last one.
class Script : public Mission {
public:
    Script(GameWorld* world, Building* ally, int frames) : World(world), Ally(ally), FramesLeft(frames) {}

    void Update() override {
        Ally->Health = 0.5f * Ally->MaxHealth;
        World->AlliesHurtCount = 10;
        Regen = World->Player->ManaRegen;
        ++Frames;
        SystemClock::AdvanceFake(16);
        if (--FramesLeft == 0) World->QuitFlag = true;
    }

    GameWorld* World;
    Building* Ally;
    int FramesLeft;
    int Frames = 0;
    float Regen = -1.0f;
};

TEST(WorldAlone, AGameWorldRunsTheFrameLoopWithALevelThePlayerAndTheWorldEffects) {
    SystemClock::UseFake(100000);
    GameClock::Start();
    {
        NullBackends backends;
        GameWorld world(&backends);
        ASSERT_TRUE(world.Engine::Init());
        world.LoadResources();   // no data here: every shared resource stays null, nothing fails
        world.CreateParticlePools();
        for (int pool : {world.WavePool, world.RavenPool, world.LightPool, world.FeatherPool, world.EmberPool})
            EXPECT_GE(pool, 0);

        GameLevel* level = new GameLevel(&world);
        world.World = level;
        world.CurrentLevel = level;
        world.Terrain = level->Terrain;
        Player* player = new Player(&world);
        world.Player = player;
        player->Placement.position.Set(16.0f, 10.0f, 16.0f);
        level->AddObject(player);
        Building* ally = new Building(&world);
        ally->Placement.position.Set(18.0f, 10.0f, 16.0f);
        level->Adopt(ally);
        level->AddObject(ally);

        // Frames of the engine's own loop: the level updates the player, which reads the count the script
        // set in the frame before.
        Script script(&world, ally, 3);
        world.Mission = &script;
        world.Run();
        world.Mission = nullptr;
        EXPECT_EQ(script.Frames, 3);
        EXPECT_NEAR(script.Regen, 0.01f * 0.5f * 0.5f, 1e-7f);

        // The world effects work on the world alone: area damage hurts the ally, an explosion fills pools.
        const float before = ally->Health;
        world.DamageArea(ally->Placement.position, 100.0f, 5.0f, nullptr, 6);
        EXPECT_LT(ally->Health, before);
        Orientation at;
        at.position.Set(16.0f, 10.0f, 16.0f);
        world.SpawnExplosion(at, 0);
        EXPECT_EQ(world.PoolLive[world.WavePool], 1);

        // The world frees the level it still holds, its pools and its shot; the player is the owner's.
        world.Player = nullptr;
        world.CurrentLevel = nullptr;
        world.Terrain = nullptr;
        level->Release();
        delete level;
        world.World = nullptr;
        delete player;
    }
    SystemClock::UseReal();
}

}  // namespace
