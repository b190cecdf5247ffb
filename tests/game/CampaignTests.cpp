// The game played from start to finish: the real start-up on the null backends with the generated data set,
// the campaign loop from the main menu through the save-slot screen into the missions, each mission played to
// its accomplished end by meeting its objectives in running frames, the save slot written and loaded again,
// and the end screen and credits after the fifth mission; and every level file started as its mission.
#include "engine/GameClock.h"
#include "engine/Ground.h"
#include "engine/Input.h"
#include "engine/Language.h"
#include "engine/Level.h"
#include "engine/Log.h"
#include "engine/ModelInstance.h"
#include "engine/Projectile.h"
#include "engine/Renderer.h"
#include "engine/SoundSystem.h"
#include "engine/Texture.h"
#include "game/Menu.h"
#include "game/Mission.h"
#include "game/Mission01.h"
#include "game/Mission02.h"
#include "game/Mission03.h"
#include "game/Mission04.h"
#include "game/Mission05.h"
#include "game/MyEngine.h"
#include "game/SaveGame.h"
#include "platform/FileSystem.h"
#include "platform/InputDevice.h"
#include "platform/SystemClock.h"
#include "platform/null/NullBackends.h"
#include "tests/support/AppHarness.h"
#include "tests/support/DataSet.h"
#include "tests/support/FileText.h"
#include "tests/support/PolledInput.h"
#include "tests/support/ScratchFolder.h"
#include "tools/DataBuilder.h"
#include "world/Character.h"
#include "world/EnemyKinds.h"
#include "world/GameLevel.h"
#include "world/InterfaceText.h"
#include "world/Item.h"
#include "world/Player.h"
#include "world/SpellKinds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// True when the text is UTF-8 throughout: each byte above 127 belongs to a whole UTF-8 character.
bool IsUtf8(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;  // none for a byte that begins no character
        if (lead < 0x80)
            length = 1;
        else if (lead >= 0xC2 && lead <= 0xDF)
            length = 2;
        else if (lead >= 0xE0 && lead <= 0xEF)
            length = 3;
        else if (lead >= 0xF0 && lead <= 0xF4)
            length = 4;
        if (length == 0 || i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        i += length;
    }
    return true;
}

bool StartsWithNoCase(const char* text, const char* prefix) {
    for (; *prefix != '\0'; ++text, ++prefix)
        if (std::tolower(static_cast<unsigned char>(*text)) != std::tolower(static_cast<unsigned char>(*prefix)))
            return false;
    return true;
}

int StepCountOf(int mission) {
    switch (mission) {
    case 1: return Mission01::StepCount;
    case 2: return Mission02::StepCount;
    case 3: return Mission03::StepCount;
    case 4: return Mission04::StepCount;
    case 5: return Mission05::StepCount;
    default: return 0;
    }
}

// ---- the player at the controls ----------------------------------------------------------------------------

using PlayerInput = PolledInput;
using PlayerBackends = PolledBackends;

// What was seen of one mission while it was played.
struct MissionRecord {
    int Number = 0;
    int Polls = 0;                 // frames played in it
    int HighestStep = 0;
    bool Finished = false;         // past its last step
    int PlayerLevel = 0;           // when it finished
    int PlayerExperience = 0;
    bool Quit = false;             // left through the quit question
    int SpellKills = 0;            // enemies killed by the spells the player cast
    int PlayerLives = 0;           // when it finished
    int Deaths = 0;                // times the player was killed (and revived)
    int EnemyShots = 0;            // shots fired by the enemies
    int FlownFrames = 0;           // frames the player flew with the keys
    int TakenInFlight = 0;         // items the player took by flying onto them with the keys
    int PlacedOnItems = 0;         // items the test put the player onto instead
    // The objective each step waited for: its kind ('K' kill, 'C' collect, 'R' reach, '-' other) and count.
    struct Wait {
        int Step;
        char Kind;
        int Count;
    };
    std::vector<Wait> Waits;
};

// One run of the program: the application on the null backends in the test's folder, played by a pilot that
// works through a queue of front-end actions (one per poll outside a mission) and plays every mission by
// meeting the waiting step's objective. Each poll moves the fake clock on by one frame of 16 ms.
class GameRun {
public:
    static constexpr std::uint32_t FrameMs = 16;
    int PollLimit = 20000;                         // a run that needs more has stalled
    int StallLimit = 2000;                         // polls one step may wait before the run counts as stalled

    GameRun() {
        app = std::make_unique<MyEngine>(&backends);
        backends.Input().OnPoll = [this] { Poll(); };
    }

    ~GameRun() { Finish(); }

    bool Start() {
        const bool started = app->Init();
        if (backends.Device() != nullptr)
            backends.Device()->Log().KeepTexturePixels = false;
        return started;
    }

    // The campaign loop until the player leaves the main menu.
    void Play() { app->RunCampaign(); }

    // Frees the application (FreeApplication).
    void Finish() { FreeApplication(app); }

    // Front-end actions, one per poll outside a mission.
    void Then(std::function<void()> action) { menuSteps.push_back(std::move(action)); }
    void Idle(int polls) {
        for (int i = 0; i < polls; ++i)
            Then([] {});
    }
    // The pointer to (x, y) with the left button pressed in that poll and let go in the next.
    void Click(float x, float y) {
        Then([this, x, y] {
            PointTo(x, y);
            backends.Input().SetButton(0, true);
        });
        Then([this] { backends.Input().SetButton(0, false); });
    }
    // The key pressed in one poll and let go in the next.
    void Key(int key) {
        Then([this, key] { backends.Input().SetKey(key, true); });
        Then([this, key] { backends.Input().SetKey(key, false); });
    }
    // Main menu: New Game, then the given slot's row, then its Start (empty) or Load (in use) button.
    void NewGameIn(int slot) {
        Click(0.0f, 0.3f);
        Click(-0.4f, 0.35f - 0.1f * static_cast<float>(slot));
        Click(0.535f, -0.4f);
    }
    void LoadFrom(int slot) {
        Click(0.0f, 0.3f);
        Click(-0.4f, 0.35f - 0.1f * static_cast<float>(slot));
        Click(0.435f, -0.4f);
    }
    // Escape and yes: leaves the main menu (and so the program).
    void LeaveGame() {
        Then([this] { backends.Input().SetKey(DIK_ESCAPE, true); });
        Then([this] {
            backends.Input().SetKey(DIK_ESCAPE, false);
            backends.Input().SetKey(DIK_RETURN, true);
        });
        Then([this] { backends.Input().SetKey(DIK_RETURN, false); });
    }

    MyEngine& App() { return *app; }
    PlayerBackends& Backends() { return backends; }
    ::Player& Hero() { return *app->Player; }

    // Called at the first frame of every mission, with its number.
    std::function<void(int)> OnMissionStart;
    // Missions that are left through the quit question once they have run this many frames (0: played).
    int QuitMissionAfter[7] = {};
    // When it answers true for a mission and step, the enemies of its kill objective are fought with spells
    // the player casts instead of losing their health at once.
    std::function<bool(int, int)> UseSpells;
    // When it answers true for a mission and step, the player flies to the step's point with the keys.
    std::function<bool(int, int)> FlyForReal;
    // When it answers true for a mission and step, the items lying in the level are taken by flying onto
    // them with the keys, one after another.
    std::function<bool(int, int)> GatherForReal;
    float SteerAbove = 1.5f;
    // Frames each kill step leaves its enemies to fight before they are taken.
    int FightDelay = 0;
    float AimHeight = 1.0f;

