// The base of everything placed in a level: placement, name, kind, radius, the owned model instance, the
// view-cone test and the drawing with the frame's point lights. Actors, projectiles and pick-ups derive from it.
#pragma once

#include "engine/Orientation.h"
#include "engine/Vector.h"

#include <cstdint>

class Engine;
class ModelInstance;
class Renderer;

class SceneObject {
public:
    static constexpr int NameSize = 256;
    static constexpr int KindSceneObject = 0;
    static constexpr int KindActor = 1;
    static constexpr int KindPickup = 2;

    // Placement reset, radius and scale 1.0, kind 0, no flags, no model; the renderer is the application's.
    explicit SceneObject(::Engine* app);
    // Frees nothing: the model is freed by FreeModel. Virtual so that whoever owns an object can delete it
    // through this class.
    virtual ~SceneObject();
    SceneObject(const SceneObject&) = delete;
    SceneObject& operator=(const SceneObject&) = delete;

    // Slot 0: Visible = IsVisible(). Game classes add lights and flares here.
    virtual void UpdateVisibility();
    // Slot 1: with a model, lighting on, the frame's point lights for the position, the model at the
    // placement, lighting off; without a model nothing. Does not test Visible.
    virtual void Draw();
    // Slot 2: the model's shadow geometry at the placement; nothing without a model.
    virtual void DrawShadow();
    // Slot 3: keeps the file name (cut to 255 characters) and the scale and makes a new instance of the
    // model; returns it, null when the renderer has none (no renderer, or a model with nothing to draw).
    virtual ModelInstance* SetModel(const char* file, float scale);
    // Slot 4: true (alive). False makes the level drop the object.
    virtual bool Update();
    // Slot 5: the view-cone test against the renderer's camera; false without a renderer or camera.
    virtual bool IsVisible() const;
    // Slot 6: called by the level right after the object joined it; nothing here.
    virtual void OnAdded();
    // Slot 7: with a model, frees and deletes it; Model is null afterwards. Harmless twice.
    virtual void FreeModel();

    bool Visible;                  // result of the last visibility test
    Orientation Placement;         // axes and position
    Vector PreviousPosition;       // position before the last move
    char Name[NameSize];           // "" until a loader or derived constructor names it
    char ModelFile[NameSize];      // the file given to SetModel
    std::int32_t Kind;             // 0 SceneObject, 1 Actor, 2 Pickup; factories store the number asked for
    float Radius;                  // collision and pick-up radius in world units
    float Scale;                   // the model scale given to SetModel
    std::uint32_t Flags;           // the level file's flag word (bit 0: static scenery); not tested here
    ModelInstance* Model;          // owned; freed by FreeModel
    ::Renderer* Renderer;          // the application's renderer
    ::Engine* App;                 // the application object
    std::int32_t AttackerCount;    // enemies that chose this object as their target in this frame
    float Roll;                    // placement angles in degrees from the level file
    float Yaw;
    float Pitch;

protected:
    // The application's frame-time factor (1.0 at 60 frames per second); 0 without an application.
    float FrameFactor() const;
};
