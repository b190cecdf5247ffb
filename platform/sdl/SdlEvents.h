// The one SDL event pump of the program: takes every pending SDL event, keeps track of the keyboard focus and
// hands each event to the registered listeners (the window system, the input devices).
#pragma once

#include <SDL.h>

namespace SdlEvents {

using Listener = void (*)(const SDL_Event& event, void* user);

// Takes every pending event and hands it to each listener in the order they were added; a SIGHUP caught since
// the last pump comes as SDL's quit event, as SIGTERM does. Does nothing until SDL's event subsystem is
// initialised.
void Pump();
// False after the window lost the keyboard focus, until it gains it again (true at start).
bool HasFocus();
// Adds a listener; false when the same callback and user are already registered or the list (16) is full.
bool AddListener(Listener callback, void* user);
// Removes a listener; safe while events are being handed out. False when it was not registered.
bool RemoveListener(Listener callback, void* user);

} // namespace SdlEvents