    // Runs first in every frame of a mission; when it answers true it has played the frame itself.
    std::function<bool(GameMission&, MissionRecord&)> Interfere;

    std::vector<MissionRecord> Missions;
    std::vector<std::string> FrontEndMusic;   // the music playing at each front-end poll, when it changes
    int Polls = 0;
    std::string Stalled;                      // why the run was stopped, when it was

private:
    void PointTo(float x, float y) {
        ::Input* input = app->Input;
        const double k = input->Sensitivity / 50.0;
        const double dx = (x * static_cast<float>(input->LimitX) - input->MouseX) / k;
        const double dy = -(y * static_cast<float>(input->LimitY) - input->MouseY) / k;
        backends.Input().AddMotion(static_cast<std::int32_t>(std::lround(dx)),
                                   static_cast<std::int32_t>(std::lround(dy)));
    }

    void ReleaseAll() {
        PlayerInput& input = backends.Input();
        input.SetButton(0, false);
        input.SetButton(1, false);
        for (int key : {DIK_RETURN, DIK_ESCAPE, DIK_SPACE, DIK_W})
            input.SetKey(key, false);
    }

    void Stop(const std::string& why) {
        if (Stalled.empty())
            Stalled = why;
        backends.Window.RequestClose(app->Window);
    }

    void Poll() {
        ++Polls;
        SystemClock::AdvanceFake(FrameMs);
        // The device records every call; a long run keeps only the current frame's.
        if (backends.Device() != nullptr)
            backends.Device()->Log().ClearCalls();
        if (Polls > PollLimit) {
            Stop("more than " + std::to_string(PollLimit) + " frames");
            return;
        }
        if (app->InMission && app->Player != nullptr) {
            PlayMissionFrame();
            return;
        }
        if (wasInMission) {
            // Back from a mission: what was held there is let go.
            wasInMission = false;
            ReleaseAll();
        }
        const std::string music = backends.Sound.Music != nullptr ? backends.Sound.Music->Path : std::string();
        if (FrontEndMusic.empty() || FrontEndMusic.back() != music)
            FrontEndMusic.push_back(music);
        if (menuSteps.empty()) {
            if (++idlePolls > 50)
                Stop("the front end waits for input the test does not give");
            return;
        }
        idlePolls = 0;
        std::function<void()> step = std::move(menuSteps.front());
        menuSteps.pop_front();
        step();
    }

    void PlayMissionFrame() {
        PlayerInput& input = backends.Input();
        ::Player& hero = Hero();
        const int number = hero.Mission;
        if (!wasInMission || Missions.empty() || Missions.back().Number != number) {
            wasInMission = true;
            ReleaseAll();
            fought.clear();
            seenShots.clear();
            flyingTo = nullptr;
            deadBefore = false;
            Missions.push_back(MissionRecord());
            Missions.back().Number = number;
            stepSince = 0;
            lastStep = -1;
            if (OnMissionStart)
                OnMissionStart(number);
        }
        MissionRecord& record = Missions.back();
        ++record.Polls;
        if (flyingTo != nullptr && !flyingTo->InLevel) {
            // The item flown to was taken when the broom touched it.
            ++record.TakenInFlight;
            flyingTo = nullptr;
            backends.Input().SetKey(DIK_W, false);
            backends.Input().SetButton(1, false);
        }
        int killed = 0;
        for (const Actor* target : fought)
            killed += target->Health <= 0.0f && target->LastAttacker == app->Player ? 1 : 0;
        record.SpellKills = killed;
        input.SetKey(DIK_SPACE, false);

        if (number >= 1 && number <= 6 && QuitMissionAfter[number] > 0 && record.Polls >= QuitMissionAfter[number]) {
            // Escape asks the question in this frame's key handling; Return answers it in the dialog's poll.
            if (!record.Quit) {
                record.Quit = true;
                input.SetKey(DIK_ESCAPE, true);
            } else {
                input.SetKey(DIK_ESCAPE, false);
                input.SetKey(DIK_RETURN, true);
            }
            return;
        }

        GameMission* mission = static_cast<GameMission*>(app->Mission);
        if (mission == nullptr)
            return;
        if (Interfere && Interfere(*mission, record))
            return;
        if (mission->Step > record.HighestStep)
            record.HighestStep = mission->Step;
        if (mission->Step != lastStep) {
            lastStep = mission->Step;
            stepSince = 0;
            record.Waits.push_back(Shape(mission->Step, mission->Objective));
        } else if (++stepSince > StallLimit) {
            Stop("mission " + std::to_string(number) + " stalled at step " + std::to_string(mission->Step));
            return;
        }
        if (mission->Step > StepCountOf(number)) {
            if (!record.Finished) {
                record.Finished = true;
                record.PlayerLevel = hero.Level;
                record.PlayerExperience = hero.Experience;
                record.PlayerLives = hero.Lives;
            }
            // Nothing is left to do: the end comes 5 s after the last step.
            SystemClock::AdvanceFake(500);
            return;
        }
        // A dead player with lives left is revived with Return, as a player would.
        if (hero.Health <= 0.0f) {
            const bool down = (input.KeyBytes()[DIK_RETURN] & 0x80) != 0;
            if (!down && !deadBefore)
                ++record.Deaths;
            deadBefore = true;
            input.SetKey(DIK_RETURN, !down);
            return;
        }
        deadBefore = false;
        input.SetKey(DIK_RETURN, false);
        record.EnemyShots += CountEnemyShots();
        if (auto* kill = dynamic_cast<KillAllObjective*>(mission->Objective)) {
            // The enemies have the step's first frames to themselves.
            if (stepSince < FightDelay)
                return;
            Fight(*kill, UseSpells && UseSpells(number, mission->Step));
        }
        else if (auto* collect = dynamic_cast<CollectAllObjective*>(mission->Objective))
            Gather(*collect, GatherForReal && GatherForReal(number, mission->Step), record);
        else if (auto* reach = dynamic_cast<ReachPointObjective*>(mission->Objective)) {
            if (FlyForReal && FlyForReal(number, mission->Step)) {
                // Aimed a little above the point, as a player would come down onto it.
                const Vector above(reach->Target.x, reach->Target.y + SteerAbove, reach->Target.z);
                Steer(above, record);
            }
            else
                FlyTo(reach->Target.x, reach->Target.y, reach->Target.z);
        }
    }

    // The player turned towards the point (as the mouse would turn it) and flown there with the forward key,
    // which is let go near the point so the broom slows down.
    void Steer(const Vector& target, MissionRecord& record) {
        ::Player& hero = Hero();
        const Vector& at = hero.Placement.position;
        float f[3] = {target.x - at.x, target.y - at.y, target.z - at.z};
        const float distance = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
        ++record.FlownFrames;
        if (distance < 1.0f) {
            backends.Input().SetKey(DIK_W, false);
            backends.Input().SetButton(1, false);
            return;
        }
        Face(f);
        const float speed = std::sqrt(hero.Velocity.x * hero.Velocity.x + hero.Velocity.y * hero.Velocity.y +
                                      hero.Velocity.z * hero.Velocity.z);
        // The broom glides about 33 times its speed after the key is let go (damping 0.97 per frame).
        const bool far = distance > 34.0f * speed + 1.0f;
        backends.Input().SetKey(DIK_W, far);
        backends.Input().SetButton(1, far && distance > 30.0f);   // the boost
    }

