// The container of everything in play in one level (objects, pick-ups, projectiles), driven by the engine
// each frame through its eleven virtual operations; the game's level derives from it.
#pragma once

class Engine;
class Renderer;
class SceneObject;
class Projectile;

class Level {
public:
    explicit Level(::Engine* engine);
    virtual ~Level();

    // Slot 0: visibility of every live object and projectile, inside the scene before Render.
    virtual void PreRender();
    // Slot 1: the sun light, the objects back to front, pick-ups, projectiles; then the frame's point lights
    // are discarded.
    virtual void Render();
    // Slot 2: drawn after the particles (the game's weather).
    virtual void PostRender();
    // Slot 3: once, after the level file has been read.
    virtual void LoadResources();
    // Slot 4: the directional sun light as device light 0.
    virtual void SetupLight();
    // Slot 5: makes an object of the given kind; null for a kind this level does not make.
    virtual SceneObject* CreateObject(int kind);
    // Slot 6: the per-frame update of every object, pick-up and projectile.
    virtual void Update();
    // Slot 7: reads a level file; the base level reads nothing.
    virtual void Load(const char* fileName);
    // Slot 8: writes a level file; the base level writes nothing.
    virtual void Save(const char* fileName);
    // Slot 9: logs "Level Release\n" and frees the objects' models; called by the owner before deleting.
    virtual void Release();
    // Slot 10: makes a projectile of the given kind; null for a kind this level does not make.
    virtual Projectile* CreateProjectile(int kind);

    ::Engine* Engine;      // the engine that owns the level
    ::Renderer* Renderer;  // the engine's renderer, taken at construction
};
