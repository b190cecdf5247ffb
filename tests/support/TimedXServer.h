// An X server of a test's own whose modes have timings, and so a refresh rate (Xorg with its dummy video driver;
// Xvfb's only mode has none), for the tests of the rate a window is shown at; its output's mode set from outside.
#pragma once

#include "tests/support/PrivateXServer.h"

#include <string>
#include <vector>

class TimedXServer : public PrivateXServer {
public:
    // The modes its one output offers, all 640x480: "640x480_60" (59.94 Hz, shown at the start) and "640x480_75"
    // (75 Hz).
    static constexpr const char* At60 = "640x480_60";
    static constexpr const char* At75 = "640x480_75";

    // Writes its configuration into the folder, starts Xorg there (its log beside it) and waits until it takes
    // clients; Started() says whether it did, Failure() why not (Xorg or its dummy driver is not installed, or it
    // did not say its display). Ended (SIGTERM) when it goes, as every private server.
    explicit TimedXServer(const std::string& folder);

    // Shows the mode on its output, as another client does it (xrandr); false when xrandr fails.
    bool ShowMode(const std::string& mode) const;

private:
    // Writes the configuration into the folder and gives Xorg's arguments for it.
    static std::vector<std::string> Configured(const std::string& folder);
};
