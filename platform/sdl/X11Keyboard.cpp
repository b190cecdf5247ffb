// The X key codes of SDL's scancodes, learnt from the key presses SDL hands out, and the key events added to
// SDL's queue for the keys the X server holds at the focus and the releases SDL drops.
#include "platform/sdl/X11Keyboard.h"

#include "platform/sdl/X11Focus.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>

namespace {

// The key codes of one X server (its connection), 8..255; SDL_SCANCODE_UNKNOWN where none has been learnt.
constexpr unsigned KeyCodes = 256;
SDL_Scancode scancodeOf[KeyCodes] = {};
Display* learntOn = nullptr;
int users = 0;
// The key code of the X key press SDL works on now, until the key down SDL makes of it (0 for none). The filter
// that hands out the X events and the event watch run under SDL's lock of its event watchers.
unsigned pressedNow = 0;
// The keys held by a key down of ours that SDL holds up, and whether one of ours is being added now.
bool heldByUs[SDL_NUM_SCANCODES] = {};
bool adding = false;

void Forget()
{
    for (SDL_Scancode& scancode : scancodeOf)
        scancode = SDL_SCANCODE_UNKNOWN;
    for (bool& held : heldByUs)
        held = false;
    learntOn = nullptr;
    pressedNow = 0;
}

bool HeldBySdl(SDL_Scancode scancode)
{
    int count = 0;
    const Uint8* state = SDL_GetKeyboardState(&count);
    return state != nullptr && scancode < count && state[scancode] != 0;
}

// True while the keys come to a window of ours: SDL's keyboard focus is one, or the X server sends them there
// without it (its focus following the pointer, which SDL takes no focus from).
bool KeysOurs()
{
    return SDL_GetKeyboardFocus() != nullptr || X11Focus::KeysHere();
}

// A key event as SDL makes one, for the window with the keyboard focus (none, as in SDL's own, where the keys come
// without SDL's focus), added to SDL's queue now.
void AddKeyEvent(Uint32 type, SDL_Scancode scancode)
{
    SDL_Window* focus = SDL_GetKeyboardFocus();
    SDL_Event key = {};
    key.type = type;
    key.key.windowID = focus != nullptr ? SDL_GetWindowID(focus) : 0;
    key.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    key.key.keysym.scancode = scancode;
    key.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
    key.key.keysym.mod = static_cast<Uint16>(SDL_GetModState());
    heldByUs[scancode] = type == SDL_KEYDOWN;
    adding = true;
    SDL_PushEvent(&key);
    adding = false;
}

// Watches SDL's own key events as SDL makes them. Its key down directly after the X key press it came from gives
// the press's key code to the scancode; from a key event of SDL's on, SDL keeps the key itself.
int SDLCALL WatchKeys(void*, SDL_Event* event)
{
    if (adding || (event->type != SDL_KEYDOWN && event->type != SDL_KEYUP))
        return 0;
    const SDL_Scancode scancode = event->key.keysym.scancode;
    if (scancode <= SDL_SCANCODE_UNKNOWN || scancode >= SDL_NUM_SCANCODES)
        return 0;
    heldByUs[scancode] = false;
    if (event->type == SDL_KEYDOWN && pressedNow != 0) {
        // A key code moved to another scancode (the server's keymap changed) no longer names the old one.
        for (SDL_Scancode& known : scancodeOf)
            if (known == scancode)
                known = SDL_SCANCODE_UNKNOWN;
        scancodeOf[pressedNow] = scancode;
        pressedNow = 0;
    }
    return 0;
}

// The keymap notice follows the focus, the end of another client's grab of the keyboard and the pointer's coming
// into a window. When the keys come to us, every learnt key the server holds and SDL does not is held, and one
// held by us that the server no longer holds (let go while another client had the keyboard) is let go, as SDL
// lets go of its own. Where they come without SDL's focus, SDL's key state is what it was when they went elsewhere
// (SDL starts it afresh only at a focus of its own), so every learnt key the server holds is held. Otherwise the
// keys are another window's.
void TakeKeymap(const XKeymapEvent& keymap)
{
    if (!KeysOurs())
        return;
    const bool sdlFocus = SDL_GetKeyboardFocus() != nullptr;
    for (unsigned code = 8; code < KeyCodes; ++code) {
        const SDL_Scancode scancode = scancodeOf[code];
        if (scancode == SDL_SCANCODE_UNKNOWN || (sdlFocus && HeldBySdl(scancode)))
            continue;
        const bool held = (static_cast<unsigned char>(keymap.key_vector[code / 8]) >> (code % 8) & 1u) != 0;
        if (held)
            AddKeyEvent(SDL_KEYDOWN, scancode);
        else if (heldByUs[scancode])
            AddKeyEvent(SDL_KEYUP, scancode);
    }
}

// SDL drops the release of a key it holds up (as it does a key held into the focus): it is let go all the same.
void TakeRelease(unsigned code)
{
    if (!KeysOurs() || code >= KeyCodes)
        return;
    const SDL_Scancode scancode = scancodeOf[code];
    if (scancode != SDL_SCANCODE_UNKNOWN && !HeldBySdl(scancode))
        AddKeyEvent(SDL_KEYUP, scancode);
}

} // namespace

void X11Keyboard::Start()
{
    if (users++ == 0) {
        Forget();
        SDL_AddEventWatch(&WatchKeys, nullptr);
    }
}

void X11Keyboard::Stop()
{
    if (users == 0)
        return;
    if (--users == 0) {
        SDL_DelEventWatch(&WatchKeys, nullptr);
        Forget();
    }
}

void X11Keyboard::HandleEvent(const SDL_Event& event)
{
    if (users == 0 || event.type != SDL_SYSWMEVENT || event.syswm.msg == nullptr ||
        event.syswm.msg->subsystem != SDL_SYSWM_X11)
        return;
    const XEvent& x = event.syswm.msg->msg.x11.event;
    // The key codes are the server's: another connection (a server of its own) starts over.
    if (x.xany.display != learntOn) {
        Forget();
        learntOn = x.xany.display;
    }
    pressedNow = 0;
    switch (x.type) {
    case KeyPress:
        if (x.xkey.keycode >= 8 && x.xkey.keycode < KeyCodes)
            pressedNow = x.xkey.keycode;
        break;
    case KeyRelease:
        TakeRelease(x.xkey.keycode);
        break;
    case KeymapNotify:
        TakeKeymap(x.xkeymap);
        break;
    default:
        break;
    }
}
