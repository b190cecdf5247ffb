// Objectives, the game's mission base and the campaign mission with its enemy pools.
// Mission scripts derive from the campaign mission.
#include "game/Mission.h"

#include "game/MyEngine.h"

Objective::Objective(MyEngine* app) : App(app), Met(false) {}

Objective::~Objective() = default;

void Objective::Check() {}

bool Objective::IsMet() {
    Check();
    return Met;
}

LevelObjective::LevelObjective(MyEngine* app)
    : Objective(app), App(app), Level(app ? app->CurrentLevel : nullptr) {}

LevelObjective::~LevelObjective() = default;

KillAllObjective::KillAllObjective(MyEngine* app) : LevelObjective(app), Count(0), Targets() {}

KillAllObjective::~KillAllObjective() = default;

void KillAllObjective::Check() {
    // not built yet
}

void KillAllObjective::Add(Actor* target) {
    if (Count < MaxTargets) Targets[Count++] = target;
}

CollectAllObjective::CollectAllObjective(MyEngine* app) : LevelObjective(app), Count(0), Items() {}

CollectAllObjective::~CollectAllObjective() = default;

void CollectAllObjective::Check() {
    // not built yet
}

void CollectAllObjective::Add(Pickup* item) {
    if (Count < MaxItems) Items[Count++] = item;
}

ReachPointObjective::ReachPointObjective(MyEngine* app)
    : LevelObjective(app), Target(0.0f, 0.0f, 0.0f) {}

ReachPointObjective::~ReachPointObjective() = default;

void ReachPointObjective::Check() {
    // not built yet
}

AlliesUnhurtObjective::AlliesUnhurtObjective(MyEngine* app) : LevelObjective(app), HurtCount(0) {}

AlliesUnhurtObjective::~AlliesUnhurtObjective() = default;

void AlliesUnhurtObjective::Check() {
    // not built yet
}

GameMission::GameMission(MyEngine* app)
    : App(app), Objective(nullptr), AccomplishedFirst(false), AccomplishedSecond(false), Step(0) {}

GameMission::~GameMission() = default;

CampaignMission::CampaignMission(MyEngine* app)
    : GameMission(app),
      PoolNext(),
      PoolCount(),
      Pools(),
      Rain(false),
      Storm(false),
      BookPage(nullptr),
      StartPoint(230.0f, 7.0f, 251.0f),
      App(app),
      Level(app ? app->CurrentLevel : nullptr),
      MasterWitches() {
    AccomplishedSecond = true;
}

CampaignMission::~CampaignMission() = default;

void CampaignMission::Start() {
    // not built yet
}

void CampaignMission::FillPool(int kind, int count) {
    (void)kind;  // not built yet
    (void)count;
}

Character* CampaignMission::TakeFromPool(int kind) {
    (void)kind;  // not built yet
    return nullptr;
}

void CampaignMission::SpawnGroup(float x, float z, int kind, int count, KillAllObjective* objective) {
    (void)x;  // not built yet
    (void)z;
    (void)kind;
    (void)count;
    (void)objective;
}
