// The level's projectile factory: the shot of each type.
#include "world/GameLevel.h"

#include "game/MyEngine.h"
#include "world/SpellKinds.h"

Projectile* GameLevel::CreateProjectile(int shotType) {
    (void)shotType;  // not built yet
    return nullptr;
}
