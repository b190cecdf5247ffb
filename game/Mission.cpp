// Objectives, the game's mission base and the campaign mission with its enemy pools.
// Mission scripts derive from the campaign mission.
#include "game/Mission.h"

#include "game/MyEngine.h"

#include "engine/GameClock.h"
#include "engine/Log.h"
#include "world/Dragon.h"
#include "world/EnemyKinds.h"
#include "world/GameLevel.h"
#include "world/GoblinTurret.h"
#include "world/Item.h"
#include "world/Leprechaun.h"
#include "world/Player.h"
#include "platform/Random.h"

#include <algorithm>

// Met starts false, so an objective reads as unmet until its own Check sets it.
Objective::Objective(MyEngine* app) : App(app), Met(false) {}

Objective::~Objective() = default;

// The base check leaves Met as it is, so a plain Objective stays unmet unless Met is set directly.
void Objective::Check() {}

// Every query runs Check first, so the answer reflects the world at the moment of the call and
// callers never need to call Check themselves.
bool Objective::IsMet() {
    Check();
    return Met;
}

// The level is read once here, so an objective made with a null application or before a level
// exists keeps a null level afterwards.
LevelObjective::LevelObjective(MyEngine* app)
    : Objective(app), App(app), Level(app ? app->CurrentLevel : nullptr) {}

LevelObjective::~LevelObjective() = default;

KillAllObjective::KillAllObjective(MyEngine* app) : LevelObjective(app), Count(0), Targets() {}

KillAllObjective::~KillAllObjective() = default;

// Met starts true and is cleared by any listed target whose health is still above zero. Null
// entries and dead targets count as done, so an empty list is met at once. Example: targets with
// health 0, 12 and 0 leave Met false.
void KillAllObjective::Check() {
    Met = true;
    for (int i = 0; i < Count; ++i)
        if (Targets[i] != nullptr && Targets[i]->Health > 0.0f) Met = false;
}

// Targets past the 1024th are dropped without notice, so they never hold the objective back.
void KillAllObjective::Add(Actor* target) {
    if (Count < MaxTargets) Targets[Count++] = target;
}

CollectAllObjective::CollectAllObjective(MyEngine* app) : LevelObjective(app), Count(0), Items() {}

CollectAllObjective::~CollectAllObjective() = default;

// An item counts as collected once it is no longer in the level. As with kill-all, null entries
// count as done and an empty list is met immediately.
void CollectAllObjective::Check() {
    Met = true;
    for (int i = 0; i < Count; ++i)
        if (Items[i] != nullptr && Items[i]->InLevel) Met = false;
}

// Items past the 1024th are dropped without notice.
void CollectAllObjective::Add(Pickup* item) {
    if (Count < MaxItems) Items[Count++] = item;
}

ReachPointObjective::ReachPointObjective(MyEngine* app)
    : LevelObjective(app), Target(0.0f, 0.0f, 0.0f) {}

ReachPointObjective::~ReachPointObjective() = default;

void ReachPointObjective::Check() {
    const ::Player* player = App != nullptr ? App->Player : nullptr;
    // Without a player the point cannot be reached, so Met is cleared rather than left at its last
    // value.
    if (player == nullptr) {
        Met = false;
        return;
    }
    const Vector& at = player->Placement.position;
    const float dx = Target.x - at.x;
    const float dy = Target.y - at.y;
    const float dz = Target.z - at.z;
    // Squared distances are compared, so no square root is needed. A player at (232, 7, 253)
    // against the target (230, 7, 251) gives 4 + 0 + 4 = 8 < 9, which is met. A player at (233, 7,
    // 251) gives exactly 9, which is not.
    Met = dx * dx + dy * dy + dz * dz < ReachRadiusSquared;
}

AlliesUnhurtObjective::AlliesUnhurtObjective(MyEngine* app) : LevelObjective(app), HurtCount(0) {}

AlliesUnhurtObjective::~AlliesUnhurtObjective() {
    // Without the application's allies objective no ally counts as hurt for the player.
    if (App != nullptr && App->AlliesObjective == this) App->AlliesHurtCount = 0;
}

