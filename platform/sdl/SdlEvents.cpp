// The event pump over SDL_PollEvent with a fixed list of listeners.
// Focus follows the window events SDL reports (gained and lost) and the X server's word on where it sends the
// keys; a SIGHUP becomes SDL's quit event.
#include "platform/sdl/SdlEvents.h"

#include "platform/HangUpSignal.h"
#include "platform/sdl/X11Focus.h"

namespace SdlEvents {
namespace {
const int kMaxListeners = 16;

struct Entry {
    Listener callback;
    void* user;
};

Entry listeners[kMaxListeners];
int listenerCount = 0;
FocusWords focus;
} // namespace

bool FocusWords::Take(const SDL_Event& event)
{
    bool here = false;
    if (X11Focus::IsChange(event, &here)) {
        server = here;
        return true;
    }
    if (event.type != SDL_WINDOWEVENT)
        return false;
    if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED)
        sdl = true;
    else if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
        sdl = false;
    else
        return false;
    return true;
}

void Pump()
{
    if (SDL_WasInit(SDL_INIT_EVENTS) == 0)
        return;
    SDL_Event event;
    // A SIGHUP asks for the end as SIGTERM does: SDL queues its quit event for SIGTERM as it pumps, and this
    // pump queues the same one for SIGHUP.
    if (HangUpSignal::Take()) {
        SDL_Event quit = {};
        quit.type = SDL_QUIT;
        quit.quit.timestamp = SDL_GetTicks();
        SDL_PushEvent(&quit);
    }
    while (SDL_PollEvent(&event) != 0) {
        focus.Take(event);
        // A listener may remove itself (or another) while it runs: hand out from a copy of the list.
        Entry current[kMaxListeners];
        const int count = listenerCount;
        for (int i = 0; i < count; ++i)
            current[i] = listeners[i];
        for (int i = 0; i < count; ++i) {
            bool stillRegistered = false;
            for (int j = 0; j < listenerCount; ++j)
                if (listeners[j].callback == current[i].callback && listeners[j].user == current[i].user)
                    stillRegistered = true;
            if (stillRegistered)
                current[i].callback(event, current[i].user);
        }
    }
}

bool HasFocus()
{
    return focus.Focus();
}

const FocusWords& Words()
{
    return focus;
}

bool AddListener(Listener callback, void* user)
{
    if (callback == nullptr || listenerCount >= kMaxListeners)
        return false;
    for (int i = 0; i < listenerCount; ++i)
        if (listeners[i].callback == callback && listeners[i].user == user)
            return false;
    listeners[listenerCount++] = {callback, user};
    return true;
}

bool RemoveListener(Listener callback, void* user)
{
    for (int i = 0; i < listenerCount; ++i) {
        if (listeners[i].callback == callback && listeners[i].user == user) {
            for (int j = i + 1; j < listenerCount; ++j)
                listeners[j - 1] = listeners[j];
            --listenerCount;
            return true;
        }
    }
    return false;
}

} // namespace SdlEvents
