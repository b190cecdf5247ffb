// The base of every placed creature and building of the game: its side, its carried item, its map icon,
// the hurt light and smoke, chimney smoke, the item drop and the player's reward when it dies.
#pragma once
#include "engine/Actor.h"
#include "engine/Vector.h"
#include <cstdint>

class Bone;
class ModelInstance;
class GameWorld;
class Pickup;
class Sound;
class Texture;

class Character : public Actor {
public:
    static constexpr std::uint32_t TeamFriends = 1;   // the player, the master mage, buildings, farm animals
    static constexpr std::uint32_t TeamEnemies = 4;   // every enemy kind
    static constexpr int ChimneyPointSize = 32;       // room for chimney nodes; at most 31 are used
    static constexpr int MaxChimneyPoints = 31;
    static constexpr float HurtFraction = 0.8f;       // below this share of max health a character is hurt

    // Actor defaults, then team 1, hostile mask 4, experience 10, drop chance 0.33, shot type 10, damage 25,
    // fire interval 500 ms, attack range 50, icon size 0.03, hurt effects on.
    explicit Character(GameWorld* app);
    ~Character() override;

    // Slot 0: the visibility test, the hurt light and the green light.
    void UpdateVisibility() override;
    // Slot 1: the model, with chimney smoke and burning when hurt.
    void Draw() override;
    // Slot 4: the hurt flag, then Actor::Update; false when dead.
    bool Update() override;
    // Slot 6: the item roll and the chimney points of the model.
    void OnAdded() override;
    // Slot 8: caches the ground height and keeps the character at least 0.5 above it.
    void PreUpdate() override;
    // Slot 10: drops the carried item and pays the player when the player killed it.
    void OnDeath() override;
    // Slot 11: a shot hits when its owner is hostile to it (or is the player) and the model is picked.
    bool Collides(SceneObject* other) override;

    // With the given chance (0..1) makes one of the six magic items as the carried item; nothing otherwise.
    void RollDrop(float chance);
    // Smoke from every chimney point of the model.
    void EmitChimneySmoke();
    // Flames over the given model's nodes, more the lower the health fraction.
    void EmitBurning(ModelInstance* model, float fraction);

    GameWorld* App;                               // the application object (same as SceneObject::App)
    float GroundHeight;                          // ground height under it, written by PreUpdate
    std::uint32_t NextShotTime;                  // earliest game-clock time of the next shot
    bool Hurt;                                   // health below 80 % of max health
    bool HurtEffects;                            // Update keeps Hurt up to date
    bool MissionTarget;                          // target of the current mission step; blinks on the map
    std::int32_t Experience;                     // points the player earns for killing it
    ::Pickup* CarriedItem;                       // dropped where it dies; not yet in the level
    ::Texture* MapIcon;                          // icon on the map screen; null: none
    float MapIconSize;                           // half-size of the map icon
    std::int32_t ShotType;                       // shot type it fires
    float ShotDamage;                            // damage of its shots
    std::int32_t FireInterval;                   // ms between two shots
    Vector AimDirection;                         // aim direction of the AI
    Vector SteerDirection;                       // direction the AI steers along
    SceneObject* Target;                         // current target of the AI
    float DropChance;                            // chance, 0..1, that it carries an item
    Bone* ChimneyPoints[ChimneyPointSize];       // model nodes named "schornstein..."
    std::int32_t ChimneyPointCount;
    bool GreenLight;                             // a green light burns above it
    float AttackRange;                           // distance within which the AI attacks
    ::Sound* AttackSound;                        // played when it shoots; null: none
};