    // The player flies onto the item with the keys as a player would: up and over what stands in the way to
    // a point above the place in front of the item (in front of the stall it stands on, when it stands on
    // one), straight down to the item's height there, then straight at it.
    void FlyOnto(Pickup& item, MissionRecord& record) {
        if (flyingTo != &item) {
            flyingTo = &item;
            approach = 0;
        }
        const Vector& goal = item.Placement.position;
        Vector front(goal.x, goal.y + 0.2f, goal.z);
        if (const SceneObject* stand = StandUnder(item)) {
            front.x += 4.0f * stand->Placement.forward.x;
            front.z += 4.0f * stand->Placement.forward.z;
        }
        const Vector over(front.x, front.y + 15.0f, front.z);
        const Vector& at = Hero().Placement.position;
        if (approach == 0 && DistanceSquared(at, over) < 2.0f * 2.0f)
            approach = 1;
        if (approach == 1 && DistanceSquared(at, front) < 1.5f * 1.5f)
            approach = 2;
        if (approach == 0)
            Steer(over, record);
        else if (approach == 1)
            Steer(front, record);
        else
            Steer(Vector(goal.x, goal.y + 0.2f, goal.z), record);
    }

    // The scenery the item stands on (within a unit of it across), or null.
    const SceneObject* StandUnder(const Pickup& item) const {
        const Level* level = app->World;
        for (int i = 0; level != nullptr && i < level->ObjectCount; ++i) {
            const SceneObject* object = level->Objects[i];
            const float dx = object->Placement.position.x - item.Placement.position.x;
            const float dz = object->Placement.position.z - item.Placement.position.z;
            if (object != app->Player && dx * dx + dz * dz < 1.0f &&
                object->Placement.position.y < item.Placement.position.y)
                return object;
        }
        return nullptr;
    }

    // The player's axes turned to the direction (left-handed, y up).
    void Face(const float* direction) {
        float f[3] = {direction[0], direction[1], direction[2]};
        const float length = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
        for (float& c : f)
            c /= length;
        float r[3] = {f[2], 0.0f, -f[0]};
        const float rl = std::sqrt(r[0] * r[0] + r[2] * r[2]);
        if (rl < 1e-4f) {
            r[0] = 1.0f;
            r[2] = 0.0f;
        } else {
            r[0] /= rl;
            r[2] /= rl;
        }
        const float u[3] = {f[1] * r[2] - f[2] * r[1], f[2] * r[0] - f[0] * r[2], f[0] * r[1] - f[1] * r[0]};
        ::Player& hero = Hero();
        hero.Placement.right.Set(r[0], r[1], r[2]);
        hero.Placement.up.Set(u[0], u[1], u[2]);
        hero.Placement.forward.Set(f[0], f[1], f[2]);
    }

    // Shots in the level fired by anyone but the player that were not counted before.
    int CountEnemyShots() {
        const Level* level = app->World;
        int fresh = 0;
        for (int i = 0; level != nullptr && i < level->ProjectileCount; ++i) {
            const Projectile* shot = level->Projectiles[i];
            // A dropped shot's memory serves a later shot: a shot is its place and its launch time.
            if (shot != nullptr && shot->Owner != app->Player && seenShots.insert({shot, shot->LaunchTime}).second)
                ++fresh;
        }
        return fresh;
    }

    static MissionRecord::Wait Shape(int step, ::Objective* objective) {
        if (auto* kill = dynamic_cast<KillAllObjective*>(objective))
            return {step, 'K', kill->Count};
        if (auto* collect = dynamic_cast<CollectAllObjective*>(objective))
            return {step, 'C', collect->Count};
        if (dynamic_cast<ReachPointObjective*>(objective) != nullptr)
            return {step, 'R', 1};
        return {step, '-', 0};
    }

    // The player flies to the point (put there, at rest).
    void FlyTo(float x, float y, float z) {
        ::Player& hero = Hero();
        hero.Placement.position.Set(x, y, z);
        hero.Velocity.Set(0.0f, 0.0f, 0.0f);
        hero.Thrust.Set(0.0f, 0.0f, 0.0f);
    }

    bool Lying(const Pickup* item) const {
        const Level* level = app->World;
        for (int p = 0; level != nullptr && p < level->PickupCount; ++p)
            if (level->Pickups[p] == item)
                return true;
        return false;
    }

    bool InLevel(const SceneObject* object) const {
        const Level* level = app->World;
        for (int i = 0; level != nullptr && i < level->ObjectCount; ++i)
            if (level->Objects[i] == object)
                return true;
        return false;
    }

    void Fight(KillAllObjective& objective, bool spells) {
        Actor* aimAt = nullptr;
        for (int i = 0; i < objective.Count; ++i) {
            Actor* target = objective.Targets[i];
            if (target == nullptr)
                continue;
            if (target->Health <= 0.0f)
                continue;
            if (spells) {
                fought.insert(target);
                if (aimAt == nullptr && InLevel(target))
                    aimAt = target;
                continue;
            }
            // The effect of a spell that finishes it: no health left, the player its last attacker.
            target->LastAttacker = app->Player;
            target->Health = 0.0f;
        }
        if (aimAt != nullptr)
            Shoot(*aimAt);
    }

    // The player hovers a few units behind and above the target, turned towards it, and casts the selected
    // spell (mana kept full, so every cast is the spell itself).
    void Shoot(Actor& target) {
        ::Player& hero = Hero();
        const Vector at = target.Placement.position;
        const float aim[3] = {at.x, at.y + AimHeight, at.z};
        const float from[3] = {at.x, at.y + AimHeight + 3.0f, at.z - 5.0f};
        float f[3] = {aim[0] - from[0], aim[1] - from[1], aim[2] - from[2]};
        const float length = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
        for (float& c : f)
            c /= length;
        // right = up x forward, up = forward x right (left-handed axes, y up).
        float r[3] = {f[2], 0.0f, -f[0]};
        const float rl = std::sqrt(r[0] * r[0] + r[2] * r[2]);
        r[0] /= rl;
        r[2] /= rl;
        const float u[3] = {f[1] * r[2] - f[2] * r[1], f[2] * r[0] - f[0] * r[2], f[0] * r[1] - f[1] * r[0]};
        FlyTo(from[0] - 0.25f * r[0], from[1] - 0.25f * r[1], from[2] - 0.25f * r[2]);
        hero.Placement.right.Set(r[0], r[1], r[2]);
        hero.Placement.up.Set(u[0], u[1], u[2]);
        hero.Placement.forward.Set(f[0], f[1], f[2]);
        hero.Mana = hero.MaxMana;
        backends.Input().SetKey(DIK_SPACE, true);
    }

