// The game world's classes link and construct: a game level with its owned parts and one object of each
// family, made with an application that has not been started, then freed.
#include "engine/Engine.h"
#include "game/Mission.h"
#include "game/MyEngine.h"
#include "game/SaveGame.h"
#include "platform/null/NullBackends.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/WorldHarness.h"
#include "world/Building.h"
#include "world/Dragon.h"
#include "world/EnemyKinds.h"
#include "world/FarmAnimal.h"
#include "world/GameLevel.h"
#include "world/GameParticles.h"
#include "world/GoblinTurret.h"
#include "world/Item.h"
#include "world/Leprechaun.h"
#include "world/MasterMage.h"
#include "world/Player.h"
#include "world/Rain.h"
#include "world/SpellKinds.h"

#include <gtest/gtest.h>

#include <memory>

// The application is never started, so only construction and freeing are checked. A difficulty of
// 1.5 scales the dragon's health.
TEST(WorldSkeleton, ObjectsOfEveryFamilyAreMadeAndFreedWithTheirSides) {
    ScratchFolder scratch;
    NullBackends backends;
    MyEngine app(&backends);
    app.DifficultyFactor = 1.5f;

    auto level = std::make_unique<GameLevel>(&app);
    app.CurrentLevel = level.get();
    EXPECT_EQ(level->App, &app);
    EXPECT_NE(level->RainEffect, nullptr);
    EXPECT_EQ(level->FogColour, 0xFF000042u);

    auto player = std::make_unique<Player>(&app);
    EXPECT_EQ(player->Team, Character::TeamFriends);
    EXPECT_FLOAT_EQ(player->MaxHealth, 750.0f);
    EXPECT_NE(player->Spells[Shot::Fireball], nullptr);

    // The order matters: the first six are friends and the remaining nine are enemies, as the two
    // loops below assume.
    std::unique_ptr<Character> characters[] = {
        std::make_unique<Building>(&app),     std::make_unique<Windmill>(&app),
        std::make_unique<StartPoint>(&app),   std::make_unique<FirePlace>(&app),
        std::make_unique<MasterMage>(&app),   std::make_unique<FarmAnimal>(&app),
        std::make_unique<Witch>(&app),        std::make_unique<MasterWitch>(&app),
        std::make_unique<Pumpkin>(&app),      std::make_unique<Ghost>(&app),
        std::make_unique<Skull>(&app),        std::make_unique<FlyingGoblin>(&app),
        std::make_unique<GoblinTurret>(&app), std::make_unique<Leprechaun>(&app),
        std::make_unique<Dragon>(&app),
    };
    for (int i = 0; i < 6; ++i) EXPECT_EQ(characters[i]->Team, Character::TeamFriends) << i;
    for (int i = 6; i < 15; ++i) EXPECT_EQ(characters[i]->Team, Character::TeamEnemies) << i;
    EXPECT_FLOAT_EQ(characters[14]->MaxHealth, 3000.0f);  // the dragon's 2000 x difficulty

    std::unique_ptr<Spell> shots[] = {
        std::make_unique<HomingShot>(&app), std::make_unique<OwlSpell>(&app),
        std::make_unique<EnemyShot>(&app),  std::make_unique<PumpkinShot>(&app),
        std::make_unique<CannonballShot>(&app),
    };
    EXPECT_FLOAT_EQ(static_cast<HomingSpell*>(shots[0].get())->TurnRate, 1.2f);

    Item item(&app);
    EmberParticle ember(&app);
    KillAllObjective objective(&app);
    // Adding the witch to the objective counts one object.
    objective.Add(characters[6].get());
    EXPECT_EQ(objective.Count, 1);
    CampaignMission mission(&app);
    EXPECT_TRUE(mission.AccomplishedSecond);
    // Slot 3 gives a file name with a two-digit slot number.
    SaveSlot slot(&app, 3);
    EXPECT_STREQ(slot.FileNameText, "Savegame03.sav");

    // The level is released before it is destroyed. The engine's pointer is cleared afterwards, so
    // the app keeps no pointer to the freed level.
    level->Release();
    level.reset();
    app.CurrentLevel = nullptr;
}

TEST(WorldSkeleton, HarnessStartsTheEngineWithAGameLevelInPlay) {
    WorldHarness world;
    ASSERT_TRUE(world.Started);
    EXPECT_EQ(world.App.World, world.Level);
    EXPECT_NE(world.App.Terrain, nullptr);
    Building* tower = new Building(&world.App);
    world.Level->Adopt(tower);
    world.Level->AddObject(tower);
    // A level update keeps the live building and adds nothing, so the count stays at one.
    EXPECT_EQ(world.Level->ObjectCount, 1);
    world.Level->Update();
    EXPECT_EQ(world.Level->ObjectCount, 1);
}
