// The game program itself (build/brumwick) on an X server of the test's own while the desktop moves the keyboard
// focus under it: its window manager killed (the server's focus then follows the pointer), the focus left to the
// pointer with no manager running and a click into the window, the manager replaced by another ("openbox
// --replace"), and the window hidden and shown again by another program with no manager running. In each the
// player's keys, from the server's own keyboard, must reach the game: Escape and then Return in the main menu end it
// as its Exit does.
#include "tests/support/ChildProcess.h"
#include "tests/support/DataSet.h"
#include "tests/support/FileText.h"
#include "tests/support/OtherXClient.h"
#include "tests/support/PrivateXServer.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ServerFocus.h"
#include "tests/support/WindowManager.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// What the desktop does to the focus once the game shows its main menu.
enum class Change {
    ManagerKilled,    // the window manager is killed and none is left; the pointer lies in the window
    PointerAndClick,  // no window manager: another program lets the focus follow the pointer, which lies off the
                      // window; then a click into the window, and the pointer moved off it again
    ManagerReplaced,  // another window manager takes over ("openbox --replace"); the pointer lies in the window
    HiddenAndShown,   // no window manager: another program hides the window and shows it again
};

struct FocusCase {
    const char* Name;
    bool Manager;  // openbox runs when the game starts
    Change What;
};

void PrintTo(const FocusCase& c, std::ostream* out)
{
    *out << c.Name;
}

// The game's folder below the working folder: the data set and the settings of the player's own.
constexpr const char* kGameFolder = "game";

