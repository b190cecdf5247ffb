// The leprechaun.
// It stands until startled, then runs and fires homing shots.
#include "world/Leprechaun.h"

#include "engine/ModelInstance.h"
#include "engine/Renderer.h"
#include "platform/Random.h"
#include "world/GameWorld.h"
#include "world/Player.h"

namespace {

// Nearer than 14 units (squared) the player startles it.
const float kStartleDistanceSquared = 196.0f;
// It shoots within 40 units when the player lies within about 26 degrees of its facing.
const float kShootDistance = 40.0f;
// A cosine of 0.9 corresponds to roughly 26 degrees either side of the facing.
const float kFacingCosine = 0.9f;
// Degrees per frame unit; its own constant, not the enemy's turn rate.
const float kTurnFactor = 2.0f;
// While fleeing it runs at 0.3 of FlightSpeed.
const float kRunThrottle = 0.3f;
const float kFleeLength = 10.0f;
const float kArrivedSquared = 1.0f;

}  // namespace

// Health and shot damage scale with the difficulty factor D; for example, D = 1.5 gives 750 health
// and 225 damage.
Leprechaun::Leprechaun(GameWorld* app) : Enemy(app), FleePoint(0.0f, 0.0f, 0.0f) {
    const float d = app ? app->DifficultyFactor : 1.0f;
    Team = TeamEnemies;
    HostileMask = TeamFriends;
    Radius = 2.0f;
    ShotType = 8;
    FireInterval = 2000;
    ShotDamage = 150.0f * d;
    MaxHealth = Health = 500.0f * d;
    State = StateIdle;
    ModelInstance* model = SetModel("kobold.3do", 1.5f);
    if (model != nullptr) model->PlayAnimation("leprorun", true);
    MapIcon = Renderer != nullptr ? Renderer->GetTexture("mapkobold.bmp", true, true) : nullptr;
    MapIconSize = 0.04f;
}

Leprechaun::~Leprechaun() = default;

void Leprechaun::OnDeath() {
    Character::OnDeath();
    if (App != nullptr) App->SpawnMagicBurst(Placement);
}

// Every hit picks a new flee point, even when it is already fleeing.
void Leprechaun::OnHit(Projectile* shot) {
    Enemy::OnHit(shot);
    StartFleeing();
}

void Leprechaun::Think() {
    ::Player* player = App != nullptr ? App->Player : nullptr;
    Target = player;
    if (player == nullptr) return;
    const Vector& position = Placement.position;
    const float d2 = DistanceSquared(player->Placement.position, position);
    // The startle check applies only while idle, and each startle adds one to the player's count.
    // After reaching its flee point it turns idle again, so a player who is still near startles it
    // again.
    if (State == StateIdle && d2 < kStartleDistanceSquared) {
        player->StartledAnimals += 1;
        StartFleeing();
    }
    Throttle = 0.0f;
    if (State == StateIdle) {
        Vector toPlayer;
        player->Placement.position.Minus(&toPlayer, position);
        // This distance is taken before y is cleared, so it includes the height difference to the
        // player.
        const float distance = toPlayer.Length();
        toPlayer.y = 0.0f;
        TurnTowards(toPlayer, kTurnFactor);
        PitchRate = 0.0f;
        YawRate = 0.0f;
        Throttle = 0.0f;
        // The player's height does not matter for the facing test.
        const Vector facing(Placement.forward.x, 0.0f, Placement.forward.z);
        if (distance < kShootDistance && toPlayer.Dot(facing) > kFacingCosine) Shoot();
    } else if (State == StateFlee) {
        Vector toPoint;
        FleePoint.Minus(&toPoint, position);
        toPoint.y = 0.0f;
        TurnTowards(toPoint, kTurnFactor);
        PitchRate = 0.0f;
        YawRate = 0.0f;
        Throttle = FlightSpeed * kRunThrottle;
        // Arrival is tested in 3D against a point already set to ground height, and its own y is
        // set to the ground at the end of each Think.
        if (DistanceSquared(FleePoint, position) < kArrivedSquared) State = StateIdle;
    }
    // It always stands on the ground.
    Placement.position.y = GroundAt(Placement.position.x, Placement.position.z);
}

bool Leprechaun::Shoot() {
    // The non-looping cast clip plays only when the enemy's shot actually fired.
    if (!Enemy::Shoot()) return false;
    if (Model != nullptr) Model->PlayAnimation("leporcast", false);
    return true;
}

void Leprechaun::StartFleeing() {
    State = StateFlee;
    // Each offset is in -50..49. For example, a = 30 and b = -40 normalise to (0.6, 0, -0.8),
    // which puts the flee point 6 units along +x and 8 units along -z.
    const float b = static_cast<float>(Random() % 100 - 50);
    const float a = static_cast<float>(Random() % 100 - 50);
    Vector direction(a, 0.0f, b);
    direction.Normalize();
    direction.Scale(kFleeLength);
    Placement.position.Plus(&FleePoint, direction);
    FleePoint.y = GroundAt(FleePoint.x, FleePoint.z);
}
