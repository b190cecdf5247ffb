// The player's avatar: statistics, experience, lives and inventory.
// Flight, control and casting follow the same class.
#include "world/Player.h"

#include "engine/GameClock.h"
#include "engine/Ground.h"
#include "engine/Input.h"
#include "engine/Language.h"
#include "engine/Level.h"
#include "engine/ModelInstance.h"
#include "engine/Particle.h"
#include "engine/Pickup.h"
#include "engine/Renderer.h"
#include "engine/Sound.h"
#include "engine/SoundSystem.h"
#include "platform/Random.h"
#include "world/GameWorld.h"
#include "world/InterfaceText.h"
#include "world/Item.h"
#include "world/Spell.h"
#include "world/SpellKinds.h"

#include <cmath>

// Shared by every Player: the time before which another denial message and sound are held back.
std::uint32_t Player::DenialTime = 0;

namespace {

// Mouse buttons of the player's controls (the keys are the scan codes of the input layer).
constexpr int MouseFire = 0;
constexpr int MouseBoost = 1;

// Flight and steering.
constexpr float ThrottleForward = 0.003f;
constexpr float ThrottleBackward = -0.002f;
constexpr float ThrottleBoost = 0.006f;
constexpr float StrafeThrust = 0.001f;
// With the limits below, at a frame factor of 1 the view turns at most 20 × 0.125 = 2.5 degrees
// sideways and 30 × 0.125 = 3.75 degrees up or down per frame.
constexpr float MouseTurn = 0.125f;        // degrees per mouse unit
constexpr float MouseLimitX = 20.0f;       // units per frame unit
constexpr float MouseLimitY = 30.0f;
constexpr float BankPerUnit = 0.05f;
constexpr float LaunchRight = 0.25f;
constexpr float LaunchForward = 0.1f;
// Squared, so AdjustStep checks objects within 10 units.
constexpr float SlideRange = 100.0f;       // squared distance of the objects the avatar slides along

// Messages.
constexpr std::uint32_t ItemColour = 0xFFFFFF00;
constexpr std::uint32_t ExperienceColour = 0xFFFFFF80;
constexpr std::uint32_t DenialRepeat = 1000;
constexpr std::uint32_t OwlDuration = 5000;
constexpr std::uint32_t StarDuration = 10000;

// Shooting star.
constexpr int StarFireballs = 10;
constexpr float StarSpeedFactor = 0.2f;
constexpr std::uint32_t StarLifetime = 20000;

// Avatar light and trail.
constexpr std::uint32_t AvatarLightColour = 0xFF7070A0;
constexpr float AvatarLightPerSpeed = 50.0f;
constexpr float TrailPerSpeed = 300.0f;

// Per inventory slot: the rows of the interface texts for the pick-up, the use and the end of the item (the
// owl and the star end silently).
const int ItemPickupRow[Player::ItemSlotCount] = {UiDragonEggCollected, UiFaeryJewelCollected, UiMushroomCollected,
                                                   UiPowderCollected,    UiOwlCollected,        UiStarCollected};
// Each of these arrays is indexed by the inventory slot, in the same order as ItemPickupRow.
const int ItemUseRow[Player::ItemSlotCount] = {UiLargerRange,   UiFaeryHeals, UiMushroomEaten,
                                                UiPowderInhaled, UiOwlSetsOut, UiStarShower};
constexpr int TimedItemCount = 4;  // slots 0..3 have a lasting effect and an end message
const int ItemEndRow[TimedItemCount] = {UiDragonPowersVanished, UiHealingCeases, UiMushroomOver, UiPowderUsedUp};
// The mushroom lasts three times as long as the other three.
const std::uint32_t ItemDuration[TimedItemCount] = {10000, 10000, 30000, 10000};

// The flight clips of the avatar model.
const char* const ClipBoostLoop = "louiboost";
const char* const ClipBoostStart = "zozi-speedup";
const char* const ClipFlyLoop = "zozi-langsamfliegen";
const char* const ClipFlyFromHover = "zozi-starten";
const char* const ClipFlyFromBoost = "zozi-speeddown";
const char* const ClipHoverLoop = "zozi-sitzen";
const char* const ClipHoverStart = "zozi-anhalten";

// Plays once, not looping; a sound that failed to load is skipped.
void Play2D(::Sound* sound) {
    if (sound != nullptr) sound->Play(false);
}

}  // namespace

