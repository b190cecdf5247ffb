// The mission framework: objectives that a mission step waits for, the game's mission base with its step
// counter and accomplished flags, and the campaign mission with its enemy pools and spawning.
#pragma once
#include "engine/Mission.h"
#include "engine/Vector.h"
#include "world/EnemyKinds.h"
#include <cstdint>

class Actor;
class Character;
class GameLevel;
class Item;
class MasterWitch;
class MyEngine;
class Pickup;

class Objective {
public:
    explicit Objective(MyEngine* app);
    virtual ~Objective();
    Objective(const Objective&) = delete;
    Objective& operator=(const Objective&) = delete;

    // Slot 0: updates Met; nothing here.
    virtual void Check();
    // Check, then Met.
    bool IsMet();

    MyEngine* App;
    bool Met;
};

class LevelObjective : public Objective {
public:
    // Keeps the application's current level.
    explicit LevelObjective(MyEngine* app);
    ~LevelObjective() override;

    MyEngine* App;          // the same application object
    GameLevel* Level;       // MyEngine::CurrentLevel at construction
};

class KillAllObjective : public LevelObjective {
public:
    static constexpr int MaxTargets = 1024;

    explicit KillAllObjective(MyEngine* app);
    ~KillAllObjective() override;

    // Met when none of the targets is alive in the level any more.
    void Check() override;
    // Appends the target while fewer than 1024 are listed; nothing otherwise.
    void Add(Actor* target);

    std::int32_t Count;
    Actor* Targets[MaxTargets];
};

class CollectAllObjective : public LevelObjective {
public:
    static constexpr int MaxItems = 1024;

    explicit CollectAllObjective(MyEngine* app);
    ~CollectAllObjective() override;

    // Met when every listed item has been taken.
    void Check() override;
    // Appends the item while fewer than 1024 are listed; nothing otherwise.
    void Add(Pickup* item);

    std::int32_t Count;
    Pickup* Items[MaxItems];
};

class ReachPointObjective : public LevelObjective {
public:
    explicit ReachPointObjective(MyEngine* app);
    ~ReachPointObjective() override;

    // Met when the player is near the target point.
    void Check() override;

    Vector Target;          // (0, 0, 0) until the script sets it
};

class AlliesUnhurtObjective : public LevelObjective {
public:
    explicit AlliesUnhurtObjective(MyEngine* app);
    ~AlliesUnhurtObjective() override;

    // Counts the hurt objects of the player's side into HurtCount; Met by that count.
    void Check() override;

    std::int32_t HurtCount; // objects of the player's side below 80 % of their maximum health
};

// The game's mission base: the engine's per-frame script with the step machine's fields. (The engine's class
// is called Mission, so the game's base takes this name.)
class GameMission : public ::Mission {
public:
    explicit GameMission(MyEngine* app);
    ~GameMission() override;

    MyEngine* App;
    ::Objective* Objective;     // what the waiting step tests; null at construction
    bool AccomplishedFirst;     // set by the last step
    bool AccomplishedSecond;    // set by CampaignMission's constructor and by the last step
    std::int32_t Step;          // 0 at construction, 1 after Start
};

class CampaignMission : public GameMission {
public:
    static constexpr int PoolKindCount = PoolKind::Count;
    static constexpr int PoolSize = 100;
    static constexpr int MasterWitchCount = 7;

    // Empty pools, no weather, start point (230, 7, 251); the second accomplished flag set.
    explicit CampaignMission(MyEngine* app);
    ~CampaignMission() override;

    // Slot 0: makes the master witches and sets up the mission's common parts.
    void Start() override;

    // Makes count members of the pool kind (at most 100); kinds without a class make nothing.
    void FillPool(int kind, int count);
    // The next member of the pool not yet handed out; null when the pool is used up.
    Character* TakeFromPool(int kind);
    // Puts count pool members into play around (x, z), listed in the objective when one is given.
    void SpawnGroup(float x, float z, int kind, int count, KillAllObjective* objective);

    std::int32_t PoolNext[PoolKindCount];
    std::int32_t PoolCount[PoolKindCount];
    Character* Pools[PoolKindCount][PoolSize];
    bool Rain;
    bool Storm;
    ::Item* BookPage;
    Vector StartPoint;
    MyEngine* App;              // the application object again
    GameLevel* Level;           // MyEngine::CurrentLevel at construction
    ::MasterWitch* MasterWitches[MasterWitchCount];
};
