// An X server of a test's own whose modes have timings, and so a refresh rate (Xorg with its dummy video driver;
// Xvfb's only mode has none), for the tests of the rate a window is shown at; its output's mode set from outside.
#pragma once

#include <string>
#include <sys/types.h>

class TimedXServer {
public:
    // The modes its one output offers, all 640x480: "640x480_60" (59.94 Hz, shown at the start) and "640x480_75"
    // (75 Hz).
    static constexpr const char* At60 = "640x480_60";
    static constexpr const char* At75 = "640x480_75";

    // Writes its configuration into the folder, starts Xorg there (its log beside it) and waits until it takes
    // clients; Started() says whether it did.
    explicit TimedXServer(const std::string& folder);
    // Ends the server (SIGTERM) and waits for it.
    ~TimedXServer();
    TimedXServer(const TimedXServer&) = delete;
    TimedXServer& operator=(const TimedXServer&) = delete;

    bool Started() const { return server > 0; }
    // Why it did not start: Xorg or its dummy driver is not installed, or it did not say its display.
    const std::string& Failure() const { return failure; }
    // Its display name (":N").
    const std::string& Display() const { return display; }
    // Shows the mode on its output, as another client does it (xrandr); false when xrandr fails.
    bool ShowMode(const std::string& mode) const;

private:
    pid_t server = -1;
    std::string display;
    std::string failure;
};