Player::Player(GameWorld* app)
    : Enemy(app),
      FlightState(0),
      PreviousFlightState(0),
      Mana(StartMana),
      MaxMana(StartMana),
      DamageBonus(0.0f),
      ManaRegen(0.0f),
      HealthRegen(0.0f),
      AreaSpell(0),
      ShowAvatar(1),
      BoostBlockedUntil(0),
      BoostRequested(0),
      BoostRequestedBefore(0),
      Level(1),
      Experience(0),
      PointsPerLevel(StartPointsPerLevel),
      SelectedSpell(0),
      SelectedItem(-1),
      ItemCounts(),
      OutOfManaUntil(0),
      ActivePowerUp(-1),
      PowerUpEnd(0),
      BonusSound(nullptr),
      OutOfManaSound(nullptr),
      BookPage(0),
      Chickens(0),
      Pots(0),
      Faeries(0),
      Frogs(0),
      Spells(),
      AutoFly(0),
      ReloadFactor(1.0f),
      Lives(StartLives),
      StartledAnimals(0),
      RespawnPoint(0.0f, 0.0f, 0.0f),
      LastHitTime(0),
      Mission(1) {
    Team = TeamFriends;
    HostileMask = TeamEnemies;
    // NextShotTime 0 lets the first shot go at once.
    NextShotTime = 0;
    if (app != nullptr && app->Sound != nullptr) {
        BonusSound = app->Sound->GetSound("bonus.wav", false);
        OutOfManaSound = app->Sound->GetSound("oom.wav", false);
    }
    // The seven spells are owned by the player and deleted in its destructor.
    Spells[0] = new WaterSpell(app);
    Spells[1] = new CrystalSpell(app);
    Spells[2] = new AirSpell(app);
    Spells[3] = new PlantSpell(app);
    Spells[4] = new EarthSpell(app);
    Spells[5] = new LightSpell(app);
    Spells[6] = new FireballSpell(app);
    // Every slot starts with two items, so SelectNextItem(+1) from -1 selects slot 0.
    for (int slot = 0; slot < ItemSlotCount; ++slot) ItemCounts[slot] = 2;
    SelectNextItem(+1);
    if (Renderer != nullptr) MapIcon = Renderer->GetTexture("arrow.bmp", true, true);
    MaxHealth = Health = StartHealth;
    Radius = 0.9f;
    SetModel("zozi.3do", 0.25f);
}

Player::~Player() {
    for (Spell*& spell : Spells) {
        delete spell;
        spell = nullptr;
    }
    // FreeModel is empty so that the avatar outlives every level; the player frees its model itself.
    SceneObject::FreeModel();
}

// The light sits one unit up and one forward of the avatar; its radius is 50 times the speed, so
// at rest it has none.
void Player::UpdateVisibility() {
    Character::UpdateVisibility();
    if (App == nullptr || App->Terrain == nullptr) return;
    Vector at = Placement.position;
    at.Add(Placement.up);
    at.Add(Placement.forward);
    App->Terrain->AddLight(at, AvatarLightPerSpeed * Velocity.Length(), AvatarLightColour);
}