    void Gather(CollectAllObjective& objective, bool flying, MissionRecord& record) {
        Level* level = app->World;
        if (flying) {
            // One item after another, each time the nearest one lying in the level, as a player would fly.
            Pickup* next = flyingTo != nullptr && flyingTo->InLevel && Lying(flyingTo) ? flyingTo : nullptr;
            const bool onTheWay = next != nullptr;
            float best = 1e30f;
            for (int i = 0; !onTheWay && i < objective.Count; ++i) {
                Pickup* item = objective.Items[i];
                if (item == nullptr || !item->InLevel || !Lying(item))
                    continue;
                const float d = DistanceSquared(item->Placement.position, Hero().Placement.position);
                if (d < best) {
                    best = d;
                    next = item;
                }
            }
            if (next != nullptr) {
                FlyOnto(*next, record);
                return;
            }
        }
        for (int i = 0; i < objective.Count; ++i) {
            Pickup* item = objective.Items[i];
            if (item == nullptr || !item->InLevel)
                continue;
            bool lying = false;
            for (int p = 0; level != nullptr && p < level->PickupCount; ++p)
                lying = lying || level->Pickups[p] == item;
            if (lying) {
                // Taken by flying onto it; one item per frame.
                ++record.PlacedOnItems;
                FlyTo(item->Placement.position.x, item->Placement.position.y, item->Placement.position.z);
                return;
            }
            // Carried: the carrier drops it when it dies.
            for (int o = 0; level != nullptr && o < level->ObjectCount; ++o) {
                auto* carrier = dynamic_cast<Character*>(level->Objects[o]);
                if (carrier != nullptr && carrier->CarriedItem == item && carrier->Health > 0.0f) {
                    carrier->LastAttacker = app->Player;
                    carrier->Health = 0.0f;
                }
            }
        }
    }

    PlayerBackends backends;
    std::unique_ptr<MyEngine> app;
    std::deque<std::function<void()>> menuSteps;
    bool wasInMission = false;
    int idlePolls = 0;
    int lastStep = -1;
    int stepSince = 0;
    std::set<std::pair<const Projectile*, std::uint32_t>> seenShots;
    bool deadBefore = false;
    std::set<const Actor*> fought;   // fought with spells in this mission (the level keeps them)
    Pickup* flyingTo = nullptr;      // the item the player flies onto with the keys
    int approach = 0;                // 0 up and over to above its front, 1 down there, 2 straight at it
};

class CampaignPlay : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(DataSet::LinkHere());
        std::ofstream("settings.cfg", std::ios::binary) << "Language=1;\n";
        SystemClock::UseFake(100000);
    }
    void TearDown() override {
        SystemClock::UseReal();
        SetLanguage(1);
    }

    static SaveGame ReadSlot(int slot, bool* found) {
        SaveSlot saved(nullptr, slot);
        *found = saved.Read();
        return saved.Record;
    }

    ScratchFolder folder;
};

// The steps of a played mission that waited for an objective of the kind, in step order.
std::vector<MissionRecord::Wait> WaitsOfKind(const MissionRecord& record, char kind) {
    std::vector<MissionRecord::Wait> waits;
    for (const MissionRecord::Wait& wait : record.Waits)
        if (wait.Kind == kind && wait.Step <= StepCountOf(record.Number))
            waits.push_back(wait);
    return waits;
}

// Every step from 1 to the last waited once, in order, and the mission got past its last step.
void ExpectPlayedThrough(const MissionRecord& record) {
    SCOPED_TRACE("mission " + std::to_string(record.Number));
    const int steps = StepCountOf(record.Number);
    EXPECT_TRUE(record.Finished);
    EXPECT_EQ(record.HighestStep, steps + 1);
    ASSERT_EQ(record.Waits.size(), static_cast<std::size_t>(steps + 1));
    for (int i = 0; i <= steps; ++i)
        EXPECT_EQ(record.Waits[static_cast<std::size_t>(i)].Step, i + 1);
    EXPECT_EQ(record.PlayerLives, Player::StartLives - record.Deaths) << "each death cost a life";
}

TEST_F(CampaignPlay, NewGamePlaysMissionOneToItsEndSavesAndGoesOnToMissionTwo) {
    GameRun run;
    ASSERT_TRUE(run.Start());
    run.NewGameIn(0);
    bool savedFound = false;
    SaveGame saved = {};
    int stalls = -1;
    float difficulty = 0.0f;
    run.OnMissionStart = [&](int mission) {
        if (mission == 1) {
            stalls = 0;
            const Level* level = run.App().World;
            for (int i = 0; i < level->ObjectCount; ++i)
                stalls += StartsWithNoCase(level->Objects[i]->ModelFile, "kfc.") ? 1 : 0;
        }
        if (mission == 2) {
            saved = ReadSlot(0, &savedFound);
            difficulty = run.App().DifficultyFactor;
        }
    };
    // The four pumpkins at the first farm are fought with spells; later enemies just lose their health.
    run.UseSpells = [](int mission, int step) { return mission == 1 && step == 1; };
    // The way back to the farm after the first page is flown with the keys.
    run.FlyForReal = [](int mission, int step) { return mission == 1 && step == 4; };
    run.QuitMissionAfter[2] = 30;
    run.LeaveGame();
    run.Play();

    EXPECT_TRUE(run.Stalled.empty()) << run.Stalled;
    ASSERT_EQ(run.Missions.size(), 2u);
    const MissionRecord& first = run.Missions[0];
    EXPECT_EQ(first.Number, 1);
    ExpectPlayedThrough(first);
    EXPECT_EQ(first.SpellKills, 4) << "the first farm's pumpkins fell to the player's spells";
    EXPECT_GT(first.FlownFrames, 100) << "the flight back to the farm took its time";
    // The chickens stood on the level's five stalls; the five leprechauns carried the pots.
    EXPECT_EQ(stalls, 5);
    const std::vector<MissionRecord::Wait> collects = WaitsOfKind(first, 'C');
    ASSERT_EQ(collects.size(), 9u);   // seven pages, the chickens and the pots
    EXPECT_EQ(collects[2].Step, 9);
    EXPECT_EQ(collects[2].Count, 5);
    EXPECT_EQ(collects[6].Step, 22);
    EXPECT_EQ(collects[6].Count, 5);
    EXPECT_EQ(WaitsOfKind(first, 'R').size(), 9u);

    // The won mission was saved to slot 0 before mission 2 began: its number and the player's progress.
    ASSERT_TRUE(savedFound);
    EXPECT_EQ(saved.Mission, 2);
    EXPECT_EQ(saved.Level, first.PlayerLevel);
    EXPECT_EQ(saved.Experience, first.PlayerExperience);
    EXPECT_GT(first.PlayerLevel * Player::StartPointsPerLevel + first.PlayerExperience, 800)
        << "the rewards and the kills gave experience";
    EXPECT_FLOAT_EQ(difficulty, 1.2f);

    // Mission 2 was left through the quit question: back to the main menu, nothing more saved, then the game
    // was left from the menu.
    const MissionRecord& second = run.Missions[1];
    EXPECT_EQ(second.Number, 2);
    EXPECT_TRUE(second.Quit);
    EXPECT_FALSE(second.Finished);
    bool found = false;
    EXPECT_EQ(ReadSlot(0, &found).Mission, 2);
    EXPECT_EQ(run.App().World, nullptr);
    EXPECT_EQ(run.App().Mission, nullptr);
    EXPECT_EQ(run.Hero().Mission, 2);
}

