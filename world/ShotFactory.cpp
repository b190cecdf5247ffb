// The level's projectile factory: the shot of each type.
// The type is stored in the shot's kind; type 7 and unknown types make nothing.
#include "world/GameLevel.h"

#include "world/GameWorld.h"
#include "world/SpellKinds.h"

Projectile* GameLevel::CreateProjectile(int shotType) {
    Projectile* shot = nullptr;
    switch (shotType) {
    case Shot::Water: shot = new WaterSpell(App); break;
    case Shot::Crystal: shot = new CrystalSpell(App); break;
    case Shot::Air: shot = new AirSpell(App); break;
    case Shot::Plant: shot = new PlantSpell(App); break;
    case Shot::Earth: shot = new EarthSpell(App); break;
    case Shot::Light: shot = new LightSpell(App); break;
    case Shot::Fireball: shot = new FireballSpell(App); break;
    case Shot::Homing: shot = new HomingShot(App); break;
    case Shot::Owl: shot = new OwlSpell(App); break;
    case Shot::Enemy: shot = new EnemyShot(App); break;
    case Shot::Pumpkin: shot = new PumpkinShot(App); break;
    case Shot::Cannonball: shot = new CannonballShot(App); break;
    default: return nullptr;
    }
    // Not adopted here: the shot is the caller's. SpawnProjectile marks what it launches as the level's, which
    // deletes it once it drops it (or with itself while it still flies); any other caller deletes its shot.
    shot->Kind = shotType;
    return shot;
}
