// Tests of the level container: the live and removed ranges of the object list, removal during the update
// pass, additions updated in the same pass, the full lists, projectile spawning, pick-ups taken before they
// are drawn, plain scenery in passes that need actors, and the objects the level deletes with itself.
#include "engine/Level.h"

#include "engine/Actor.h"
#include "engine/Engine.h"
#include "engine/GameClock.h"
#include "engine/Log.h"
#include "engine/ModelInstance.h"
#include "engine/Pickup.h"
#include "engine/Projectile.h"
#include "engine/RenderQueue.h"
#include "engine/Renderer.h"
#include "engine/SceneObject.h"
#include "platform/SanitizerHooks.h"
#include "platform/SystemClock.h"
#include "platform/null/NullBackends.h"
#include "tests/support/FileText.h"
#include "tests/support/ModelFixtures.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// An actor that reports what the level does to it.
class Probe : public Actor {
public:
    Probe(Engine* app, Level* level) : Actor(app), level(level) {}
    ~Probe() override
    {
        if (destroyed != nullptr)
            ++*destroyed;
    }

    bool Update() override
    {
        ++updates;
        if (onUpdate)
            onUpdate(*this);
        return alive;
    }
    void OnDeath() override
    {
        ++deaths;
        listedAtDeath = Index() >= 0 && Index() < level->ObjectCount;
        GridCell* cell = level->Grid.CellAt(Placement.position);
        inGridAtDeath = false;
        for (int i = 0; i < cell->Count; ++i)
            inGridAtDeath = inGridAtDeath || cell->Ids[i] == this;
        if (onDeath)
            onDeath(*this);
    }
    void OnAdded() override { ++added; }
    void FreeModel() override { ++freed; }
    bool TryPickup(Pickup*) override { return ++pickupTries > refusePickups; }

    // The first entry of the object list holding this probe, or -1.
    int Index() const
    {
        for (int i = 0; i < Level::ListSize; ++i)
            if (level->Objects[i] == this)
                return i;
        return -1;
    }

    Level* level;
    bool alive = true;
    int updates = 0, deaths = 0, added = 0, freed = 0, pickupTries = 0;
    int refusePickups = 1 << 30;  // TryPickup says yes from this call on (+1)
    bool listedAtDeath = false, inGridAtDeath = false;
    int* destroyed = nullptr;
    std::function<void(Probe&)> onUpdate, onDeath;
};

// Scenery that is no actor but can still leave the level.
class Scenery : public SceneObject {
public:
    explicit Scenery(Engine* app) : SceneObject(app) {}
    bool Update() override { return alive; }
    bool alive = true;
};

class CountedPickup : public Pickup {
public:
    explicit CountedPickup(Engine* app) : Pickup(app) {}
    bool Update() override
    {
        ++updates;
        return Pickup::Update();
    }
    void Draw() override { ++draws; }
    int updates = 0, draws = 0;
};

// A shot that counts its end, and its end after its impact.
class CountedShot : public Projectile {
public:
    CountedShot(Engine* app, int* ended) : Projectile(app), ended(ended) {}
    ~CountedShot() override
    {
        ++ended[0];
        if (impacted)
            ++ended[1];
    }
    void OnDeath() override { impacted = true; }
    int* ended;  // [0] shots ended, [1] of them after their impact
    bool impacted = false;
};

// A level whose projectile factory counts what it makes; with an end counter it makes counted shots.
class CountingLevel : public Level {
public:
    explicit CountingLevel(::Engine* engine) : Level(engine) {}
    Projectile* CreateProjectile(int kind) override
    {
        Projectile* shot = nullptr;
        if (shotsEnded != nullptr && kind == 0) {
            shot = new CountedShot(Engine, shotsEnded);
            shot->Kind = kind;
        } else {
            shot = Level::CreateProjectile(kind);
        }
        if (shot != nullptr)
            ++made;
        return shot;
    }
    int made = 0;
    int* shotsEnded = nullptr;
};

class LevelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SystemClock::UseFake(1000);
        engine = std::make_unique<Engine>(&backends);
        engine->FrameFactor = 1.0f;
        level = new CountingLevel(engine.get());
        engine->World = level;
    }
    void TearDown() override
    {
        engine.reset();
        SystemClock::UseReal();
    }

    // A probe owned by the test (the level only lists it), at a position.
    Probe* MakeProbe(float x = 10.0f, float z = 10.0f)
    {
        auto probe = std::make_unique<Probe>(engine.get(), level);
        probe->Placement.position.Set(x, 0.0f, z);
        Probe* raw = probe.get();
        owned.push_back(std::move(probe));
        return raw;
    }
    Probe* AddProbe(float x = 10.0f, float z = 10.0f)
    {
        Probe* probe = MakeProbe(x, z);
        level->AddObject(probe);
        return probe;
    }

    ScratchFolder folder;
    std::vector<std::unique_ptr<SceneObject>> owned;  // outlive the engine, which releases the level
    NullBackends backends;
    std::unique_ptr<Engine> engine;
    CountingLevel* level = nullptr;  // owned by the engine
};

TEST_F(LevelTest, ANewLevelIsEmptyWithItsGridAndQueue)
{
    EXPECT_EQ(level->ObjectCount, 0);
    EXPECT_EQ(level->AddedCount, 0);
    EXPECT_EQ(level->PickupCount, 0);
    EXPECT_EQ(level->ProjectileCount, 0);
    for (SceneObject* entry : level->Objects)
        EXPECT_EQ(entry, nullptr);
    ASSERT_NE(level->Queue, nullptr);
    EXPECT_EQ(level->Queue->Capacity, 1024u);
    EXPECT_EQ(level->Grid.Side, 16);
    EXPECT_EQ(level->Engine, engine.get());
}

TEST_F(LevelTest, DeathDuringThePassKeepsTheDeadBehindTheLiveAndAddingMovesIt)
{
    Probe* a = AddProbe();
    Probe* b = AddProbe();
    Probe* c = AddProbe();
    EXPECT_EQ(a->added + b->added + c->added, 3);
    b->alive = false;

    level->Update();

    EXPECT_EQ(b->deaths, 1);
    EXPECT_TRUE(b->listedAtDeath);
    EXPECT_TRUE(b->inGridAtDeath);
    EXPECT_EQ(c->updates, 1);  // moved into B's place and updated in the same pass
    EXPECT_EQ(a->updates, 1);
    EXPECT_EQ(b->updates, 1);
    EXPECT_EQ(level->ObjectCount, 2);
    EXPECT_EQ(level->AddedCount, 3);
    EXPECT_EQ(level->Objects[0], a);
    EXPECT_EQ(level->Objects[1], c);
    EXPECT_EQ(level->Objects[2], b);

    Probe* d = AddProbe();
    EXPECT_EQ(level->Objects[2], d);
    EXPECT_EQ(level->Objects[3], b);
    EXPECT_EQ(level->ObjectCount, 3);
    EXPECT_EQ(level->AddedCount, 4);
    EXPECT_EQ(d->added, 1);

    // The dead stay dead: B is not updated any more.
    level->Update();
    EXPECT_EQ(b->updates, 1);
    EXPECT_EQ(d->updates, 1);

    LogRestart();
    level->Release();
    EXPECT_EQ(LogText(), "Level Release\n");
    for (Probe* p : {a, b, c, d})
        EXPECT_EQ(p->freed, 1);
}

TEST_F(LevelTest, TheLastLiveEntryDyingIsCutOff)
{
    Probe* a = AddProbe();
    Probe* b = AddProbe();
    Probe* c = AddProbe();
    c->alive = false;
    level->Update();
    EXPECT_EQ(level->ObjectCount, 2);
    EXPECT_EQ(level->Objects[0], a);
    EXPECT_EQ(level->Objects[1], b);
    EXPECT_EQ(level->Objects[2], c);
    EXPECT_EQ(c->deaths, 1);
    EXPECT_EQ(c->updates, 1);
}

