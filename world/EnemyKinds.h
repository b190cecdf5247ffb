// The flying enemy kinds: witch and master witch, pumpkin, ghost, skull and flying goblin, and the numbers
// of the mission's enemy pools. The goblin turret, the leprechaun and the dragon have files of their own.
#pragma once
#include "world/Enemy.h"

class Bone;
class ModelInstance;
class Sound;

// Kinds of the mission's enemy pools.
namespace PoolKind {
constexpr int Witch = 0;
constexpr int Pumpkin = 1;
constexpr int Ghost = 2;
constexpr int Leprechaun = 3;
constexpr int None = 4;           // a pool of kind 4 makes no enemy
constexpr int FlyingGoblin = 5;
constexpr int GoblinTurret = 6;   // a Building, not an Enemy
constexpr int Skull = 7;
constexpr int Dragon = 8;
constexpr int MasterWitch = 9;
constexpr int Count = 20;         // room in the pool table; kinds above 9 make nothing
}  // namespace PoolKind

class Witch : public Enemy {
public:
    static constexpr int LaughCount = 5;

    // "witch.3do" at 1.5, clip "witchanim"; health 500 D, shot type 10, damage 50 D, experience 20.
    explicit Witch(GameWorld* app);
    ~Witch() override;

    void UpdateVisibility() override;  // slot 0
    void Draw() override;              // slot 1
    void OnDeath() override;           // slot 10: laugh, magic burst

    ::Sound* Laughs[LaughCount];       // "wi_lol01.wav", "wi_lol02.wav", then null
};

class MasterWitch : public Witch {
public:
    // "bigwitch.3do" at 1.8, clip "uberwitch"; health 1500 D, shot type 5, damage 90 D, 1000 ms,
    // experience 200, speed 0.015, turn rate 2, drop chance 1, attack range 60.
    explicit MasterWitch(GameWorld* app);
    ~MasterWitch() override;

    void OnDeath() override;           // slot 10
    void FindTarget() override;        // slot 17
};

class Pumpkin : public Enemy {
public:
    // "mrpumpkin.3do" at 1.5; health 300 D, shot type 11, damage 50 D, radius 1.5.
    explicit Pumpkin(GameWorld* app);
    ~Pumpkin() override;

    void UpdateVisibility() override;  // slot 0: the skull's light
    void Draw() override;              // slot 1
    void OnDeath() override;           // slot 10
};

class Ghost : public Enemy {
public:
    // "geist.3do" at 1.0, clip "geistfliegen", named "Vergessene Seele"; health 500 D, shot type 2,
    // damage 50 D, 1500 ms, radius 2.
    explicit Ghost(GameWorld* app);
    ~Ghost() override;

    void UpdateVisibility() override;  // slot 0
    void OnDeath() override;           // slot 10
};

class Skull : public Enemy {
public:
    // "skulli.3do" at 1.5; health 300 D, damage 60 D, 1000 ms, experience 20, speed 0.02.
    explicit Skull(GameWorld* app);
    ~Skull() override;

    void UpdateVisibility() override;  // slot 0: shared with the pumpkin
    void Draw() override;              // slot 1
    void OnDeath() override;           // slot 10
    bool Shoot() override;             // slot 16
};

class FlyingGoblin : public Enemy {
public:
    // "fluggoblin.3do" at 2.5 with rotor and key; health 500 D, shot type 12, damage 50 D, 1000 ms,
    // experience 20, turn rate 2, hurt effects on.
    explicit FlyingGoblin(GameWorld* app);
    ~FlyingGoblin() override;

    void Draw() override;              // slot 1: body, turning rotor and key
    void OnDeath() override;           // slot 10

    ModelInstance* Rotor;              // "grotor.3do" at twice the body scale
    ModelInstance* Key;                // "gkey.3do" at the body scale
    Bone* RotorNode;                   // body node "grotor"; null when missing
    Bone* KeyNode;                     // body node "gkey"; null when missing
};
