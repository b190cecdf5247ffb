// Xorg with its dummy driver as a private server: a configuration of its own (no input devices, the modes),
// started and ended as every private server is.
#include "tests/support/TimedXServer.h"

#include "tests/support/SoundFiles.h"

#include <algorithm>
#include <fstream>
#include <sys/stat.h>

namespace {

// The default modes are VESA's 640x480 at 60 and at 75 Hz.
const std::vector<TimedXServer::Mode> kDefaultModes = {
    {TimedXServer::At60, 640, 480, "25.175 640 656 752 800 480 490 492 525 -hsync -vsync"},
    {TimedXServer::At75, 640, 480, "31.5 640 656 720 840 480 481 484 500 -hsync -vsync"},
};

// The server adds no input devices of the machine's, and the folder's empty configuration folder keeps the
// system's snippets out. The screen's largest size is that of the largest mode.
std::string Configuration(const std::vector<TimedXServer::Mode>& modes) {
    int width = 0, height = 0;
    std::string modelines, names;
    for (const TimedXServer::Mode& mode : modes) {
        width = std::max(width, mode.Width);
        height = std::max(height, mode.Height);
        modelines += "  Modeline \"" + mode.Name + "\" " + mode.Timings + "\n";
        names += " \"" + mode.Name + "\"";
    }
    return "Section \"ServerFlags\"\n"
           "  Option \"AutoAddDevices\" \"false\"\n"
           "  Option \"AutoEnableDevices\" \"false\"\n"
           "  Option \"DontVTSwitch\" \"true\"\n"
           "EndSection\n"
           "Section \"Device\"\n"
           "  Identifier \"card\"\n"
           "  Driver \"dummy\"\n"
           "  VideoRam " + std::to_string(std::max(16384, width * height * 4 * 2 / 1024)) + "\n"
           "EndSection\n"
           "Section \"Monitor\"\n"
           "  Identifier \"monitor\"\n"
           "  HorizSync 5.0-1000.0\n"
           "  VertRefresh 5.0-200.0\n" +
           modelines +
           "EndSection\n"
           "Section \"Screen\"\n"
           "  Identifier \"screen\"\n"
           "  Device \"card\"\n"
           "  Monitor \"monitor\"\n"
           "  DefaultDepth 24\n"
           "  SubSection \"Display\"\n"
           "    Depth 24\n"
           "    Virtual " + std::to_string(width) + " " + std::to_string(height) + "\n"
           "    Modes" + names + "\n"
           "  EndSubSection\n"
           "EndSection\n";
}

} // namespace

std::vector<std::string> TimedXServer::Configured(const std::string& folder, const std::vector<Mode>& modes) {
    const std::string configuration = folder + "/xorg.conf";
    const std::string snippets = folder + "/xorg.conf.d";
    std::ofstream(configuration, std::ios::binary) << Configuration(modes);
    ::mkdir(snippets.c_str(), 0755);
    return {"-config", configuration, "-configdir", snippets, "-logfile", folder + "/xorg.log",
            "-nolisten", "tcp", "-noreset", "-novtswitch", "-sharevts"};
}

TimedXServer::TimedXServer(const std::string& folder) : TimedXServer(folder, kDefaultModes) {}

TimedXServer::TimedXServer(const std::string& folder, const std::vector<Mode>& modes)
    : PrivateXServer("Xorg", Configured(folder, modes),
                     "Xorg is not installed (xserver-xorg-video-dummy brings it, with its dummy driver)",
                     "Xorg did not say its display (is its dummy driver, xserver-xorg-video-dummy, installed?); its "
                     "log: " + folder + "/xorg.log") {}

bool TimedXServer::ShowMode(const std::string& mode) const {
    return Started() && SoundFiles::RunQuietly("xrandr -display " + Display() + " --output DUMMY0 --mode " + mode);
}