TEST_F(LevelTest, ObjectsAddedByAnUpdateOrADeathAreUpdatedInTheSamePass)
{
    Probe* spawnedByUpdate = MakeProbe();
    Probe* spawnedByDeath = MakeProbe();
    Probe* a = AddProbe();
    Probe* b = AddProbe();
    a->onUpdate = [&](Probe& self) {
        if (self.updates == 1)
            level->AddObject(spawnedByUpdate);
    };
    b->alive = false;
    b->onDeath = [&](Probe&) { level->AddObject(spawnedByDeath); };

    level->Update();

    EXPECT_EQ(spawnedByUpdate->updates, 1);
    EXPECT_EQ(spawnedByDeath->updates, 1);
    EXPECT_EQ(level->ObjectCount, 3);
    EXPECT_EQ(level->AddedCount, 4);
    EXPECT_EQ(b->Index(), 3);  // first of the removed range
    EXPECT_EQ(a->updates, 1);
}

TEST_F(LevelTest, AttackerCountsAreResetBeforeTheObjectsUpdate)
{
    Probe* a = AddProbe();
    Probe* b = AddProbe();
    a->AttackerCount = 3;
    b->AttackerCount = 2;
    int seen = -1;
    b->onUpdate = [&](Probe&) { seen = a->AttackerCount; };
    level->Update();
    EXPECT_EQ(seen, 0);
    EXPECT_EQ(b->AttackerCount, 0);
}

TEST_F(LevelTest, AddObjectRefusesNullAndAFullLiveRange)
{
    level->AddObject(nullptr);
    EXPECT_EQ(level->ObjectCount, 0);
    EXPECT_EQ(level->AddedCount, 0);

    for (int i = 0; i < Level::MaxLive; ++i)
        AddProbe();
    EXPECT_EQ(level->ObjectCount, 1023);
    Probe* extra = MakeProbe();
    level->AddObject(extra);
    EXPECT_EQ(extra->added, 0);
    EXPECT_EQ(extra->Index(), -1);
    EXPECT_EQ(level->ObjectCount, 1023);
    EXPECT_EQ(level->AddedCount, 1023);
}

TEST_F(LevelTest, AddObjectWithAllEntriesInUseDropsTheRemovedObjectInsteadOfWritingPastTheList)
{
    std::vector<Probe*> probes;
    for (int i = 0; i < Level::MaxLive; ++i)
        probes.push_back(AddProbe());
    probes[5]->alive = false;
    level->Update();  // 1022 live, 1023 used
    Probe* first = AddProbe();
    EXPECT_EQ(level->ObjectCount, 1023);
    EXPECT_EQ(level->AddedCount, 1024);
    EXPECT_EQ(level->Objects[1023], probes[5]);

    probes[7]->alive = false;
    level->Update();  // 1022 live, all 1024 entries used
    ASSERT_EQ(level->Objects[1022], probes[7]);
    RenderQueue* queue = level->Queue;  // the field right behind the object list
    Probe* second = AddProbe();

    EXPECT_EQ(second->added, 1);
    EXPECT_EQ(level->ObjectCount, 1023);
    EXPECT_EQ(level->AddedCount, 1024);
    EXPECT_EQ(level->Objects[1022], second);
    EXPECT_EQ(level->Objects[1023], probes[5]);
    EXPECT_EQ(probes[7]->Index(), -1);  // dropped from the list
    EXPECT_EQ(level->Queue, queue);
    EXPECT_GE(first->Index(), 0);
    EXPECT_LT(first->Index(), level->ObjectCount);

    level->Release();
    EXPECT_EQ(probes[5]->freed, 1);
    EXPECT_EQ(probes[7]->freed, 0);
    EXPECT_EQ(second->freed, 1);
}

TEST_F(LevelTest, PlainSceneryInTheListIsNeverTreatedAsAnActor)
{
    // A plain object that leaves the level gets no death operation; a shot passes over it; a pick-up beside
    // it is not offered to it.
    Scenery* rock = new Scenery(engine.get());
    owned.emplace_back(rock);
    rock->Placement.position.Set(20.0f, 0.0f, 20.0f);
    level->AddObject(rock);
    SceneObject* plain = level->CreateObject(0);
    ASSERT_NE(plain, nullptr);
    plain->Placement.position.Set(20.0f, 0.0f, 20.0f);
    level->AddObject(plain);
    Pickup* item = new Pickup(engine.get());
    level->Adopt(item);
    item->Placement.position.Set(20.0f, 0.0f, 20.0f);
    level->AddPickup(item);
    Orientation aim;
    aim.position.Set(20.0f, 0.0f, 20.0f);
    Projectile* shot = level->SpawnProjectile(&aim, 0, nullptr);
    ASSERT_NE(shot, nullptr);

    level->Update();
    EXPECT_EQ(level->ProjectileCount, 1);
    EXPECT_EQ(shot->HitObject, nullptr);
    EXPECT_TRUE(item->InLevel);
    EXPECT_EQ(level->PickupCount, 1);

    rock->alive = false;
    level->Update();
    EXPECT_EQ(level->ObjectCount, 1);
    EXPECT_EQ(level->Objects[0], plain);
}

