// The level container: the three lists with the removed objects kept behind the live ones, the update passes
// with removal by exchange with the last live entry, the back-to-front draw, and the objects the level
// deletes with itself.
#include "engine/Level.h"

#include "engine/Actor.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Pickup.h"
#include "engine/Projectile.h"
#include "engine/RenderQueue.h"
#include "engine/Renderer.h"
#include "engine/SceneObject.h"
#include "platform/GraphicsDevice.h"

#include <algorithm>

namespace {

// Updates the live entries of a list; one whose Update answers false is handed to finish, then the last live
// entry (counted after finish) takes its slot and the freed slot is emptied, so the moved entry is updated
// next.
template <class Entry, class Finish>
void UpdateAndDrop(Entry** list, std::int32_t& count, Finish finish)
{
    for (int i = 0; i < count;) {
        Entry* entry = list[i];
        if (entry->Update()) {
            ++i;
            continue;
        }
        finish(entry);
        --count;
        list[i] = list[count];
        list[count] = nullptr;
    }
}

} // namespace

Level::Level(::Engine* engine)
    : ObjectCount(0), AddedCount(0), Objects(), Queue(nullptr), Grid(), PickupCount(0), Pickups(), Projectiles(),
      ProjectileCount(0), Engine(engine), Renderer(engine != nullptr ? engine->Renderer : nullptr),
      AdoptedObjects()
{
    Queue = new RenderQueue(ListSize);
    Grid.Allocate(GridSide);
    AdoptedObjects.reserve(ListSize);
}

Level::~Level()
{
    // The shots still flying are the level's; the dropped ones went when they were dropped.
    for (int i = 0; i < ProjectileCount; ++i)
        if (Projectiles[i]->Spawned)
            Reclaim(Projectiles[i]);
    delete Queue;
    std::sort(AdoptedObjects.begin(), AdoptedObjects.end());
    AdoptedObjects.erase(std::unique(AdoptedObjects.begin(), AdoptedObjects.end()), AdoptedObjects.end());
    for (SceneObject* object : AdoptedObjects) {
        object->FreeModel();
        delete object;
    }
}

void Level::PreRender()
{
    for (int i = 0; i < ObjectCount; ++i)
        Objects[i]->UpdateVisibility();
    for (int i = 0; i < ProjectileCount; ++i)
        Projectiles[i]->UpdateVisibility();
}

void Level::Render()
{
    SetupLight();
    RenderObjects();
    RenderPickups();
    RenderProjectiles();
    if (Engine != nullptr)
        Engine->ClearLights();
}

void Level::PostRender() {}

void Level::LoadResources() {}

void Level::SetupLight()
{
    if (Renderer == nullptr || Renderer->Device == nullptr)
        return;
    D3DLIGHT9 sun = {};
    sun.Type = D3DLIGHT_DIRECTIONAL;
    sun.Direction = {-1.0f, -1.0f, -1.0f};
    sun.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
    sun.Specular = {1.0f, 1.0f, 1.0f, 1.0f};
    sun.Ambient = {1.0f, 1.0f, 1.0f, 1.0f};
    Renderer->Device->SetLight(0, &sun);
    Renderer->Device->LightEnable(0, 1);
}

SceneObject* Level::CreateObject(int kind)
{
    SceneObject* object = nullptr;
    switch (kind) {
    case SceneObject::KindSceneObject:
        object = new SceneObject(Engine);
        break;
    case SceneObject::KindActor:
        object = new Actor(Engine);
        break;
    case SceneObject::KindPickup:
        object = new Pickup(Engine);
        break;
    default:
        return nullptr;
    }
    object->Kind = kind;
    Adopt(object);
    return object;
}

void Level::Update()
{
    Grid.Clear();
    for (int i = 0; i < ObjectCount; ++i)
        Grid.Insert(Objects[i], Objects[i]->Placement.position);
    UpdateObjects();
    UpdatePickups();
    UpdateProjectiles();
}

void Level::Load(const char*) {}

void Level::Save(const char*) {}

void Level::Release()
{
    Log("Level Release\n");
    for (int i = 0; i < AddedCount; ++i)
        if (Objects[i] != nullptr)
            Objects[i]->FreeModel();
}

Projectile* Level::CreateProjectile(int kind)
{
    if (kind != 0)
        return nullptr;
    Projectile* shot = new Projectile(Engine);
    shot->Kind = kind;
    return shot;
}

