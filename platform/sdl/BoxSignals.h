// While a message box is up, SIGTERM, SIGINT and SIGHUP close it as its OK button would: SDL's box waits for a
// click in a loop of its own (in a process of its own on X11) that takes no notice of signals, whose handlers only
// queue a quit.
#pragma once

#include <csignal>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

struct xcb_connection_t;

// One box's watch, made on the main thread just before the box is shown and destroyed when it has returned. While
// it lives, a SIGTERM, SIGINT or SIGHUP (one the program does not ignore) is caught by a handler that only wakes a
// thread of its own; that thread finds the box's window on the X server (a window named with the box's caption that
// asks to be told of a close, made after the watch began) through a connection of its own and sends it the close a
// window manager sends, which ends the box as OK does. At its end the previous dispositions come back, and a signal
// that was caught is handed to the handler that was there before (SDL's handlers of SIGTERM and SIGINT and
// HangUpSignal's of SIGHUP turn it into a quit request, so the program goes on after the box as it would with that
// signal); the default action (ending the program) is not taken: the box's end is what the signal asked for, and
// the program goes on as after OK. Does nothing when SDL's video does not run on X11 or no connection to the X
// server can be made (a signal then does what it did before), or while another watch lives.
class BoxSignals
{
public:
    explicit BoxSignals(const std::string& caption);
    ~BoxSignals();
    BoxSignals(const BoxSignals&) = delete;
    BoxSignals& operator=(const BoxSignals&) = delete;

    // True while the signals are watched (false when the watch could not begin).
    bool Watching() const { return watching; }

    // For tests: a function the handler calls between reading the wake descriptor and writing its byte to it
    // (with that descriptor), and one the watch's end calls when it has to wait for a handler still at work;
    // null for none. Set while no watch lives.
    struct TestHooks {
        void (*handlerHolds)(int descriptor) = nullptr;
        void (*endWaits)() = nullptr;
    };
    static void SetTestHooks(const TestHooks& hooks);

private:
    // The watching thread: waits for a signal, then closes the box's windows until told to stop.
    void Watch();
    // Every window anywhere on the screen named with the caption that takes the close of a window manager.
    std::vector<std::uint32_t> BoxWindows();

    std::string caption;
    bool watching = false;
    int wakeRead = -1;
    int wakeWrite = -1;
    xcb_connection_t* connection = nullptr;
    std::uint32_t root = 0;
    std::uint32_t protocolsAtom = 0;
    std::uint32_t deleteAtom = 0;
    std::uint32_t utf8Atom = 0;
    std::uint32_t netNameAtom = 0;
    std::vector<std::uint32_t> before;  // windows with the caption that were there when the watch began
    struct sigaction previousTerm = {};
    struct sigaction previousInt = {};
    struct sigaction previousHangUp = {};
    bool termInstalled = false;
    bool intInstalled = false;
    bool hangUpInstalled = false;
    std::thread watcher;
};
