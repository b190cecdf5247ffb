// The master mage.
// He sleeps, refills the player nearby and cannot be hurt.
#include "world/MasterMage.h"

#include "game/MyEngine.h"

MasterMage::MasterMage(MyEngine* app) : Character(app) {
    Team = TeamFriends;
    HostileMask = TeamEnemies;
    Health = 10000.0f;
    Radius = 2.0f;
    Invulnerable = true;  // not built yet: model "mage.3do", clip "magesleep", icon "hudmage.bmp"
}

MasterMage::~MasterMage() = default;

void MasterMage::UpdateVisibility() {
    Character::UpdateVisibility();  // not built yet
}

void MasterMage::Draw() {
    Character::Draw();  // not built yet
}

void MasterMage::OnDeath() {
    Character::OnDeath();
}
