// The watched windows (X ids, sizes), the X error filter (our gone windows, SDL's look-ups and answers to others),
// destroy and configure notices, and the program's end when the X connection breaks or an X error ends it.
#include "platform/sdl/X11Windows.h"

#include "platform/sdl/X11Focus.h"
#include "platform/sdl/X11Keyboard.h"
#include "platform/sdl/X11Screen.h"

#include <SDL_syswm.h>
#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <xcb/xcb.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <unistd.h>
#include <vector>

namespace {

struct Watched
{
    SDL_Window* sdl;
    Display* display;
    unsigned long id;
    bool gone;
    int width;
    int height;
};

// Every live window keeps its entry until it is forgotten or video closes. Never freed: an X error may still
// come in while the program's static objects are being destroyed.
std::vector<Watched>& Entries()
{
    static std::vector<Watched>* entries = new std::vector<Watched>();
    return *entries;
}

XErrorHandler previousHandler = nullptr;
bool handlerInstalled = false;
// Set while the handler before ours runs, on the thread it runs on (an exit on another thread reads it).
std::atomic<bool> inHandler{false};
pthread_t handingOnThread;
// How many times the end of the program has been armed for a handler handed an error (each arming is one
// exit handler of the C library's, which it keeps to the end).
int endsArmed = 0;
constexpr int MostEndsArmed = 256;
XIOErrorHandler previousIOHandler = nullptr;
bool ioHandlerInstalled = false;
bool pipeIgnoredByUs = false;
Display* currentDisplay = nullptr;  // the connection of the windows watched last
SDL_EventFilter previousFilter = nullptr;
void* previousFilterData = nullptr;
bool filterInstalled = false;

Watched* FindWindow(SDL_Window* window)
{
    if (window == nullptr)
        return nullptr;
    for (Watched& entry : Entries())
        if (entry.sdl == window)
            return &entry;
    return nullptr;
}

Watched* FindId(Display* display, unsigned long id)
{
    for (Watched& entry : Entries())
        if (entry.display == display && entry.id == id)
            return &entry;
    return nullptr;
}

// The requests SDL makes to look a window up (its attributes, geometry, parent and children, properties, the
// pointer over it, coordinates in it). They name other programs' windows too: a window manager's frame around
// ours, the window a drop comes from. Their owners destroy them whenever they like, between two of SDL's
// requests as well (a window manager that withdraws or reframes our window, dies or restarts).
bool IsWindowLookup(unsigned char request)
{
    switch (request) {
    case X_GetWindowAttributes:
    case X_GetGeometry:
    case X_QueryTree:
    case X_GetProperty:
    case X_ListProperties:
    case X_QueryPointer:
    case X_TranslateCoords:
        return true;
    default:
        return false;
    }
}

// The requests SDL makes that name another program's window and are no look-ups: its answers to a drag source
// (the status of a drag over the window, the end of a drop) and to a program that asks for a selection SDL holds
// (the data written into a property of the asker's window, then the notice sent to it). That program may destroy
// its window, or end, before the request reaches the server: a drag source that ends mid-drag, or whose window
// is closed while the pointer is over ours.
bool IsRequestToAnotherProgram(unsigned char request)
{
    return request == X_SendEvent || request == X_ChangeProperty;
}

// True when the id is of the connection's own range: the server hands each client a range of ids (a base and a
// mask), and every window the client makes takes its id from there. Any other id is another program's (or the
// server's own, such as a root window).
bool OfConnection(Display* display, unsigned long id)
{
    const xcb_setup_t* setup = xcb_get_setup(XGetXCBConnection(display));
    if (setup == nullptr)
        return true;
    return (id & ~static_cast<unsigned long>(setup->resource_id_mask)) == setup->resource_id_base;
}

// Called by the C library's exit while a handler handed an X error on by us runs: the handler (the X library's
// own prints the error and calls exit(1)) ends the program, which then ends at once with its status, as a broken
// connection ends it: without the exit handlers of the libraries, whose clean-up fails under their own threads
// that still run (the sound library's stops its lists and fails an assertion, dumping core). An exit from
// elsewhere, or when no handler runs, goes on as usual.
void EndAtOnceFromHandler(int status, void*)
{
    if (!inHandler || !pthread_equal(pthread_self(), handingOnThread))
        return;
    std::fflush(nullptr);
    _exit(status);
}

// The error goes to the handler that was there before ours, which ends the program unless it was replaced by
// one that does not. Armed just before (so that it runs before every exit handler registered earlier): when
// that handler ends the program through exit(), it ends at once.
int HandOn(Display* display, XErrorEvent* error)
{
    if (inHandler || previousHandler == nullptr)
        return 0;
    handingOnThread = pthread_self();
    inHandler = true;
    if (endsArmed < MostEndsArmed && on_exit(&EndAtOnceFromHandler, nullptr) == 0)
        ++endsArmed;
    const int result = previousHandler(display, error);
    inHandler = false;
    return result;
}

int OnXError(Display* display, XErrorEvent* error)
{
    const bool noSuchWindow = error->error_code == BadWindow || error->error_code == BadDrawable;
    if (Watched* entry = FindId(display, error->resourceid)) {
        // The server calling a window of ours a bad window or drawable says it is gone (destroyed by another
        // program); whatever comes about a gone window is nothing to end the program for.
        if (noSuchWindow)
            entry->gone = true;
        if (entry->gone)
            return 0;
    }
    // A window SDL looked up on our connection that no longer exists, whoever's it was: SDL takes the failed
    // look-up as an answer (under a window manager, the frame it asked about was taken away in the meantime).
    if (noSuchWindow && display == currentDisplay && IsWindowLookup(error->request_code))
        return 0;
    // Another program's window that no longer exists, named by an answer SDL sends it on our connection: the
    // answer has nobody left to go to. About an id of our own range it is our fault, and is handed on.
    if (error->error_code == BadWindow && display == currentDisplay &&
        IsRequestToAnotherProgram(error->request_code) && !OfConnection(display, error->resourceid))
        return 0;
    // The focus asked for a window of ours that another program hid again before the server got to it.
    if (error->error_code == BadMatch && display == currentDisplay && error->request_code == X_SetInputFocus)
        return 0;
    return HandOn(display, error);
}

// The X server went away (killed, or the connection cut): the program cannot go on. It ends at once with a
// failure status, without running the static destructors and exit handlers of the libraries (the sound
// library's would stop its lists under its own threads, which still run, and fail an assertion).
int OnXConnectionLost(Display* display)
{
    const int cause = errno;
    const char* name = display != nullptr ? DisplayString(display) : "";
    // The X library's own words: a closed connection leaves EPIPE or ECONNRESET, or (the server's end read as
    // the end of the stream) the EAGAIN of the last read that found nothing.
    if (cause == EPIPE || cause == ECONNRESET || cause == EAGAIN || cause == 0)
        std::fprintf(stderr, "X connection to %s broken (explicit kill or server shutdown).\n", name);
    else
        std::fprintf(stderr, "XIO:  fatal IO error %d (%s) on X server \"%s\"\n", cause, std::strerror(cause), name);
    std::fflush(nullptr);
    _exit(1);
}

// What the notices already come from the server say of one window.
struct Notices
{
    unsigned long id;
    bool destroyed;
    bool configured;
    int width;
    int height;
};

Bool LookForNotices(Display*, XEvent* event, XPointer argument)
{
    Notices* notices = reinterpret_cast<Notices*>(argument);
    if (event->type == DestroyNotify && event->xdestroywindow.window == notices->id) {
        notices->destroyed = true;
    } else if (event->type == ConfigureNotify && event->xconfigure.window == notices->id) {
        notices->configured = true;
        notices->width = event->xconfigure.width;
        notices->height = event->xconfigure.height;
    }
    return False;
}

// Reads what the server has sent so far, without a request to it, and takes the window's destroy and configure
// notices from it; they stay queued for SDL.
void TakeArrivedNotices(Watched& entry)
{
    Notices notices{entry.id, false, false, 0, 0};
    XEvent unused;
    XCheckIfEvent(entry.display, &unused, &LookForNotices, reinterpret_cast<XPointer>(&notices));
    if (notices.destroyed)
        entry.gone = true;
    if (notices.configured) {
        entry.width = notices.width;
        entry.height = notices.height;
    }
}

// SDL's queue holds every event of a pump until it is taken, and a pump goes on while the server has more to
// say; SDL looks through the whole queue for each window move or exposure it adds. Under a window manager that
// reframes the window without pause, the queue filled (up to SDL's limit, which then drops the quit a SIGTERM
// sends) with what nobody takes from it, each event came to cost more than the next took to come, and the
// program stopped answering for a quarter of an hour. So the X events SDL hands out are taken here as SDL makes
// them, and the pointer's entering and leaving the window (a pair at every reframing under the pointer; SDL
// keeps the mouse focus before it queues them, and nothing here reads them) are not queued. True when the event
// is taken here: an X event is given to HandleEvent, the pointer's entering or leaving a window is dropped.
bool TakenHere(const SDL_Event& event)
{
    if (event.type == SDL_SYSWMEVENT) {
        X11Windows::HandleEvent(event);
        return true;
    }
    return event.type == SDL_WINDOWEVENT &&
           (event.window.event == SDL_WINDOWEVENT_ENTER || event.window.event == SDL_WINDOWEVENT_LEAVE);
}

int SDLCALL TakeXEvent(void* data, SDL_Event* event)
{
    (void)data;
    // The keyboard sees the X events only as SDL makes them: one taken from the queue later would pair a key
    // press with a key down SDL made of another.
    if (event->type == SDL_SYSWMEVENT) {
        X11Focus::HandleEvent(*event);
        X11Keyboard::HandleEvent(*event);
    }
    if (TakenHere(*event))
        return 0;
    return previousFilter != nullptr ? previousFilter(previousFilterData, event) : 1;
}

// Sets the event filter without losing what is queued: SDL empties its whole queue when a filter is set (a quit
// or a user event queued before the first window, or what other SDL users still have queued when video closes,
// went with it). The queued events are taken out first, one at a time, and put back after in their order (an
// event put back does not pass the filter again; each has passed the filter of its time already), but for those
// our filter takes, which are taken as it takes them (an X event's message lasts only until SDL's next take, so
// it is given to HandleEvent at once).
void SetFilterKeepingQueue(SDL_EventFilter filter, void* data)
{
    std::vector<SDL_Event> queued;
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1)
        if (!TakenHere(event))
            queued.push_back(event);
    SDL_SetEventFilter(filter, data);
    if (!queued.empty())
        SDL_PeepEvents(queued.data(), static_cast<int>(queued.size()), SDL_ADDEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
}

bool VideoOnX11()
{
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0)
        return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver != nullptr && std::strcmp(driver, "x11") == 0;
}

} // namespace

