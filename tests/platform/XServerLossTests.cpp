// How a program on the real window, OpenGL and OpenAL backends ends when its private Xvfb is killed or it makes an
// X error (status 1, the X library's lines, no exit handlers), and that a drag source ending mid-drag does not.
#include "tests/support/ChildProcess.h"
#include "tests/support/DragSource.h"
#include "tests/support/FileText.h"
#include "tests/support/PrivateXServer.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using ChildProcess::ReadUntil;

// The test program on a private X server of its own, its stdin on a socket, its stdout on a pipe and its stderr in
// a file.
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
        if (in >= 0)
            ::close(in);
    }

    // Starts the program with the argument (or none) on the server; false when it could not be started.
    bool Start(const char* argument)
    {
        int outFds[2];
        int inFds[2];
        if (::pipe(outFds) != 0)
            return false;
        // A socket, so that a line written after the program has ended fails instead of raising SIGPIPE here.
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, inFds) != 0)
            return false;
        child = ::fork();
        if (child == 0) {
            ::close(outFds[0]);
            ::close(inFds[0]);
            ::dup2(outFds[1], 1);
            ::dup2(inFds[1], 0);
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
        ::close(inFds[1]);
        out = outFds[0];
        in = inFds[0];
        return child > 0;
    }

    // Gives the program a line on its standard input; false when it has ended.
    bool Tell(const std::string& line)
    {
        const std::string text = line + "\n";
        return ::send(in, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
    }

    // Ends the program's standard input, which ends it with status 0.
    void EndInput()
    {
        ::close(in);
        in = -1;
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
    int in = -1;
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

// A drag source that ends mid-drag (its program ends, or its window is closed while the pointer is over the
// program's window) leaves the answers the program sends it (the drag's status at each position, the end of a
// drop) naming a window that no longer exists, and the server calls them a bad window: that is no reason to
// end the program. An X error about an id of the program's own (here a message sent to one that names no window)
// still ends it as before, with status 1 and the X library's lines.
TEST_F(XServerLoss, ADragSourceThatEndsMidDragLeavesTheProgramRunning)
{
    enum class Step { Enter, Position, End, Drop };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        bool sendToNone;  // afterwards, the program sends a message to an id of its own that names nothing
    } cases[] = {
        {"the source ends between its enter and its position", {Step::Enter, Step::End, Step::Position, Step::Drop},
         false},
        {"the source ends after a position was answered, before its drop",
         {Step::Enter, Step::Position, Step::End, Step::Drop}, false},
        {"the source ends, then the program sends to an id of its own that names nothing",
         {Step::Enter, Step::End, Step::Position}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Start("commands"));
        std::string said = ReadUntil(out, "window 0x");
        const std::size_t at = said.find("window 0x");
        ASSERT_NE(at, std::string::npos) << "the program did not say its window; it said:\n" << FileText(errors);
        if (said.find('\n', at) == std::string::npos)
            said += ReadUntil(out, "\n");
        ASSERT_NE(said.find('\n', at), std::string::npos) << said;
        const unsigned long window = std::stoul(said.substr(at + 9), nullptr, 16);

        DragSource source(server.Display());
        ASSERT_TRUE(source.Ready()) << "no drag source on " << server.Display();
        ASSERT_TRUE(source.TakesDrops(window)) << "the program's window does not take drops";
        bool ended = false;
        for (const Step step : c.steps) {
            switch (step) {
            case Step::Enter:
                ASSERT_TRUE(source.Enter(window));
                break;
            case Step::Position:
                // While the source lives its position is answered: the program does take part in the drag.
                ASSERT_TRUE(source.Position(window)) << (ended ? "not sent" : "no answer to the position");
                break;
            case Step::End:
                source.End();
                ended = true;
                break;
            case Step::Drop:
                ASSERT_TRUE(source.Drop(window));
                break;
            }
        }
        // The program has read what the source sent and has the server's answers to what it sent in turn.
        const bool told = Tell("sync");
        const std::string synced = ReadUntil(out, "synced\n");
        EXPECT_TRUE(told && synced.find("synced\n") != std::string::npos)
            << "the program ended during the drag:\n" << FileText(errors);

        int status = 0;
        if (c.sendToNone) {
            Tell("send-to-none");
            ASSERT_TRUE(WaitForEnd(&status)) << "the program went on after its X error:\n" << FileText(errors);
            const std::string printed = FileText(errors);
            ExpectEndedWithoutExitHandlers(status, 1, printed);
            const std::size_t named = printed.find("XServerLossProgram: window ");
            ASSERT_NE(named, std::string::npos) << printed;
            const std::string id = printed.substr(named + 27, printed.find('\n', named) - named - 27);
            for (const std::string& line :
                 {std::string("X Error of failed request:  BadWindow"),
                  std::string("Major opcode of failed request:  25 (X_SendEvent)"),
                  "Resource id in failed request:  " + id})
                EXPECT_NE(printed.find(line), std::string::npos) << "no \"" << line << "\" in:\n" << printed;
        } else {
            EndInput();
            ASSERT_TRUE(WaitForEnd(&status)) << "the program did not end with its input:\n" << FileText(errors);
            const std::string printed = FileText(errors);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
                << "ended by " << ChildProcess::Ending(status) << ":\n" << printed;
            EXPECT_EQ(printed.find("X Error"), std::string::npos) << printed;
        }
        ::close(out);
        out = -1;
        if (in >= 0)
            EndInput();
    }
}

} // namespace
