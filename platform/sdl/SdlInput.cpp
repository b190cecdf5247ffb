// Keyboard and mouse from SDL2 events: the scancode table, button and wheel conversion, focus tracking and
// the relative mouse mode while the mouse is acquired.
#include "platform/sdl/SdlInput.h"

#include "platform/sdl/SdlEvents.h"
#include "platform/sdl/X11Keyboard.h"

namespace {

// One row of the table: an SDL scancode and the DIK code it stands for; the code has to fit a
// byte, since the lookup stores it as unsigned char.
struct KeyPair
{
    SDL_Scancode scancode;
    int dik;
};

// Every key of a standard PC keyboard (104/105 keys), the keypad, the Japanese and Brazilian extra keys
// and the common media keys.
constexpr KeyPair KeyTable[] = {
    {SDL_SCANCODE_ESCAPE, DIK_ESCAPE},
    {SDL_SCANCODE_1, DIK_1},
    {SDL_SCANCODE_2, DIK_2},
    {SDL_SCANCODE_3, DIK_3},
    {SDL_SCANCODE_4, DIK_4},
    {SDL_SCANCODE_5, DIK_5},
    {SDL_SCANCODE_6, DIK_6},
    {SDL_SCANCODE_7, DIK_7},
    {SDL_SCANCODE_8, DIK_8},
    {SDL_SCANCODE_9, DIK_9},
    {SDL_SCANCODE_0, DIK_0},
    {SDL_SCANCODE_MINUS, DIK_MINUS},
    {SDL_SCANCODE_EQUALS, DIK_EQUALS},
    {SDL_SCANCODE_BACKSPACE, DIK_BACK},
    {SDL_SCANCODE_TAB, DIK_TAB},
    {SDL_SCANCODE_Q, DIK_Q},
    {SDL_SCANCODE_W, DIK_W},
    {SDL_SCANCODE_E, DIK_E},
    {SDL_SCANCODE_R, DIK_R},
    {SDL_SCANCODE_T, DIK_T},
    {SDL_SCANCODE_Y, DIK_Y},
    {SDL_SCANCODE_U, DIK_U},
    {SDL_SCANCODE_I, DIK_I},
    {SDL_SCANCODE_O, DIK_O},
    {SDL_SCANCODE_P, DIK_P},
    {SDL_SCANCODE_LEFTBRACKET, DIK_LBRACKET},
    {SDL_SCANCODE_RIGHTBRACKET, DIK_RBRACKET},
    {SDL_SCANCODE_RETURN, DIK_RETURN},
    {SDL_SCANCODE_LCTRL, DIK_LCONTROL},
    {SDL_SCANCODE_A, DIK_A},
    {SDL_SCANCODE_S, DIK_S},
    {SDL_SCANCODE_D, DIK_D},
    {SDL_SCANCODE_F, DIK_F},
    {SDL_SCANCODE_G, DIK_G},
    {SDL_SCANCODE_H, DIK_H},
    {SDL_SCANCODE_J, DIK_J},
    {SDL_SCANCODE_K, DIK_K},
    {SDL_SCANCODE_L, DIK_L},
    {SDL_SCANCODE_SEMICOLON, DIK_SEMICOLON},
    {SDL_SCANCODE_APOSTROPHE, DIK_APOSTROPHE},
    {SDL_SCANCODE_GRAVE, DIK_GRAVE},
    {SDL_SCANCODE_LSHIFT, DIK_LSHIFT},
    {SDL_SCANCODE_BACKSLASH, DIK_BACKSLASH},
    // The key left of Return on ISO keyboards sits where the US backslash is and sends the same code.
    {SDL_SCANCODE_NONUSHASH, DIK_BACKSLASH},
    {SDL_SCANCODE_Z, DIK_Z},
    {SDL_SCANCODE_X, DIK_X},
    {SDL_SCANCODE_C, DIK_C},
    {SDL_SCANCODE_V, DIK_V},
    {SDL_SCANCODE_B, DIK_B},
    {SDL_SCANCODE_N, DIK_N},
    {SDL_SCANCODE_M, DIK_M},
    {SDL_SCANCODE_COMMA, DIK_COMMA},
    {SDL_SCANCODE_PERIOD, DIK_PERIOD},
    {SDL_SCANCODE_SLASH, DIK_SLASH},
    {SDL_SCANCODE_RSHIFT, DIK_RSHIFT},
    {SDL_SCANCODE_KP_MULTIPLY, DIK_MULTIPLY},
    {SDL_SCANCODE_LALT, DIK_LMENU},
    {SDL_SCANCODE_SPACE, DIK_SPACE},
    {SDL_SCANCODE_CAPSLOCK, DIK_CAPITAL},
    {SDL_SCANCODE_F1, DIK_F1},
    {SDL_SCANCODE_F2, DIK_F2},
    {SDL_SCANCODE_F3, DIK_F3},
    {SDL_SCANCODE_F4, DIK_F4},
    {SDL_SCANCODE_F5, DIK_F5},
    {SDL_SCANCODE_F6, DIK_F6},
    {SDL_SCANCODE_F7, DIK_F7},
    {SDL_SCANCODE_F8, DIK_F8},
    {SDL_SCANCODE_F9, DIK_F9},
    {SDL_SCANCODE_F10, DIK_F10},
    {SDL_SCANCODE_NUMLOCKCLEAR, DIK_NUMLOCK},
    {SDL_SCANCODE_SCROLLLOCK, DIK_SCROLL},
    {SDL_SCANCODE_KP_7, DIK_NUMPAD7},
    {SDL_SCANCODE_KP_8, DIK_NUMPAD8},
    {SDL_SCANCODE_KP_9, DIK_NUMPAD9},
    {SDL_SCANCODE_KP_MINUS, DIK_SUBTRACT},
    {SDL_SCANCODE_KP_4, DIK_NUMPAD4},
    {SDL_SCANCODE_KP_5, DIK_NUMPAD5},
    {SDL_SCANCODE_KP_6, DIK_NUMPAD6},
    {SDL_SCANCODE_KP_PLUS, DIK_ADD},
    {SDL_SCANCODE_KP_1, DIK_NUMPAD1},
    {SDL_SCANCODE_KP_2, DIK_NUMPAD2},
    {SDL_SCANCODE_KP_3, DIK_NUMPAD3},
    {SDL_SCANCODE_KP_0, DIK_NUMPAD0},
    {SDL_SCANCODE_KP_PERIOD, DIK_DECIMAL},
    {SDL_SCANCODE_NONUSBACKSLASH, DIK_OEM_102},
    {SDL_SCANCODE_F11, DIK_F11},
    {SDL_SCANCODE_F12, DIK_F12},
    {SDL_SCANCODE_F13, DIK_F13},
    {SDL_SCANCODE_F14, DIK_F14},
    {SDL_SCANCODE_F15, DIK_F15},
    {SDL_SCANCODE_INTERNATIONAL2, DIK_KANA},
    {SDL_SCANCODE_INTERNATIONAL1, DIK_ABNT_C1},
    {SDL_SCANCODE_INTERNATIONAL4, DIK_CONVERT},
    {SDL_SCANCODE_INTERNATIONAL5, DIK_NOCONVERT},
    {SDL_SCANCODE_INTERNATIONAL3, DIK_YEN},
    {SDL_SCANCODE_KP_COMMA, DIK_NUMPADCOMMA},
    {SDL_SCANCODE_KP_EQUALS, DIK_NUMPADEQUALS},
    {SDL_SCANCODE_AUDIOPREV, DIK_PREVTRACK},
    {SDL_SCANCODE_STOP, DIK_STOP},
    {SDL_SCANCODE_AUDIONEXT, DIK_NEXTTRACK},
    {SDL_SCANCODE_KP_ENTER, DIK_NUMPADENTER},
    {SDL_SCANCODE_RCTRL, DIK_RCONTROL},
    {SDL_SCANCODE_MUTE, DIK_MUTE},
    {SDL_SCANCODE_AUDIOMUTE, DIK_MUTE},
    {SDL_SCANCODE_CALCULATOR, DIK_CALCULATOR},
    {SDL_SCANCODE_AUDIOPLAY, DIK_PLAYPAUSE},
    {SDL_SCANCODE_AUDIOSTOP, DIK_MEDIASTOP},
    {SDL_SCANCODE_VOLUMEDOWN, DIK_VOLUMEDOWN},
    {SDL_SCANCODE_VOLUMEUP, DIK_VOLUMEUP},
    {SDL_SCANCODE_AC_HOME, DIK_WEBHOME},
    {SDL_SCANCODE_KP_DIVIDE, DIK_DIVIDE},
    {SDL_SCANCODE_PRINTSCREEN, DIK_SYSRQ},
    {SDL_SCANCODE_SYSREQ, DIK_SYSRQ},
    {SDL_SCANCODE_RALT, DIK_RMENU},
    {SDL_SCANCODE_PAUSE, DIK_PAUSE},
    {SDL_SCANCODE_HOME, DIK_HOME},
    {SDL_SCANCODE_UP, DIK_UP},
    {SDL_SCANCODE_PAGEUP, DIK_PRIOR},
    {SDL_SCANCODE_LEFT, DIK_LEFT},
    {SDL_SCANCODE_RIGHT, DIK_RIGHT},
    {SDL_SCANCODE_END, DIK_END},
    {SDL_SCANCODE_DOWN, DIK_DOWN},
    {SDL_SCANCODE_PAGEDOWN, DIK_NEXT},
    {SDL_SCANCODE_INSERT, DIK_INSERT},
    {SDL_SCANCODE_DELETE, DIK_DELETE},
    {SDL_SCANCODE_LGUI, DIK_LWIN},
    {SDL_SCANCODE_RGUI, DIK_RWIN},
    {SDL_SCANCODE_APPLICATION, DIK_APPS},
    {SDL_SCANCODE_POWER, DIK_POWER},
    {SDL_SCANCODE_SLEEP, DIK_SLEEP},
    {SDL_SCANCODE_AC_SEARCH, DIK_WEBSEARCH},
    {SDL_SCANCODE_AC_BOOKMARKS, DIK_WEBFAVORITES},
    {SDL_SCANCODE_AC_REFRESH, DIK_WEBREFRESH},
    {SDL_SCANCODE_AC_STOP, DIK_WEBSTOP},
    {SDL_SCANCODE_AC_FORWARD, DIK_WEBFORWARD},
    {SDL_SCANCODE_AC_BACK, DIK_WEBBACK},
    {SDL_SCANCODE_COMPUTER, DIK_MYCOMPUTER},
    {SDL_SCANCODE_MAIL, DIK_MAIL},
    {SDL_SCANCODE_MEDIASELECT, DIK_MEDIASELECT},
};

// An array indexed by scancode, filled once from KeyTable; every scancode absent from the table
// keeps 0, which SdlScancodeToDik hands back as "no key".
struct DikLookup
{
    unsigned char dik[SDL_NUM_SCANCODES] = {};

