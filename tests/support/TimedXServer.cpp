// Xorg with its dummy driver as a private server: a configuration of its own (no input devices, the two modes),
// started and ended as every private server is.
#include "tests/support/TimedXServer.h"

#include "tests/support/SoundFiles.h"

#include <fstream>
#include <sys/stat.h>

namespace {

// The modes are VESA's 640x480 at 60 and at 75 Hz. The server adds no input devices of the machine's, and the
// folder's empty configuration folder keeps the system's snippets out.
constexpr const char* kConfiguration = R"(Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoEnableDevices" "false"
  Option "DontVTSwitch" "true"
EndSection
Section "Device"
  Identifier "card"
  Driver "dummy"
  VideoRam 16384
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
  Modeline "640x480_60" 25.175 640 656 752 800 480 490 492 525 -hsync -vsync
  Modeline "640x480_75" 31.5 640 656 720 840 480 481 484 500 -hsync -vsync
EndSection
Section "Screen"
  Identifier "screen"
  Device "card"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual 640 480
    Modes "640x480_60" "640x480_75"
  EndSubSection
EndSection
)";

} // namespace

std::vector<std::string> TimedXServer::Configured(const std::string& folder) {
    const std::string configuration = folder + "/xorg.conf";
    const std::string snippets = folder + "/xorg.conf.d";
    std::ofstream(configuration, std::ios::binary) << kConfiguration;
    ::mkdir(snippets.c_str(), 0755);
    return {"-config", configuration, "-configdir", snippets, "-logfile", folder + "/xorg.log",
            "-nolisten", "tcp", "-noreset", "-novtswitch", "-sharevts"};
}

TimedXServer::TimedXServer(const std::string& folder)
    : PrivateXServer("Xorg", Configured(folder), "Xorg is not installed (xserver-xorg-video-dummy brings it, with its dummy driver)",
                     "Xorg did not say its display (is its dummy driver, xserver-xorg-video-dummy, installed?); its "
                     "log: " + folder + "/xorg.log") {}

bool TimedXServer::ShowMode(const std::string& mode) const {
    return Started() && SoundFiles::RunQuietly("xrandr -display " + Display() + " --output DUMMY0 --mode " + mode);
}
