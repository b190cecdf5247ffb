// A private X server (Xvfb, or another of a test's choosing): started with -displayfd, which writes the display
// number it took once it takes clients, and killed at the end.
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
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    // A 24-bit screen; -nolisten tcp keeps it to local connections and -noreset keeps it from
    // resetting when its last client leaves.
    Start("Xvfb", {"-screen", "0", screen, "-nolisten", "tcp", "-noreset"}, "Xvfb is not installed",
          "Xvfb did not say its display");
}

PrivateXServer::PrivateXServer(const std::string& program, const std::vector<std::string>& arguments,
                               const std::string& missing, const std::string& unsaid) {
    Start(program, arguments, missing, unsaid);
}

void PrivateXServer::Start(const std::string& program, const std::vector<std::string>& arguments,
                           const std::string& missing, const std::string& unsaid) {
    const std::string path = SoundFiles::FindTool(program.c_str());
    if (path.empty()) {
        failure = missing;
        return;
    }
    int fds[2];
    if (::pipe(fds) != 0) {
        failure = "no pipe";
        return;
    }
    // What the child runs, made before the fork.
    const std::string fd = std::to_string(fds[1]);
    // The descriptor number of the write end goes to -displayfd; the child keeps that descriptor
    // open across execv.
    std::vector<const char*> argv = {program.c_str(), "-displayfd", fd.c_str()};
    for (const std::string& argument : arguments)
        argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    // The child shuts its read end and sends stdin, stdout and stderr to /dev/null; _exit(127)
    // runs only when execv fails, without the parent's exit handlers.
    if (child == 0) {
        ::close(fds[0]);
        const int quiet = ::open("/dev/null", O_RDWR);
        ::dup2(quiet, 0);
        ::dup2(quiet, 1);
        ::dup2(quiet, 2);
        ::execv(path.c_str(), const_cast<char* const*>(argv.data()));
        ::_exit(127);
    }
    ::close(fds[1]);
    // The number and a newline, within a minute.
    const std::string number = ChildProcess::ReadUntil(fds[0], "\n", 60);
    ::close(fds[0]);
    // A failed fork or no newline within the minute (the server died or stalled) ends here; a live
    // child is killed and reaped first, and server stays -1 so Started() is false.
    if (child < 0 || number.find('\n') == std::string::npos) {
        if (child > 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
        failure = unsaid;
        return;
    }
    server = child;
    // The text before the newline: an answer of 5 and a newline gives ":5".
    display = ":" + number.substr(0, number.find('\n'));
}

PrivateXServer::~PrivateXServer() {
    Stop();
}

void PrivateXServer::Stop() {
    // After waitpid the server is gone before the lasting connection is dropped; server back at -1
    // makes a second Stop, as from the destructor, do nothing.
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
    // The old value is copied before setenv, which may invalidate the pointer getenv gave.
    previous = had ? before : "";
    ::setenv("DISPLAY", display.c_str(), 1);
}

DisplayFor::~DisplayFor() {
    // A DISPLAY that was unset is unset again, not left as an empty string.
    if (had)
        ::setenv("DISPLAY", previous.c_str(), 1);
    else
        ::unsetenv("DISPLAY");
}