    DikLookup()
    {
        // Several scancodes share one DIK code (both backslash keys, both mute keys, Print Screen
        // and SysRq), so either key of a pair sets the same byte of the keyboard state.
        for (const KeyPair& pair : KeyTable)
            dik[pair.scancode] = static_cast<unsigned char>(pair.dik);
    }
};

// Built on the first call only; since C++11 the initialisation of a function-local static happens
// once even when threads race to it.
const DikLookup& Lookup()
{
    static const DikLookup lookup;
    return lookup;
}

} // namespace

// The range check keeps the array index in bounds. SDL_SCANCODE_UNKNOWN is 0 and gives 0, as do
// out-of-range values. For example, SDL_SCANCODE_NONUSHASH gives DIK_BACKSLASH, and
// SDL_SCANCODE_F16, which is not in the table, gives 0.
int SdlScancodeToDik(SDL_Scancode scancode)
{
    if (scancode <= SDL_SCANCODE_UNKNOWN || scancode >= SDL_NUM_SCANCODES)
        return 0;
    return Lookup().dik[scancode];
}

// Only four SDL buttons have a place. SDL_BUTTON_X1 becomes 3, while SDL_BUTTON_X2 and any higher
// button fall to the default and give -1.
int SdlButtonToMouseButton(int sdlButton)
{
    switch (sdlButton) {
    case SDL_BUTTON_LEFT:
        return 0;
    case SDL_BUTTON_RIGHT:
        return 1;
    case SDL_BUTTON_MIDDLE:
        return 2;
    case SDL_BUTTON_X1:
        return 3;
    default:
        return -1;
    }
}

