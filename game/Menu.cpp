// The front-end screens as a plain stand-in: they wait for Return or Escape without drawing, and the main
// menu asks whether to quit. Every loop ends when the window is gone.
#include "game/Menu.h"

#include "engine/Input.h"
#include "engine/Renderer.h"
#include "game/InterfaceText.h"
#include "game/MyEngine.h"
#include "platform/InputDevice.h"

Menu::Menu(MyEngine* app) : App(app) {}

Menu::~Menu() = default;

bool Menu::BeginFrame() {
    App->PumpMessage();
    if (App->WindowDestroyed || App->Input == nullptr)
        return false;
    App->Input->Poll();
    return true;
}

bool Menu::WaitForAnswer() {
    for (;;) {
        if (!BeginFrame())
            return false;
        const bool yes = App->Input->KeyPressed(DIK_RETURN);
        const bool no = App->Input->KeyPressed(DIK_ESCAPE);
        if (App->Renderer != nullptr)
            App->Renderer->Present(nullptr);
        if (no)
            return false;
        if (yes)
            return true;
    }
}

bool Menu::Confirm(const char* question) {
    (void)question;
    return WaitForAnswer();
}

int Menu::RunMainMenu() {
    for (;;) {
        if (!BeginFrame())
            return 0;
        const bool leave = App->Input->KeyPressed(DIK_ESCAPE);
        if (App->Renderer != nullptr)
            App->Renderer->Present(nullptr);
        if (leave && Confirm(UiText(UiReallyQuit)))
            return 0;
        if (App->WindowDestroyed)
            return 0;
    }
}

void Menu::RunCredits() {
    WaitForAnswer();
}

void Menu::RunEndScreen() {
    WaitForAnswer();
}

void MyEngine::RunOptionsMenu() {
}