void AlliesUnhurtObjective::Check() {
    // Both results are reset first, so a call without a level or a player reports met with a count
    // of zero.
    Met = true;
    HurtCount = 0;
    const ::Player* player = App != nullptr ? App->Player : nullptr;
    if (Level != nullptr && player != nullptr) {
        for (int i = 0; i < Level->ObjectCount; ++i) {
            const Actor* ally = dynamic_cast<const Actor*>(Level->Objects[i]);
            // The cast skips non-actor scenery, and the team test skips enemies and the player, so
            // only the player's teammates are counted.
            if (ally == nullptr || ally == player || ally->Team != player->Team) continue;
            // With MaxHealth 100 the threshold is 80: health 79.9 counts as hurt, while exactly 80
            // does not.
            if (ally->Health < HurtFraction * ally->MaxHealth) {
                Met = false;
                ++HurtCount;
            }
        }
    }
    // The application's own allies objective hands its count to the world, where the player reads it.
    if (App != nullptr && App->AlliesObjective == this) App->AlliesHurtCount = HurtCount;
}

GameMission::GameMission(MyEngine* app)
    : App(app), Objective(nullptr), AccomplishedFirst(false), AccomplishedSecond(false), Step(0) {}

// Deleting the current objective after the replaced ones cannot free it twice, because
// SetObjective removes an objective from Replaced when it becomes current again.
GameMission::~GameMission() {
    for (::Objective* replaced : Replaced) delete replaced;
    delete Objective;
}

void GameMission::SetObjective(::Objective* next) {
    // Setting the current objective again returns early, so it is never pushed onto Replaced while
    // still in use.
    if (next == Objective) return;
    // The old objective is parked rather than deleted, because a script may still hold its
    // pointer, for example to keep adding groups to it.
    if (Objective != nullptr) Replaced.push_back(Objective);
    // An objective set again is no longer a replaced one.
    Replaced.erase(std::remove(Replaced.begin(), Replaced.end(), next), Replaced.end());
    Objective = next;
}

bool GameMission::StepReady(int stepCount) {
    if (Objective == nullptr) return false;
    // IsMet runs before the step test, so Check side effects keep happening when no step waits,
    // such as the allies objective publishing its hurt count.
    const bool met = Objective->IsMet();
    // Step 0 (before Start) and any step beyond stepCount never fire. With stepCount 30, step 31
    // returns false even when the objective is met.
    if (Step < 1 || Step > stepCount) return false;
    return met;
}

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
    AccomplishedFirst = false;
    // The page is made once and reused by every PlacePage call, so marking it as a target here
    // covers each later placement.
    BookPage = MakeItem(PickupKind::BookPage);
    if (BookPage != nullptr) BookPage->MissionTarget = true;
}

CampaignMission::~CampaignMission() {
    // With a level, every pooled member and master witch was handed over through Adopt, so freeing
    // them here as well would free them twice.
    if (Level != nullptr) return;  // the level frees what it was handed
    // Only the first PoolCount entries of a kind were ever filled; null members of kinds without a
    // class are skipped.
    for (int kind = 0; kind < PoolKindCount; ++kind)
        for (int i = 0; i < PoolCount[kind]; ++i) {
            if (Pools[kind][i] == nullptr) continue;
            Pools[kind][i]->FreeModel();
            delete Pools[kind][i];
        }
    for (MasterWitch* witch : MasterWitches) {
        if (witch == nullptr) continue;
        witch->FreeModel();
        delete witch;
    }
}

::Item* CampaignMission::MakeItem(int kind) {
    if (Level == nullptr) return nullptr;
    ::Item* item = dynamic_cast<::Item*>(Level->SpawnPickup(kind));
    Level->Adopt(item);
    return item;
}

void CampaignMission::Start() {
    // Only empty entries are filled, so a second Start keeps the witches already made.
    for (MasterWitch*& witch : MasterWitches) {
        if (witch == nullptr) {
            witch = new MasterWitch(App);
            // The witch is owned by the level from here but stays out of play until
            // PlaceMasterWitch adds it.
            if (Level != nullptr) Level->Adopt(witch);
        }
    }
}

