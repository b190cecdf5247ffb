// The signal handlers of a message box (they only note the signal and wake the watching thread) and that thread,
// which closes the box's window through an X connection of its own with the close a window manager sends.
#include "platform/sdl/BoxSignals.h"

#include <SDL.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

// The one watch that lives (boxes are modal and shown by the main thread), as the handler sees it: the signal
// caught and the pipe that wakes the thread. The handler may run on any thread.
std::atomic<int> caughtSignal{0};
std::atomic<int> wakeDescriptor{-1};
static_assert(std::atomic<int>::is_always_lock_free, "the handler's state is lock-free");
bool watchLives = false;
// The handlers at work: each counts itself in before it reads the descriptor and out when it has written to it.
// The watch's end sets the descriptor to -1 and closes the pipe only once none is counted: a handler counted in
// after that reads -1, one counted in before has written by then, so no byte goes to a file that takes the number.
std::atomic<int> handlersAtWork{0};
// The tests' hooks (BoxSignals::SetTestHooks).
std::atomic<void (*)(int)> handlerHolds{nullptr};
void (*endWaits)() = nullptr;

// The thread speaks XCB, not Xlib: SDL forks the box's process from this one while the thread may be at work,
// and a lock of the X library held by the thread at that moment would stay locked in the box's process for ever.

// While looking for a window that is not there yet, the thread looks again this often.
constexpr int kLookAgainMs = 50;
// Windows further below the root than this are not looked at (a box is a top-level window, at most framed).
constexpr int kDeepestLevel = 8;

void OnSignal(int signal)
{
    const int savedErrno = errno;
    handlersAtWork.fetch_add(1);
    caughtSignal.store(signal);
    const unsigned char byte = static_cast<unsigned char>(signal);
    const int descriptor = wakeDescriptor.load();
    if (void (*const hold)(int) = handlerHolds.load())
        hold(descriptor);
    if (descriptor >= 0) {
        const ssize_t written = ::write(descriptor, &byte, 1);
        (void)written;  // a full pipe has woken the thread already
    }
    handlersAtWork.fetch_sub(1);
    errno = savedErrno;
}

// Catches the signal unless the program ignores it; true (with the previous disposition kept) when it does.
bool Catch(int signal, struct sigaction* previous)
{
    if (::sigaction(signal, nullptr, previous) != 0)
        return false;
    if (!(previous->sa_flags & SA_SIGINFO) && previous->sa_handler == SIG_IGN)
        return false;
    struct sigaction caught = {};
    caught.sa_handler = &OnSignal;
    sigemptyset(&caught.sa_mask);
    sigaddset(&caught.sa_mask, SIGTERM);
    sigaddset(&caught.sa_mask, SIGINT);
    sigaddset(&caught.sa_mask, SIGHUP);
    // Calls broken off by the signal go on: SDL reads the box's answer from its process and takes a broken-off
    // read for a failed box.
    caught.sa_flags = SA_RESTART;
    return ::sigaction(signal, &caught, nullptr) == 0;
}

// True when the disposition is a handler of the program's (not the default action, not ignored).
bool IsHandler(const struct sigaction& action)
{
    if (action.sa_flags & SA_SIGINFO)
        return action.sa_sigaction != nullptr;
    return action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN;
}

std::uint32_t Atom(xcb_connection_t* connection, const char* name)
{
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    xcb_generic_error_t* error = nullptr;
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, &error);
    const std::uint32_t atom = reply != nullptr ? reply->atom : 0;
    std::free(reply);
    std::free(error);
    return atom;
}

// The answer about a property; null when the window is gone (the error, asked for here, is dropped: a window
// that goes while it is looked at is no fault).
xcb_get_property_reply_t* Property(xcb_connection_t* connection, xcb_get_property_cookie_t cookie)
{
    xcb_generic_error_t* error = nullptr;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, &error);
    std::free(error);
    return reply;
}

