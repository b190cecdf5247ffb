// A private Xvfb: started with -displayfd, which writes the display number it took once it takes clients, and
// killed at the end.
#include "tests/support/PrivateXServer.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/OtherXClient.h"
#include "tests/support/SoundFiles.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

PrivateXServer::PrivateXServer(int width, int height) {
    const std::string xvfb = SoundFiles::FindTool("Xvfb");
    if (xvfb.empty()) {
        failure = "Xvfb is not installed";
        return;
    }
    int fds[2];
    if (::pipe(fds) != 0) {
        failure = "no pipe";
        return;
    }
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        const int quiet = ::open("/dev/null", O_WRONLY);
        ::dup2(quiet, 1);
        ::dup2(quiet, 2);
        const std::string fd = std::to_string(fds[1]);
        ::execl(xvfb.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
                "-noreset", static_cast<char*>(nullptr));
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
        failure = "Xvfb did not say its display";
        return;
    }
    server = child;
    display = ":" + number.substr(0, number.find('\n'));
}

PrivateXServer::~PrivateXServer() {
    Stop();
}

void PrivateXServer::Stop() {
    if (server > 0) {
        ::kill(server, SIGTERM);
        ::waitpid(server, nullptr, 0);
        server = -1;
        OtherXClient::ServerEnded(display);
    }
}

DisplayFor::DisplayFor(const std::string& display) {
    const char* before = std::getenv("DISPLAY");
    had = before != nullptr;
    previous = had ? before : "";
    ::setenv("DISPLAY", display.c_str(), 1);
}

DisplayFor::~DisplayFor() {
    if (had)
        ::setenv("DISPLAY", previous.c_str(), 1);
    else
        ::unsetenv("DISPLAY");
}