void CampaignMission::FillPool(int kind, int count) {
    // A kind outside the table leaves every pool untouched.
    if (kind < 0 || kind >= PoolKindCount) return;
    if (count < 0) count = 0;
    // An oversized request is logged and cut. For example, FillPool(kind, 150) logs the kind and
    // makes 100 members.
    if (count > PoolSize) {
        Log("Pool too large: kind ");
        LogInt(kind);
        Log(" cut to 100\n");
        count = PoolSize;
    }
    PoolCount[kind] = count;
    // Refilling a kind restarts the hand-out at its first new member.
    PoolNext[kind] = 0;
    for (int i = 0; i < count; ++i) {
        Character* member = nullptr;
        switch (kind) {
        case PoolKind::Witch: member = new Witch(App); break;
        case PoolKind::Pumpkin: member = new Pumpkin(App); break;
        case PoolKind::Ghost: member = new Ghost(App); break;
        case PoolKind::Leprechaun: member = new Leprechaun(App); break;
        case PoolKind::FlyingGoblin: member = new FlyingGoblin(App); break;
        case PoolKind::GoblinTurret: member = new GoblinTurret(App); break;
        case PoolKind::Skull: member = new Skull(App); break;
        case PoolKind::Dragon: member = new Dragon(App); break;
        case PoolKind::MasterWitch: member = new MasterWitch(App); break;
        // A kind without a case leaves a null member, and TakeFromPool hands these nulls out like
        // any other member.
        default: break;
        }
        Pools[kind][i] = member;
        if (member != nullptr && Level != nullptr) Level->Adopt(member);
    }
}

Character* CampaignMission::TakeFromPool(int kind) {
    // Members are handed out in order. With PoolCount 4, four calls return members 0 to 3 and the
    // fifth falls through to the log.
    if (kind >= 0 && kind < PoolKindCount && PoolNext[kind] != PoolCount[kind])
        return Pools[kind][PoolNext[kind]++];
    // A used-up pool: handing its first member out again would put one object into the level twice.
    Log("Critical Object Error\n");
    LogInt(kind);
    Log("\n");
    return nullptr;
}

void CampaignMission::SpawnGroup(float x, float z, int kind, int count, KillAllObjective* objective) {
    for (int i = 0; i < count; ++i) {
        Character* member = TakeFromPool(kind);
        // A null from an exhausted pool is skipped, so the loop still runs count times but places
        // fewer members.
        if (member == nullptr) continue;
        // Each offset is reduced by 10 below. For example, dx 3 and dz 17 put the member at (x −
        // 7, 10, z + 7).
        const int dz = Random() % 20;
        const int dx = Random() % 20;
        member->Placement.position.Set(x + static_cast<float>(dx) - 10.0f, 10.0f,
                                       z + static_cast<float>(dz) - 10.0f);
        member->Placement.Yaw(static_cast<float>(Random() % 360));
        // The position and heading are set before the member enters the level.
        if (Level != nullptr) Level->AddObject(member);
        // Without an objective the group serves as guards: the members are neither marked as
        // targets nor counted.
        if (objective != nullptr) {
            member->MissionTarget = true;
            objective->Add(member);
        }
    }
}

void CampaignMission::Say(const LocalText& text) {
    if (App != nullptr) App->ShowMasterText(text);
}

void CampaignMission::Reward(int points, const char* text) {
    ::Player* player = App != nullptr ? App->Player : nullptr;
    if (player != nullptr) player->AddExperience(points, text);
}

void CampaignMission::Burst() {
    if (App != nullptr) App->StartBurst = true;
}

void CampaignMission::PlaceMasterWitch(int index, float x, float y, float z) {
    KillAllObjective* objective = NewKillAll();
    // The new empty objective is already current when the index is checked. A bad index therefore
    // leaves the step waiting on an empty kill-all, which is met at once.
    if (index < 0 || index >= MasterWitchCount || MasterWitches[index] == nullptr) return;
    MasterWitch* witch = MasterWitches[index];
    PlaceTarget(witch, x, y, z);
    objective->Add(witch);
}