// The property's value as text; empty when the window has none (or is gone).
std::string PropertyText(xcb_connection_t* connection, xcb_get_property_cookie_t cookie)
{
    xcb_get_property_reply_t* reply = Property(connection, cookie);
    std::string text;
    if (reply != nullptr && reply->format == 8 && reply->bytes_after == 0) {
        const int length = xcb_get_property_value_length(reply);
        if (length > 0)
            text.assign(static_cast<const char*>(xcb_get_property_value(reply)), static_cast<std::size_t>(length));
    }
    std::free(reply);
    return text;
}

bool Contains(const std::vector<std::uint32_t>& windows, std::uint32_t window)
{
    return std::find(windows.begin(), windows.end(), window) != windows.end();
}

} // namespace

void BoxSignals::SetTestHooks(const TestHooks& hooks)
{
    handlerHolds = hooks.handlerHolds;
    endWaits = hooks.endWaits;
}

BoxSignals::BoxSignals(const std::string& boxCaption) : caption(boxCaption)
{
    if (watchLives || SDL_WasInit(SDL_INIT_VIDEO) == 0)
        return;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || std::strcmp(driver, "x11") != 0)
        return;
    int screenNumber = 0;
    connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        connection = nullptr;
        return;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    int fds[2];
    if (screens.rem == 0 || ::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        xcb_disconnect(connection);
        connection = nullptr;
        return;
    }
    root = screens.data->root;
    protocolsAtom = Atom(connection, "WM_PROTOCOLS");
    deleteAtom = Atom(connection, "WM_DELETE_WINDOW");
    utf8Atom = Atom(connection, "UTF8_STRING");
    netNameAtom = Atom(connection, "_NET_WM_NAME");
    // A box of the same name already on the screen (another program's) is not this one. Its end is noted: a
    // window made later may get its id.
    before = BoxWindows();
    const std::uint32_t notices = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    for (const std::uint32_t window : before)
        xcb_change_window_attributes(connection, window, XCB_CW_EVENT_MASK, &notices);
    xcb_flush(connection);

    wakeRead = fds[0];
    wakeWrite = fds[1];
    caughtSignal = 0;
    wakeDescriptor = wakeWrite;
    try {
        watcher = std::thread(&BoxSignals::Watch, this);
    } catch (...) {
        wakeDescriptor = -1;
        ::close(wakeRead);
        ::close(wakeWrite);
        xcb_disconnect(connection);
        connection = nullptr;
        return;
    }
    watchLives = true;
    watching = true;
    termInstalled = Catch(SIGTERM, &previousTerm);
    intInstalled = Catch(SIGINT, &previousInt);
    hangUpInstalled = Catch(SIGHUP, &previousHangUp);
}

BoxSignals::~BoxSignals()
{
    if (!watching)
        return;
    // (A pipe full of signals is being emptied by the thread.)
    const unsigned char stop = 0;
    while (::write(wakeWrite, &stop, 1) < 0 && (errno == EINTR || errno == EAGAIN)) {
    }
    watcher.join();
    if (termInstalled)
        ::sigaction(SIGTERM, &previousTerm, nullptr);
    if (intInstalled)
        ::sigaction(SIGINT, &previousInt, nullptr);
    if (hangUpInstalled)
        ::sigaction(SIGHUP, &previousHangUp, nullptr);
    wakeDescriptor = -1;
    // A handler on another thread may have read the descriptor before: the pipe stays until it has written (a
    // handler takes a few instructions, and none that starts from now on writes).
    if (handlersAtWork.load() != 0) {
        if (endWaits != nullptr)
            endWaits();
        while (handlersAtWork.load() != 0)
            std::this_thread::yield();
    }
    ::close(wakeRead);
    ::close(wakeWrite);
    xcb_disconnect(connection);
    watchLives = false;
    const int caught = caughtSignal.exchange(0);
    // The signal goes on to the handler the program had for it, now that the box is gone.
    if (caught == SIGTERM && termInstalled && IsHandler(previousTerm))
        std::raise(SIGTERM);
    else if (caught == SIGINT && intInstalled && IsHandler(previousInt))
        std::raise(SIGINT);
    else if (caught == SIGHUP && hangUpInstalled && IsHandler(previousHangUp))
        std::raise(SIGHUP);
}