TEST_F(LevelTest, CreateObjectMakesThePlainKinds)
{
    SceneObject* made[3];
    for (int kind = 0; kind < 3; ++kind) {
        made[kind] = level->CreateObject(kind);
        ASSERT_NE(made[kind], nullptr);
        EXPECT_EQ(made[kind]->Kind, kind);
        EXPECT_EQ(made[kind]->App, engine.get());
    }
    EXPECT_EQ(dynamic_cast<Actor*>(made[0]), nullptr);
    EXPECT_NE(dynamic_cast<Actor*>(made[1]), nullptr);
    EXPECT_NE(dynamic_cast<Pickup*>(made[2]), nullptr);
    EXPECT_EQ(level->CreateObject(3), nullptr);
    EXPECT_EQ(level->CreateObject(-1), nullptr);
    EXPECT_EQ(level->CreateObject(4097), nullptr);
    EXPECT_EQ(level->AdoptedCount(), 3);
}

TEST_F(LevelTest, SpawnProjectilePlacesOwnsAndLaunches)
{
    Probe* shooter = AddProbe();
    Orientation aim;
    aim.Yaw(90.0f);
    aim.position.Set(5.0f, 6.0f, 7.0f);
    SystemClock::SetFake(4321);
    Projectile* shot = level->SpawnProjectile(&aim, 0, shooter);
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(level->ProjectileCount, 1);
    EXPECT_EQ(level->Projectiles[0], shot);
    EXPECT_EQ(shot->Owner, shooter);
    EXPECT_EQ(shot->Kind, 0);
    EXPECT_FALSE(shot->Placement.position.Differs(aim.position));
    EXPECT_FALSE(shot->Placement.forward.Differs(aim.forward));
    EXPECT_FALSE(shot->Velocity.Differs(aim.forward));
    EXPECT_FALSE(shot->PreviousPosition.Differs(aim.position)) << "a new shot has made no move yet";
    EXPECT_EQ(shot->LaunchTime, GameClock::Now());

    // An owner that is no actor cannot own a shot.
    Scenery* tower = new Scenery(engine.get());
    owned.emplace_back(tower);
    Projectile* other = level->SpawnProjectile(&aim, 0, tower);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->Owner, nullptr);
}

TEST_F(LevelTest, SpawnProjectileRefusesAFullListAndAnUnknownKind)
{
    Orientation aim;
    aim.position.Set(-5000.0f, 0.0f, 0.0f);
    EXPECT_EQ(level->SpawnProjectile(&aim, 7, nullptr), nullptr);
    EXPECT_EQ(level->ProjectileCount, 0);
    EXPECT_EQ(level->made, 0);

    for (int i = 0; i < Level::MaxLive; ++i)
        ASSERT_NE(level->SpawnProjectile(&aim, 0, nullptr), nullptr);
    EXPECT_EQ(level->made, 1023);
    EXPECT_EQ(level->SpawnProjectile(&aim, 0, nullptr), nullptr);
    EXPECT_EQ(level->made, 1023);  // nothing was created
    EXPECT_EQ(level->ProjectileCount, 1023);
}

TEST_F(LevelTest, DeadProjectilesAreDroppedAfterTheirDeathOperation)
{
    Orientation aim;
    aim.position.Set(-5000.0f, 0.0f, 0.0f);
    Projectile* first = level->SpawnProjectile(&aim, 0, nullptr);
    Projectile* second = level->SpawnProjectile(&aim, 0, nullptr);
    Projectile* third = level->SpawnProjectile(&aim, 0, nullptr);
    first->Lifetime = 10;
    SystemClock::AdvanceFake(11);
    level->Update();
    EXPECT_EQ(level->ProjectileCount, 2);
    EXPECT_EQ(level->Projectiles[0], third);
    EXPECT_EQ(level->Projectiles[1], second);
    EXPECT_EQ(level->Projectiles[2], nullptr);
}

