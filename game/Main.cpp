// The program entry: makes the one application object on the real backends with the OpenGL device, starts
// it, runs the campaign and shuts it down.
#include "game/MyEngine.h"
#include "platform/StandardDescriptors.h"
#include "platform/gl/GlDirect3D.h"

int main() {
    // Done already before the program's initialisers (see StandardDescriptors.cpp): a program started with
    // stdout or stderr closed gives no file or connection of its own those numbers.
    StandardDescriptors::OpenMissing();
    InstallGlDirect3D();
    return MyEngine::RunProgram(new MyEngine());
}
