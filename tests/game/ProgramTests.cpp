// The game program itself (build/brumwick) on the X server the tests run on: started in a folder without a data
// set it shows its box, which ends on OK, on SIGTERM, SIGINT and SIGHUP alike, and the program then ends the same
// way; with the data set, the signals that end it in the main menu write its settings first, it keeps a SIGHUP
// its parent ignored ignored, and started with its standard descriptors closed it gives none of them to an X
// connection and has them open before its libraries' initialisers run.
#include "tests/support/ChildProcess.h"
#include "tests/support/DataSet.h"
#include "tests/support/FileText.h"
#include "tests/support/OtherXClient.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr const char* kBoxCaption = "No game data";

// How the program is started besides the folder.
struct Launch {
    bool standardClosed = false;  // descriptors 0, 1 and 2 closed, as some launchers and service managers start it
    bool hangUpIgnored = false;   // SIGHUP ignored, as under nohup
    std::string preload;          // a shared library loaded into it before its own (LD_PRELOAD)
};

// Starts the program in the folder with English texts, real message boxes and the default handling of SIGTERM,
// SIGINT and SIGHUP (as from a terminal, whatever the test runner was started with); stderr goes to the file
// (unless the standard descriptors are closed).
pid_t StartProgram(const std::string& program, const std::string& folder, const std::string& errors,
                   const Launch& launch = {})
{
    const pid_t child = ::fork();
    if (child == 0) {
        if (::chdir(folder.c_str()) != 0)
            ::_exit(127);
        if (launch.standardClosed) {
            for (int fd = 0; fd <= 2; ++fd)
                ::close(fd);
        } else if (std::freopen(errors.c_str(), "w", stderr) == nullptr) {
            ::_exit(127);
        }
        ::unsetenv("BRUMWICK_MESSAGE_BOXES");
        ::setenv("LC_ALL", "C", 1);
        ::setenv("ALSOFT_DRIVERS", "null", 1);
        if (!launch.preload.empty()) {
            ::setenv("LD_PRELOAD", launch.preload.c_str(), 1);
            // A program built with AddressSanitizer checks that the sanitizer's library comes first; a preloaded
            // one comes before it.
            const char* options = std::getenv("ASAN_OPTIONS");
            const std::string more = std::string(options != nullptr ? options : "") + ":verify_asan_link_order=0";
            ::setenv("ASAN_OPTIONS", more.c_str(), 1);
        }
        ::signal(SIGTERM, SIG_DFL);
        ::signal(SIGINT, SIG_DFL);
        ::signal(SIGHUP, launch.hangUpIgnored ? SIG_IGN : SIG_DFL);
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

// The game built and a display to run it on; false (with the reason) when not.
bool ProgramRuns(const std::string& program, std::string* why)
{
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        *why = "no display";
        return false;
    }
    struct stat info;
    if (::stat(program.c_str(), &info) != 0) {
        *why = program + " is not built";
        return false;
    }
    return true;
}

// Waits up to two minutes for the main menu (its last picture loaded, as "log.txt" in the folder says) while
// the child runs; whether it came.
bool WaitForMainMenu(pid_t child, const std::string& folder)
{
    for (int i = 0; i < 12000; ++i) {
        if (FileText(folder + "/log.txt").find("emexit.bmp") != std::string::npos)
            return true;
        siginfo_t ended = {};
        const int asked = ::waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOHANG | WNOWAIT);
        if (asked == 0 && ended.si_pid == child)
            return false;
        ::usleep(10000);
    }
    return false;
}

// The main menu came (WaitForMainMenu); otherwise a failure that says how the child ended and, when errors
// names its stderr file, what it said.
testing::AssertionResult ReachesMainMenu(pid_t child, const std::string& folder, const std::string& errors)
{
    if (WaitForMainMenu(child, folder))
        return testing::AssertionSuccess();
    int status = 0;
    ChildProcess::WaitForEnd(child, &status, 1);
    testing::AssertionResult failure = testing::AssertionFailure();
    failure << "the main menu never came (" << ChildProcess::Ending(status) << ")";
    if (!errors.empty())
        failure << "; it said:\n" << FileText(errors);
    return failure;
}

// A folder with the data set and settings of the player's own ("Language=1;" alone, which a run writes out in
// full at its end).
std::string GameFolder(const std::string& parent, const std::string& name)
{
    const std::string folder = parent + "/" + name;
    fs::create_directory(folder);
    const std::string here = fs::current_path().string();
    fs::current_path(folder);
    DataSet::LinkHere();
    fs::current_path(here);
    std::ofstream(folder + "/settings.cfg", std::ios::binary) << "Language=1;\n";
    return folder;
}