TEST_F(CampaignPlay, MissionOnesChickensAreTakenFromTheirStallsByFlyingOntoThemWithTheKeys) {
    GameRun run;
    ASSERT_TRUE(run.Start());
    run.NewGameIn(3);
    // The five chickens are fetched with the flight keys, the nearest stall first; the flights between the
    // farms and the village take their time.
    run.GatherForReal = [](int mission, int step) { return mission == 1 && step == 9; };
    run.StallLimit = 8000;
    run.PollLimit = 40000;
    int chickensAtTheStalls = 0;
    float highestAboveStall = -1.0f;
    int chickensBack = -1;
    run.Interfere = [&](GameMission& mission, MissionRecord&) {
        auto* first = dynamic_cast<Mission01*>(&mission);
        if (first == nullptr)
            return false;
        if (mission.Step == 9 && chickensAtTheStalls == 0) {
            // The chickens stand on their stalls, 0.8 above them.
            const Level* level = run.App().World;
            for (const Item* chicken : first->Chickens) {
                for (int i = 0; i < level->ObjectCount; ++i) {
                    const SceneObject* stall = level->Objects[i];
                    if (!StartsWithNoCase(stall->ModelFile, "kfc.") ||
                        DistanceSquared(stall->Placement.position, chicken->Placement.position) > 1.0f)
                        continue;
                    ++chickensAtTheStalls;
                    highestAboveStall = std::max(highestAboveStall,
                                                 chicken->Placement.position.y - stall->Placement.position.y);
                }
            }
        }
        if (mission.Step == 10 && chickensBack < 0)
            chickensBack = run.Hero().Chickens;
        return false;
    };
    run.QuitMissionAfter[2] = 2;
    run.LeaveGame();
    run.Play();

    EXPECT_TRUE(run.Stalled.empty()) << run.Stalled;
    ASSERT_GE(run.Missions.size(), 1u);
    const MissionRecord& first = run.Missions[0];
    ExpectPlayedThrough(first);
    EXPECT_EQ(chickensAtTheStalls, 5);
    EXPECT_FLOAT_EQ(highestAboveStall, 0.8f);
    EXPECT_EQ(first.TakenInFlight, 5) << "every chicken was taken by the broom touching it";
    EXPECT_EQ(chickensBack, 5) << "the player carried all five back to the master";
    EXPECT_GT(first.FlownFrames, 500) << "the flights from stall to stall took their time";
    // The pages and the pots were still taken by putting the player on them; the chickens were not.
    const std::vector<MissionRecord::Wait> collects = WaitsOfKind(first, 'C');
    ASSERT_EQ(collects.size(), 9u);
    EXPECT_EQ(collects[2].Step, 9);
    EXPECT_EQ(collects[2].Count, 5);
}

TEST_F(CampaignPlay, MissionFoursFaeryIsMetByFlyingToHerWithTheKeys) {
    // A saved game at mission 4 in slot 7.
    {
        SaveSlot slot(nullptr, 7);
        slot.Reset();
        slot.Record.Year = 2024;
        slot.Record.Month = 5;
        slot.Record.Day = 1;
        slot.Record.Hour = 12;
        slot.Record.Minute = 0;
        slot.Record.Second = 0;
        slot.Record.Level = 4;
        slot.Record.Mission = 4;
        slot.InUse = true;
        ASSERT_TRUE(slot.Write());
    }
    GameRun run;
    ASSERT_TRUE(run.Start());
    run.LoadFrom(7);
    run.FlyForReal = [](int mission, int step) { return mission == 4 && step == 25; };
    run.StallLimit = 8000;
    run.PollLimit = 40000;
    float faeryDistanceWhenMet = -1.0f;
    Vector faeryAt(0.0f, 0.0f, 0.0f);
    Vector startedFrom(0.0f, 0.0f, 0.0f);
    run.Interfere = [&](GameMission& mission, MissionRecord&) {
        auto* fourth = dynamic_cast<Mission04*>(&mission);
        if (fourth == nullptr)
            return false;
        if (mission.Step == 25 && startedFrom.x == 0.0f) {
            startedFrom.Assign(run.Hero().Placement.position);
            faeryAt.Assign(fourth->Faery->Placement.position);
        }
        if (mission.Step == 26 && faeryDistanceWhenMet < 0.0f)
            faeryDistanceWhenMet =
                std::sqrt(DistanceSquared(run.Hero().Placement.position, fourth->Faery->Placement.position));
        return false;
    };
    run.QuitMissionAfter[5] = 2;
    run.LeaveGame();
    run.Play();

    EXPECT_TRUE(run.Stalled.empty()) << run.Stalled;
    ASSERT_GE(run.Missions.size(), 1u);
    const MissionRecord& fourth = run.Missions[0];
    EXPECT_EQ(fourth.Number, 4);
    ExpectPlayedThrough(fourth);
    EXPECT_FLOAT_EQ(faeryAt.x, 274.0f);
    EXPECT_FLOAT_EQ(faeryAt.z, 435.0f);
    EXPECT_GT(std::sqrt(DistanceSquared(startedFrom, faeryAt)), 20.0f) << "the flight began far from her";
    EXPECT_GE(faeryDistanceWhenMet, 0.0f);
    EXPECT_LT(faeryDistanceWhenMet, 3.0f) << "met where she stands";
    EXPECT_GT(fourth.FlownFrames, 100);
}

TEST_F(CampaignPlay, ASavedGameIsLoadedInANewRunAndContinuedFromItsMission) {
    SaveGame afterFirst = {};
    {
        GameRun run;
        ASSERT_TRUE(run.Start());
        run.NewGameIn(2);
        run.QuitMissionAfter[2] = 2;
        run.LeaveGame();
        run.Play();
        ASSERT_TRUE(run.Stalled.empty()) << run.Stalled;
        ASSERT_EQ(run.Missions.size(), 2u);
        bool found = false;
        afterFirst = ReadSlot(2, &found);
        ASSERT_TRUE(found);
        ASSERT_EQ(afterFirst.Mission, 2);
        run.Finish();
    }

    // The program starts again and the slot is loaded from the save-slot screen.
    GameRun run;
    ASSERT_TRUE(run.Start());
    run.LoadFrom(2);
    int levelAtStart = -1;
    int experienceAtStart = -1;
    int itemsAtStart[Player::ItemSlotCount] = {};
    bool scriptIsMissionTwo = false;
    SaveGame afterSecond = {};
    bool savedFound = false;
    run.OnMissionStart = [&](int mission) {
        if (mission == 2) {
            levelAtStart = run.Hero().Level;
            experienceAtStart = run.Hero().Experience;
            for (int i = 0; i < Player::ItemSlotCount; ++i)
                itemsAtStart[i] = run.Hero().ItemCounts[i];
            scriptIsMissionTwo = dynamic_cast<Mission02*>(run.App().Mission) != nullptr;
        }
        if (mission == 3)
            afterSecond = ReadSlot(2, &savedFound);
    };
    run.QuitMissionAfter[3] = 2;
    run.LeaveGame();
    run.Play();

    EXPECT_TRUE(run.Stalled.empty()) << run.Stalled;
    ASSERT_EQ(run.Missions.size(), 2u);
    EXPECT_EQ(run.Missions[0].Number, 2) << "the loaded game goes on with the mission it saved";
    EXPECT_TRUE(scriptIsMissionTwo);
    EXPECT_EQ(levelAtStart, afterFirst.Level);
    EXPECT_EQ(experienceAtStart, afterFirst.Experience);
    for (int i = 0; i < Player::ItemSlotCount; ++i)
        EXPECT_EQ(itemsAtStart[i], afterFirst.ItemCounts[i]) << i;
    ExpectPlayedThrough(run.Missions[0]);
    // Mission 2's four guarded chickens.
    const std::vector<MissionRecord::Wait> collects = WaitsOfKind(run.Missions[0], 'C');
    ASSERT_EQ(collects.size(), 8u);
    EXPECT_EQ(collects[6].Step, 25);
    EXPECT_EQ(collects[6].Count, 4);

    ASSERT_TRUE(savedFound);
    EXPECT_EQ(afterSecond.Mission, 3);
    EXPECT_EQ(run.Missions[1].Number, 3);
    EXPECT_GE(afterSecond.Level * Player::StartPointsPerLevel + afterSecond.Experience,
              afterFirst.Level * Player::StartPointsPerLevel + afterFirst.Experience + 1000);
}