void Level::AddObject(SceneObject* object)
{
    if (object == nullptr || ObjectCount >= MaxLive)
        return;
    if (Objects[ObjectCount] != nullptr) {
        // The entry holds the first removed object: it moves to the end of the removed range. When all
        // entries are in use there is no such place, and the removed object leaves the list instead.
        if (AddedCount < ListSize) {
            Objects[AddedCount] = Objects[ObjectCount];
            ++AddedCount;
        }
    } else {
        ++AddedCount;
    }
    Objects[ObjectCount] = object;
    ++ObjectCount;
    object->OnAdded();
}

void Level::AddPickup(Pickup* pickup)
{
    if (pickup == nullptr)
        return;
    if (PickupCount < MaxLive)
        Pickups[PickupCount++] = pickup;
    pickup->InLevel = true;
}

Projectile* Level::SpawnProjectile(const Orientation* placement, int kind, SceneObject* owner)
{
    if (ProjectileCount >= MaxLive)
        return nullptr;
    Projectile* shot = CreateProjectile(kind);
    if (shot == nullptr)
        return nullptr;
    shot->Spawned = true;
    if (placement != nullptr)
        shot->Placement.CopyFrom(placement);
    // Only an actor can own a shot; any other owner leaves the shot without one.
    shot->Owner = dynamic_cast<Actor*>(owner);
    Projectiles[ProjectileCount++] = shot;
    shot->Launch();
    return shot;
}

void Level::UpdateObjects()
{
    for (int i = 0; i < ObjectCount; ++i)
        Objects[i]->AttackerCount = 0;
    for (int i = 0; i < ObjectCount;) {
        SceneObject* object = Objects[i];
        if (object->Update()) {
            ++i;
            continue;
        }
        // Only actors have a death operation; it runs while the object is still listed and in the grid.
        if (Actor* actor = dynamic_cast<Actor*>(object))
            actor->OnDeath();
        --ObjectCount;
        Objects[i] = Objects[ObjectCount];
        Objects[ObjectCount] = object;
    }
}

void Level::UpdatePickups()
{
    UpdateAndDrop(Pickups, PickupCount, [](Pickup* pickup) { pickup->LeaveLevel(); });
}

void Level::UpdateProjectiles()
{
    // Once its impact has run nothing refers to a dropped shot any more: no object keeps a shot (targets,
    // attackers and owners are objects), so the level deletes what it made.
    UpdateAndDrop(Projectiles, ProjectileCount, [](Projectile* shot) {
        shot->OnDeath();
        if (shot->Spawned)
            Reclaim(shot);
    });
}

void Level::RenderObjects()
{
    if (Renderer == nullptr || Renderer->Camera == nullptr)
        return;
    const Orientation& camera = *Renderer->Camera;
    for (int i = 0; i < ObjectCount; ++i) {
        SceneObject* object = Objects[i];
        if (!object->Visible)
            continue;
        Vector offset;
        object->Placement.position.Minus(&offset, camera.position);
        Queue->Push(-offset.Dot(camera.forward), object);
    }
    IDirect3DDevice9* device = Renderer->Device;
    if (device != nullptr)
        device->SetRenderState(D3DRS_LIGHTING, 1);
    while (SceneObject* object = Queue->Pop())
        object->Draw();
    if (device != nullptr)
        device->SetRenderState(D3DRS_LIGHTING, 0);
}

void Level::RenderPickups()
{
    UpdatePickups();
    for (int i = 0; i < PickupCount; ++i)
        Pickups[i]->Draw();
}

void Level::RenderProjectiles()
{
    if (Renderer != nullptr && Renderer->Device != nullptr)
        Renderer->Device->SetRenderState(D3DRS_LIGHTING, 0);
    for (int i = 0; i < ProjectileCount; ++i)
        Projectiles[i]->Draw();
}

void Level::Reclaim(Projectile* shot)
{
    shot->FreeModel();
    delete shot;
}

void Level::Adopt(SceneObject* object)
{
    if (object != nullptr)
        AdoptedObjects.push_back(object);
}

int Level::AdoptedCount() const
{
    std::vector<SceneObject*> distinct(AdoptedObjects);
    std::sort(distinct.begin(), distinct.end());
    return static_cast<int>(std::unique(distinct.begin(), distinct.end()) - distinct.begin());
}