void Player::Draw() {
    // Hidden by F11 (ShowAvatar) or out of view, neither the model nor the trail is drawn.
    if (!Visible || !ShowAvatar) return;
    Enemy::Draw();
    if (App == nullptr) return;
    // The rate grows with speed and is 1 at rest, so a standing avatar still trails a few
    // sparkles.
    const float rate = TrailPerSpeed * Velocity.Length() + 1.0f;
    for (int made = 0; made < App->ParticlesThisFrame(rate); ++made) {
        Particle* sparkle = App->SpawnParticle(Placement.position, App->FlarePool);
        if (sparkle == nullptr) continue;
        // The y offset (-r2 - 20) × 0.002 lies from -0.04 to -0.138, always below the avatar; x
        // and z lie within ±0.1.
        const int r1 = Random() % 100;
        const int r2 = Random() % 50;
        const int r3 = Random() % 100;
        sparkle->Offset.Set(static_cast<float>(r1 - 50) * 0.002f, static_cast<float>(-r2 - 20) * 0.002f,
                            static_cast<float>(r3 - 50) * 0.002f);
        sparkle->StartColour.Set(0.3f, 0.3f, 1.0f, 1.0f);
        sparkle->EndColour.Set(1.0f, 1.0f, 0.1f, 1.0f);
        sparkle->DestBlend = 2;
        sparkle->Velocity.Set(0.0f, 0.0f, 0.0f);
        sparkle->StartSize = 0.1f;
        sparkle->EndSize = 0.0f;
        sparkle->Lifetime = 200;
    }
}

bool Player::Update() {
    // UpdatePowerUp resets and reapplies ReloadFactor and AreaSpell before the rest of the update.
    UpdatePowerUp();
    const std::uint32_t now = GameClock::Now();

    // The boost: refused while blocked, which still flies on at normal speed.
    if (BoostRequested) {
        // Boost is granted only after BoostBlockedUntil has passed; a blocked request is dropped
        // and the avatar flies at normal speed. The boost sound plays only on the frame the
        // request starts, found by comparing with BoostRequestedBefore.
        if (BoostBlockedUntil < now) {
            Throttle = ThrottleBoost;
            if (!BoostRequestedBefore && App != nullptr) Play2D(App->BoostSound);
        } else {
            Throttle = ThrottleForward;
            BoostRequested = 0;
        }
    }

    // Example: the boost throttle 0.006 gives Boosting, forward 0.003 gives Flying, and 0 or
    // backward -0.002 give Hovering.
    if (Throttle >= ThrottleBoost)
        FlightState = FlightBoosting;
    else if (Throttle >= ThrottleForward)
        FlightState = FlightFlying;
    else
        FlightState = FlightHovering;

    // Clips change only when the state changes: the loop is set first, then a one-shot transition
    // is played over it; flying entered from hover or from boost each has its own transition.
    if (FlightState != PreviousFlightState) {
        if (Model != nullptr) {
            switch (FlightState) {
            case FlightBoosting:
                Model->PlayAnimation(ClipBoostLoop, true);
                Model->PlayAnimation(ClipBoostStart, false);
                break;
            case FlightFlying:
                Model->PlayAnimation(ClipFlyLoop, true);
                if (PreviousFlightState == FlightHovering) Model->PlayAnimation(ClipFlyFromHover, false);
                if (PreviousFlightState == FlightBoosting) Model->PlayAnimation(ClipFlyFromBoost, false);
                break;
            default:
                Model->PlayAnimation(ClipHoverLoop, true);
                Model->PlayAnimation(ClipHoverStart, false);
                break;
            }
        }
        PreviousFlightState = FlightState;
    }
    BoostRequestedBefore = BoostRequested;

    // The base update runs after the throttle and clips are settled; its result is returned at the
    // end.
    const bool alive = Enemy::Update();

    // The level formulas; the products with the level are formed in integers.
    const std::int32_t steps = Level - 1;
    MaxHealth = StartHealth + static_cast<float>(steps * 100);
    MaxMana = 150.0f + static_cast<float>(steps * 50);
    DamageBonus = 0.05f * static_cast<float>(steps);
    float hurtShare = 0.0f;
    if (App != nullptr)
        hurtShare = static_cast<float>(App->AlliesHurtCount) / 20.0f;
    if (hurtShare > 1.0f) hurtShare = 1.0f;
    // Example: 10 hurt allies give a share of 0.5 and scale mana regeneration by 0.25; 20 or more
    // stop it entirely.
    ManaRegen = (0.01f + 0.003f * static_cast<float>(steps)) * (1.0f - hurtShare) * (1.0f - hurtShare);
    HealthRegen = 0.03f + 0.005f * static_cast<float>(steps);

    // Regeneration runs only for a living player and is clamped to the maxima just recomputed.
    if (Health > 0.0f) {
        const float factor = FrameFactor();
        Health += HealthRegen * factor;
        if (Health > MaxHealth) Health = MaxHealth;
        Mana += ManaRegen * factor;
        if (Mana > MaxMana) Mana = MaxMana;
    }
    return alive;
}

