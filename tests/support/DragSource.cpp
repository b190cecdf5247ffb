// A drag source on an X connection of its own: the drag's client messages, sent to the window under the drag
// and naming the source's window, as the drag-and-drop protocol has them (version 5).
#include "tests/support/DragSource.h"
#include "tests/support/XProperty.h"

#include <X11/Xlib.h>

#include <unistd.h>

namespace {

// It is placed in the top byte of XdndEnter's second word.
constexpr long ProtocolVersion = 5;

} // namespace

DragSource::DragSource(const std::string& name)
{
    // A failed connection leaves both display and window null. Ready is then false and every
    // message method returns false.
    display = XOpenDisplay(name.empty() ? nullptr : name.c_str());
    if (display == nullptr)
        return;
    // A 1x1 window that is never mapped. Its id names the source in every message, and it is where
    // the target's XdndStatus replies arrive.
    window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSync(display, False);
}

DragSource::~DragSource()
{
    if (display != nullptr)
        XCloseDisplay(display);
}

bool DragSource::TakesDrops(unsigned long target)
{
    if (display == nullptr || target == 0)
        return false;
    // At most one item of XdndAware is asked for. The result is true only when exactly one comes
    // back.
    return ReadXProperty(display, target, "XdndAware", AnyPropertyType, 1).size() == 1;
}

bool DragSource::Send(unsigned long target, const char* message, long second, long third, long fourth, long fifth)
{
    if (display == nullptr || window == 0 || target == 0)
        return false;
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.display = display;
    event.xclient.window = target;
    event.xclient.message_type = XInternAtom(display, message, False);
    event.xclient.format = 32;
    // The first word always carries the source window, even after End has destroyed it.
    event.xclient.data.l[0] = static_cast<long>(window);
    event.xclient.data.l[1] = second;
    event.xclient.data.l[2] = third;
    event.xclient.data.l[3] = fourth;
    event.xclient.data.l[4] = fifth;
    // The XSync after sending makes the event reach the server before Send returns. The result is
    // XSendEvent's status, not whether the target acted on the message.
    const Status sent = XSendEvent(display, target, False, NoEventMask, &event);
    XSync(display, False);
    return sent != 0;
}

bool DragSource::Enter(unsigned long target)
{
    if (display == nullptr)
        return false;
    // Up to three types go in the message itself: here one.
    return Send(target, "XdndEnter", ProtocolVersion << 24,
                static_cast<long>(XInternAtom(display, "text/uri-list", False)), 0, 0);
}

bool DragSource::Position(unsigned long target)
{
    if (display == nullptr)
        return false;
    // At (10, 10) on the screen, asking for a copy.
    if (!Send(target, "XdndPosition", 0, (10 << 16) | 10, CurrentTime,
              static_cast<long>(XInternAtom(display, "XdndActionCopy", False))))
        return false;
    // After End there is no source window left to receive a reply, so the send alone counts as
    // success.
    if (ended)
        return true;
    const Atom status = XInternAtom(display, "XdndStatus", False);
    // 1000 rounds of 10 ms give the ten-second bound. The XSync in each round pulls in pending
    // events. Client messages that are not this target's XdndStatus are taken off the queue and
    // dropped.
    for (int waited = 0; waited < 1000; ++waited) {
        XEvent event;
        while (XCheckTypedWindowEvent(display, window, ClientMessage, &event))
            if (event.xclient.message_type == status &&
                static_cast<unsigned long>(event.xclient.data.l[0]) == target)
                return true;
        ::usleep(10000);
        XSync(display, False);
    }
    return false;
}

bool DragSource::Drop(unsigned long target)
{
    return Send(target, "XdndDrop", 0, CurrentTime, 0, 0);
}

void DragSource::End()
{
    // Runs once at most: after ended is set, later calls do nothing and Position stops waiting for
    // replies.
    if (display == nullptr || window == 0 || ended)
        return;
    XDestroyWindow(display, window);
    XSync(display, False);
    ended = true;
}