SdlInput::~SdlInput()
{
    // Closing here, not in the base, so the backend's own close still runs.
    InputSystemBase::Release();
}

// Focus events are taken first and end here, so they never reach the switch. The focus set is
// SDL's word or the server's, whichever says the window has it.
void SdlInput::HandleEvent(const SDL_Event& event)
{
    if (focusWords.Take(event)) {
        SetFocus(focusWords.Focus());
        return;
    }
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        const int dik = SdlScancodeToDik(event.key.keysym.scancode);
        // A key with no byte (DIK 0) leaves the state untouched, so its events are dropped.
        if (dik != 0)
            SetKey(dik, event.type == SDL_KEYDOWN);
        break;
    }
    case SDL_MOUSEMOTION:
        // The relative offsets since the previous event, added to the motion gathered for the next
        // read.
        AddMotion(event.motion.xrel, event.motion.yrel);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        // The mapped button may be -1 for an SDL button the state does not hold; it is passed on
        // as is.
        SetButton(SdlButtonToMouseButton(event.button.button), event.type == SDL_MOUSEBUTTONDOWN);
        break;
    case SDL_MOUSEWHEEL: {
        // Positive y is a roll away from the user, as in the mouse state; flipped devices report it negated.
        std::int32_t notches = event.wheel.y;
        // For example, a device with flipped direction reports y = 2 for two notches away from the
        // user. That becomes -2 here and adds -2 × WheelDelta to the wheel.
        if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
            notches = -notches;
        AddWheel(notches * WheelDelta);
        break;
    }
    default:
        break;
    }
}

