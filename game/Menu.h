// The front-end screens run between missions: the main menu with its four picture items, the modal yes/no
// dialog, the scrolling credits, the end picture and the save-slot screen, each with its own frame loop.
#pragma once

#include "engine/Vector.h"

#include <cstdint>

class Input;
class MyEngine;
class Renderer;
class SaveSlot;
class SoundSystem;
class Texture;

class Menu {
public:
    static constexpr int StarCount = 100;
    static constexpr int SlotCount = 10;
    static constexpr int ItemCount = 4;
    static constexpr std::uint32_t CreditsLoop = 50000;  // ms after which the credits scroll again

    // Keeps the application's renderer, input and sound system, asks for the title, backdrop and pointer
    // pictures and scatters the stars. The application must have been started.
    explicit Menu(MyEngine* app);
    // Frees the slot objects the application does not hold as its active slot.
    ~Menu();
    Menu(const Menu&) = delete;
    Menu& operator=(const Menu&) = delete;

    // The mouse pointer with its three glows at (x, y); leaves additive blending on.
    void DrawCursor(float x, float y);
    // The twinkling star field over the rectangle of centre (cx, cy) and half size (sx, sy).
    void DrawStars(float cx, float cy, float sx, float sy, std::uint32_t argbColour);
    // The pulsing title picture of the current language with its stars.
    void DrawTitle();

    // Modal yes/no question over the menu picture. True for yes; false for no and when the window is gone.
    bool Confirm(const char* question);
    // 1 when a save slot was started or loaded, 0 when the player leaves the game (or the window is gone).
    int RunMainMenu();
    // 1 when a slot was started or loaded (it is applied to the player and becomes the active slot), 0 when
    // the screen was left.
    int RunSaveSlots();
    // Reads the files of all ten slots.
    void ReadSaveSlots();
    // One line of the credits: rising 0.07 per second from y0, faded outside the middle of the screen.
    void DrawCreditLine(float y0, const char* text, float size, std::uint32_t colourMask);
    // The scrolling credits with the victory music, until Escape or Return.
    void RunCredits();
    // The end picture of the current language with the victory music, until Escape or Return.
    void RunEndScreen();

    Texture* TitleTexture;          // "title.bmp"
    Texture* TitleTextureEnglish;   // "title_e.bmp"
    Texture* Backdrop;              // "menu.bmp"
    Texture* CursorTexture;         // "zeiger.bmp"
    ::Input* Input;
    ::Renderer* Renderer;
    MyEngine* App;
    SoundSystem* Sound;
    std::uint32_t CreditsStart;     // clock time at which the credits began scrolling
    Vector Stars[StarCount];        // x, y in -1..1; z a phase of 0..1999 ms
    std::int32_t HoveredItem;       // main-menu item under the pointer, 1..4, or -1
    std::uint32_t HoverStart;       // clock time at which HoveredItem last changed
    SaveSlot* Slots[SlotCount];     // the slots of the save-slot screen's last visit

private:
    // Starts a frame of a screen: takes one window message and polls the input. False once the window is gone,
    // which ends every screen.
    bool BeginFrame();
    // The common picture under every screen: backdrop, corner logo and title, blending off.
    void DrawBackground();
    // The pointer position in screen coordinates.
    float PointerX() const;
    float PointerY() const;
    void SetBlending(bool on, std::uint32_t destination);
    void Text(float x, float y, const char* text, float size, std::uint32_t argb, int align, bool shadow);
    // Frees the slots of the last visit but the application's active one, which is kept until it is replaced.
    void FreeSlots();

    SaveSlot* KeptSlot;  // an active slot of an earlier visit, no longer in Slots
};