TEST_F(LevelTest, APickupTakenInTheUpdatePassIsNotDrawn)
{
    Probe* taker = AddProbe(30.0f, 30.0f);
    taker->refusePickups = 0;  // takes at once
    auto* item = new CountedPickup(engine.get());
    level->Adopt(item);
    item->Placement.position.Set(30.5f, 0.0f, 30.0f);
    level->AddPickup(item);
    EXPECT_TRUE(item->InLevel);

    level->Update();
    EXPECT_FALSE(item->InLevel);
    EXPECT_EQ(level->PickupCount, 0);
    level->Render();
    EXPECT_EQ(item->draws, 0);
    EXPECT_EQ(item->updates, 1);
}

TEST_F(LevelTest, APickupTakenInTheDrawPassUpdateIsNotDrawnAndPickupsUpdateTwicePerDrawnFrame)
{
    Probe* taker = AddProbe(30.0f, 30.0f);
    taker->refusePickups = 1;  // refuses in the update pass, takes in the draw pass
    auto* item = new CountedPickup(engine.get());
    auto* far = new CountedPickup(engine.get());
    level->Adopt(item);
    level->Adopt(far);
    item->Placement.position.Set(30.5f, 0.0f, 30.0f);
    far->Placement.position.Set(300.0f, 0.0f, 300.0f);
    level->AddPickup(item);
    level->AddPickup(far);

    level->Update();
    EXPECT_TRUE(item->InLevel);
    level->Render();
    EXPECT_FALSE(item->InLevel);
    EXPECT_EQ(item->draws, 0);
    EXPECT_EQ(item->updates, 2);
    EXPECT_EQ(far->updates, 2);
    EXPECT_EQ(far->draws, 1);
    EXPECT_EQ(level->PickupCount, 1);
    EXPECT_EQ(level->Pickups[0], far);
}

TEST_F(LevelTest, AddPickupWhenFullStillMarksItInTheLevel)
{
    level->AddPickup(nullptr);
    EXPECT_EQ(level->PickupCount, 0);
    for (int i = 0; i < Level::MaxLive; ++i) {
        owned.push_back(std::make_unique<Pickup>(engine.get()));
        level->AddPickup(static_cast<Pickup*>(owned.back().get()));
    }
    Pickup extra(engine.get());
    extra.InLevel = false;
    level->AddPickup(&extra);
    EXPECT_EQ(level->PickupCount, 1023);
    EXPECT_TRUE(extra.InLevel);
    for (Pickup* listed : level->Pickups)
        EXPECT_NE(listed, &extra);
}

TEST_F(LevelTest, TheGridIsRebuiltFromTheStartOfFramePositions)
{
    Probe* walker = AddProbe(-100.0f, 10.0f);
    level->Update();
    EXPECT_EQ(level->Grid.Overflow.Count, 1);
    walker->Placement.position.Set(40.0f, 0.0f, 100.0f);
    level->Update();
    EXPECT_EQ(level->Grid.Overflow.Count, 0);
    EXPECT_EQ(level->Grid.Cells[49].Count, 1);
    EXPECT_EQ(level->Grid.Cells[49].Ids[0], walker);
}

TEST_F(LevelTest, TheLevelDeletesWhatItWasHandedOnceAndNothingElse)
{
    int destroyed = 0;
    Probe* player = AddProbe();  // owned elsewhere, outlives the level
    player->destroyed = &destroyed;
    auto* enemy = new Probe(engine.get(), level);
    enemy->destroyed = &destroyed;
    level->AddObject(enemy);
    level->Adopt(enemy);
    level->Adopt(enemy);
    level->Adopt(nullptr);
    enemy->alive = false;
    level->Update();
    EXPECT_EQ(enemy->Index(), 1);  // removed, still readable

    Orientation aim;
    level->SpawnProjectile(&aim, 0, player);
    EXPECT_EQ(level->AdoptedCount(), 1);  // a spawned shot is the level's without being handed to it

    level->Release();
    engine->World = nullptr;
    delete level;
    level = nullptr;
    EXPECT_EQ(destroyed, 1);  // the enemy, once
    EXPECT_EQ(player->freed, 1);
}