// Empty so a level that frees its objects' models leaves the avatar's; the destructor calls
// SceneObject::FreeModel directly.
void Player::FreeModel() {}

void Player::PreUpdate() {
    Enemy::PreUpdate();
}

void Player::HandleInput() {
    // Throttle starts at zero each frame, so without a held key or AutoFly the avatar hovers.
    Throttle = 0.0f;
    ::Input* input = App != nullptr ? App->Input : nullptr;
    // A dead player gets no key or mouse handling, but the camera below still follows.
    if (Health > 0.0f && input != nullptr) {
        if (input->KeyPressed(DIK_F11)) ShowAvatar = ShowAvatar ? 0 : 1;

        // Each of the three keys is asked, so that pressing two at once uses the item once.
        const bool useReturn = input->KeyPressed(DIK_RETURN);
        const bool useLeftCtrl = input->KeyPressed(DIK_LCONTROL);
        const bool useRightCtrl = input->KeyPressed(DIK_RCONTROL);
        if (useReturn || useLeftCtrl || useRightCtrl) UseItem(SelectedItem);

        // F1 and the keys after it use a slot directly, whatever item is selected.
        for (int slot = 0; slot < ItemSlotCount; ++slot)
            if (input->KeyPressed(DIK_F1 + slot)) UseItem(slot);

        // Key 1 always picks the first spell; key N picks spell N only once Level is at least N,
        // so at Level 3 only keys 1 to 3 work.
        if (input->KeyPressed(DIK_1)) SelectedSpell = 0;
        for (int key = 2; key <= SpellCount; ++key)
            if (input->KeyPressed(DIK_1 + key - 1) && Level >= key) SelectedSpell = key - 1;

        // Backspace toggles the autopilot; pressing forward or back cancels it.
        if (input->KeyPressed(DIK_BACK)) AutoFly = AutoFly ? 0 : 1;
        if (AutoFly) Throttle = ThrottleForward;
        if (input->KeyDown(DIK_UP) || input->KeyDown(DIK_W)) {
            Throttle = ThrottleForward;
            AutoFly = 0;
        }
        // Checked after forward, so holding both flies backward.
        if (input->KeyDown(DIK_DOWN) || input->KeyDown(DIK_S)) {
            Throttle = ThrottleBackward;
            AutoFly = 0;
        }

        Vector strafe;
        // Strafing adds to Thrust along the avatar's right axis, left as the negative direction.
        if (input->KeyDown(DIK_LEFT) || input->KeyDown(DIK_A))
            Thrust.Add(*Placement.right.Scaled(&strafe, -StrafeThrust));
        if (input->KeyDown(DIK_RIGHT) || input->KeyDown(DIK_D))
            Thrust.Add(*Placement.right.Scaled(&strafe, StrafeThrust));

        // Shoot is called every frame the button is held; its NextShotTime check limits the rate.
        if (input->MouseDown(MouseFire) || input->KeyDown(DIK_SPACE)) Shoot();

        if (input->KeyPressed(DIK_PRIOR)) SelectNextItem(-1);
        if (input->KeyPressed(DIK_NEXT)) SelectNextItem(+1);

        // Holding left Control suspends mouse steering and the boost request; BoostRequested then
        // keeps its last value.
        if (!input->KeyDown(DIK_LCONTROL)) {
            const float factor = FrameFactor();
            float dx = input->SmoothX;
            float dy = input->SmoothY;
            // Example at factor 1: a mouse move of 35 is clamped to 20, turning the avatar by -2.5
            // degrees.
            if (std::fabs(dx) > MouseLimitX * factor) dx = dx < 0.0f ? -MouseLimitX * factor : MouseLimitX * factor;
            if (std::fabs(dy) > MouseLimitY * factor) dy = dy < 0.0f ? -MouseLimitY * factor : MouseLimitY * factor;
            Placement.Turn(-MouseTurn * dx, Vector(0.0f, 1.0f, 0.0f));
            Placement.Pitch(-MouseTurn * dy);
            // The mouse move also feeds the yaw and pitch rates, 0.05 per unit.
            YawRate += BankPerUnit * dx;
            PitchRate += -BankPerUnit * dy;
            BoostRequested = input->MouseDown(MouseBoost) ? 1 : 0;
        }
    }
    if (App != nullptr) App->UpdateFollowCamera();
}

