// How a small program on the real window, OpenGL and OpenAL backends ends when its private Xvfb is killed or it
// makes an X error: a failure status and the X library's lines, no assertion, signal or exit handlers.
#include "tests/support/ChildProcess.h"
#include "tests/support/FileText.h"
#include "tests/support/PrivateXServer.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using ChildProcess::ReadUntil;

// The test program on a private X server of its own, its stdout on a pipe and its stderr in a file.
class XServerLoss : public ::testing::Test
{
protected:
    void SetUp() override
    {
        struct stat info;
        ASSERT_EQ(::stat(program.c_str(), &info), 0) << program << " is not built";
        if (server.Failure() == "Xvfb is not installed")
            GTEST_SKIP() << server.Failure();
        ASSERT_TRUE(server.Started()) << "the private X server did not start: " << server.Failure();
    }

    void TearDown() override
    {
        if (child > 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
        if (out >= 0)
            ::close(out);
    }

    // Starts the program with the argument (or none) on the server; false when it could not be started.
    bool Start(const char* argument)
    {
        int outFds[2];
        if (::pipe(outFds) != 0)
            return false;
        child = ::fork();
        if (child == 0) {
            ::close(outFds[0]);
            ::dup2(outFds[1], 1);
            const int errorFile = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(errorFile, 2);
            ::setenv("DISPLAY", server.Display().c_str(), 1);
            ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
            // A running OpenAL device without a sound card.
            ::setenv("ALSOFT_DRIVERS", "null", 1);
            ::execl(program.c_str(), "XServerLossProgram", argument, static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(outFds[1]);
        out = outFds[0];
        return child > 0;
    }

    // Waits up to a minute for the program's end; false when it went on (it is then killed).
    bool WaitForEnd(int* status)
    {
        const bool ended = ChildProcess::WaitForEnd(child, status, 60);
        child = -1;
        return ended;
    }

    // What the program ended with and printed is no failure of the libraries' exit handlers: an exit with
    // status 1 (or any failure when the status is -1), no assertion, none of the exit handlers run.
    void ExpectEndedWithoutExitHandlers(int status, int expected, const std::string& printed)
    {
        EXPECT_TRUE(WIFEXITED(status)) << "ended by " << ChildProcess::Ending(status) << ":\n" << printed;
        if (WIFEXITED(status) && expected >= 0) {
            EXPECT_EQ(WEXITSTATUS(status), expected) << printed;
        } else if (WIFEXITED(status)) {
            EXPECT_NE(WEXITSTATUS(status), 0) << "a lost display reported as success";
        }
        EXPECT_EQ(printed.find("Assertion"), std::string::npos) << printed;
        EXPECT_EQ(printed.find("the exit handlers ran"), std::string::npos) << printed;
    }

    const std::string program = TestPaths::BinaryFolder() + "/tests/XServerLossProgram";
    ScratchFolder folder;
    const std::string errors = folder.Path() + "/stderr.txt";
    PrivateXServer server{320, 240};
    pid_t child = -1;
    int out = -1;
};

TEST_F(XServerLoss, TheProgramEndsWithAFailureAndNoAssertionWhenItsXServerIsKilled)
{
    ASSERT_TRUE(Start(nullptr));
    const std::string said = ReadUntil(out, "running\n");
    ASSERT_NE(said.find("running\n"), std::string::npos)
        << "the program did not start drawing and playing; it said:\n" << FileText(errors);
    // Let it draw and play for a moment, then take its X server away.
    ::usleep(100000);
    const std::string display = server.Display();
    server.Stop();

    int status = 0;
    const bool ended = WaitForEnd(&status);
    const std::string printed = FileText(errors);
    ASSERT_TRUE(ended) << "the program went on after its X server was gone:\n" << printed;
    ExpectEndedWithoutExitHandlers(status, -1, printed);
    EXPECT_TRUE(printed.find("X connection to " + display + " broken") != std::string::npos ||
                printed.find("XIO:") != std::string::npos)
        << printed;
}

// An X error that still ends the program (here a request about its own live window that is no look-up, after
// the look-ups SDL makes, naming a window another program destroyed, have passed) ends it as a lost connection
// does: the X library's lines about the error, status 1, and none of the exit handlers, so that the sound
// library's clean-up cannot fail its assertion under its own threads and dump core.
TEST_F(XServerLoss, AnXErrorThatEndsTheProgramEndsItWithStatusOneAndTheErrorsLinesOnly)
{
    ASSERT_TRUE(Start("x-error"));
    const std::string said = ReadUntil(out, "looked up\n");
    int status = 0;
    const bool ended = WaitForEnd(&status);
    const std::string printed = FileText(errors);
    ASSERT_TRUE(ended) << "the program went on after its X error:\n" << printed;
    EXPECT_NE(said.find("looked up\n"), std::string::npos)
        << "the look-ups about a window destroyed by another program ended the program:\n" << printed;
    ExpectEndedWithoutExitHandlers(status, 1, printed);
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
