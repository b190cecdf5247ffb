// Projectiles: launch along the forward axis, straight flight for a limited time, the hit test against the
// objects of the shot's own grid cell, and the flare drawn for a shot without a model.
#include "engine/Projectile.h"

#include "engine/Engine.h"
#include "engine/GameClock.h"
#include "engine/Level.h"
#include "engine/Renderer.h"
#include "engine/Sound.h"
#include "engine/SpatialGrid.h"
#include "platform/SanitizerHooks.h"

namespace {

const float kFlareSize = 1.0f;
const std::uint32_t kFlareColour = 0xFFFFDF20;

// Deleted shots' memory, one list per object size. The game's shot classes come in a handful of sizes; a
// size beyond the lists' room goes to the heap as usual, and so does every shot while a memory checker
// watches the heap: a block kept here would hide a use of a deleted shot from it, and the next shot would
// take the same block.
struct FreeBlock {
    FreeBlock* Next;
};
struct SizeList {
    std::size_t Size;   // 0: unused
    FreeBlock* First;
};
constexpr int kSizeLists = 16;
SizeList freeShots[kSizeLists] = {};

SizeList* ListFor(std::size_t size, bool make)
{
    for (SizeList& list : freeShots) {
        if (list.Size == size)
            return &list;
        if (list.Size == 0) {
            if (!make)
                return nullptr;
            list.Size = size;
            return &list;
        }
    }
    return nullptr;
}

} // namespace

void* Projectile::operator new(std::size_t size)
{
    if (SanitizerHooks::WatchesFreedMemory())
        return ::operator new(size);
    SizeList* list = ListFor(size, false);
    if (list == nullptr || list->First == nullptr)
        return ::operator new(size);
    FreeBlock* block = list->First;
    list->First = block->Next;
    return block;
}

void Projectile::operator delete(void* memory, std::size_t size)
{
    if (memory == nullptr)
        return;
    if (SanitizerHooks::WatchesFreedMemory()) {
        ::operator delete(memory);
        return;
    }
    SizeList* list = size >= sizeof(FreeBlock) ? ListFor(size, true) : nullptr;
    if (list == nullptr) {
        ::operator delete(memory);
        return;
    }
    FreeBlock* block = static_cast<FreeBlock*>(memory);
    block->Next = list->First;
    list->First = block;
}

Projectile::Projectile(::Engine* app)
    : Actor(app), Lifetime(3000), LaunchTime(0), ReloadTime(500), Owner(nullptr), HomingTarget(nullptr),
      HitObject(nullptr), SpeedFactor(1.0f), Damage(30.0f), ManaCost(0.0f), LaunchSound(nullptr), Spawned(false)
{
}

Projectile::~Projectile() = default;

void Projectile::Draw()
{
    if (Model != nullptr) {
        SceneObject::Draw();
        return;
    }
    if (Renderer != nullptr && Renderer->Camera != nullptr)
        Renderer->DrawBillboard(Placement.position, kFlareSize, App != nullptr ? App->FlareTexture : nullptr,
                                kFlareColour, D3DBLEND_SRCALPHA, D3DBLEND_ONE, 0.0f);
}

bool Projectile::Update()
{
    CheckHit();
    PreUpdate();
    if (LaunchTime + Lifetime < GameClock::Now())
        Health = 0.0f;
    if (Health > 0.0f) {
        PreviousPosition = Placement.position;
        Vector step;
        Velocity.Scaled(&step, SpeedFactor * FrameFactor());
        Placement.position.Add(step);
    }
    return Health > 0.0f;
}

void Projectile::OnDeath() {}

void Projectile::Launch()
{
    LaunchTime = GameClock::Now();
    Velocity = Placement.forward;
    // A new shot has not moved yet: its first hit test must not see a "last move" from wherever the object
    // stood before (the world origin for a fresh one), which a precise model test would take for a long ray.
    PreviousPosition = Placement.position;
    if (LaunchSound != nullptr)
        LaunchSound->Play3D(Placement.position, false);
}

void Projectile::CheckHit()
{
    if (App == nullptr || App->World == nullptr)
        return;
    const GridCell* cell = App->World->Grid.CellAt(Placement.position);
    for (int i = 0; i < cell->Count; ++i) {
        SceneObject* entry = cell->Ids[i];
        if (entry == Owner)
            continue;
        // The grid holds every live object; only actors can be hit.
        Actor* target = dynamic_cast<Actor*>(entry);
        if (target == nullptr || !target->Collides(this))
            continue;
        Health = 0.0f;
        target->OnHit(this);
        HitObject = target;
        return;
    }
}