// Without a known attacker only the death message appears; otherwise the cause and whether lives
// remain are reported too.
void Player::OnDeath() {
    Character::OnDeath();
    if (App == nullptr) return;
    App->AddLocalMessage(&InterfaceText[UiYouDied], ItemColour);
    if (LastAttacker == nullptr) return;
    App->AddLocalMessage(&InterfaceText[LastAttacker == this ? UiOwnFault : UiKilledByDarkPowers], ItemColour);
    App->AddLocalMessage(&InterfaceText[Lives > 0 ? UiLifeLost : UiAllLivesLost], ItemColour);
}

void Player::OnHit(Projectile* shot) {
    if (shot == nullptr) return;
    // The player's own water spell never hurts it, not even through an area impact.
    if (shot->Owner == this && shot->Kind == Shot::Water) return;
    // Every hit that gets through blocks the boost for BoostBlockTime.
    const std::uint32_t now = GameClock::Now();
    LastHitTime = now;
    BoostBlockedUntil = now + BoostBlockTime;
    Enemy::OnHit(shot);
}

bool Player::TryPickup(Pickup* pickup) {
    if (pickup == nullptr) return false;
    const int kind = pickup->ItemKind;
    // Example: ItemKind FirstMagicItem + 2 adds one to slot 2.
    if (kind >= PickupKind::FirstMagicItem && kind < PickupKind::FirstMagicItem + PickupKind::MagicItemCount) {
        const int slot = kind - PickupKind::FirstMagicItem;
        ++ItemCounts[slot];
        // Picking up an item while none is selected selects one.
        if (SelectedItem == -1) SelectNextItem(+1);
        Play2D(BonusSound);
        if (App != nullptr) App->AddLocalMessage(&InterfaceText[ItemPickupRow[slot]], ItemColour);
        return true;
    }
    switch (kind) {
    case PickupKind::Chicken:
        Play2D(BonusSound);
        ++Chickens;
        return true;
    case PickupKind::PotOfGold:
        Play2D(BonusSound);
        ++Pots;
        return true;
    case PickupKind::Faery:
        Play2D(BonusSound);
        ++Faeries;
        return true;
    case PickupKind::Frog:
        if (App != nullptr) Play2D(App->FrogSound);
        ++Frogs;
        return true;
    case PickupKind::BookPage:
        Play2D(BonusSound);
        BookPage = 1;
        return true;
    // An unknown kind returns false with no sound and no count.
    default:
        return false;
    }
}

// Slides the planned step along surfaces it would pass through: the part of the step going into a
// hit surface's normal is removed.
void Player::AdjustStep(Vector* step) {
    if (step == nullptr || App == nullptr || App->World == nullptr) return;
    ::Level* level = App->World;
    for (int i = 0; i < level->ObjectCount; ++i) {
        SceneObject* other = level->Objects[i];
        if (other == this || other == nullptr || other->Model == nullptr) continue;
        if (!(DistanceSquared(other->Placement.position, Placement.position) < SlideRange)) continue;
        // Only objects with a model within 10 units are ray-picked along the step from the current
        // position.
        if (other->Model->RayPick(Placement.position, *step) == nullptr) continue;
        const Vector normal = other->Model->HitNormal;
        const float into = normal.Dot(*step);
        // Example: normal (0, 1, 0) and step (1, -2, 0) give into = -2, and the step becomes (1,
        // 0, 0); a step leaving the surface is kept.
        if (into < 0.0f) {
            Vector along;
            step->Subtract(*normal.Scaled(&along, into));
        }
    }
}

