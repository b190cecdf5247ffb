// Xorg with its dummy driver as a private server: a configuration of its own (no input devices, the two modes),
// started with -displayfd, which writes the display number it took once it takes clients, and killed at the end.
#include "tests/support/TimedXServer.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/OtherXClient.h"
#include "tests/support/SoundFiles.h"

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

TimedXServer::TimedXServer(const std::string& folder) {
    const std::string xorg = SoundFiles::FindTool("Xorg");
    if (xorg.empty()) {
        failure = "Xorg is not installed (xserver-xorg-video-dummy brings it, with its dummy driver)";
        return;
    }
    const std::string configuration = folder + "/xorg.conf";
    const std::string snippets = folder + "/xorg.conf.d";
    const std::string log = folder + "/xorg.log";
    std::ofstream(configuration, std::ios::binary) << kConfiguration;
    ::mkdir(snippets.c_str(), 0755);
    int fds[2];
    if (::pipe(fds) != 0) {
        failure = "no pipe";
        return;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        const int quiet = ::open("/dev/null", O_RDWR);
        ::dup2(quiet, 0);
        ::dup2(quiet, 1);
        ::dup2(quiet, 2);
        const std::string fd = std::to_string(fds[1]);
        ::execl(xorg.c_str(), "Xorg", "-displayfd", fd.c_str(), "-config", configuration.c_str(), "-configdir",
                snippets.c_str(), "-logfile", log.c_str(), "-nolisten", "tcp", "-noreset", "-novtswitch",
                "-sharevts", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    // The number and a newline, within a minute.
    const std::string number = ChildProcess::ReadUntil(fds[0], "\n", 60);
    ::close(fds[0]);
    if (child < 0 || number.find('\n') == std::string::npos) {
        if (child > 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
        failure = "Xorg did not say its display (is its dummy driver, xserver-xorg-video-dummy, installed?); its "
                  "log: " + log;
        return;
    }
    server = child;
    display = ":" + number.substr(0, number.find('\n'));
}

TimedXServer::~TimedXServer() {
    if (server > 0) {
        ::kill(server, SIGTERM);
        ::waitpid(server, nullptr, 0);
        OtherXClient::ServerEnded(display);
    }
}

bool TimedXServer::ShowMode(const std::string& mode) const {
    return Started() && SoundFiles::RunQuietly("xrandr -display " + display + " --output DUMMY0 --mode " + mode);
}
