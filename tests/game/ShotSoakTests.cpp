// A long fight on the null backends with the generated data set: mission 1 played frame by frame with its
// first enemies firing and the player casting every spell, while this program's operator new and delete
// count the calls and the bytes in use. Shots come and go all the time; the heap must hold steady and a frame
// of the running fight must allocate nothing (in the sanitizer build, where shots come from the heap so that
// the checker sees a use of a deleted one, nothing but shots).
#include "engine/Level.h"
#include "engine/Projectile.h"
#include "game/Mission.h"
#include "game/MyEngine.h"
#include "platform/InputDevice.h"
#include "platform/SanitizerHooks.h"
#include "platform/SystemClock.h"
#include "tests/support/AppHarness.h"
#include "tests/support/DataSet.h"
#include "tests/support/PolledInput.h"
#include "tests/support/ScratchFolder.h"
#include "world/GameLevel.h"
#include "world/Player.h"
#include "world/SpellKinds.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <new>

// ---- the program's heap, counted ---------------------------------------------------------------------------

namespace {

// Each block carries its size in front of it; the header keeps the block aligned as operator new must.
constexpr std::size_t kHeader = alignof(std::max_align_t);
std::size_t heapCalls = 0;   // operator new calls so far
std::size_t heapBytes = 0;   // bytes handed out and not yet given back
std::size_t otherCalls = 0;  // of the calls those of a size no shot kind has

// The sizes of the shot kinds, which alone may come from the heap in a running fight of the sanitizer build.
constexpr std::size_t kShotSizes[] = {
    sizeof(WaterSpell),  sizeof(CrystalSpell), sizeof(AirSpell),  sizeof(PlantSpell),
    sizeof(EarthSpell),  sizeof(LightSpell),   sizeof(FireballSpell), sizeof(HomingShot),
    sizeof(OwlSpell),    sizeof(EnemyShot),    sizeof(PumpkinShot),   sizeof(CannonballShot),
};

bool IsShotSize(std::size_t size) {
    for (std::size_t shot : kShotSizes)
        if (size == shot)
            return true;
    return false;
}

void* Allocate(std::size_t size) {
    void* block = std::malloc(size + kHeader);
    if (block == nullptr)
        throw std::bad_alloc();
    *static_cast<std::size_t*>(block) = size;
    ++heapCalls;
    if (!IsShotSize(size))
        ++otherCalls;
    heapBytes += size;
    return static_cast<char*>(block) + kHeader;
}

void* AllocateOrNull(std::size_t size) noexcept {
    try {
        return Allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void Release(void* memory) noexcept {
    if (memory == nullptr)
        return;
    char* block = static_cast<char*>(memory) - kHeader;
    heapBytes -= *reinterpret_cast<std::size_t*>(block);
    std::free(block);
}

} // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return AllocateOrNull(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return AllocateOrNull(size); }
void operator delete(void* memory) noexcept { Release(memory); }
void operator delete[](void* memory) noexcept { Release(memory); }
void operator delete(void* memory, std::size_t) noexcept { Release(memory); }
void operator delete[](void* memory, std::size_t) noexcept { Release(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { Release(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { Release(memory); }

namespace {

// ---- the fight ---------------------------------------------------------------------------------------------

constexpr std::uint32_t kFrameMs = 16;
constexpr int kSpellFrames = 500;        // frames the player casts each spell before taking the next
constexpr int kMostCountedFrames = 32;   // frames that allocated, kept for the failure message
constexpr int kShotsLaidBy = 64;         // shots of each kind made and deleted before the fight

struct SoakFigures {
    bool Ran = false;
    std::size_t BytesAtCheckpoint = 0;   // in use after the checkpoint frame
    std::size_t BytesAtEnd = 0;          // in use after the last frame
    std::size_t SteadyCalls = 0;         // operator new calls in the frames after the checkpoint
    std::size_t SteadyOtherCalls = 0;    // of them those of a size no shot kind has
    int AllocatingFrames[kMostCountedFrames] = {};
    int AllocatingFrameCount = 0;
    long long Shots = 0;                 // shots in flight, summed over the frames after the checkpoint
    long long EnemyShots = 0;            // of them the enemies'
    int MostShots = 0;                   // most shots in flight at once
};

// Where the player hovers: above the first farm, where mission 1's first pumpkins come.
constexpr float kStand[3] = {143.0f, 14.0f, 300.0f};

// The player turned towards the point, its right axis level.
void Face(::Player& hero, const Vector& point) {
    Vector ahead;
    point.Minus(&ahead, hero.Placement.position);
    if (ahead.Normalize() < 1e-3f)
        return;
    hero.Placement.forward.Assign(ahead);
    hero.Placement.up.Set(0.0f, 1.0f, 0.0f);
    hero.Placement.Orthonormalize();
}

// Mission 1 started and fought for the given number of frames: its first four pumpkins cannot be hurt (so
// the step never ends and they never stop firing), nor can the player, who hovers above the farm, turns
// towards one of them after the other and casts the seven spells in turn. The heap is taken at the checkpoint frame and at the last one.
SoakFigures Fight(int frames, int checkpoint) {
    SoakFigures figures;
    std::string failure;
    const std::string data = DataSet::Folder(&failure);
    if (!failure.empty()) {
        ADD_FAILURE() << failure;
        return figures;
    }
    DataSet::LinkInto(data);
    if (::testing::Test::HasFatalFailure())
        return figures;
    std::ofstream("settings.cfg", std::ios::binary) << "Language=1;\n";

    SystemClock::UseFake(100000);
    PolledBackends backends;
    backends.Sound.Record = false;   // a long silent run keeps no record
    auto app = std::make_unique<MyEngine>(&backends);
    if (!app->Init()) {
        ADD_FAILURE() << "the application did not start";
        return figures;
    }
    backends.Device()->Log().Paused = true;
    backends.Device()->Log().KeepTexturePixels = false;
    ::Player* hero = app->Player;
    hero->Level = 7;                 // every spell may be cast
    app->StartLevel(1);
    app->Reset();
    hero->Invulnerable = true;
    auto* objective = dynamic_cast<KillAllObjective*>(static_cast<GameMission*>(app->Mission)->Objective);
    if (objective == nullptr || objective->Count == 0) {
        ADD_FAILURE() << "mission 1 does not begin with enemies to fight";
        return figures;
    }
    for (int i = 0; i < objective->Count; ++i)
        objective->Targets[i]->Invulnerable = true;
    // Deleted shots leave their memory for the next ones. How many of a kind ever fly at once depends on the
    // course of the fight, so the memory of a good many of each kind is laid by first: the fight after the
    // checkpoint then shows what it allocates itself, not when a kind first reaches a new crowd.
    Projectile* laidBy[kShotsLaidBy];
    for (int type = 0; type < Shot::Count; ++type) {
        for (Projectile*& shot : laidBy)
            shot = app->CurrentLevel->CreateProjectile(type);
        for (Projectile* shot : laidBy)
            delete shot;
    }

    int frame = 0;
    std::size_t callsBefore = 0;
    std::size_t otherCallsBefore = 0;
    PolledInput& input = backends.Input();
    input.OnPoll = [&] {
        SystemClock::AdvanceFake(kFrameMs);
        // What the last frame allocated, once the fight has settled.
        if (frame > checkpoint)
            figures.SteadyOtherCalls += otherCalls - otherCallsBefore;
        if (frame > checkpoint && heapCalls != callsBefore) {
            figures.SteadyCalls += heapCalls - callsBefore;
            if (figures.AllocatingFrameCount < kMostCountedFrames)
                figures.AllocatingFrames[figures.AllocatingFrameCount++] = frame;
        }
        if (frame == checkpoint)
            figures.BytesAtCheckpoint = heapBytes;
        if (frame == frames) {
            figures.BytesAtEnd = heapBytes;
            app->QuitFlag = true;
            input.SetKey(DIK_SPACE, false);
            return;
        }
        ++frame;
        const Level* level = app->World;
        if (frame > checkpoint) {
            figures.Shots += level->ProjectileCount;
            for (int i = 0; i < level->ProjectileCount; ++i)
                figures.EnemyShots += level->Projectiles[i]->Owner != hero ? 1 : 0;
            if (level->ProjectileCount > figures.MostShots)
                figures.MostShots = level->ProjectileCount;
        }
        // Hovering at the farm, turned towards the pumpkin of the moment, casting.
        const Actor* target = objective->Targets[(frame / (4 * kSpellFrames)) % objective->Count];
        hero->Placement.position.Set(kStand[0], kStand[1], kStand[2]);
        hero->Velocity.Set(0.0f, 0.0f, 0.0f);
        hero->Thrust.Set(0.0f, 0.0f, 0.0f);
        Face(*hero, target->Placement.position);
        hero->Mana = hero->MaxMana;
        hero->SelectedSpell = (frame / kSpellFrames) % Shot::PlayerSpellCount;
        input.SetKey(DIK_SPACE, true);
        callsBefore = heapCalls;
        otherCallsBefore = otherCalls;
    };
    app->Run();
    figures.Ran = frame == frames;

    FreeApplication(app);
    SystemClock::UseReal();
    return figures;
}

void CheckSteady(const SoakFigures& figures, int frames, int checkpoint) {
    ASSERT_TRUE(figures.Ran) << "the fight ended before frame " << frames;
    std::printf("frames %d: heap in use %zu bytes at frame %d, %zu at frame %d (%+.2f %%); %zu operator new "
                "calls in the %d frames after frame %d; %.1f shots in flight on average (%.1f of the enemies), "
                "%d at most\n",
                frames, figures.BytesAtCheckpoint, checkpoint, figures.BytesAtEnd, frames,
                100.0 * (double(figures.BytesAtEnd) - double(figures.BytesAtCheckpoint)) /
                    double(figures.BytesAtCheckpoint),
                figures.SteadyCalls, frames - checkpoint, checkpoint,
                double(figures.Shots) / double(frames - checkpoint),
                double(figures.EnemyShots) / double(frames - checkpoint), figures.MostShots);
    // Both sides kept shooting all through the fight.
    EXPECT_GT(figures.Shots, frames - checkpoint);
    EXPECT_GT(figures.EnemyShots, 0);
    EXPECT_NEAR(double(figures.BytesAtEnd), double(figures.BytesAtCheckpoint),
                0.05 * double(figures.BytesAtCheckpoint));
    std::string allocating;
    for (int i = 0; i < figures.AllocatingFrameCount; ++i)
        allocating += " " + std::to_string(figures.AllocatingFrames[i]);
    EXPECT_EQ(figures.SteadyOtherCalls, 0u) << "frames that allocated:" << allocating;
    if (SanitizerHooks::WatchesFreedMemory()) {
        // Shots come from the heap here: only they may.
        EXPECT_GT(figures.SteadyCalls, 0u);
    } else {
        EXPECT_EQ(figures.SteadyCalls, 0u) << "frames that allocated:" << allocating;
    }
}

// The suite's run: the checkpoint after every spell has been cast once, the rest long enough for each to be
// cast again and again, the whole short enough for a busy machine.
TEST(ShotSoak, AFightOfTwentyThousandFramesHoldsTheHeapAndAllocatesNothingPerFrame) {
    ScratchFolder folder;
    const SoakFigures figures = Fight(20000, 5000);
    CheckSteady(figures, 20000, 5000);
}

// The full soak of 100,000 frames (about 27 minutes of play), run by hand:
// ShotSoakTests --gtest_also_run_disabled_tests --gtest_filter='*HundredThousand*'
TEST(ShotSoak, DISABLED_AFightOfAHundredThousandFramesHoldsTheHeapAndAllocatesNothingPerFrame) {
    ScratchFolder folder;
    const SoakFigures figures = Fight(100000, 10000);
    CheckSteady(figures, 100000, 10000);
}

} // namespace