void X11Windows::Watch(SDL_Window* window)
{
    if (window == nullptr || !VideoOnX11())
        return;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11)
        return;
    Display* display = info.info.x11.display;
    const unsigned long id = static_cast<unsigned long>(info.info.x11.window);
    std::vector<Watched>& entries = Entries();
    // SDL may hand out the address of a window destroyed earlier, and a new connection the ids of a closed
    // one: entries left from them go.
    for (auto entry = entries.begin(); entry != entries.end();) {
        if (entry->sdl == window || (entry->display == display && entry->id == id))
            entry = entries.erase(entry);
        else
            ++entry;
    }
    // The size the server made the window with; configure notices keep it from then on.
    ::Window root = 0;
    int x = 0;
    int y = 0;
    unsigned int w = 0;
    unsigned int h = 0;
    unsigned int border = 0;
    unsigned int depth = 0;
    int width = 0;
    int height = 0;
    if (XGetGeometry(display, static_cast<::Window>(id), &root, &x, &y, &w, &h, &border, &depth) != 0) {
        width = static_cast<int>(w);
        height = static_cast<int>(h);
    } else {
        SDL_GL_GetDrawableSize(window, &width, &height);
    }
    entries.push_back(Watched{window, display, id, false, width, height});
    X11Focus::Watch(display, id);
    currentDisplay = display;
    if (!handlerInstalled) {
        previousHandler = XSetErrorHandler(&OnXError);
        handlerInstalled = true;
    }
    if (!ioHandlerInstalled) {
        previousIOHandler = XSetIOErrorHandler(&OnXConnectionLost);
        ioHandlerInstalled = true;
    }
    if (!filterInstalled) {
        if (SDL_GetEventFilter(&previousFilter, &previousFilterData) != SDL_TRUE) {
            previousFilter = nullptr;
            previousFilterData = nullptr;
        }
        SetFilterKeepingQueue(&TakeXEvent, nullptr);
        filterInstalled = true;
    }
    // A write to a connection the server has cut would end the program by SIGPIPE before the X library
    // sees the failure; ignored, the write fails and the handler above ends the program with its line. A
    // handler someone else installed stays.
    struct sigaction pipe = {};
    if (!pipeIgnoredByUs && sigaction(SIGPIPE, nullptr, &pipe) == 0 && pipe.sa_handler == SIG_DFL &&
        !(pipe.sa_flags & SA_SIGINFO)) {
        std::signal(SIGPIPE, SIG_IGN);
        pipeIgnoredByUs = true;
    }
}

