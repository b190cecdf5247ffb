// The one SDL event pump of the program: takes every pending SDL event, keeps track of the keyboard focus and
// hands each event to the registered listeners (the window system, the input devices).
#pragma once

#include <SDL.h>

namespace SdlEvents {

using Listener = void (*)(const SDL_Event& event, void* user);

// The focus as the events tell it: SDL's word (the focus of its windows gained and lost) or the X server's, that it
// sends the keys to a window of ours (X11Focus's change event), either of which is enough. SDL says nothing of the
// keys the server sends while its focus follows the pointer, and its word comes a moment after the server's.
class FocusWords {
public:
    // Takes the word of a focus event (SDL's gained or lost, or X11Focus's change); false for any other event.
    bool Take(const SDL_Event& event);
    bool Focus() const { return sdl || server; }

private:
    bool sdl = true;  // SDL's word before it said anything: a window starts with the focus
    bool server = false;
};

// Takes every pending event and hands it to each listener in the order they were added; a SIGHUP caught since
// the last pump comes as SDL's quit event, as SIGTERM does. Does nothing until SDL's event subsystem is
// initialised.
void Pump();
// False after the window lost the keyboard focus, until it gains it again (true at start): the focus of the
// words of the events pumped so far.
bool HasFocus();
// Those words themselves, for an input service that follows them on from here.
const FocusWords& Words();
// Adds a listener; false when the same callback and user are already registered or the list (16) is full.
bool AddListener(Listener callback, void* user);
// Removes a listener; safe while events are being handed out. False when it was not registered.
bool RemoveListener(Listener callback, void* user);

} // namespace SdlEvents