// The game in its folder with English texts, stderr into "stderr.txt" there, on the display DISPLAY names.
pid_t StartGame(const std::string& program)
{
    const pid_t child = ::fork();
    if (child == 0) {
        if (::chdir(kGameFolder) != 0 || std::freopen("stderr.txt", "w", stderr) == nullptr)
            ::_exit(127);
        ::setenv("LC_ALL", "C", 1);
        ::setenv("ALSOFT_DRIVERS", "null", 1);
        ::signal(SIGTERM, SIG_DFL);
        ::signal(SIGINT, SIG_DFL);
        ::signal(SIGHUP, SIG_DFL);
        ::execl(program.c_str(), "brumwick", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return child;
}

// The text of a file in the game's folder; "" when there is none.
std::string GameFile(const std::string& name)
{
    return FileText(std::string(kGameFolder) + "/" + name);
}

// Waits up to two minutes for the main menu (its last picture loaded, as "log.txt" says) while the child runs.
bool WaitForMainMenu(pid_t child)
{
    return ChildProcess::WaitForText(child, std::string(kGameFolder) + "/log.txt", "emexit.bmp", 120);
}

// The server's focus in words, for the messages and the test's property.
std::string FocusText(unsigned long focus, unsigned long window)
{
    if (focus == ServerFocus::PointerRoot)
        return "the pointer's";
    if (focus == 0)
        return "none";
    return focus == window ? "the game's window" : "window " + std::to_string(focus);
}

class DesktopFocusTest : public ::testing::TestWithParam<FocusCase> {
protected:
    void SetUp() override
    {
        program = TestPaths::BinaryFolder() + "/brumwick";
        struct stat info;
        if (::stat(program.c_str(), &info) != 0)
            GTEST_SKIP() << program << " is not built";
        server = std::make_unique<PrivateXServer>(1024, 768);
        if (!server->Started())
            GTEST_SKIP() << server->Failure();
        display = std::make_unique<DisplayFor>(server->Display());
        std::filesystem::create_directory(kGameFolder);
        const std::filesystem::path here = std::filesystem::current_path();
        std::filesystem::current_path(kGameFolder);
        DataSet::LinkHere();
        std::filesystem::current_path(here);
        if (HasFatalFailure())
            return;
        std::ofstream(std::string(kGameFolder) + "/settings.cfg", std::ios::binary) << "Language=1;\n";
        // Without the key repeat, Return held until the end comes as one press.
        ASSERT_TRUE(OtherXClient::SetKeyRepeat(false, 500, 30));
    }

    void TearDown() override
    {
        if (child > 0) {
            int status = 0;
            if (!ChildProcess::HasEnded(child))
                ::kill(child, SIGTERM);
            ChildProcess::WaitForEnd(child, &status, 30);
            child = -1;
        }
        replacement.reset();
        manager.reset();
        display.reset();
        server.reset();
    }

    std::string program;
    std::unique_ptr<PrivateXServer> server;
    std::unique_ptr<DisplayFor> display;
    std::unique_ptr<WindowManager> manager;
    std::unique_ptr<WindowManager> replacement;
    pid_t child = -1;
};

// Escape in the main menu asks "Really quit?", and Return (held until the end) answers yes: the game ends as after
// its Exit, with status 0 and its settings written out in full. Keys the game does not take leave it running.
TEST_P(DesktopFocusTest, ThePlayersKeysReachTheGame)
{
    const FocusCase& c = GetParam();
    if (c.Manager) {
        manager = std::make_unique<WindowManager>();
        ASSERT_TRUE(manager->Started()) << manager->Failure();
    }
    child = StartGame(program);
    ASSERT_GT(child, 0);
    ASSERT_TRUE(WaitForMainMenu(child)) << "the main menu never came; the game said:\n" << GameFile("stderr.txt");
    const unsigned long window = OtherXClient::WaitForWindowNamed("Brumwick", 20);
    ASSERT_NE(window, 0u) << "the game's window was not found";
    // At the start the window has the focus: the manager gives it, and without one the game takes it.
    ASSERT_TRUE(ServerFocus::WaitForFocus(window)) << "the focus at the start is "
                                                   << FocusText(ServerFocus::Focus(), window);

    switch (c.What) {
    case Change::ManagerKilled: {
        // The manager gives the window back to the screen as it ends, and the focus to the pointer. The game may
        // see its window shown after the manager has gone, and take the focus then.
        manager->Stop();
        ASSERT_TRUE(ServerFocus::WaitUntilShownIn(window, ServerFocus::Root(window)))
            << "the window was not given back to the screen";
        const unsigned long focus = ServerFocus::Focus();
        ASSERT_TRUE(focus == ServerFocus::PointerRoot || focus == window)
            << "with the manager gone the focus is " << FocusText(focus, window);
        ASSERT_TRUE(ServerFocus::PointInto(window));
        break;
    }
    case Change::PointerAndClick:
        ASSERT_TRUE(ServerFocus::PointBeside(window));
        ASSERT_TRUE(OtherXClient::GiveFocus(ServerFocus::PointerRoot));
        ASSERT_TRUE(ServerFocus::PointInto(window));
        // The right button, which the main menu passes over.
        ASSERT_TRUE(ServerFocus::Click(3));
        ASSERT_TRUE(ServerFocus::WaitForFocus(window))
            << "a click into the window left the focus at " << FocusText(ServerFocus::Focus(), window);
        ASSERT_TRUE(ServerFocus::PointBeside(window));
        break;
    case Change::ManagerReplaced: {
        const unsigned long frame = ServerFocus::Parent(window);
        replacement = std::make_unique<WindowManager>(true);
        ASSERT_TRUE(replacement->Started()) << replacement->Failure();
        ASSERT_TRUE(ServerFocus::WaitUntilFramedAnew(window, frame)) << "the new manager never framed the window";
        ASSERT_TRUE(ServerFocus::PointInto(window));
        break;
    }
    case Change::HiddenAndShown:
        ASSERT_TRUE(ServerFocus::HideAndShow(window));
        ASSERT_TRUE(ServerFocus::WaitForFocus(window))
            << "shown again, the window has not the focus but " << FocusText(ServerFocus::Focus(), window);
        break;
    }
    RecordProperty("focus", FocusText(ServerFocus::Focus(), window));

    ASSERT_TRUE(OtherXClient::HoldKey("Escape", true));
    ASSERT_TRUE(OtherXClient::HoldKey("Escape", false));
    ASSERT_TRUE(OtherXClient::HoldKey("Return", true));
    int status = 0;
    const bool ended = ChildProcess::WaitForEnd(child, &status, 60);
    child = -1;
    OtherXClient::HoldKey("Return", false);
    ASSERT_TRUE(ended) << "Escape and Return did not end the game (the focus is "
                       << FocusText(ServerFocus::Focus(), window) << "); it said:\n" << GameFile("stderr.txt");
    EXPECT_EQ(ChildProcess::Ending(status), "exit 0") << GameFile("stderr.txt");
    EXPECT_NE(GameFile("settings.cfg").find("DrawShadow="), std::string::npos) << "the settings were not written";
    EXPECT_NE(GameFile("log.txt").find("Engine Release!"), std::string::npos) << "the log was cut";
}

INSTANTIATE_TEST_SUITE_P(Desktops, DesktopFocusTest,
                         ::testing::Values(FocusCase{"ManagerKilled", true, Change::ManagerKilled},
                                           FocusCase{"NoManagerFocusOnThePointerThenAClick", false,
                                                     Change::PointerAndClick},
                                           FocusCase{"ManagerReplaced", true, Change::ManagerReplaced},
                                           FocusCase{"NoManagerHiddenAndShown", false, Change::HiddenAndShown}),
                         [](const ::testing::TestParamInfo<FocusCase>& info) { return info.param.Name; });

} // namespace