TEST_F(LevelTest, ADroppedShotIsDeletedAfterItsImpactAndItsMemoryServesTheNextShot)
{
    int ended[2] = {0, 0};
    level->shotsEnded = ended;
    Orientation aim;
    aim.position.Set(-5000.0f, 0.0f, 0.0f);
    Projectile* first = level->SpawnProjectile(&aim, 0, nullptr);
    level->SpawnProjectile(&aim, 0, nullptr);
    ASSERT_NE(first, nullptr);
    first->Lifetime = 10;
    // A shot made and listed by hand and handed to the level stays until the level goes.
    auto* handed = new CountedShot(engine.get(), ended);
    level->Adopt(handed);
    handed->Lifetime = 10;
    level->Projectiles[level->ProjectileCount++] = handed;
    void* const firstMemory = first;

    SystemClock::AdvanceFake(11);
    level->Update();
    EXPECT_EQ(level->ProjectileCount, 1);
    EXPECT_EQ(ended[0], 1);
    EXPECT_EQ(ended[1], 1) << "the dropped shot is deleted after its impact";
    EXPECT_TRUE(handed->impacted);

    // The next shot of the kind takes the dropped one's memory: a fight allocates nothing per shot. Under
    // the memory checker the dropped shot's memory went back to the heap, which keeps it from the next one.
    Projectile* next = level->SpawnProjectile(&aim, 0, nullptr);
    if (SanitizerHooks::WatchesFreedMemory())
        EXPECT_NE(static_cast<void*>(next), firstMemory);
    else
        EXPECT_EQ(static_cast<void*>(next), firstMemory);
    EXPECT_EQ(level->AdoptedCount(), 1);

    // The two still flying and the handed one go with the level, each once.
    level->Release();
    engine->World = nullptr;
    delete level;
    level = nullptr;
    EXPECT_EQ(ended[0], 4);
    EXPECT_EQ(ended[1], 2);
}

// A shot deleted, the next shot made, and the deleted one written through a pointer still held to it, as a
// stale shot pointer would be used.
void WriteADeletedShotsDamage()
{
    Projectile* shot = new Projectile(nullptr);
    Projectile* volatile stale = shot;
    delete shot;
    Projectile* next = new Projectile(nullptr);
    stale->Damage = 1.0f;
    std::fprintf(stderr, "no report: the deleted shot was at %p, the next one is at %p\n",
                 static_cast<void*>(stale), static_cast<void*>(next));
}

// In the sanitizer build a deleted shot's memory is not kept for the next shot, so the checker sees the write.
TEST(ShotMemoryDeathTest, WritingADeletedShotIsReportedInTheSanitizerBuild)
{
    if (!SanitizerHooks::WatchesFreedMemory())
        GTEST_SKIP() << "only a build with AddressSanitizer watches freed memory";
    EXPECT_DEATH(WriteADeletedShotsDamage(), "heap-use-after-free");
}

// Draws its model and notes when it was drawn.
class Marker : public SceneObject {
public:
    Marker(Engine* app, std::vector<Marker*>* order) : SceneObject(app), order(order) {}
    void Draw() override
    {
        order->push_back(this);
        SceneObject::Draw();
    }
    std::vector<Marker*>* order;
};

// An engine started on the null backends with a triangle model in OBJECTS; the camera at the origin looks
// along +z.
class LevelDrawTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SystemClock::UseFake(1000);
        ::mkdir("objects", 0755);
        ModelFixtures::Triangle().Save("objects/tri.3do");
        engine = std::make_unique<Engine>(&backends);
        ASSERT_TRUE(engine->Init());
        engine->FrameFactor = 1.0f;
        level = new Level(engine.get());
        engine->World = level;
    }
    void TearDown() override
    {
        engine.reset();
        SystemClock::UseReal();
    }
    Marker* Place(float x, float z)
    {
        auto* marker = new Marker(engine.get(), &order);
        level->Adopt(marker);
        marker->SetModel("tri.3do", 1.0f);
        marker->Placement.position.Set(x, 0, z);
        level->AddObject(marker);
        return marker;
    }
    DeviceLog& calls() { return backends.Device()->Log(); }

    ScratchFolder folder;
    NullBackends backends;
    std::unique_ptr<Engine> engine;
    Level* level = nullptr;  // owned by the engine
    std::vector<Marker*> order;
};

