// The master mage: the player's sleeping teacher on the friends' side, who refills the player's health and
// mana nearby and shows a light above him.
#pragma once
#include "world/Character.h"

class MasterMage : public Character {
public:
    // "mage.3do" at 1.5 with the clip "magesleep", health 10000, radius 2, icon "hudmage.bmp", invulnerable.
    explicit MasterMage(GameWorld* app);
    ~MasterMage() override;

    // Slot 0: the visibility test and his yellow light, in view or not.
    void UpdateVisibility() override;
    // Slot 1: health back to 10000, the refill of the player nearby, then his model.
    void Draw() override;
    // Slot 10: only Character::OnDeath.
    void OnDeath() override;
};