TEST_F(CampaignPlay, TheWholeCampaignIsPlayedToTheEndScreenAndTheCredits) {
    GameRun run;
    ASSERT_TRUE(run.Start());
    run.NewGameIn(5);
    // Every kill step leaves its enemies two seconds to fight before they fall; the first return of each
    // mission is flown with the keys.
    run.FightDelay = 120;
    int firstReturn[7] = {};
    run.FlyForReal = [&](int mission, int step) {
        if (firstReturn[mission] == 0)
            firstReturn[mission] = step;
        return firstReturn[mission] == step;
    };
    int savedBefore[7] = {};
    float difficulty[7] = {};
    run.OnMissionStart = [&](int mission) {
        bool found = false;
        const SaveGame saved = ReadSlot(5, &found);
        savedBefore[mission] = found ? saved.Mission : 0;
        difficulty[mission] = run.App().DifficultyFactor;
    };
    bool endSaved = false;
    int endMission = 0;
    run.Then([&] {
        // The first poll of the end screen: the fifth mission is already saved.
        bool found = false;
        endMission = ReadSlot(5, &found).Mission;
        endSaved = found;
        run.Backends().Input().SetKey(DIK_RETURN, true);
    });
    run.Then([&] { run.Backends().Input().SetKey(DIK_RETURN, false); });
    run.Key(DIK_RETURN);   // the credits
    run.LeaveGame();
    run.Play();

    EXPECT_TRUE(run.Stalled.empty()) << run.Stalled;
    ASSERT_EQ(run.Missions.size(), 5u);
    int enemyShots = 0;
    for (int mission = 1; mission <= 5; ++mission) {
        const MissionRecord& record = run.Missions[static_cast<std::size_t>(mission - 1)];
        EXPECT_EQ(record.Number, mission);
        ExpectPlayedThrough(record);
        enemyShots += record.EnemyShots;
        EXPECT_GT(record.FlownFrames, 0) << mission;
        EXPECT_FLOAT_EQ(difficulty[mission], 1.0f + static_cast<float>(mission) / 10.0f);
        // Each mission began right after the last one was saved.
        EXPECT_EQ(savedBefore[mission], mission == 1 ? 0 : mission) << mission;
    }
    EXPECT_GT(enemyShots, 0) << "the enemies fought back while they were left alone";
    EXPECT_TRUE(endSaved);
    EXPECT_EQ(endMission, 6) << "the won fifth mission is saved before the end screen";
    EXPECT_EQ(run.Hero().Mission, 6);

    // Menu music, then the victory music through the end screen and the credits, then the menu again.
    const std::vector<std::string>& music = run.FrontEndMusic;
    ASSERT_EQ(music.size(), 3u);
    EXPECT_NE(music[0].find("menu.mp3"), std::string::npos) << music[0];
    EXPECT_NE(music[1].find("victory.mp3"), std::string::npos) << music[1];
    EXPECT_NE(music[2].find("menu.mp3"), std::string::npos) << music[2];
    EXPECT_NE(FileText("log.txt").find("end_e.bmp"), std::string::npos) << "the English end picture was shown";
}

TEST_F(CampaignPlay, ThePlayerDiesIsRevivedPausesLooksAtTheMapAndStillWins) {
    GameRun run;
    ASSERT_TRUE(run.Start());
    run.NewGameIn(1);
    PlayerInput& keys = run.Backends().Input();
    enum class Phase { Playing, Killed, Reviving, Revived, Pausing, Paused, Unpausing, MapShown, Done };
    Phase phase = Phase::Playing;
    int pausePolls = 0;
    int mapFrames = 0;
    bool removedWhileDead = false;
    bool backInLevel = false;
    int livesAfterRevival = -1;
    std::uint32_t pausedAt = 0;
    std::uint32_t resumedAt = 0;
    run.Interfere = [&](GameMission& mission, MissionRecord&) {
        ::Player& hero = run.Hero();
        auto listed = [&] {
            const Level* level = run.App().World;
            for (int i = 0; i < level->ObjectCount; ++i)
                if (level->Objects[i] == &hero)
                    return true;
            return false;
        };
        switch (phase) {
        case Phase::Playing:
            if (mission.Step != 5)
                return false;
            // A witch's spell takes the last of the player's health.
            hero.LastAttacker = static_cast<CampaignMission&>(mission).Pools[PoolKind::Witch][13];
            hero.Health = 0.0f;
            phase = Phase::Killed;
            return true;
        case Phase::Killed:
            // The level has let the dead player go; Return revives.
            removedWhileDead = !listed();
            keys.SetKey(DIK_RETURN, true);
            phase = Phase::Reviving;
            return true;
        case Phase::Reviving:
            keys.SetKey(DIK_RETURN, false);
            backInLevel = listed() && hero.Health > 0.0f;
            livesAfterRevival = hero.Lives;
            phase = Phase::Revived;
            return true;
        case Phase::Revived:
            if (mission.Step != 10)
                return false;
            // P pauses: the key handling polls on its own until P comes again.
            pausedAt = GameClock::Now();
            keys.SetKey(DIK_P, true);
            phase = Phase::Pausing;
            return true;
        case Phase::Pausing:
            keys.SetKey(DIK_P, false);
            phase = Phase::Paused;
            return true;
        case Phase::Paused:
            if (++pausePolls == 20) {
                keys.SetKey(DIK_P, true);
                phase = Phase::Unpausing;
            }
            return true;
        case Phase::Unpausing:
            keys.SetKey(DIK_P, false);
            resumedAt = GameClock::Now();
            keys.SetKey(DIK_TAB, true);
            phase = Phase::MapShown;
            return true;
        case Phase::MapShown:
            // TAB held: the frames show the map screen with the real level.
            if (run.App().MapScreen)
                ++mapFrames;
            if (mapFrames == 3) {
                keys.SetKey(DIK_TAB, false);
                phase = Phase::Done;
            }
            return false;
        case Phase::Done:
            return false;
        }
        return false;
    };
    run.QuitMissionAfter[2] = 2;
    run.LeaveGame();
    run.Play();

    EXPECT_TRUE(run.Stalled.empty()) << run.Stalled;
    EXPECT_EQ(phase, Phase::Done);
    EXPECT_TRUE(removedWhileDead) << "the dead player left the level";
    EXPECT_TRUE(backInLevel) << "the revived player is in play again";
    EXPECT_EQ(livesAfterRevival, Player::StartLives - 1);
    EXPECT_EQ(resumedAt, pausedAt + GameRun::FrameMs) << "no game time passed in the pause, one frame after it";
    EXPECT_EQ(pausePolls, 20);
    EXPECT_EQ(mapFrames, 3);
    ASSERT_EQ(run.Missions.size(), 2u);
    const MissionRecord& first = run.Missions[0];
    EXPECT_TRUE(first.Finished);
    EXPECT_EQ(first.HighestStep, Mission01::StepCount + 1);
    EXPECT_EQ(first.PlayerLives, Player::StartLives - 1);
    bool found = false;
    EXPECT_EQ(ReadSlot(1, &found).Mission, 2);
}

