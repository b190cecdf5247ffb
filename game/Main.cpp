// The program entry: makes the one application object on the real backends with the OpenGL device, starts
// it, runs the campaign and shuts it down.
#include "game/MyEngine.h"
#include "platform/gl/GlDirect3D.h"

int main() {
    InstallGlDirect3D();
    MyEngine* app = new MyEngine();
    if (!app->Init()) {
        delete app;
        return 0;
    }
    app->RunCampaign();
    delete app;
    return 0;
}
