// The game program itself (build/brumwick) on the X server the tests run on: started in a folder without a data
// set it shows its box, which ends on OK, on SIGTERM and on SIGINT alike, and the program then ends the same way.
#include "tests/support/ChildProcess.h"
#include "tests/support/FileText.h"
#include "tests/support/OtherXClient.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr const char* kBoxCaption = "No game data";

// Starts the program in the folder with English texts, real message boxes and the default handling of SIGTERM
// and SIGINT (as from a terminal, whatever the test runner was started with); stderr goes to the file.
pid_t StartProgram(const std::string& program, const std::string& folder, const std::string& errors)
{
    const pid_t child = ::fork();
    if (child == 0) {
        if (::chdir(folder.c_str()) != 0)
            ::_exit(127);
        if (std::freopen(errors.c_str(), "w", stderr) == nullptr)
            ::_exit(127);
        ::unsetenv("BRUMWICK_MESSAGE_BOXES");
        ::setenv("LC_ALL", "C", 1);
        ::setenv("ALSOFT_DRIVERS", "null", 1);
        ::signal(SIGTERM, SIG_DFL);
        ::signal(SIGINT, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execl(program.c_str(), "brumwick", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return child;
}

// Waits up to thirty seconds for the child to end; false (the child killed) when it has not.
bool WaitForEnd(pid_t child, int* status)
{
    return ChildProcess::WaitForEnd(child, status, 30);
}

// Waits up to about thirty seconds for the box to be on the screen while the child runs; its window, or 0.
unsigned long WaitForBox(pid_t child)
{
    for (int i = 0; i < 3000; ++i) {
        if (const unsigned long box = OtherXClient::FindWindowNamed(kBoxCaption))
            return box;
        // Ended without a box? (Asked without taking its status.)
        siginfo_t ended = {};
        const int asked = ::waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOHANG | WNOWAIT);
        if (asked == 0 && ended.si_pid == child)
            return 0;
        ::usleep(10000);
    }
    return 0;
}

std::string Entries(const std::string& folder)
{
    std::string names;
    for (const auto& entry : fs::directory_iterator(folder))
        names += " " + entry.path().filename().string();
    return names;
}

// The box ends as OK does whether OK (here its Return key) or a signal ends it, and the program then ends with
// the status it ends with after OK, having written nothing into the folder.
TEST(ProgramTest, TheBoxWithoutADataSetEndsOnSigtermAndSigintAsOnOk)
{
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0')
        GTEST_SKIP() << "no display";
    const std::string program = TestPaths::BinaryFolder() + "/brumwick";
    struct stat info;
    ASSERT_EQ(::stat(program.c_str(), &info), 0) << program << " is not built";
    ScratchFolder folder;
    ASSERT_EQ(OtherXClient::FindWindowNamed(kBoxCaption), 0u) << "a box of that name is on the screen already";

    struct Case {
        const char* how;
        int signal;  // 0: the Return key
    };
    const Case cases[] = {{"OK", 0}, {"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}};
    int statusAfterOk = -1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        const std::string empty = folder.Path() + "/empty-" + c.how;
        fs::create_directory(empty);
        const std::string errors = folder.Path() + "/stderr-" + c.how + ".txt";
        const pid_t child = StartProgram(program, empty, errors);
        ASSERT_GT(child, 0);
        const unsigned long box = WaitForBox(child);
        if (box == 0) {
            int status = 0;
            WaitForEnd(child, &status);
            FAIL() << "the box never showed (are the X fonts of xfonts-base there?); the program said:\n"
                   << FileText(errors);
        }
        if (c.signal == 0) {
            ASSERT_TRUE(OtherXClient::SendKey(box, "Return", true));
            ASSERT_TRUE(OtherXClient::SendKey(box, "Return", false));
        } else {
            ASSERT_EQ(::kill(child, c.signal), 0);
        }
        int status = 0;
        if (!WaitForEnd(child, &status)) {
            // The box lives in a process of its own: it goes with its Return key.
            OtherXClient::SendKey(box, "Return", true);
            OtherXClient::SendKey(box, "Return", false);
            ADD_FAILURE() << "the program was still up thirty seconds after " << c.how;
            continue;
        }
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        if (c.signal == 0) {
            statusAfterOk = WEXITSTATUS(status);
            EXPECT_EQ(statusAfterOk, 1) << "the program ends with a failure after the box";
        } else {
            EXPECT_EQ(WEXITSTATUS(status), statusAfterOk) << "not the status after OK";
        }
        EXPECT_EQ(Entries(empty), "") << "written into the folder";
        EXPECT_EQ(OtherXClient::FindWindowNamed(kBoxCaption), 0u) << "the box is still on the screen";
        const std::string said = FileText(errors);
        EXPECT_NE(said.find("No game data found in the folder"), std::string::npos) << said;
        EXPECT_EQ(said.find(std::string(kBoxCaption) + ": "), std::string::npos) << "SDL's box failed:\n" << said;
    }
}

} // namespace