void X11Windows::Forget(SDL_Window* window)
{
    Watched* entry = FindWindow(window);
    if (entry == nullptr)
        return;
    // The errors the window's destruction brings (when it was gone already) arrive while it is still known.
    if (VideoOnX11() && entry->display == currentDisplay)
        XSync(entry->display, False);
    if ((entry = FindWindow(window)) != nullptr) {
        X11Focus::Forget(entry->display, entry->id);
        Entries().erase(Entries().begin() + (entry - Entries().data()));
    }
}

bool X11Windows::Gone(SDL_Window* window)
{
    const Watched* entry = FindWindow(window);
    return entry != nullptr && entry->gone;
}

void X11Windows::HandleEvent(const SDL_Event& event)
{
    if (event.type != SDL_SYSWMEVENT || event.syswm.msg == nullptr || event.syswm.msg->subsystem != SDL_SYSWM_X11)
        return;
    // The root window's and RandR's notices tell of a screen that changed.
    X11Screen::HandleEvent(event);
    const XEvent& x = event.syswm.msg->msg.x11.event;
    if (x.type == DestroyNotify) {
        if (Watched* entry = FindId(x.xdestroywindow.display, static_cast<unsigned long>(x.xdestroywindow.window)))
            entry->gone = true;
    } else if (x.type == ConfigureNotify) {
        if (Watched* entry = FindId(x.xconfigure.display, static_cast<unsigned long>(x.xconfigure.window))) {
            entry->width = x.xconfigure.width;
            entry->height = x.xconfigure.height;
        }
    }
}