// Returns true whenever the reload time has passed, even when no projectile was spawned.
bool Player::Shoot() {
    const std::uint32_t now = GameClock::Now();
    if (!(NextShotTime < now)) return false;

    Orientation launch;
    launch.CopyFrom(&Placement);
    Vector offset;
    launch.position.Add(*Placement.right.Scaled(&offset, LaunchRight));
    launch.position.Add(*Placement.forward.Scaled(&offset, LaunchForward));

    // Without enough mana for the selected spell a water shot is fired instead, and the boost is
    // not blocked.
    int shotType = Shot::Water;
    // An out-of-range selection falls back to spell 0.
    const int selected = SelectedSpell >= 0 && SelectedSpell < SpellCount ? SelectedSpell : 0;
    const float cost = Spells[selected] != nullptr ? Spells[selected]->ManaCost : 0.0f;
    if (Mana < cost) {
        // The out-of-mana sound and message repeat at most once per OutOfManaRepeat.
        if (OutOfManaUntil < now) {
            OutOfManaUntil = now + OutOfManaRepeat;
            Play2D(OutOfManaSound);
            if (App != nullptr) App->AddLocalMessage(&InterfaceText[UiNotEnoughMana], ItemColour);
        }
    } else {
        BoostBlockedUntil = now + BoostBlockTime;
        shotType = selected;
    }

    Projectile* shot = App != nullptr && App->World != nullptr ? App->World->SpawnProjectile(&launch, shotType, this)
                                                              : nullptr;
    if (shot != nullptr) {
        // Example: at Level 3 the bonus 0.1 multiplies the damage by 1.1.
        shot->Damage *= 1.0f + DamageBonus;
        // The reload time is scaled by ReloadFactor, which the mushroom sets to 0.5.
        NextShotTime = now + static_cast<std::uint32_t>(static_cast<float>(shot->ReloadTime) * ReloadFactor);
        // The mana taken is the projectile's own ManaCost, not the cost tested above.
        Mana -= shot->ManaCost;
        if (Spell* spell = dynamic_cast<Spell*>(shot)) spell->AreaSpell = AreaSpell;
    }
    return true;
}

// Level, experience, mana and item counts are kept; health goes back to the current maximum and
// the orientation to the world axes.
void Player::ResetForMission() {
    Thrust.Set(0.0f, 0.0f, 0.0f);
    Velocity.Set(0.0f, 0.0f, 0.0f);
    NextShotTime = 0;
    AutoFly = 0;
    Lives = StartLives;
    Health = MaxHealth;
    StartledAnimals = 0;
    BookPage = 0;
    Chickens = 0;
    Pots = 0;
    Faeries = 0;
    Frogs = 0;
    ActivePowerUp = -1;
    SelectedSpell = 0;
    Placement.right.Set(1.0f, 0.0f, 0.0f);
    Placement.up.Set(0.0f, 1.0f, 0.0f);
    Placement.forward.Set(0.0f, 0.0f, 1.0f);
}

void Player::UpdatePowerUp() {
    // A dead player loses its power-up at once, without an end message.
    if (Health <= 0.0f) {
        ActivePowerUp = -1;
        return;
    }
    // The effects are reset each frame and only the running power-up sets them again.
    ReloadFactor = 1.0f;
    AreaSpell = 0;
    const std::uint32_t now = GameClock::Now();
    // Once the end time has passed, the end message shows only for slots 0 to 3.
    if (PowerUpEnd < now) {
        if (ActivePowerUp >= 0 && ActivePowerUp < TimedItemCount && App != nullptr)
            App->AddLocalMessage(&InterfaceText[ItemEndRow[ActivePowerUp]], ItemColour);
        ActivePowerUp = -1;
        return;
    }
    const float factor = FrameFactor();
    switch (ActivePowerUp) {
    case SlotDragonEgg:
        AreaSpell = 1;
        break;
    case SlotFaeryJewel:
        // Faery jewel and powder each restore 0.1 % of their gauge's maximum per frame unit.
        Health += 0.001f * MaxHealth * factor;
        if (Health > MaxHealth) Health = MaxHealth;
        break;
    case SlotMushroom:
        ReloadFactor = 0.5f;
        break;
    case SlotMagicPowder:
        Mana += 0.001f * MaxMana * factor;
        if (Mana > MaxMana) Mana = MaxMana;
        break;
    default:
        break;
    }
}

