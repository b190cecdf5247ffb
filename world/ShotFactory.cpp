// The level's projectile factory: the shot of each type.
// The type is stored in the shot's kind; type 7 and unknown types make nothing.
#include "world/GameLevel.h"

#include "game/MyEngine.h"
#include "world/SpellKinds.h"

Projectile* GameLevel::CreateProjectile(int shotType) {
    (void)shotType;  // not built yet
    return nullptr;
}