// What the child's descriptors are (each "N -> target", as /proc shows them).
std::vector<std::pair<int, std::string>> Descriptors(pid_t child)
{
    std::vector<std::pair<int, std::string>> links;
    const std::string folder = "/proc/" + std::to_string(child) + "/fd";
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        const std::string target = fs::read_symlink(entry.path(), error).string();
        links.emplace_back(std::stoi(entry.path().filename().string()), error ? "?" : target);
    }
    return links;
}

// The mask of signals of one kind ("SigIgn", "SigCgt") in the child's /proc status; 0 when it cannot be read.
unsigned long long SignalMask(pid_t child, const std::string& kind)
{
    std::ifstream status("/proc/" + std::to_string(child) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(kind + ":", 0) == 0)
            return std::stoull(line.substr(kind.size() + 1), nullptr, 16);
    return 0;
}

// Sends the signal to the child in the main menu and expects the end the game has after its Exit: status 0,
// its settings written out in full and its log ended.
void ExpectEndsCleanlyOn(pid_t child, int signal, const std::string& folder, const std::string& errors)
{
    ASSERT_EQ(::kill(child, signal), 0);
    int status = 0;
    ASSERT_TRUE(ChildProcess::WaitForEnd(child, &status, 60))
        << "still up a minute after signal " << signal << "; it said:\n" << FileText(errors);
    EXPECT_EQ(ChildProcess::Ending(status), "exit 0") << FileText(errors);
    const std::string settings = FileText(folder + "/settings.cfg");
    EXPECT_NE(settings.find("DrawShadow="), std::string::npos) << "settings.cfg not written:\n" << settings;
    EXPECT_NE(settings.find("Language=1;"), std::string::npos) << settings;
    EXPECT_NE(FileText(folder + "/log.txt").find("Engine Release!"), std::string::npos) << "the log was cut";
}

// The box ends as OK does whether OK (here its Return key) or a signal ends it, and the program then ends with
// the status it ends with after OK, having written nothing into the folder.
TEST(ProgramTest, TheBoxWithoutADataSetEndsOnSigtermSigintAndSighupAsOnOk)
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
    const Case cases[] = {{"OK", 0}, {"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGHUP", SIGHUP}};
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
        // A program killed by the signal leaves its box's process behind: it goes with its Return key.
        const unsigned long left = OtherXClient::FindWindowNamed(kBoxCaption);
        if (left != 0) {
            OtherXClient::SendKey(left, "Return", true);
            OtherXClient::SendKey(left, "Return", false);
        }
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_EQ(left, 0u) << "the box is still on the screen";
        if (c.signal == 0) {
            statusAfterOk = WEXITSTATUS(status);
            EXPECT_EQ(statusAfterOk, 1) << "the program ends with a failure after the box";
        } else {
            EXPECT_EQ(WEXITSTATUS(status), statusAfterOk) << "not the status after OK";
        }
        EXPECT_EQ(Entries(empty), "") << "written into the folder";
        const std::string said = FileText(errors);
        EXPECT_NE(said.find("No game data found in the folder"), std::string::npos) << said;
        EXPECT_EQ(said.find(std::string(kBoxCaption) + ": "), std::string::npos) << "SDL's box failed:\n" << said;
    }
}