void SdlInput::OnEvent(const SDL_Event& event, void* user)
{
    // user is the SdlInput that OpenBackend registered; the listener is removed in CloseBackend,
    // so the pointer is used only while that registration lasts.
    static_cast<SdlInput*>(user)->HandleEvent(event);
}

InputResult SdlInput::OpenBackend()
{
    // SDL counts each SDL_InitSubSystem, so this start pairs with the SDL_QuitSubSystem in
    // CloseBackend and leaves the starts of other users (the window's video) standing.
    if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0)
        return DIERR_GENERIC;
    // Recorded so CloseBackend undoes the listener, keyboard watch and subsystem only when this
    // open got that far.
    eventsStarted = true;
    // The X server's word completes SDL's key events: a key held into the focus reads held, not pressed anew.
    X11Keyboard::Start();
    SdlEvents::AddListener(&SdlInput::OnEvent, this);
    // Starts from the focus the shared pump has already learned, not from the default, because
    // events pumped before this open never reached this listener. From here the copy follows the
    // events this listener receives.
    focusWords = SdlEvents::Words();
    SetFocus(focusWords.Focus());
    return DI_OK;
}

void SdlInput::CloseBackend()
{
    // The pointer is released before the event subsystem goes, whether or not the open succeeded.
    MouseAcquired(false);
    if (eventsStarted) {
        SdlEvents::RemoveListener(&SdlInput::OnEvent, this);
        X11Keyboard::Stop();
        SDL_QuitSubSystem(SDL_INIT_EVENTS);
        eventsStarted = false;
        // The last SDL user releases what SDL itself holds.
        if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0)
            SDL_Quit();
    }
}

void SdlInput::BeforeRead(InputDeviceKind, bool)
{
    // The menus read input without pumping window messages, so every read takes the pending events.
    SdlEvents::Pump();
}

void SdlInput::MouseAcquired(bool acquired)
{
    // relativeMouse holds whether SDL's relative mode is on, so repeated calls with the same value
    // do nothing.
    if (acquired == relativeMouse)
        return;
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
        // Without video there is no relative mode to set, so the mouse counts as not captured.
        relativeMouse = false;
        return;
    }
    // When SDL refuses relative mode, relativeMouse stays false, and a later acquire tries again
    // instead of returning early.
    relativeMouse = acquired && SDL_SetRelativeMouseMode(SDL_TRUE) == 0;
    if (!acquired)
        SDL_SetRelativeMouseMode(SDL_FALSE);
}