TEST_F(CampaignPlay, ALostMissionGoesBackToTheMainMenuAndLeavesTheSlotAsItWas) {
    GameRun run;
    ASSERT_TRUE(run.Start());
    run.NewGameIn(4);
    std::uint32_t lostAt = 0;
    bool ended = false;
    run.Interfere = [&](GameMission& mission, MissionRecord&) {
        ::Player& hero = run.Hero();
        if (mission.Step < 3)
            return false;
        if (lostAt == 0) {
            // The last life lost: nobody can revive it.
            hero.Lives = 0;
            hero.LastAttacker = static_cast<CampaignMission&>(mission).Pools[PoolKind::Pumpkin][0];
            hero.Health = 0.0f;
            lostAt = GameClock::Now();
            run.Backends().Input().SetKey(DIK_RETURN, true);
        } else {
            run.Backends().Input().SetKey(DIK_RETURN, false);
            ended = run.App().EndTime != 0;
            SystemClock::AdvanceFake(250);
        }
        return true;
    };
    // Back in the main menu the game is started again from the same slot, which is still empty.
    run.NewGameIn(4);
    run.QuitMissionAfter[1] = 0;
    run.LeaveGame();
    int starts = 0;
    run.OnMissionStart = [&](int mission) {
        EXPECT_EQ(mission, 1);
        if (++starts == 2)
            run.QuitMissionAfter[1] = 2;
        bool found = false;
        ReadSlot(4, &found);
        EXPECT_FALSE(found) << "nothing was saved";
    };
    run.Play();

    EXPECT_TRUE(run.Stalled.empty()) << run.Stalled;
    EXPECT_TRUE(ended);
    ASSERT_EQ(run.Missions.size(), 2u);
    EXPECT_FALSE(run.Missions[0].Finished);
    EXPECT_FALSE(run.Missions[0].Quit) << "lost, not quit";
    EXPECT_TRUE(run.Missions[1].Quit);
    EXPECT_EQ(run.Hero().Mission, 1);
    bool found = false;
    ReadSlot(4, &found);
    EXPECT_FALSE(found);
}

TEST_F(CampaignPlay, GermanChosenInTheOptionsIsSpokenInTheMissionAndKeptInTheSettings) {
    GameRun run;
    ASSERT_TRUE(run.Start());
    ASSERT_EQ(GetLanguage(), 1);
    // Options; the language one step down (German); Ok. The dialog takes a press only after a frame
    // with the button up.
    run.Click(0.0f, 0.05f);
    run.Idle(1);
    run.Click(-0.05f, 0.58f);
    run.Idle(1);
    run.Click(0.7f, 0.7f);
    run.NewGameIn(6);
    std::string order;
    run.OnMissionStart = [&](int) { order = run.App().LastOrder; };
    run.QuitMissionAfter[1] = 2;
    run.LeaveGame();
    run.Play();
    EXPECT_TRUE(run.Stalled.empty()) << run.Stalled;
    ASSERT_EQ(run.Missions.size(), 1u);
    EXPECT_EQ(GetLanguage(), 0);
    const std::string said = std::string("Meister:'") + Mission01::Texts[0].German + "'";
    EXPECT_EQ(order, said);
    const std::string log = FileText("log.txt");
    EXPECT_NE(log.find("load01.bmp"), std::string::npos) << "the German loading picture";
    EXPECT_EQ(log.find("load01_e.bmp"), std::string::npos);
    // The log is UTF-8 throughout, the master's German order ("...von K\xC3\xBC" "rbissen...") with it.
    EXPECT_NE(log.find(FileSystem::Windows1252ToUtf8(said)), std::string::npos) << log;
    EXPECT_TRUE(IsUtf8(log)) << log;
    run.Finish();
    EXPECT_NE(FileText("settings.cfg").find("Language=0;"), std::string::npos) << FileText("settings.cfg");
}

// Every text of the game, its interface and the master's lines of the five missions in both languages, is
// Windows-1252 and reaches the log in UTF-8: none of them holds bytes that could be taken for UTF-8 already.
TEST(GameTexts, EveryTextOfTheGameIsLoggedInUtf8) {
    ScratchFolder folder;
    std::vector<const char*> texts;
    auto add = [&texts](const LocalText* table, int count) {
        for (int i = 0; i < count; ++i) {
            texts.push_back(table[i].German);
            texts.push_back(table[i].English);
        }
    };
    add(InterfaceText, InterfaceTextCount);
    add(Mission01::Texts, Mission01::TextCount);
    add(Mission02::Texts, Mission02::TextCount);
    add(Mission03::Texts, Mission03::TextCount);
    add(Mission04::Texts, Mission04::TextCount);
    add(Mission05::Texts, Mission05::TextCount);
    int withUmlauts = 0;
    for (const char* text : texts) {
        ASSERT_NE(text, nullptr);
        LogRestart();
        Log(text);
        const std::string utf8 = FileSystem::Windows1252ToUtf8(text);
        EXPECT_EQ(FileText("log.txt"), utf8) << text;
        withUmlauts += utf8 != text ? 1 : 0;
    }
    EXPECT_GT(withUmlauts, 50) << "the German texts hold letters beyond ASCII";
}

// The models of every object a mission makes in advance: its pools, master witches, book page and items.
void ExpectMissionModels(const CampaignMission& mission, int number) {
    SCOPED_TRACE("mission " + std::to_string(number));
    for (int kind = 0; kind < CampaignMission::PoolKindCount; ++kind)
        for (int i = 0; i < mission.PoolCount[kind]; ++i) {
            const Character* member = mission.Pools[kind][i];
            if (member == nullptr)
                continue;
            EXPECT_NE(member->Model, nullptr) << "pool " << kind << " member " << i << " " << member->ModelFile;
        }
    for (const MasterWitch* witch : mission.MasterWitches) {
        ASSERT_NE(witch, nullptr);
        EXPECT_NE(witch->Model, nullptr);
    }
    ASSERT_NE(mission.BookPage, nullptr);
    EXPECT_NE(mission.BookPage->Model, nullptr);
}

