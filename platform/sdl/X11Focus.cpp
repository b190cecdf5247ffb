// The X server's focus and the pointer over the followed windows, the event added to SDL's queue where the keys
// come or go, and the focus taken at a click or a map while no window manager runs.
#include "platform/sdl/X11Focus.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <vector>

namespace {

struct Followed
{
    Display* display;
    unsigned long id;
    bool focused;  // the focus is the window (or lies in it)
    bool pointed;  // the focus lies above the window (the root, when it follows the pointer) and the pointer is in it
};

// Never freed, as X11Windows' entries: an X event may still come in while the static objects are being destroyed.
std::vector<Followed>& Entries()
{
    static std::vector<Followed>* entries = new std::vector<Followed>();
    return *entries;
}

// The type SDL gave our change event (registered at the first change; 0 before), and what marks it as ours: a
// program may push user events of its own with the same type when it registered none.
Uint32 changeType = 0;
int changeMark = 0;
// The answer the last change event gave (none before the first: no keys).
bool told = false;

Followed* Find(Display* display, unsigned long id)
{
    for (Followed& entry : Entries())
        if (entry.display == display && entry.id == id)
            return &entry;
    return nullptr;
}

bool Reached()
{
    for (const Followed& entry : Entries())
        if (entry.focused || entry.pointed)
            return true;
    return false;
}

// The change goes into SDL's queue now, where the event SDL is making stands.
void AddChange(bool here)
{
    told = here;
    if (changeType == 0) {
        const Uint32 registered = SDL_RegisterEvents(1);
        if (registered == static_cast<Uint32>(-1))
            return;
        changeType = registered;
    }
    SDL_Event change = {};
    change.type = changeType;
    change.user.timestamp = SDL_GetTicks();
    change.user.code = here ? 1 : 0;
    change.user.data1 = &changeMark;
    SDL_PushEvent(&change);
}

// The window an event of the server's is about, when it concerns where the keys go or who gives the focus.
unsigned long WindowOf(const XEvent& x)
{
    switch (x.type) {
    case FocusIn:
    case FocusOut:
        return x.xfocus.window;
    case EnterNotify:
    case LeaveNotify:
        return x.xcrossing.window;
    case MapNotify:
        return x.xmap.window;
    case UnmapNotify:
        return x.xunmap.window;
    case DestroyNotify:
        return x.xdestroywindow.window;
    case ButtonPress:
        return x.xbutton.window;
    default:
        return 0;
    }
}

// Gives the shown window the focus where no window manager runs: the one client that may redirect the root's
// children is the manager, and while there is one, the focus is its to give. Should the window be gone or hidden
// again by the time the server gets to it, the server refuses (X11Windows lets that refusal pass); when the window
// goes, the focus goes back to the pointer.
void TakeFocus(Display* display, unsigned long id)
{
    XWindowAttributes window = {};
    if (XGetWindowAttributes(display, static_cast<::Window>(id), &window) == 0 || window.map_state != IsViewable)
        return;
    XWindowAttributes root = {};
    if (XGetWindowAttributes(display, window.root, &root) == 0 ||
        (root.all_event_masks & SubstructureRedirectMask) != 0)
        return;
    XSetInputFocus(display, static_cast<::Window>(id), RevertToPointerRoot, CurrentTime);
    XFlush(display);
}

// What one event of the server's says of the followed window it is about. A focus moved by another client's grab of
// the keyboard (a window manager's shortcut) and back at its end is passed over, as SDL passes it over. The server
// sends its focus events before the pointer's and those leaving a window before those entering one, so the last
// word stands.
void Take(Followed& entry, const XEvent& x)
{
    switch (x.type) {
    case FocusIn:
    case FocusOut:
        if (x.xfocus.mode == NotifyGrab || x.xfocus.mode == NotifyUngrab)
            break;
        if (x.xfocus.detail == NotifyPointer) {
            // The focus lies above the window and the pointer in it: the keys come here (SDL ignores this).
            entry.pointed = x.type == FocusIn;
        } else if (x.type == FocusIn) {
            entry.focused = true;
        } else if (x.xfocus.detail != NotifyInferior) {
            // The focus left the window and what lies above it; where it lies above the window now with the pointer
            // in it, a focus in with the pointer's detail follows.
            entry.focused = false;
            entry.pointed = false;
        }
        break;
    case EnterNotify:
        // The server says whether the focus is the window or lies above it (the root when it follows the pointer).
        entry.pointed = x.xcrossing.focus != False;
        break;
    case LeaveNotify:
        if (x.xcrossing.detail != NotifyInferior)
            entry.pointed = false;
        break;
    case UnmapNotify:
    case DestroyNotify:
        entry.focused = false;
        entry.pointed = false;
        break;
    default:
        break;
    }
}

// The window and what the first of the events already come about it says, looked for without taking any.
struct NextWord
{
    unsigned long id;
    bool found;
    bool keysBack;
};

Bool LookForNextWord(Display*, XEvent* event, XPointer argument)
{
    NextWord* next = reinterpret_cast<NextWord*>(argument);
    if (next->found || event->xany.send_event != False || WindowOf(*event) != next->id)
        return False;
    switch (event->type) {
    case FocusIn:
        if (event->xfocus.mode == NotifyGrab || event->xfocus.mode == NotifyUngrab)
            return False;
        next->keysBack = true;
        break;
    case EnterNotify:
        next->keysBack = event->xcrossing.focus != False;
        break;
    case FocusOut:
    case LeaveNotify:
    case UnmapNotify:
    case DestroyNotify:
        break;
    default:
        return False;
    }
    next->found = true;
    return False;
}

// The server moves the focus in one run of events: out of the window it leaves, then into the one it goes to. The
// keys that leave a window of ours come back at once where the next event about it, already come from the server,
// brings them back (the focus moving from the pointer in the window to the window itself, or from the window to the
// pointer in it); nothing then happened between the two for the keys to be lost.
bool KeysBackAtOnce(Display* display, unsigned long id)
{
    NextWord next{id, false, false};
    XEvent unused;
    XCheckIfEvent(display, &unused, &LookForNextWord, reinterpret_cast<XPointer>(&next));
    return next.found && next.keysBack;
}

} // namespace

