// The player's flying avatar: statistics, experience levels, lives, the inventory of magic items and the
// carried mission things, and the flight, control and casting of the seven spells.
#pragma once
#include "engine/Vector.h"
#include "world/Enemy.h"
#include <cstdint>

class Pickup;
class Sound;
class Spell;

// What a save slot keeps of the player: the game fills it from a slot's record to apply it, and takes it
// from the player to save.
struct PlayerProgress {
    static constexpr int ItemCount = 6;    // the magic items, inventory slots 0..5

    std::int32_t Level;                    // experience level; 1 in a new slot
    std::int32_t Mission;                  // the mission to play next
    std::int32_t Experience;               // points towards the next level
    std::int32_t ItemCounts[ItemCount];
};

class Player : public Enemy {
public:
    static constexpr std::int32_t FlightBoosting = 1;
    static constexpr std::int32_t FlightFlying = 2;
    static constexpr std::int32_t FlightHovering = 3;
    static constexpr int SpellCount = 7;            // spell kinds 0..6
    static constexpr int ItemCountSize = 10;        // inventory counts; slots 0..5 are used
    static constexpr int ItemSlotCount = 6;
    static constexpr int SlotDragonEgg = 0;         // inventory slots
    static constexpr int SlotFaeryJewel = 1;
    static constexpr int SlotMushroom = 2;
    static constexpr int SlotMagicPowder = 3;
    static constexpr int SlotOwl = 4;
    static constexpr int SlotShootingStar = 5;
    static_assert(PlayerProgress::ItemCount == ItemSlotCount, "a save slot keeps every magic item");
    static constexpr std::int32_t StartPointsPerLevel = 1800;
    static constexpr std::int32_t StartLives = 3;
    static constexpr float StartHealth = 750.0f;
    static constexpr float StartMana = 200.0f;
    static constexpr std::uint32_t BoostBlockTime = 5000;     // ms after a hit or a cast
    static constexpr std::uint32_t OutOfManaRepeat = 3000;    // ms

    // The defaults of a new game: level 1, three lives, health 750, mana 200, two of each magic item, the
    // seven spell templates, model "zozi.3do" at 0.25.
    explicit Player(GameWorld* app);
    // Deletes the spell templates and frees the avatar's model (which no level frees).
    ~Player() override;

    void UpdateVisibility() override;      // slot 0
    void Draw() override;                  // slot 1
    bool Update() override;                // slot 4: flight, level formulas, regeneration; false when dead
    void FreeModel() override;             // slot 7: nothing; the model outlives every level
    void PreUpdate() override;             // slot 8: the Enemy's
    void HandleInput() override;           // slot 9: keys and mouse
    void OnDeath() override;               // slot 10
    void OnHit(Projectile* shot) override; // slot 12
    bool TryPickup(Pickup* pickup) override;  // slot 13: true when taken
    void AdjustStep(Vector* step) override;   // slot 14
    bool Shoot() override;                 // slot 16: false only while the reload time runs

    // Thrust, lives, health and carried things back to a mission's start.
    void ResetForMission();
    // The timed effect of the active item; first step of Update.
    void UpdatePowerUp();
    // Adds points with the text (or the standard experience text when null) and raises the level.
    void AddExperience(int points, const char* text);
    // Back to life at the respawn point.
    void Revive();
    // Moves the selection by +1 or -1 to the next slot holding an item.
    void SelectNextItem(int step);
    // Uses the item of the slot (-1: none, refused).
    void UseItem(int slot);
    // Takes level, mission, experience and the six magic-item counts from a save slot's values.
    void ApplySaveSlot(const PlayerProgress& slot);
    // The values a save slot keeps: level, mission, experience and the six magic-item counts.
    PlayerProgress Progress() const;

    std::int32_t FlightState;              // 1 boosting, 2 flying, 3 hovering
    std::int32_t PreviousFlightState;      // flight state of the previous frame
    float Mana;                            // casting spends it
    float MaxMana;
    float DamageBonus;                     // every cast's damage x (1 + this)
    float ManaRegen;                       // per frame-time unit
    float HealthRegen;                     // per frame-time unit
    std::uint8_t AreaSpell;                // the dragon-egg effect is on
    std::uint8_t ShowAvatar;               // the avatar model and its trail are drawn
    std::uint32_t BoostBlockedUntil;       // boosting refused until this time
    std::uint8_t BoostRequested;           // the boost button is held
    std::uint8_t BoostRequestedBefore;     // the same, one frame earlier
    std::int32_t Level;                    // experience level, from 1
    std::int32_t Experience;               // points towards the next level
    std::int32_t PointsPerLevel;           // 1800
    std::int32_t SelectedSpell;            // 0..6
    std::int32_t SelectedItem;             // inventory slot of the use-item keys, -1 none
    std::int32_t ItemCounts[ItemCountSize];  // inventory counts
    std::uint32_t OutOfManaUntil;          // the out-of-mana warning waits until then
    std::int32_t ActivePowerUp;            // -1 none, else the slot whose item is in effect
    std::uint32_t PowerUpEnd;              // when that effect ends
    ::Sound* BonusSound;                   // "bonus.wav", 2D
    ::Sound* OutOfManaSound;               // "oom.wav", 2D
    std::int32_t BookPage;                 // 1 while the book page is carried
    std::int32_t Chickens;
    std::int32_t Pots;
    std::int32_t Faeries;
    std::int32_t Frogs;
    Spell* Spells[SpellCount];             // one template of each spell kind 0..6, owned
    std::uint8_t AutoFly;                  // fly on without a key
    float ReloadFactor;                    // multiplies each cast's reload time
    std::int32_t Lives;                    // revivals left in this mission
    std::int32_t StartledAnimals;          // animals and leprechauns the player came too close to
    Vector RespawnPoint;                   // where a revival puts the player
    std::uint32_t LastHitTime;             // game-clock time of the last hit taken
    std::int32_t Mission;                  // mission to play, 1..5; 6 after the last

    static std::uint32_t DenialTime;       // refusals of UseItem are not repeated before this time
};