void Player::AddExperience(int points, const char* text) {
    // A dead player earns nothing and sees no message.
    if (Health <= 0.0f) return;
    if (App != nullptr) {
        if (text != nullptr)
            App->AddMessage(text, ExperienceColour);
        else
            App->AddLocalMessage(&InterfaceText[UiEarnedExperience], ExperienceColour);
    }
    Experience += points;
    // Each pass removes StartPointsPerLevel, and PointsPerLevel starts at the same value. Example:
    // with 100 for both, 250 experience gives two levels and leaves 50.
    while (Experience >= PointsPerLevel) {
        Experience -= StartPointsPerLevel;
        ++Level;
        // Health and mana can go beyond the old maxima here; Update recomputes the maxima from the
        // new level.
        Health += 50.0f;
        Mana += 50.0f;
        if (App != nullptr) App->AddLocalMessage(&InterfaceText[UiNewLevel], ItemColour);
    }
}

void Player::Revive() {
    // Without lives left the player stays dead.
    if (Lives <= 0) return;
    // A player killed after its own update (by a shot of the projectile pass) is still listed until the
    // level's next pass drops it and runs its death: it is revived only once the level has removed it.
    if (App != nullptr && App->World != nullptr) {
        const ::Level* level = App->World;
        for (int i = 0; i < level->ObjectCount; ++i)
            if (level->Objects[i] == this) return;
    }
    if (App != nullptr) App->AddLocalMessage(&InterfaceText[UiMasterRevives], ItemColour);
    // One life is used per revive, then the player is listed again at RespawnPoint with full
    // gauges, default orientation and no motion.
    --Lives;
    if (App != nullptr && App->World != nullptr) App->World->AddObject(this);
    Health = MaxHealth;
    Mana = MaxMana;
    Placement.Reset();
    Placement.position = RespawnPoint;
    Thrust.Set(0.0f, 0.0f, 0.0f);
    Velocity.Set(0.0f, 0.0f, 0.0f);
}

// Steps through the slots from the current selection, wrapping around, and stops at the first with
// an item; after ItemCountSize tries it selects none.
void Player::SelectNextItem(int step) {
    int slot = SelectedItem;
    for (int tried = 0; tried < ItemCountSize; ++tried) {
        slot += step;
        // Example: from slot 5 with step +1 the search goes to 0; from -1 with step -1 it starts
        // at the last slot.
        if (slot >= ItemCountSize) slot = 0;
        if (slot < 0) slot = ItemCountSize - 1;
        if (ItemCounts[slot] >= 1) {
            SelectedItem = slot;
            return;
        }
    }
    SelectedItem = -1;
}

