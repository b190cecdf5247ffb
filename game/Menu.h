// The front-end screens run between missions: the main menu, the yes/no question, the credits and the end
// picture, each with its own loop. (Stand-in until the front end lands: the question only, no pictures.)
#pragma once

class MyEngine;

class Menu {
public:
    // Keeps the application; the application must have been started.
    explicit Menu(MyEngine* app);
    ~Menu();
    Menu(const Menu&) = delete;
    Menu& operator=(const Menu&) = delete;

    // Modal yes/no question: Return answers yes, Escape no. False for no and when the window is gone.
    bool Confirm(const char* question);
    // 1 when a save slot was chosen to play, 0 when the player leaves the game (or the window is gone).
    int RunMainMenu();
    // The credits, until Escape or Return.
    void RunCredits();
    // The end picture, until Escape or Return.
    void RunEndScreen();

    MyEngine* App;

private:
    // Takes one window message and polls the input; false once the window is gone.
    bool BeginFrame();
    // Frames until Escape or Return (or the window is gone): true for Return.
    bool WaitForAnswer();
};
