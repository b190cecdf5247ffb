// Pick-ups: the touch test against the actors of the level's object list, the spin, and the sparkles that
// circle a pick-up while it is in the level.
#include "engine/Pickup.h"

#include "engine/Actor.h"
#include "engine/Engine.h"
#include "engine/Level.h"
#include "engine/Particle.h"
#include "platform/Random.h"

namespace {

const float kTouchFactor = 1.5f;      // times the toucher's radius squared
const float kSpinPerFrame = 2.0f;     // degrees per frame unit
const float kSparklesPerSecond = 5.0f;
const float kSparkleDistance = 0.3f;   // a sparkle starts this far from the pick-up
const float kSparkleEndSize = 0.3f;

} // namespace

Pickup::Pickup(::Engine* app) : SceneObject(app), InLevel(true), ItemKind(0)
{
    Kind = KindPickup;
}

Pickup::~Pickup() = default;

bool Pickup::Update()
{
    const bool alive = SceneObject::Update();
    Level* level = App != nullptr ? App->World : nullptr;
    if (level != nullptr) {
        for (int i = 0; i < level->ObjectCount; ++i) {
            SceneObject* object = level->Objects[i];
            const float radius = object->Radius;
            if (!(DistanceSquared(object->Placement.position, Placement.position) < kTouchFactor * radius * radius))
                continue;
            // Only actors take pick-ups; plain scenery in the list is passed over.
            Actor* actor = dynamic_cast<Actor*>(object);
            if (actor != nullptr && actor->TryPickup(this))
                return false;
        }
    }
    Placement.Yaw(kSpinPerFrame * FrameFactor());
    return alive;
}

void Pickup::Draw()
{
    if (!InLevel)
        return;
    SceneObject::Draw();
    if (App == nullptr)
        return;
    for (int made = 0; made < App->ParticlesThisFrame(kSparklesPerSecond); ++made) {
        Particle* sparkle = App->SpawnParticle(Placement.position, App->FlarePool);
        if (sparkle == nullptr)
            continue;
        const float b = static_cast<float>(Random() % 100 - 50);
        const float a = static_cast<float>(Random() % 100 - 50);
        sparkle->Offset.Set(a, 0.0f, b);
        sparkle->Offset.Normalize();
        sparkle->Offset.Scale(kSparkleDistance);
        sparkle->Velocity.Set(0.0f, 0.0f, 0.0f);
        int spin = Random() % 1000 - 500;
        spin = spin > 0 ? spin + 500 : spin - 500;
        sparkle->Spin = static_cast<float>(spin) * 0.5f;
        sparkle->StartSize = 0.0f;
        sparkle->EndSize = kSparkleEndSize;
        sparkle->StartColour.Set(1.0f, 1.0f, 1.0f, 1.0f);
        sparkle->EndColour.Set(1.0f, 1.0f, 1.0f, 0.0f);
    }
}

void Pickup::LeaveLevel() { InLevel = false; }
