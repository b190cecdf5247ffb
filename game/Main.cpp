// The program entry: makes the one application object on the real backends with the OpenGL device, starts
// it, runs the campaign and shuts it down.
#include "game/MyEngine.h"
#include "platform/gl/GlDirect3D.h"

int main() {
    InstallGlDirect3D();
    return MyEngine::RunProgram(new MyEngine());
}