TEST_F(LevelDrawTest, AFrameDrawsVisibleObjectsBackToFrontLitThenPickupsAndUnlitShots)
{
    Marker* near = Place(0, 10);
    Marker* farthest = Place(1, 30);
    Marker* behind = Place(0, -20);  // outside the view cone: not queued
    Marker* middle = Place(-1, 20);
    Marker* sameA = Place(2, 15);
    Marker* sameB = Place(-2, 15);
    auto* item = new Pickup(engine.get());
    level->Adopt(item);
    item->SetModel("tri.3do", 1.0f);
    item->Placement.position.Set(0, 0, 40);
    level->AddPickup(item);
    Orientation aim;
    aim.position.Set(-1000, 0, 12);  // flies outside the grid
    Projectile* shot = level->SpawnProjectile(&aim, 0, nullptr);
    ASSERT_NE(shot, nullptr);
    shot->Placement.position.Set(0, 0, 12);
    engine->AddLight(Vector(-1, 0, 21), 2.0f, 0xFF00FF00u);  // reaches the middle object only

    level->PreRender();
    EXPECT_FALSE(behind->Visible);
    EXPECT_TRUE(near->Visible);
    calls().ClearCalls();
    level->Render();

    // Back to front; the two at equal depth one after the other, in either order.
    ASSERT_EQ(order.size(), 5u);
    EXPECT_EQ(order[0], farthest);
    EXPECT_EQ(order[1], middle);
    EXPECT_TRUE((order[2] == sameA && order[3] == sameB) || (order[2] == sameB && order[3] == sameA));
    EXPECT_EQ(order[4], near);

    // Five object draws, the pick-up, then the shot's flare.
    ASSERT_EQ(calls().DrawCount(), 7);
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(calls().Draws[i].Indexed) << i;
        EXPECT_EQ(calls().Draws[i].State.RenderState(D3DRS_LIGHTING), 1u) << i;
    }
    EXPECT_FALSE(calls().Draws[6].Indexed);
    EXPECT_EQ(calls().Draws[6].State.RenderState(D3DRS_LIGHTING), 0u);

    // The sun first, lighting on before the first object, off again after the last.
    const CallRecord* sun = calls().First(DeviceCall::LightEnable, 0, 1);
    const CallRecord* on = calls().First(DeviceCall::SetRenderState, D3DRS_LIGHTING, 1);
    ASSERT_NE(sun, nullptr);
    ASSERT_NE(on, nullptr);
    ASSERT_FALSE(calls().Lights.empty());
    EXPECT_EQ(calls().Lights[0].Type, D3DLIGHT_DIRECTIONAL);
    EXPECT_LT(calls().IndexOf(sun), calls().IndexOf(on));
    EXPECT_LT(calls().IndexOf(on), calls().Draws[0].CallIndex);
    const int afterObjects = calls().Draws[4].CallIndex;
    EXPECT_NE(calls().First(DeviceCall::SetRenderState, D3DRS_LIGHTING, 0, DeviceLog::Any, afterObjects), nullptr);

    // The point light is on only for the middle object's draw.
    auto lightOnBefore = [&](int draw) {
        const int from = draw == 0 ? 0 : calls().Draws[draw - 1].CallIndex;
        const CallRecord* enable = calls().First(DeviceCall::LightEnable, 1, 1, DeviceLog::Any, from);
        return enable != nullptr && calls().IndexOf(enable) < calls().Draws[draw].CallIndex;
    };
    EXPECT_FALSE(lightOnBefore(0));
    EXPECT_TRUE(lightOnBefore(1));
    EXPECT_FALSE(lightOnBefore(2));

    // The frame's lights are gone at the end: lights 1 to 7 off after the last draw.
    EXPECT_EQ(engine->LightCount, 0);
    for (DWORD i = 1; i <= 7; ++i)
        EXPECT_NE(calls().First(DeviceCall::LightEnable, i, 0, DeviceLog::Any, calls().Draws[6].CallIndex), nullptr)
            << "light " << i;
    EXPECT_EQ(level->Queue->Count, 0u);
}

} // namespace
