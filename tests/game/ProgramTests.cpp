// The game program itself (build/brumwick) on the X server the tests run on: started in a folder without a data
// set it shows its box, which ends on OK, on SIGTERM, SIGINT and SIGHUP alike, and the program then ends the same
// way; with the data set, the signals that end it in the main menu write its settings first, it keeps a SIGHUP
// its parent ignored ignored, and started with its standard descriptors closed it gives none of them to an X
// connection and has them open before its libraries' initialisers run; built with AddressSanitizer, it ends
// without a leak however it ends (Exit, a signal, in the main menu or in a mission started from a save slot).
#include "platform/SanitizerHooks.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/DataSet.h"
#include "tests/support/FileText.h"
#include "tests/support/OtherXClient.h"
#include "tests/support/PrivateXServer.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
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
    std::string preload;          // a shared library (its path) loaded into it before its own (LD_PRELOAD)
    bool leakChecks = false;      // in a build with AddressSanitizer: the leak check at its end on, whatever the
                                  // runner's options say, with the system libraries' own leaks suppressed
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
            // The loader splits LD_PRELOAD at spaces as well as colons, so a path there breaks in a folder such
            // as "My Games": the library goes by its file name, found in its folder through LD_LIBRARY_PATH
            // (split at colons and semicolons only), before the folders it may name already.
            const fs::path library(launch.preload);
            const char* folders = std::getenv("LD_LIBRARY_PATH");
            std::string search = library.parent_path().string();
            if (folders != nullptr && *folders != '\0')
                search += std::string(":") + folders;
            ::setenv("LD_PRELOAD", library.filename().c_str(), 1);
            ::setenv("LD_LIBRARY_PATH", search.c_str(), 1);
            // A program built with AddressSanitizer checks that the sanitizer's library comes first; a preloaded
            // one comes before it.
            const char* options = std::getenv("ASAN_OPTIONS");
            const std::string more = std::string(options != nullptr ? options : "") + ":verify_asan_link_order=0";
            ::setenv("ASAN_OPTIONS", more.c_str(), 1);
        }
        if (launch.leakChecks) {
            // Added after the runner's options, so these hold; as in scripts/test, the sanitizer keeps no record of
            // the threads' dynamic TLS, whose bogus ranges crash the leak check now and then.
            const char* asan = std::getenv("ASAN_OPTIONS");
            const std::string checks =
                std::string(asan != nullptr ? asan : "") + ":detect_leaks=1:intercept_tls_get_addr=0";
            ::setenv("ASAN_OPTIONS", checks.c_str(), 1);
            const char* lsan = std::getenv("LSAN_OPTIONS");
            const std::string suppressions = std::string(lsan != nullptr ? lsan : "") + ":suppressions='" +
                                             TestPaths::SourceFolder() + "/scripts/leak-suppressions.txt'";
            ::setenv("LSAN_OPTIONS", suppressions.c_str(), 1);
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
        // Ended without a box?
        if (ChildProcess::HasEnded(child))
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

// Waits up to two minutes for the text in "log.txt" of the folder while the child runs; whether it came.
bool WaitForLog(pid_t child, const std::string& folder, const std::string& text)
{
    return ChildProcess::WaitForText(child, folder + "/log.txt", text, 120);
}

// Waits up to two minutes for the main menu (its last picture loaded, as "log.txt" in the folder says) while
// the child runs; whether it came.
bool WaitForMainMenu(pid_t child, const std::string& folder)
{
    return WaitForLog(child, folder, "emexit.bmp");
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

// ---- leaks at the end --------------------------------------------------------------------------------------------

// Waits up to thirty seconds until the game has drawn new frames twice, the mouse moved by a step and back for
// each (so that a still picture, as while the quit question holds the game, changes too): the game reads its input
// before it draws a frame, so by then it has read what was sent before. Whether it did.
bool TwoFramesLater()
{
    std::vector<std::uint32_t> before;
    std::vector<std::uint32_t> now;
    int width = 0;
    int height = 0;
    if (!OtherXClient::ReadScreen(&before, &width, &height))
        return false;
    for (const int step : {1, -1}) {
        if (!OtherXClient::MovePointer(step, 0))
            return false;
        bool changed = false;
        for (int i = 0; i < 1500 && !changed; ++i) {
            ::usleep(10000);
            if (!OtherXClient::ReadScreen(&now, &width, &height))
                return false;
            changed = now != before;
        }
        if (!changed)
            return false;
        before.swap(now);
    }
    return true;
}

// A left click of the player's mouse, on the X server (the game reads the mouse's own motion), at a place of the
// menus' pointer (x and y in -1..1, y up). The game starts the pointer in the middle and moves it by the mouse's
// steps, 250 of them from the middle to an edge at the default sensitivity, and stops it at the edges: the mouse
// first drives it into the lower left corner, whatever it did before, and once the game has read that, to the
// place. (Where a step goes astray, the click lands in a corner or at a place that is reached from one, where the
// menus have nothing to click.) False when the mouse could not be used or the game draws no frames.
bool ClickAt(float x, float y)
{
    constexpr int Range = 250;
    if (!OtherXClient::MovePointer(-8 * Range, 8 * Range) || !TwoFramesLater())
        return false;
    // The mouse's y grows downwards.
    return OtherXClient::MovePointer(static_cast<int>(Range + x * Range), -static_cast<int>(Range + y * Range)) &&
           OtherXClient::HoldButton(1, true) && OtherXClient::HoldButton(1, false) && TwoFramesLater();
}

// A key of the player's keyboard pressed and let go on the X server (the game's window has the focus); whether it
// could be sent.
bool Tap(const char* key)
{
    return OtherXClient::HoldKey(key, true) && OtherXClient::HoldKey(key, false);
}

// Escape and Return, as the player answers the quit question, until the child has ended or, when the text is not
// empty, the log of the folder holds it; keys that went astray are given again.
testing::AssertionResult QuitUntil(pid_t child, const std::string& folder, const std::string& text)
{
    const auto done = [&] { return !text.empty() && FileText(folder + "/log.txt").find(text) != std::string::npos; };
    for (int round = 0; round < 30; ++round) {
        if (!Tap("Escape"))
            return testing::AssertionFailure() << "no key could be sent";
        // The question comes up once the game has read the Escape.
        if (!TwoFramesLater())
            return testing::AssertionFailure() << "the game draws no frames";
        if (!Tap("Return"))
            return testing::AssertionFailure() << "no key could be sent";
        for (int wait = 0; wait < 20; ++wait) {
            if (done())
                return testing::AssertionSuccess();
            if (ChildProcess::HasEnded(child))
                return text.empty() ? testing::AssertionSuccess()
                                    : testing::AssertionFailure() << "it ended before \"" << text << "\" was logged";
            ::usleep(100000);
        }
    }
    return testing::AssertionFailure() << "thirty times Escape and Return, and "
                                       << (text.empty() ? "still up" : "no \"" + text + "\" logged");
}

// From the main menu: New Game, the first slot (empty) and Start, until the mission has begun (the master's first
// order in the log); clicks that went astray are given again.
testing::AssertionResult StartMissionFromTheFirstSlot(pid_t child, const std::string& folder)
{
    const auto logged = [&](const char* text) { return FileText(folder + "/log.txt").find(text) != std::string::npos; };
    for (int round = 0; round < 10 && !logged("loadbk.bmp"); ++round) {
        if (!ClickAt(0.0f, 0.3f))
            return testing::AssertionFailure() << "the mouse cannot be used, or the game draws no frames";
        for (int wait = 0; wait < 30 && !logged("loadbk.bmp"); ++wait)
            ::usleep(100000);
    }
    if (!logged("loadbk.bmp"))
        return testing::AssertionFailure() << "ten clicks on New Game, and no save-slot screen";
    for (int round = 0; round < 10 && !logged("Init Ground"); ++round) {
        if (!ClickAt(-0.4f, 0.35f) || !ClickAt(0.535f, -0.4f))
            return testing::AssertionFailure() << "the mouse cannot be used, or the game draws no frames";
        for (int wait = 0; wait < 30 && !logged("Init Ground"); ++wait)
            ::usleep(100000);
    }
    if (!logged("Init Ground"))
        return testing::AssertionFailure() << "ten clicks on the first slot and Start, and no mission";
    if (!WaitForLog(child, folder, "] Master:'"))
        return testing::AssertionFailure() << "the mission never began";
    return testing::AssertionSuccess();
}

// The child ended within a minute with status 0, said nothing of a leak (or of any other report of the
// sanitizers) and ended its log.
void ExpectEndsWithoutLeaks(pid_t child, const std::string& folder, const std::string& errors)
{
    int status = 0;
    ASSERT_TRUE(ChildProcess::WaitForEnd(child, &status, 60)) << "still up a minute after its end was asked for";
    const std::string said = FileText(errors);
    EXPECT_EQ(ChildProcess::Ending(status), "exit 0") << said;
    EXPECT_EQ(said.find("LeakSanitizer"), std::string::npos) << said;
    EXPECT_EQ(said.find("ERROR: AddressSanitizer"), std::string::npos) << said;
    EXPECT_NE(FileText(folder + "/log.txt").find("Engine Release!"), std::string::npos) << "the log was cut";
}

// How a run of the leak tests ends.
enum class Ending { Exit, Term, Int, Hup, MissionThenExit, MissionThenTerm };

// The game as the player runs it, on an X server of the test's own (nothing else takes the focus or moves the
// pointer there), ended as the case says, with the leak check on: every case ends with status 0 and no leak report.
void PlayAndEnd(Ending ending, const std::string& name)
{
    const std::string program = TestPaths::BinaryFolder() + "/brumwick";
    struct stat info;
    ASSERT_EQ(::stat(program.c_str(), &info), 0) << program << " is not built";
    PrivateXServer server(1024, 768);
    if (!server.Started())
        GTEST_SKIP() << server.Failure();
    DisplayFor display(server.Display());
    ScratchFolder scratch;
    std::string folder;
    ASSERT_NO_FATAL_FAILURE(folder = GameFolder(scratch.Path(), name));
    const std::string errors = scratch.Path() + "/stderr-" + name + ".txt";
    Launch launch;
    launch.leakChecks = true;
    const pid_t child = StartProgram(program, folder, errors, launch);
    ASSERT_GT(child, 0);
    // A case that fails on the way leaves no game running: one not yet waited for is ended (and waited for).
    struct Ended {
        pid_t child;
        ~Ended()
        {
            siginfo_t info = {};
            if (::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
                return;
            int status = 0;
            ChildProcess::WaitForEnd(child, &status, 1);
        }
    } ended{child};
    ASSERT_TRUE(ReachesMainMenu(child, folder, errors));
    // The game's window has the focus before the keys come: it takes it itself where no window manager runs, and
    // is given it here as a window manager gives it, so that no key waits on that.
    const unsigned long window = OtherXClient::WaitForWindowNamed("Brumwick", 10);
    ASSERT_NE(window, 0u) << "no window of the game's on the screen";
    ASSERT_TRUE(OtherXClient::GiveFocus(window));
    switch (ending) {
    case Ending::Exit:
        ASSERT_TRUE(QuitUntil(child, folder, ""));
        break;
    case Ending::Term:
        ASSERT_EQ(::kill(child, SIGTERM), 0);
        break;
    case Ending::Int:
        ASSERT_EQ(::kill(child, SIGINT), 0);
        break;
    case Ending::Hup:
        ASSERT_EQ(::kill(child, SIGHUP), 0);
        break;
    case Ending::MissionThenExit:
        ASSERT_TRUE(StartMissionFromTheFirstSlot(child, folder));
        // The quit question ends the mission; the main menu follows, and its Exit ends the game.
        ASSERT_TRUE(QuitUntil(child, folder, "Level Release"));
        ASSERT_TRUE(QuitUntil(child, folder, ""));
        break;
    case Ending::MissionThenTerm:
        ASSERT_TRUE(StartMissionFromTheFirstSlot(child, folder));
        ASSERT_EQ(::kill(child, SIGTERM), 0);
        break;
    }
    ExpectEndsWithoutLeaks(child, folder, errors);
}

// Built with AddressSanitizer, the game leaves nothing of its own unfreed when the player leaves it from the main
// menu (Exit and the quit question) or ends it with SIGTERM, SIGINT or SIGHUP there: it ends with status 0 and no
// leak report.
TEST(ProgramLeakTest, EndedInTheMainMenuTheGameLeavesNoLeak)
{
    if (!SanitizerHooks::WatchesFreedMemory())
        GTEST_SKIP() << "only a build with AddressSanitizer checks for leaks";
    const std::pair<Ending, const char*> cases[] = {
        {Ending::Exit, "Exit"}, {Ending::Term, "SIGTERM"}, {Ending::Int, "SIGINT"}, {Ending::Hup, "SIGHUP"}};
    for (const auto& [ending, name] : cases) {
        SCOPED_TRACE(name);
        PlayAndEnd(ending, name);
    }
}

// The same after a mission was started from a save slot (the slot the game keeps as its active one): with the
// mission quit and then Exit from the main menu, and with SIGTERM while the mission runs.
TEST(ProgramLeakTest, AfterAMissionFromASaveSlotTheGameLeavesNoLeak)
{
    if (!SanitizerHooks::WatchesFreedMemory())
        GTEST_SKIP() << "only a build with AddressSanitizer checks for leaks";
    const std::pair<Ending, const char*> cases[] = {{Ending::MissionThenExit, "mission-Exit"},
                                                    {Ending::MissionThenTerm, "mission-SIGTERM"}};
    for (const auto& [ending, name] : cases) {
        SCOPED_TRACE(name);
        PlayAndEnd(ending, name);
    }
}

} // namespace
