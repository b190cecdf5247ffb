// The player's avatar: statistics, experience, lives and inventory.
// Flight, control and casting follow the same class.
#include "world/Player.h"

#include "game/MyEngine.h"
#include "game/SaveGame.h"
#include "world/Spell.h"
#include "world/SpellKinds.h"

std::uint32_t Player::DenialTime = 0;

Player::Player(MyEngine* app)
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
    NextShotTime = 0;
    Spells[0] = new WaterSpell(app);
    Spells[1] = new CrystalSpell(app);
    Spells[2] = new AirSpell(app);
    Spells[3] = new PlantSpell(app);
    Spells[4] = new EarthSpell(app);
    Spells[5] = new LightSpell(app);
    Spells[6] = new FireballSpell(app);
    for (int slot = 0; slot < ItemSlotCount; ++slot) ItemCounts[slot] = 2;
    MaxHealth = Health = StartHealth;
    Radius = 0.9f;  // not built yet: sounds, map icon "arrow.bmp", model "zozi.3do", SelectNextItem(+1)
}

Player::~Player() {
    for (Spell*& spell : Spells) {
        delete spell;
        spell = nullptr;
    }
}

void Player::UpdateVisibility() {
    Enemy::UpdateVisibility();  // not built yet
}

void Player::Draw() {
    Enemy::Draw();  // not built yet
}

bool Player::Update() {
    return Health > 0.0f;  // not built yet
}

void Player::FreeModel() {}

void Player::PreUpdate() {
    Enemy::PreUpdate();
}

void Player::HandleInput() {
    // not built yet
}

void Player::OnDeath() {
    // not built yet
}

void Player::OnHit(Projectile* shot) {
    Enemy::OnHit(shot);  // not built yet
}

bool Player::TryPickup(Pickup* pickup) {
    (void)pickup;  // not built yet
    return false;
}

void Player::AdjustStep(Vector* step) {
    (void)step;  // not built yet
}

bool Player::Shoot() {
    return true;  // not built yet
}

void Player::ResetForMission() {
    // not built yet
}

void Player::UpdatePowerUp() {
    // not built yet
}

void Player::AddExperience(int points, const char* text) {
    (void)points;  // not built yet
    (void)text;
}

void Player::Revive() {
    // not built yet
}

void Player::SelectNextItem(int step) {
    (void)step;  // not built yet
}

void Player::UseItem(int slot) {
    (void)slot;  // not built yet
}

void Player::ApplySaveSlot(const SaveSlot& slot) {
    Level = slot.Record.Level;
    Mission = slot.Record.Mission;
    Experience = slot.Record.Experience;
    for (int i = 0; i < ItemSlotCount; ++i)
        ItemCounts[i] = slot.Record.ItemCounts[i];
}
