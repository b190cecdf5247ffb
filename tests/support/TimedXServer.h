// An X server of a test's own whose modes have timings, and so a refresh rate (Xorg with its dummy video driver;
// Xvfb's only mode has none), for the tests of the rate a window is shown at and of a screen whose mode changes
// while a window is on it; its output's mode set from outside.
#pragma once

#include "tests/support/PrivateXServer.h"

#include <string>
#include <vector>

class TimedXServer : public PrivateXServer {
public:
    // The modes its one output offers by default, all 640x480: "640x480_60" (59.94 Hz, shown at the start) and
    // "640x480_75" (75 Hz).
    static constexpr const char* At60 = "640x480_60";
    static constexpr const char* At75 = "640x480_75";

    // A mode of its output: its name, its size and its timings (the numbers of a Modeline after the name).
    struct Mode {
        std::string Name;
        int Width;
        int Height;
        std::string Timings;
    };

    // Writes its configuration into the folder, starts Xorg there (its log beside it) and waits until it takes
    // clients; Started() says whether it did, Failure() why not (Xorg or its dummy driver is not installed, or it
    // did not say its display). Ended (SIGTERM) when it goes, as every private server.
    explicit TimedXServer(const std::string& folder);
    // The same with the modes given, the first shown at the start. The screen may be as large as the largest of
    // them: a mode of another size shown makes the screen that size (as xrandr does on a desktop).
    TimedXServer(const std::string& folder, const std::vector<Mode>& modes);

    // Shows the mode on its output, as another client does it (xrandr); false when xrandr fails. When it returns,
    // the server has made the change.
    bool ShowMode(const std::string& mode) const;

private:
    // Writes the configuration into the folder and gives Xorg's arguments for it.
    static std::vector<std::string> Configured(const std::string& folder, const std::vector<Mode>& modes);
};