void BoxSignals::Watch()
{
    bool closing = false;
    std::vector<std::uint32_t> closed;
    for (;;) {
        pollfd wake = {wakeRead, POLLIN, 0};
        const int ready = ::poll(&wake, 1, closing ? kLookAgainMs : -1);
        if (ready < 0 && errno != EINTR)
            return;
        if (ready > 0) {
            unsigned char bytes[64];
            const ssize_t count = ::read(wakeRead, bytes, sizeof bytes);
            for (ssize_t i = 0; i < count; ++i) {
                if (bytes[i] == 0)
                    return;
                // Every signal asks again, also of a box that was sent the close before.
                closing = true;
                closed.clear();
            }
        }
        if (!closing || xcb_connection_has_error(connection))
            continue;
        bool sent = false;
        const std::vector<std::uint32_t> boxes = BoxWindows();
        // The older windows that have gone since (their notices came before the answers just read).
        while (xcb_generic_event_t* event = xcb_poll_for_queued_event(connection)) {
            if ((event->response_type & 0x7F) == XCB_DESTROY_NOTIFY) {
                const auto* destroyed = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
                before.erase(std::remove(before.begin(), before.end(), destroyed->window), before.end());
            }
            std::free(event);
        }
        for (const std::uint32_t window : boxes) {
            if (Contains(before, window) || Contains(closed, window))
                continue;
            xcb_client_message_event_t close = {};
            close.response_type = XCB_CLIENT_MESSAGE;
            close.format = 32;
            close.window = window;
            close.type = protocolsAtom;
            close.data.data32[0] = deleteAtom;
            close.data.data32[1] = XCB_CURRENT_TIME;
            xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&close));
            closed.push_back(window);
            sent = true;
        }
        if (sent)
            xcb_flush(connection);
    }
}

std::vector<std::uint32_t> BoxSignals::BoxWindows()
{
    // Level by level from the root, each level's questions sent together before the answers are read.
    std::vector<std::uint32_t> named;
    std::vector<xcb_window_t> level = {root};
    for (int depth = 0; depth <= kDeepestLevel && !level.empty(); ++depth) {
        std::vector<xcb_get_property_cookie_t> netNames;
        std::vector<xcb_get_property_cookie_t> names;
        std::vector<xcb_query_tree_cookie_t> trees;
        for (const xcb_window_t window : level) {
            netNames.push_back(xcb_get_property(connection, 0, window, netNameAtom, utf8Atom, 0, 1024));
            names.push_back(xcb_get_property(connection, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0,
                                             1024));
            trees.push_back(xcb_query_tree(connection, window));
        }
        std::vector<xcb_window_t> next;
        for (std::size_t i = 0; i < level.size(); ++i) {
            const std::string netName = PropertyText(connection, netNames[i]);
            const std::string name = PropertyText(connection, names[i]);
            if (level[i] != root && (netName == caption || (netName.empty() && name == caption)))
                named.push_back(level[i]);
            xcb_generic_error_t* error = nullptr;
            xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, trees[i], &error);
            std::free(error);
            if (tree != nullptr) {
                const xcb_window_t* children = xcb_query_tree_children(tree);
                next.insert(next.end(), children, children + xcb_query_tree_children_length(tree));
            }
            std::free(tree);
        }
        level.swap(next);
    }

    // Of those, the ones that take a window manager's close.
    std::vector<xcb_get_property_cookie_t> protocols;
    for (const std::uint32_t window : named)
        protocols.push_back(xcb_get_property(connection, 0, window, protocolsAtom, XCB_ATOM_ATOM, 0, 64));
    std::vector<std::uint32_t> boxes;
    for (std::size_t i = 0; i < named.size(); ++i) {
        xcb_get_property_reply_t* reply = Property(connection, protocols[i]);
        if (reply != nullptr && reply->format == 32) {
            const auto* atoms = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
            const int count = xcb_get_property_value_length(reply) / 4;
            if (std::find(atoms, atoms + count, deleteAtom) != atoms + count)
                boxes.push_back(named[i]);
        }
        std::free(reply);
    }
    return boxes;
}