void CampaignMission::PlaceTarget(Character* target, float x, float y, float z) {
    if (target == nullptr) return;
    target->Placement.position.Set(x, y, z);
    // The heading is the remainder of Random() modulo 360, applied as whole degrees.
    target->Placement.Yaw(static_cast<float>(Random() % 360));
    if (Level != nullptr) Level->AddObject(target);
    target->MissionTarget = true;
}

void CampaignMission::PlacePage(float x, float z) {
    // NewCollectAll makes a fresh objective, so the next step waits only for this page.
    PlaceItem(BookPage, x, z, NewCollectAll());    // the page is a mission target from the start
}

void CampaignMission::PlaceItem(::Item* item, float x, float z, CollectAllObjective* objective) {
    if (item == nullptr) return;
    // The item enters the level before it is moved, and PlaceOnGround then settles its height at
    // (x, z) from whatever y it already had.
    if (Level != nullptr) Level->AddPickup(item);
    item->Placement.position.x = x;
    item->Placement.position.z = z;
    item->PlaceOnGround();
    // The objective is used without a null check, so callers must pass a valid one.
    objective->Add(item);
    item->MissionTarget = true;
}

void CampaignMission::PlaceGuardedItem(::Item* item, float x, float z, CollectAllObjective* objective, int kind,
                                       int count) {
    if (item != nullptr) {
        // The item starts at height 10 and is grounded before it enters the level, which is the
        // reverse of the order in PlaceItem.
        item->Placement.position.Set(x, 10.0f, z);
        item->PlaceOnGround();
        if (Level != nullptr) Level->AddPickup(item);
        objective->Add(item);
        item->MissionTarget = true;
    }
    // The guards are spawned even without an item; with no objective they never hold the step
    // back.
    SpawnGroup(x, z, kind, count, nullptr);
}

void CampaignMission::ReachPoint(const Vector& point) {
    ReachPointObjective* objective = new ReachPointObjective(App);
    // Target is copied, so later changes to the caller's vector do not move the objective.
    objective->Target = point;
    SetObjective(objective);
}

void CampaignMission::ReturnToStart() {
    ReachPoint(StartPoint);
}

KillAllObjective* CampaignMission::NewKillAll() {
    // The caller keeps the returned pointer to add targets, while SetObjective gives the mission
    // ownership for freeing.
    KillAllObjective* objective = new KillAllObjective(App);
    SetObjective(objective);
    return objective;
}

CollectAllObjective* CampaignMission::NewCollectAll() {
    CollectAllObjective* objective = new CollectAllObjective(App);
    SetObjective(objective);
    return objective;
}

void CampaignMission::ClearPage() {
    // Each Clear method zeroes one of the player's carried counts. The scripts call them when the
    // items are handed in, so the next collection starts from none.
    if (App != nullptr && App->Player != nullptr) App->Player->BookPage = 0;
}

void CampaignMission::ClearChickens() {
    if (App != nullptr && App->Player != nullptr) App->Player->Chickens = 0;
}

void CampaignMission::ClearPots() {
    if (App != nullptr && App->Player != nullptr) App->Player->Pots = 0;
}

void CampaignMission::ClearFaeries() {
    if (App != nullptr && App->Player != nullptr) App->Player->Faeries = 0;
}

void CampaignMission::ClearFrogs() {
    if (App != nullptr && App->Player != nullptr) App->Player->Frogs = 0;
}

void CampaignMission::Finish() {
    // Mission01::Update saved Step before calling this and then writes its own step + 1. The net
    // advance is therefore still one.
    ++Step;
    AccomplishedFirst = true;
    AccomplishedSecond = true;
    // The end time is measured from the game clock: called at 120000 ms, the loop ends at 125000
    // ms.
    if (App != nullptr) App->EndTime = GameClock::Now() + EndDelay;
}