// SIGTERM, SIGINT and SIGHUP (the terminal the game was started from closed) alike end the game in the main
// menu as its Exit does: the settings written, the log ended, status 0.
TEST(ProgramTest, SigtermSigintAndSighupInTheMainMenuEndTheGameWithItsSettingsWritten)
{
    const std::string program = TestPaths::BinaryFolder() + "/brumwick";
    std::string why;
    if (!ProgramRuns(program, &why))
        GTEST_SKIP() << why;
    ScratchFolder scratch;
    struct Case {
        const char* name;
        int signal;
    };
    const Case cases[] = {{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGHUP", SIGHUP}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string folder;
        ASSERT_NO_FATAL_FAILURE(folder = GameFolder(scratch.Path(), c.name));
        const std::string errors = scratch.Path() + "/stderr-" + c.name + ".txt";
        const pid_t child = StartProgram(program, folder, errors);
        ASSERT_GT(child, 0);
        ASSERT_TRUE(ReachesMainMenu(child, folder, errors));
        ExpectEndsCleanlyOn(child, c.signal, folder, errors);
    }
}

// Started under nohup (SIGHUP ignored), the game leaves SIGHUP ignored and plays on after one; SIGTERM still
// ends it cleanly.
TEST(ProgramTest, ASighupTheParentIgnoredStaysIgnored)
{
    const std::string program = TestPaths::BinaryFolder() + "/brumwick";
    std::string why;
    if (!ProgramRuns(program, &why))
        GTEST_SKIP() << why;
    ScratchFolder scratch;
    std::string folder;
    ASSERT_NO_FATAL_FAILURE(folder = GameFolder(scratch.Path(), "nohup"));
    const std::string errors = scratch.Path() + "/stderr.txt";
    Launch launch;
    launch.hangUpIgnored = true;
    const pid_t child = StartProgram(program, folder, errors, launch);
    ASSERT_GT(child, 0);
    ASSERT_TRUE(ReachesMainMenu(child, folder, errors));
    const unsigned long long hangUp = 1ull << (SIGHUP - 1);
    EXPECT_NE(SignalMask(child, "SigIgn") & hangUp, 0u) << "SIGHUP is no longer ignored";
    EXPECT_EQ(SignalMask(child, "SigCgt") & hangUp, 0u) << "SIGHUP is caught";
    ASSERT_EQ(::kill(child, SIGHUP), 0);
    // An ignored signal is dropped as it is sent: the game is still there, with SIGHUP still ignored.
    siginfo_t ended = {};
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOHANG | WNOWAIT), 0);
    EXPECT_EQ(ended.si_pid, 0) << "the game ended on the SIGHUP";
    EXPECT_NE(SignalMask(child, "SigIgn") & hangUp, 0u) << "SIGHUP is no longer ignored";
    ExpectEndsCleanlyOn(child, SIGTERM, folder, errors);
}

// Started with descriptors 0, 1 and 2 closed, the game has them open on /dev/null before anything of its own
// opens a file: its X connections get other numbers, so no line meant for stderr goes into an X stream, and
// SIGTERM ends it cleanly.
TEST(ProgramTest, WithTheStandardDescriptorsClosedNoXConnectionTakesThem)
{
    const std::string program = TestPaths::BinaryFolder() + "/brumwick";
    std::string why;
    if (!ProgramRuns(program, &why))
        GTEST_SKIP() << why;
    ScratchFolder scratch;
    std::string folder;
    ASSERT_NO_FATAL_FAILURE(folder = GameFolder(scratch.Path(), "closed"));
    Launch launch;
    launch.standardClosed = true;
    const pid_t child = StartProgram(program, folder, "", launch);
    ASSERT_GT(child, 0);
    ASSERT_TRUE(ReachesMainMenu(child, folder, ""));
    int sockets = 0;
    std::string seen;
    for (const auto& [fd, target] : Descriptors(child)) {
        seen += " " + std::to_string(fd) + "->" + target;
        if (target.rfind("socket:", 0) == 0)
            ++sockets;
        if (fd <= 2) {
            EXPECT_EQ(target, "/dev/null") << "descriptor " << fd;
        }
    }
    EXPECT_GT(sockets, 0) << "no X connection among" << seen;
    SCOPED_TRACE("descriptors:" + seen);
    ExpectEndsCleanlyOn(child, SIGTERM, folder, "/dev/null");
}

// Started with descriptors 0, 1 and 2 closed, the game has them open on /dev/null before the initialisers of its
// shared libraries run (main's own call comes after all of them): a library loaded with it whose initialiser opens
// a file finds the three on /dev/null and gets a number above 2. That initialiser then ends the program.
TEST(ProgramTest, WithTheStandardDescriptorsClosedALibrarysInitialiserFindsThemOpen)
{
    const std::string program = TestPaths::BinaryFolder() + "/brumwick";
    const std::string library = TestPaths::BinaryFolder() + "/tests/libDescriptorAtLoad.so";
    struct stat info;
    ASSERT_EQ(::stat(program.c_str(), &info), 0) << program << " is not built";
    ASSERT_EQ(::stat(library.c_str(), &info), 0) << library << " is not built";
    ScratchFolder scratch;
    Launch launch;
    launch.standardClosed = true;
    launch.preload = library;
    const pid_t child = StartProgram(program, scratch.Path(), "", launch);
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_TRUE(WaitForEnd(child, &status)) << "still up thirty seconds after its start";
    EXPECT_EQ(ChildProcess::Ending(status), "exit 0") << "the library's initialiser did not run or failed";
    const std::string found = FileText(scratch.Path() + "/descriptor-at-load.txt");
    int descriptor = -1;
    char rest[512] = "";
    ASSERT_EQ(std::sscanf(found.c_str(), "descriptor %d %511[^\n]", &descriptor, rest), 2) << found;
    EXPECT_GT(descriptor, 2) << found;
    EXPECT_STREQ(rest, "0:/dev/null 1:/dev/null 2:/dev/null") << found;
}

} // namespace
