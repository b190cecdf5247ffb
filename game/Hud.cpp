// The HUD drawn over the 3D view every frame and the map and orders screen that replaces it while TAB is
// held.
#include "game/MyEngine.h"

void MyEngine::DrawHud() {
    // not built yet
}

void MyEngine::DrawSpellSelector() {
    // not built yet
}

void MyEngine::DrawInventory() {
    // not built yet
}

void MyEngine::DrawActiveItem() {
    // not built yet
}

void MyEngine::DrawCompass(float x, float y) {
    (void)x;  // not built yet
    (void)y;
}

void MyEngine::DrawGauge(float y, float fraction, Texture* fill) {
    (void)y;  // not built yet
    (void)fraction;
    (void)fill;
}

void MyEngine::DrawLogo() {
    // not built yet
}

void MyEngine::DrawMapScreen() {
    // not built yet
}