// A game started from a folder too long for the renderer's data paths still finds every picture: the main
// menu is shown with its own backdrop, title and cursor, and nothing is missing from the log.
TEST_F(CampaignPlay, TheGameStartedFromAFolderOf300CharactersShowsItsMainMenuWithItsPictures) {
    std::string deep = folder.Path();
    while (deep.size() < 300) {
        deep += "/" + std::string(std::min<std::size_t>(40, 300 - deep.size() + 1), 'p');
        ::mkdir(deep.c_str(), 0755);
    }
    ASSERT_GE(deep.size(), 300u);
    ASSERT_EQ(::chdir(deep.c_str()), 0);
    LogRestart();
    DataSet::LinkInto(DataSet::Folder(nullptr));
    std::ofstream("settings.cfg", std::ios::binary) << "Language=1;\n";
    {
        GameRun run;
        ASSERT_TRUE(run.Start());
        run.Idle(5);
        run.LeaveGame();
        run.Play();
        const std::string log = FileText("log.txt");
        EXPECT_NE(log.find("Working folder too long"), std::string::npos);
        EXPECT_EQ(log.find("Not Found"), std::string::npos) << log;
        Renderer& renderer = *run.App().Renderer;
        const DeviceLog& calls = run.Backends().Device()->Log();
        for (const char* picture : {"menu.bmp", "title_e.bmp", "zeiger.bmp"}) {
            SCOPED_TRACE(picture);
            Texture* texture = renderer.GetTexture(picture, true, true);
            ASSERT_NE(texture, nullptr);
            ASSERT_NE(texture->DeviceTexture, nullptr) << "the picture was not loaded";
            int drawn = 0;
            for (const DrawRecord& draw : calls.Draws)
                drawn += draw.State.TextureId(0) == texture->DeviceTexture->Id ? 1 : 0;
            EXPECT_GT(drawn, 0) << "the main menu did not show it";
        }
    }
    ASSERT_EQ(::chdir(folder.Path().c_str()), 0);
    LogRestart();
}

TEST_F(CampaignPlay, EveryLevelFileStartsAsItsMissionWithAllModelsAndTheObjectsItNeeds) {
    GameRun run;
    ASSERT_TRUE(run.Start());
    MyEngine& app = run.App();
    for (int number = 1; number <= 5; ++number) {
        SCOPED_TRACE("mission " + std::to_string(number));
        LogRestart();
        app.StartLevel(number);
        const std::string log = FileText("log.txt");
        EXPECT_EQ(log.find("not found"), std::string::npos) << log;
        EXPECT_EQ(log.find("Not Found"), std::string::npos) << log;
        EXPECT_EQ(log.find("rror"), std::string::npos) << log;

        GameLevel* level = app.CurrentLevel;
        ASSERT_NE(level, nullptr);
        ASSERT_NE(level->Terrain, nullptr);
        EXPECT_TRUE(level->Terrain->Ready);
        auto* mission = dynamic_cast<CampaignMission*>(app.Mission);
        ASSERT_NE(mission, nullptr);
        EXPECT_EQ(mission->Step, 1);
        ASSERT_NE(mission->Objective, nullptr);
        EXPECT_FALSE(mission->Objective->IsMet()) << "the first step waits";

        // The player at the mission's start point above the ground.
        const Vector& at = app.Player->Placement.position;
        EXPECT_FLOAT_EQ(at.x, mission->StartPoint.x);
        EXPECT_FLOAT_EQ(at.z, mission->StartPoint.z);
        EXPECT_GE(level->Terrain->HeightAt(at.x, at.z), 0.0f);

        int mages = 0;
        int startPoints = 0;
        int stalls = 0;
        EXPECT_GT(level->ObjectCount, 20);
        for (int i = 0; i < level->ObjectCount; ++i) {
            const SceneObject* object = level->Objects[i];
            ASSERT_NE(object, nullptr);
            EXPECT_NE(object->Model, nullptr) << object->ModelFile;
            mages += object->Kind == 4108 ? 1 : 0;
            startPoints += object->Kind == 4098 ? 1 : 0;
            stalls += StartsWithNoCase(object->ModelFile, "kfc.") ? 1 : 0;
        }
        EXPECT_EQ(mages, 1) << "the master mage";
        EXPECT_EQ(startPoints, 1) << "the start point";
        if (number == 1) {
            EXPECT_GE(stalls, 5) << "the chickens of mission 1 are put on five stalls";
        }
        ExpectMissionModels(*mission, number);
        if (auto* first = dynamic_cast<Mission01*>(mission)) {
            for (const Item* item : first->Chickens)
                EXPECT_TRUE(item != nullptr && item->Model != nullptr);
            for (const Item* item : first->Pots)
                EXPECT_TRUE(item != nullptr && item->Model != nullptr);
        }
        if (auto* fourth = dynamic_cast<Mission04*>(mission)) {
            ASSERT_NE(fourth->Faery, nullptr);
            EXPECT_NE(fourth->Faery->Model, nullptr);
            for (const Item* item : fourth->Frogs)
                EXPECT_TRUE(item != nullptr && item->Model != nullptr);
        }
        if (auto* fifth = dynamic_cast<Mission05*>(mission)) {
            for (const Item* item : fifth->Faeries)
                EXPECT_TRUE(item != nullptr && item->Model != nullptr);
        }

        // Freed as the campaign loop frees them.
        app.Mission->End();
        delete app.Mission;
        app.Mission = nullptr;
        app.World->Release();
        delete app.World;
        app.World = nullptr;
        app.CurrentLevel = nullptr;
        app.Terrain = nullptr;
    }
}

// The program deleted while a mission's level is still held (an early end in the middle of a mission): the
// level lets go of its sky, terrain, sounds, objects and shots while the application, the renderer, input and
// sound system still exist, and only then do they go. Built with the sanitizers this also catches any freed
// memory, or application already destroyed, that the release would reach.
TEST_F(CampaignPlay, DeletingTheProgramWithALiveLevelReleasesTheLevelBeforeTheDevices) {
    PlayerBackends backends;
    auto* app = new MyEngine(&backends);
    ASSERT_TRUE(app->Init());
    backends.Device()->Log().KeepTexturePixels = false;
    app->StartLevel(1);
    ASSERT_NE(app->World, nullptr);
    ASSERT_NE(app->CurrentLevel->Sky, nullptr);
    ASSERT_NE(app->CurrentLevel->Terrain, nullptr);
    app->Reset();
    // Shots in flight: the spells, the owl and the cannonball (whose models are the application's).
    for (int kind : {Shot::Water, Shot::Crystal, Shot::Fireball, Shot::Owl, Shot::Enemy, Shot::Cannonball})
        EXPECT_NE(app->World->SpawnProjectile(&app->Player->Placement, kind, app->Player), nullptr) << kind;
    for (int frame = 0; frame < 10; ++frame) {
        SystemClock::AdvanceFake(16);
        app->UpdateTiming();
        app->World->Update();
        app->Mission->Update();
        app->RenderFrame(nullptr);
        app->Renderer->Present(nullptr);
    }

    // The mission, its allies objective, its level and the player stay with the application, which ends them
    // as the campaign does.
    LogRestart();
    delete app;

    const std::string log = FileText("log.txt");
    const std::size_t application = log.find("Release MyEngine\n");
    const std::size_t level = log.find("Level Release\n");
    const std::size_t ground = log.find("Ground Release\n");
    ASSERT_NE(application, std::string::npos) << log;
    ASSERT_NE(level, std::string::npos) << log;
    ASSERT_NE(ground, std::string::npos) << log;
    EXPECT_LT(application, level) << log;
    EXPECT_NE(log.find("Engine Release!\n"), std::string::npos) << log;
    for (const char* device : {"Releasing Direct3D\n", "Releasing DirectInput\n", "Releasing Soundsystem\n"}) {
        const std::size_t at = log.find(device);
        ASSERT_NE(at, std::string::npos) << device << log;
        EXPECT_LT(level, at) << device << log;
        EXPECT_LT(ground, at) << device << log;
    }
    EXPECT_NE(FileText("settings.cfg").find("WindowWidth="), std::string::npos);
}

} // namespace
