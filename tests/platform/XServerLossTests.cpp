// How a small program on the real window, OpenGL and OpenAL backends ends when its private Xvfb is killed or it
// makes an X error: a failure status and the X library's lines, no assertion, signal or exit handlers.
#include "tests/support/FileText.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/SoundFiles.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Reads from the descriptor until the text has come, the descriptor ends or a minute has passed; what was read.
std::string ReadUntil(int fd, const std::string& wanted)
{
    std::string read;
    for (int waited = 0; waited < 600 && read.find(wanted) == std::string::npos; ++waited) {
        pollfd ready = {fd, POLLIN, 0};
        if (::poll(&ready, 1, 100) <= 0)
            continue;
        char buffer[256];
        const ssize_t got = ::read(fd, buffer, sizeof(buffer));
        if (got <= 0)
            break;
        read.append(buffer, static_cast<std::size_t>(got));
    }
    return read;
}

// Waits for the child for up to a minute; false (and the child killed) when it has not ended by then.
bool WaitForEnd(pid_t child, int* status)
{
    for (int waited = 0; waited < 600; ++waited) {
        if (::waitpid(child, status, WNOHANG) == child)
            return true;
        ::usleep(100000);
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, status, 0);
    return false;
}

// A private X server on a display number it chooses itself; its pid, or -1.
pid_t StartXServer(const std::string& xvfb, std::string* display)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return -1;
    const pid_t server = ::fork();
    if (server == 0) {
        ::close(pipeFds[0]);
        const int quiet = ::open("/dev/null", O_WRONLY);
        ::dup2(quiet, 1);
        ::dup2(quiet, 2);
        const std::string fd = std::to_string(pipeFds[1]);
        ::execl(xvfb.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "320x240x24", "-nolisten", "tcp",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    const std::string number = ReadUntil(pipeFds[0], "\n");
    ::close(pipeFds[0]);
    if (server < 0 || number.empty() || number.find('\n') == std::string::npos) {
        if (server > 0) {
            ::kill(server, SIGKILL);
            ::waitpid(server, nullptr, 0);
        }
        return -1;
    }
    *display = ":" + number.substr(0, number.find('\n'));
    return server;
}

// The test program on the display, its stdout on a pipe (the read end in *out) and its stderr into the file.
pid_t StartProgram(const std::string& program, const std::string& display, const char* argument,
                   const std::string& errors, int* out)
{
    int outFds[2];
    if (::pipe(outFds) != 0)
        return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(outFds[0]);
        ::dup2(outFds[1], 1);
        const int errorFile = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(errorFile, 2);
        ::setenv("DISPLAY", display.c_str(), 1);
        ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        // A running OpenAL device without a sound card.
        ::setenv("ALSOFT_DRIVERS", "null", 1);
        ::execl(program.c_str(), "XServerLossProgram", argument, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(outFds[1]);
    *out = outFds[0];
    return child;
}

TEST(XServerLoss, TheProgramEndsWithAFailureAndNoAssertionWhenItsXServerIsKilled)
{
    const std::string xvfb = SoundFiles::FindTool("Xvfb");
    if (xvfb.empty())
        GTEST_SKIP() << "Xvfb is not installed";
    const std::string program = TestPaths::BinaryFolder() + "/tests/XServerLossProgram";
    struct stat info;
    ASSERT_EQ(::stat(program.c_str(), &info), 0) << program << " is not built";
    ScratchFolder folder;

    std::string display;
    const pid_t server = StartXServer(xvfb, &display);
    ASSERT_GT(server, 0) << "the private X server did not start";

    const std::string errors = folder.Path() + "/stderr.txt";
    int out = -1;
    const pid_t child = StartProgram(program, display, nullptr, errors, &out);
    ASSERT_GT(child, 0);
    const std::string said = ReadUntil(out, "running\n");
    if (said.find("running\n") == std::string::npos) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        ::kill(server, SIGKILL);
        ::waitpid(server, nullptr, 0);
        ::close(out);
        FAIL() << "the program did not start drawing and playing; it said:\n" << FileText(errors);
    }
    // Let it draw and play for a moment, then take its X server away.
    ::usleep(100000);
    ::kill(server, SIGTERM);
    ::waitpid(server, nullptr, 0);

    int status = 0;
    const bool ended = WaitForEnd(child, &status);
    ::close(out);
    const std::string printed = FileText(errors);
    ASSERT_TRUE(ended) << "the program went on after its X server was gone:\n" << printed;
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0)
                                   << ":\n" << printed;
    if (WIFEXITED(status)) {
        EXPECT_NE(WEXITSTATUS(status), 0) << "a lost display reported as success";
    }
    EXPECT_EQ(printed.find("Assertion"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("the exit handlers ran"), std::string::npos) << printed;
    EXPECT_TRUE(printed.find("X connection to " + display + " broken") != std::string::npos ||
                printed.find("XIO:") != std::string::npos)
        << printed;
}

// An X error that still ends the program (here a request about its own live window that is no look-up, after
// the look-ups SDL makes, naming a window another program destroyed, have passed) ends it as a lost connection
// does: the X library's lines about the error, status 1, and none of the exit handlers, so that the sound
// library's clean-up cannot fail its assertion under its own threads and dump core.
TEST(XServerLoss, AnXErrorThatEndsTheProgramEndsItWithStatusOneAndTheErrorsLinesOnly)
{
    const std::string xvfb = SoundFiles::FindTool("Xvfb");
    if (xvfb.empty())
        GTEST_SKIP() << "Xvfb is not installed";
    const std::string program = TestPaths::BinaryFolder() + "/tests/XServerLossProgram";
    struct stat info;
    ASSERT_EQ(::stat(program.c_str(), &info), 0) << program << " is not built";
    ScratchFolder folder;

    std::string display;
    const pid_t server = StartXServer(xvfb, &display);
    ASSERT_GT(server, 0) << "the private X server did not start";
    const std::string errors = folder.Path() + "/stderr.txt";
    int out = -1;
    const pid_t child = StartProgram(program, display, "x-error", errors, &out);
    ASSERT_GT(child, 0);
    const std::string said = ReadUntil(out, "looked up\n");
    int status = 0;
    const bool ended = WaitForEnd(child, &status);
    ::close(out);
    ::kill(server, SIGTERM);
    ::waitpid(server, nullptr, 0);
    const std::string printed = FileText(errors);
    ASSERT_TRUE(ended) << "the program went on after its X error:\n" << printed;
    EXPECT_NE(said.find("looked up\n"), std::string::npos)
        << "the look-ups about a window destroyed by another program ended the program:\n" << printed;
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0)
                                   << ":\n" << printed;
    if (WIFEXITED(status)) {
        EXPECT_EQ(WEXITSTATUS(status), 1) << printed;
    }
    EXPECT_EQ(printed.find("Assertion"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("the exit handlers ran"), std::string::npos) << printed;
    const std::size_t window = printed.find("XServerLossProgram: window ");
    ASSERT_NE(window, std::string::npos) << printed;
    const std::string id = printed.substr(window + 27, printed.find('\n', window) - window - 27);
    for (const std::string& line :
         {std::string("X Error of failed request:  BadPixmap"),
          std::string("Major opcode of failed request:  54 (X_FreePixmap)"),
          "Resource id in failed request:  " + id, std::string("Serial number of failed request:  ")})
        EXPECT_NE(printed.find(line), std::string::npos) << "no \"" << line << "\" in:\n" << printed;
}

} // namespace