void X11Focus::Watch(_XDisplay* display, unsigned long window)
{
    if (Followed* entry = Find(display, window)) {
        entry->focused = false;
        entry->pointed = false;
        return;
    }
    Entries().push_back(Followed{display, window, false, false});
}

void X11Focus::Forget(_XDisplay* display, unsigned long window)
{
    std::vector<Followed>& entries = Entries();
    for (auto entry = entries.begin(); entry != entries.end(); ++entry) {
        if (entry->display == display && entry->id == window) {
            entries.erase(entry);
            break;
        }
    }
    if (Reached() != told)
        AddChange(Reached());
}

void X11Focus::ForgetAll()
{
    Entries().clear();
    if (told)
        AddChange(false);
}

void X11Focus::HandleEvent(const SDL_Event& event)
{
    if (event.type != SDL_SYSWMEVENT || event.syswm.msg == nullptr || event.syswm.msg->subsystem != SDL_SYSWM_X11)
        return;
    const XEvent& x = event.syswm.msg->msg.x11.event;
    // What another program sends as if from the server moves no focus and no pointer, and is no player's click.
    if (x.xany.send_event != False)
        return;
    Followed* entry = Find(x.xany.display, WindowOf(x));
    if (entry == nullptr)
        return;
    if (x.type == MapNotify) {
        // Shown again after another program hid it: no one else gives it the focus without a window manager (at
        // its first show SDL takes the focus itself, and swallows that map).
        TakeFocus(entry->display, entry->id);
        return;
    }
    if (x.type == ButtonPress) {
        // A click with one of the three buttons, as a window manager that gives the focus on a click takes it.
        if (!entry->focused && x.xbutton.button >= Button1 && x.xbutton.button <= Button3)
            TakeFocus(entry->display, entry->id);
        return;
    }
    Take(*entry, x);
    const bool here = Reached();
    if (here != told && (here || !KeysBackAtOnce(entry->display, entry->id)))
        AddChange(here);
}

bool X11Focus::KeysHere()
{
    return Reached();
}

bool X11Focus::IsChange(const SDL_Event& event, bool* here)
{
    if (changeType == 0 || event.type != changeType || event.user.data1 != &changeMark)
        return false;
    if (here != nullptr)
        *here = event.user.code != 0;
    return true;
}