void Player::UseItem(int slot) {
    const std::uint32_t now = GameClock::Now();
    // A slot outside the inventory is refused like an empty one.
    const bool owned = slot >= 0 && slot < ItemCountSize && ItemCounts[slot] != 0;
    // Any running power-up, the owl and star included, blocks another item until PowerUpEnd.
    const bool busy = PowerUpEnd > now;
    if (!owned || busy) {
        // The denial message tells whether the item is missing or another is still active; it and
        // the sound repeat at most once per DenialRepeat.
        if (DenialTime < now) {
            DenialTime = now + DenialRepeat;
            if (App != nullptr) {
                App->AddLocalMessage(&InterfaceText[owned ? UiItemActive : UiItemMissing], ItemColour);
                Play2D(App->DenialSound);
            }
        }
        return;
    }
    if (App != nullptr) Play2D(App->ItemSound);

    switch (slot) {
    case SlotDragonEgg:
    case SlotFaeryJewel:
    case SlotMushroom:
    case SlotMagicPowder:
        // The four timed items differ only in their message row and duration.
        --ItemCounts[slot];
        if (App != nullptr) App->AddLocalMessage(&InterfaceText[ItemUseRow[slot]], ItemColour);
        PowerUpEnd = now + ItemDuration[slot];
        ActivePowerUp = slot;
        break;
    case SlotOwl:
        --ItemCounts[slot];
        PowerUpEnd = now + OwlDuration;
        ActivePowerUp = SlotOwl;
        if (App != nullptr) {
            App->AddLocalMessage(&InterfaceText[ItemUseRow[slot]], ItemColour);
            // The owl is spawned as a projectile from the avatar's own placement.
            if (App->World != nullptr) App->World->SpawnProjectile(&Placement, Shot::Owl, this);
        }
        break;
    case SlotShootingStar: {
        Vector ground;
        // Without ground under the line of sight the star is kept and only the aiming hint shows.
        if (App == nullptr || App->Terrain == nullptr ||
            !App->Terrain->TraceRay(Placement.position, Placement.forward, &ground)) {
            if (App != nullptr) App->AddLocalMessage(&InterfaceText[UiAimAtGround], ItemColour);
            break;
        }
        --ItemCounts[slot];
        Orientation frame;
        // The fireballs fall along (0.3, -1, 0.3), with the frame's up set to the x axis before
        // orthonormalizing.
        frame.forward.Set(0.3f, -1.0f, 0.3f);
        frame.up.Set(1.0f, 0.0f, 0.0f);
        frame.Orthonormalize();
        for (int i = 0; i < StarFireballs; ++i) {
            const int r1 = Random() % 100;
            Vector back;
            // Each fireball starts 40 to 139 units back along that direction from the ground
            // point, then moves up to ±10 in x and z.
            ground.Minus(&frame.position, *frame.forward.Scaled(&back, 40.0f + static_cast<float>(r1)));
            const int r2 = Random() % 100;
            const int r3 = Random() % 100;
            frame.position.x += static_cast<float>(r2 - 50) * 0.2f;
            frame.position.z += static_cast<float>(r3 - 50) * 0.2f;
            if (App->World == nullptr) continue;
            Projectile* fireball = App->World->SpawnProjectile(&frame, Shot::Fireball, this);
            if (fireball != nullptr) {
                // Star fireballs move at 0.2 of their speed and last 20000.
                fireball->SpeedFactor = StarSpeedFactor;
                fireball->Lifetime = StarLifetime;
            }
        }
        App->AddLocalMessage(&InterfaceText[ItemUseRow[slot]], ItemColour);
        PowerUpEnd = now + StarDuration;
        ActivePowerUp = SlotShootingStar;
        break;
    }
    default:
        break;
    }

    // When the selected slot has just run empty, the next slot with items is selected.
    if (SelectedItem >= 0 && SelectedItem < ItemCountSize && ItemCounts[SelectedItem] == 0) SelectNextItem(+1);
}

void Player::ApplySaveSlot(const PlayerProgress& slot) {
    // A damaged save file may hold any numbers: the level starts at 1 and no count is below 0.
    Level = slot.Level >= 1 ? slot.Level : 1;
    // Mission and experience are taken unchecked.
    Mission = slot.Mission;
    Experience = slot.Experience;
    for (int i = 0; i < ItemSlotCount; ++i) ItemCounts[i] = slot.ItemCounts[i] >= 0 ? slot.ItemCounts[i] : 0;
}

PlayerProgress Player::Progress() const {
    // Value-initialised so any field not set below is zero.
    PlayerProgress values{};
    values.Level = Level;
    values.Mission = Mission;
    values.Experience = Experience;
    for (int i = 0; i < ItemSlotCount; ++i) values.ItemCounts[i] = ItemCounts[i];
    return values;
}