bool X11Windows::RealSize(SDL_Window* window, int* width, int* height)
{
    Watched* entry = FindWindow(window);
    if (entry == nullptr || entry->gone || !VideoOnX11() || entry->display != currentDisplay)
        return false;
    // A window destroyed by another program must not reach the driver: asked of a window that is gone, it
    // works with a size it never got (and may take gigabytes for it).
    TakeArrivedNotices(*entry);
    if (entry->gone)
        return false;
    if (width != nullptr)
        *width = entry->width;
    if (height != nullptr)
        *height = entry->height;
    return true;
}

void X11Windows::Sync()
{
    if (currentDisplay != nullptr && VideoOnX11())
        XSync(currentDisplay, False);
}

void X11Windows::QuitVideo()
{
    Sync();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0)
        return;
    Entries().clear();
    X11Focus::ForgetAll();
    currentDisplay = nullptr;
    // The filter and the end of a broken connection go with the windows: the handlers that were there before
    // are put back (unless another one has been set over ours since), and SIGPIPE is no longer ignored (unless
    // someone has given it a handler since), so that a program started later gets it as it should.
    if (handlerInstalled) {
        const XErrorHandler current = XSetErrorHandler(previousHandler);
        if (current != &OnXError)
            XSetErrorHandler(current);
        previousHandler = nullptr;
        handlerInstalled = false;
    }
    if (ioHandlerInstalled) {
        const XIOErrorHandler current = XSetIOErrorHandler(previousIOHandler);
        if (current != &OnXConnectionLost)
            XSetIOErrorHandler(current);
        previousIOHandler = nullptr;
        ioHandlerInstalled = false;
    }
    if (filterInstalled) {
        SDL_EventFilter current = nullptr;
        void* currentData = nullptr;
        if (SDL_GetEventFilter(&current, &currentData) == SDL_TRUE && current == &TakeXEvent)
            SetFilterKeepingQueue(previousFilter, previousFilterData);
        previousFilter = nullptr;
        previousFilterData = nullptr;
        filterInstalled = false;
    }
    if (pipeIgnoredByUs) {
        struct sigaction pipe = {};
        if (sigaction(SIGPIPE, nullptr, &pipe) == 0 && pipe.sa_handler == SIG_IGN && !(pipe.sa_flags & SA_SIGINFO))
            std::signal(SIGPIPE, SIG_DFL);
        pipeIgnoredByUs = false;
    }
}
