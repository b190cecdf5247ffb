// Rain around the camera.
// The drops follow the camera and drift with the wind.
#include "world/Rain.h"

#include "game/MyEngine.h"

Rain::Rain(MyEngine* app)
    : Drops(),
      App(app),
      Renderer(app ? app->Renderer : nullptr),
      Wind(0.04f, 0.0f, 0.04f),
      LastCamera(0.0f, 0.0f, 0.0f),
      Vertices() {
    // not built yet: random drops and the streak colours
}

void Rain::Draw(Vector camera) {
    (void)camera;  // not built yet
}

void Rain::Move() {
    // not built yet
}
