// The container of everything in play in one level: the objects, pick-ups and projectiles with their update
// and draw passes, the spatial grid rebuilt every frame and the back-to-front render queue. The engine drives
// it each frame through its eleven virtual operations; the game's level derives from it.
#pragma once

#include "engine/SpatialGrid.h"

#include <cstdint>
#include <vector>

class Engine;
class Pickup;
class Projectile;
class Renderer;
class RenderQueue;
class SceneObject;
struct Orientation;

class Level {
public:
    static constexpr int ListSize = 1024;      // entries of each list
    static constexpr int MaxLive = 1023;       // live entries of each list at most
    static constexpr int GridSide = 16;        // cells per side of the grid

    // Empty lists, a grid of 16 x 16 cells and a render queue of 1024 nodes; the renderer is the engine's.
    explicit Level(::Engine* engine);
    // Frees the queue and the grid's cells, deletes the projectiles still flying and what was handed to Adopt
    // (after its FreeModel). The owner deletes the level after Release and after the mission is gone, so
    // nothing can refer to those objects any more.
    virtual ~Level();
    Level(const Level&) = delete;
    Level& operator=(const Level&) = delete;

    // Slot 0: the visibility test of every live object, then of every live projectile.
    virtual void PreRender();
    // Slot 1: the sun light, the objects back to front, pick-ups, projectiles; then the frame's point lights
    // are discarded.
    virtual void Render();
    // Slot 2: drawn after the particles (the game's weather); nothing here.
    virtual void PostRender();
    // Slot 3: once, after the level file has been read; nothing here.
    virtual void LoadResources();
    // Slot 4: the directional sun light as device light 0, switched on; nothing without a device.
    virtual void SetupLight();
    // Slot 5: 0 a new SceneObject, 1 an Actor, 2 a Pickup (handed to Adopt), with the kind stored; null for
    // any other kind.
    virtual SceneObject* CreateObject(int kind);
    // Slot 6: rebuilds the grid, then updates the objects, the pick-ups and the projectiles.
    virtual void Update();
    // Slot 7: reads a level file; the base level reads nothing.
    virtual void Load(const char* fileName);
    // Slot 8: writes a level file; the base level writes nothing.
    virtual void Save(const char* fileName);
    // Slot 9: logs "Level Release\n" and frees the model of every object ever added (live and removed);
    // called by the owner just before deleting the level.
    virtual void Release();
    // Slot 10: 0 a new Projectile with the kind stored, owned by the caller (SpawnProjectile hands it to the
    // level); null for any other kind.
    virtual Projectile* CreateProjectile(int kind);

    // Puts an object into play (its OnAdded runs); nothing for null or when 1023 objects are live.
    void AddObject(SceneObject* object);
    // Puts a pick-up into play when fewer than 1023 are live; its InLevel is set in either case. Null is
    // ignored.
    void AddPickup(Pickup* pickup);
    // Makes a projectile with CreateProjectile, copies the placement's axes and position into it, sets the
    // owner (when it is an actor), lists and launches it. Null when 1023 projectiles are live or the factory
    // does not make the kind; the list is unchanged then. The projectile is the level's: it is deleted when
    // the level drops it (after its death operation) or, still flying, with the level. Callers use it only
    // right after the call.
    Projectile* SpawnProjectile(const Orientation* placement, int kind, SceneObject* owner);

    // The update passes; each reads its bound again at every step, so entries added during a pass are
    // updated in it.
    void UpdateObjects();
    void UpdatePickups();
    void UpdateProjectiles();
    // The draw passes of Render.
    void RenderObjects();
    void RenderPickups();
    void RenderProjectiles();

    // Hands an object, pick-up or projectile made for this level alone to the level, which deletes it with
    // itself (after its FreeModel). Removed objects stay readable until then. Null and handing an object twice
    // are harmless. Never hand over what outlives the level (the player).
    void Adopt(SceneObject* object);
    // How many distinct objects the level will delete with itself.
    int AdoptedCount() const;

    std::int32_t ObjectCount;                // live objects, 0..1023
    std::int32_t AddedCount;                 // entries of Objects in use: live, then removed
    SceneObject* Objects[ListSize];          // 0..ObjectCount-1 live, ObjectCount..AddedCount-1 removed
    RenderQueue* Queue;                      // back-to-front queue, capacity 1024
    SpatialGrid Grid;                        // the live objects' cells, rebuilt every frame
    std::int32_t PickupCount;                // live pick-ups, 0..1023
    Pickup* Pickups[ListSize];               // 0..PickupCount-1 live
    Projectile* Projectiles[ListSize];       // 0..ProjectileCount-1 live
    std::int32_t ProjectileCount;            // live projectiles, 0..1023
    ::Engine* Engine;                        // the engine that owns the level
    ::Renderer* Renderer;                    // the engine's renderer, taken at construction

private:
    // Frees the model of a shot made by SpawnProjectile and deletes it.
    static void Reclaim(Projectile* shot);

    std::vector<SceneObject*> AdoptedObjects;  // deleted with the level; may hold one object twice
};
