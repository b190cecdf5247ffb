// The mission framework: objectives that a mission step waits for, the game's mission base with its step
// counter and accomplished flags, and the campaign mission with its enemy pools and spawning.
#pragma once
#include "engine/Language.h"
#include "engine/Mission.h"
#include "engine/Vector.h"
#include "world/EnemyKinds.h"
#include <cstdint>
#include <vector>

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
    static constexpr float ReachRadiusSquared = 9.0f;   // nearer than 3 units

    explicit ReachPointObjective(MyEngine* app);
    ~ReachPointObjective() override;

    // Met when the player is near the target point.
    void Check() override;

    Vector Target;          // (0, 0, 0) until the script sets it
};

class AlliesUnhurtObjective : public LevelObjective {
public:
    static constexpr float HurtFraction = 0.8f;         // below this share of the maximum health is hurt

    explicit AlliesUnhurtObjective(MyEngine* app);
    ~AlliesUnhurtObjective() override;

    // Counts the hurt objects of the player's side into HurtCount; Met by that count. The application's
    // allies objective also sets the world's AlliesHurtCount to it (and back to 0 when it goes).
    void Check() override;

    std::int32_t HurtCount; // objects of the player's side below 80 % of their maximum health
};

// The game's mission base: the engine's per-frame script with the step machine's fields. (The engine's class
// is called Mission, so the game's base takes this name.)
class GameMission : public ::Mission {
public:
    explicit GameMission(MyEngine* app);
    // Frees the objective still waiting and every objective it replaced.
    ~GameMission() override;
    GameMission(const GameMission&) = delete;
    GameMission& operator=(const GameMission&) = delete;

    // Makes next the objective the waiting step tests. The replaced one is no longer tested but is kept until
    // the mission ends, so whatever still holds it may read it.
    void SetObjective(::Objective* next);
    // The script's frame: tests the objective (every frame, whatever the step) and returns true when step 1..
    // stepCount waits and its objective is met, so the caller runs that step's actions and moves on.
    bool StepReady(int stepCount);

    MyEngine* App;
    ::Objective* Objective;     // what the waiting step tests; null at construction
    bool AccomplishedFirst;     // set by the last step
    bool AccomplishedSecond;    // set by CampaignMission's constructor and by the last step
    std::int32_t Step;          // 0 at construction, 1 after Start

private:
    std::vector<::Objective*> Replaced;  // objectives replaced during the mission, freed with it
};

class CampaignMission : public GameMission {
public:
    static constexpr int PoolKindCount = PoolKind::Count;
    static constexpr int PoolSize = 100;
    static constexpr int MasterWitchCount = 7;
    static constexpr std::uint32_t EndDelay = 5000;     // ms from the last step to the end of the frame loop

    // Empty pools, no weather, start point (230, 7, 251); the second accomplished flag set; the book page
    // made (null when the level cannot make it).
    explicit CampaignMission(MyEngine* app);
    // Without a level the pooled enemies and master witches were never handed to one: freed here.
    ~CampaignMission() override;

    // Slot 0: makes the seven master witches (kept for the level, not placed yet).
    void Start() override;

    // Makes count members of the pool kind (cut to 0..100); kinds without a class make null members and a
    // kind outside 0..19 makes nothing. The members wait in the pool; the level frees them with itself.
    void FillPool(int kind, int count);
    // The next member of the pool not yet handed out; null (after "Critical Object Error\n", the kind and
    // "\n" in the log) when the pool is used up or the kind is outside the table.
    Character* TakeFromPool(int kind);
    // Puts count pool members into play around (x, z) at height 10, each turned at random; with an objective
    // each is a mission target listed in it. A used-up pool places nothing more.
    void SpawnGroup(float x, float z, int kind, int count, KillAllObjective* objective);

    // The step actions of the mission scripts.
    // The master speaks the text.
    void Say(const LocalText& text);
    // points experience with the given message, or the player's standard one for null; nothing without a
    // player.
    void Reward(int points, const char* text = nullptr);
    // The start point shows its sparkle burst once.
    void Burst();
    // The character (when there is one) at (x, y, z), turned at random, in play as a mission target.
    void PlaceTarget(Character* target, float x, float y, float z);
    // Master witch index at (x, y, z), turned at random, in play as the new objective's only target; nothing
    // but an empty objective when the index is outside 0..6.
    void PlaceMasterWitch(int index, float x, float y, float z);
    // The book page into the level on the ground at (x, z) as the new objective's only item.
    void PlacePage(float x, float z);
    // The item (when there is one) into the level, then on the ground at (x, z), a mission target listed in
    // the objective.
    void PlaceItem(::Item* item, float x, float z, CollectAllObjective* objective);
    // The item (when there is one) on the ground from (x, 10, z), then into the level as a mission target listed in
    // the objective; then count members of the pool kind around (x, z) as its guards, not targets.
    void PlaceGuardedItem(::Item* item, float x, float z, CollectAllObjective* objective, int kind, int count);
    // The player must fly to the point: a reach-point objective at a copy of it.
    void ReachPoint(const Vector& point);
    // The player must fly back to the start point: ReachPoint(StartPoint).
    void ReturnToStart();
    // A new empty kill-all objective, made the objective: the step's groups go into it.
    KillAllObjective* NewKillAll();
    // A new empty collect-all objective, made the objective.
    CollectAllObjective* NewCollectAll();
    // The things the player carries for the scripts; nothing without a player.
    void ClearPage();
    void ClearChickens();
    void ClearPots();
    void ClearFaeries();
    void ClearFrogs();
    // The last step: step + 1, both accomplished flags, the frame loop ends 5000 ms of game time later.
    void Finish();

protected:
    // A mission item of the pick-up kind, made by the level (not put into it) and handed to it; null without
    // a level or when the level makes nothing of the kind.
    ::Item* MakeItem(int kind);

public:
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
