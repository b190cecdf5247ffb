// An X server of a test's own (Xvfb on a display number it chooses itself), for tests that must be the only
// clients of their server (the keyboard focus, which every SDL window takes when shown without a window manager,
// or the pointer, which other tests' windows and warps move on a shared one) or that take the server away under
// their program; and DISPLAY pointed at it for a while.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

class PrivateXServer {
public:
    // Starts Xvfb with a screen of the size and waits until it takes clients; Started() says whether it did.
    explicit PrivateXServer(int width = 640, int height = 480);
    // Ends the server (Stop).
    ~PrivateXServer();
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    bool Started() const { return server > 0; }
    // Why it did not start: Xvfb is not installed, or it did not say its display.
    const std::string& Failure() const { return failure; }
    // Its display name (":N").
    const std::string& Display() const { return display; }
    // Ends the server now (SIGTERM) and waits for it: its clients lose their connection (the lasting one of
    // OtherXClient is dropped, so that a later server on the display gets a new one).
    void Stop();

protected:
    // Starts the X server program found on PATH with the arguments (and -displayfd), its output on /dev/null, and
    // waits until it takes clients; the failure then says missing when it is not installed, unsaid when it did
    // not say its display.
    PrivateXServer(const std::string& program, const std::vector<std::string>& arguments, const std::string& missing,
                   const std::string& unsaid);

private:
    void Start(const std::string& program, const std::vector<std::string>& arguments, const std::string& missing,
               const std::string& unsaid);

    pid_t server = -1;
    std::string display;
    std::string failure;
};

// DISPLAY names the display while it lives (SDL and the other client connect there), then what it named before.
class DisplayFor {
public:
    explicit DisplayFor(const std::string& display);
    ~DisplayFor();
    DisplayFor(const DisplayFor&) = delete;
    DisplayFor& operator=(const DisplayFor&) = delete;

private:
    bool had = false;
    std::string previous;
};
