// A drag source of another program on an X display, for tests of what the program does when something is
// dragged over its window: the drag's messages sent from a window of its own, which may end mid-drag.
#pragma once

#include <string>

struct _XDisplay;

class DragSource {
public:
    // Connects to the display (DISPLAY's when empty) and makes the source's window; Ready() says whether it did.
    explicit DragSource(const std::string& display = {});
    // Closes the connection (and with it the source's window, when it is still there).
    ~DragSource();
    DragSource(const DragSource&) = delete;
    DragSource& operator=(const DragSource&) = delete;

    bool Ready() const { return window != 0; }
    // The source's window (the one its messages name, also after it has ended); 0 when it could not be made.
    unsigned long Window() const { return window; }
    // True when the window says it takes drops (its XdndAware property).
    bool TakesDrops(unsigned long target);
    // A drag comes over the window: XdndEnter, offering a list of files. False when it could not be sent.
    bool Enter(unsigned long target);
    // The drag moves over the window: XdndPosition. While the source lives, waits (up to ten seconds) for the
    // window's XdndStatus; false when that did not come or the message could not be sent.
    bool Position(unsigned long target);
    // The drag is dropped on the window: XdndDrop. False when it could not be sent.
    bool Drop(unsigned long target);
    // The source ends mid-drag: its window is destroyed (as when its program ends or closes it), and the server
    // has done so by the return. Its connection stays, for the messages still to come from it.
    void End();

private:
    // Sends the message to the target, naming the source's window, with its other four words; false when it
    // could not be sent.
    bool Send(unsigned long target, const char* message, long second, long third, long fourth, long fifth);

    _XDisplay* display = nullptr;
    unsigned long window = 0;
    bool ended = false;
};
