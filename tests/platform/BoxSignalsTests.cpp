// Message boxes ended by SIGTERM, SIGINT and SIGHUP as by OK, on the X display the tests run on (xvfb-run in
// scripts/test): the box of the SDL window system, a signal before the box is up, ignored signals.
#include "platform/sdl/BoxSignals.h"
#include "platform/sdl/SdlWindow.h"
#include "tests/support/OtherXClient.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

long NoProcedure(WindowHandle, unsigned, std::uintptr_t, std::intptr_t)
{
    return 0;
}

// The SDL window system on X11 with real message boxes; the tests are skipped elsewhere.
class BoxSignalsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || display[0] == '\0')
            GTEST_SKIP() << "DISPLAY is unset: the box tests need an X display (scripts/test runs them under "
                            "xvfb-run)";
        windows = std::make_unique<SdlWindow>();
        windows->SetMessageBoxesToStderr(false);
        const char* driver = SDL_GetCurrentVideoDriver();
        if (!windows->VideoReady() || driver == nullptr || std::strcmp(driver, "x11") != 0)
            GTEST_SKIP() << "SDL's video does not run on X11";
    }

    WindowHandle MakeWindow()
    {
        EXPECT_TRUE(windows->RegisterClass({"Ondrel Engine Class", &NoProcedure}));
        WindowHandle window = windows->CreateWindow("Ondrel Engine Class", "Brumwick", 0, 0, 320, 240);
        if (window != nullptr)
            windows->ShowWindow(window);
        return window;
    }

    std::unique_ptr<SdlWindow> windows;
};

// The program's own handler of SIGTERM, SIGINT and SIGHUP in the tests below: it counts.
std::atomic<int> handledSignals[NSIG];

void CountSignal(int signal)
{
    ++handledSignals[signal];
}

// Waits for at most about twenty seconds until the screen has (or no longer has) a window of the name; whether
// it came to be.
bool WaitForWindowNamed(const std::string& name, bool shown)
{
    for (int i = 0; i < 2000; ++i) {
        if ((OtherXClient::FindWindowNamed(name) != 0) == shown)
            return true;
        ::usleep(10000);
    }
    return false;
}

// What the process that sends the signal saw.
enum SenderOutcome { BoxEnded = 0, BoxNeverShown = 1, BoxStayedUp = 2 };

// A process that waits for the box of the caption, sends the signal to the test and waits for the box to go; a
// box still up twenty seconds later is closed with its Return key, so that the test goes on. A process, not a
// thread: X calls in a thread of the test could hold the X library's locks when SDL forks the box's process.
pid_t StartSender(const char* caption, int signal)
{
    const pid_t test = ::getpid();
    const pid_t sender = ::fork();
    if (sender != 0)
        return sender;
    if (!WaitForWindowNamed(caption, true))
        ::_exit(BoxNeverShown);
    ::kill(test, signal);
    if (WaitForWindowNamed(caption, false))
        ::_exit(BoxEnded);
    const unsigned long box = OtherXClient::FindWindowNamed(caption);
    OtherXClient::SendKey(box, "Return", true);
    OtherXClient::SendKey(box, "Return", false);
    ::_exit(BoxStayedUp);
}

// A message box on the screen (with or without an owner) ends on SIGTERM, SIGINT and SIGHUP as OK would; the signal
// then goes on to the program's own handler, and a signal while no box is up reaches that handler as before.
TEST_F(BoxSignalsTest, ASignalEndsAMessageBoxAsOkWouldAndThenGoesOnToTheProgramsHandler)
{
    WindowHandle window = MakeWindow();
    ASSERT_NE(window, nullptr);
    struct Case {
        int signal;
        const char* caption;
        bool owned;
    };
    const Case cases[] = {
        {SIGTERM, "Ended by SIGTERM", false},
        {SIGINT, "Ended by SIGINT", true},
        {SIGHUP, "Ended by SIGHUP", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        struct sigaction own = {};
        own.sa_handler = &CountSignal;
        sigemptyset(&own.sa_mask);
        struct sigaction before = {};
        ASSERT_EQ(::sigaction(c.signal, &own, &before), 0);
        handledSignals[c.signal] = 0;

        const pid_t sender = StartSender(c.caption, c.signal);
        ASSERT_GT(sender, 0);
        const int result = windows->MessageBox(c.owned ? window : nullptr, "A box to end", c.caption,
                                               MessageBoxIcon::Error);
        int status = 0;
        ASSERT_EQ(::waitpid(sender, &status, 0), sender);
        const int outcome = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        EXPECT_NE(outcome, BoxNeverShown) << "the box never showed";
        EXPECT_NE(outcome, BoxStayedUp) << "the box was still up twenty seconds after the signal";
        EXPECT_EQ(outcome, BoxEnded);
        EXPECT_EQ(result, IDOK);
        EXPECT_EQ(handledSignals[c.signal], 1) << "the signal went on to the program's handler once";

        struct sigaction after = {};
        ASSERT_EQ(::sigaction(c.signal, nullptr, &after), 0);
        EXPECT_EQ(after.sa_handler, &CountSignal) << "the disposition from before the box";
        ::raise(c.signal);
        EXPECT_EQ(handledSignals[c.signal], 2) << "a signal without a box";
        ::sigaction(c.signal, &before, nullptr);
    }
    // The window lives on; the box took nothing from its queue.
    EXPECT_FALSE(window->Destroyed);
}

// A signal that comes before the box's window is up closes the window once it is there; a window of the same
// name that was on the screen before the watch began (another program's box) is left alone. The signal goes on
// to the program's handler when the watch ends.
TEST_F(BoxSignalsTest, ASignalBeforeTheBoxIsUpClosesItWhenItComesAndLeavesOlderWindowsOfItsName)
{
    const std::string name = "A box to come";
    struct sigaction own = {};
    own.sa_handler = &CountSignal;
    sigemptyset(&own.sa_mask);
    struct sigaction before = {};
    ASSERT_EQ(::sigaction(SIGTERM, &own, &before), 0);
    handledSignals[SIGTERM] = 0;
    const unsigned long older = OtherXClient::MakeClosableWindow(name);
    ASSERT_NE(older, 0u);
    unsigned long box = 0;
    {
        BoxSignals watch(name);
        ASSERT_TRUE(watch.Watching());
        ::raise(SIGTERM);
        EXPECT_EQ(handledSignals[SIGTERM], 0) << "taken by the watch while the box is up";
        box = OtherXClient::MakeClosableWindow(name);
        EXPECT_TRUE(OtherXClient::ReceivedClose(box, true)) << "the box was not closed";
        EXPECT_FALSE(OtherXClient::ReceivedClose(older, false)) << "the older window was closed too";
    }
    EXPECT_EQ(handledSignals[SIGTERM], 1) << "handed on at the watch's end";
    ::sigaction(SIGTERM, &before, nullptr);
    OtherXClient::RemoveWindow(box);
    OtherXClient::RemoveWindow(older);
}

// The handler held by the test between reading the wake descriptor and writing its byte, and whether the watch's
// end waited for it.
std::atomic<int> heldDescriptor{-1};
std::atomic<bool> handlerHeld{false};
std::atomic<bool> handlerGoesOn{false};
std::atomic<bool> endWaited{false};

void HoldHandler(int descriptor)
{
    heldDescriptor = descriptor;
    handlerHeld = true;
    while (!handlerGoesOn)
        ::sched_yield();
}

void NoteEndWaits()
{
    endWaited = true;
}

// Waits for at most about twenty seconds until the flag is set (or the other one, when given); whether one was.
bool WaitFor(const std::atomic<bool>& flag, const std::atomic<bool>* other = nullptr)
{
    for (int i = 0; i < 20000; ++i) {
        if (flag || (other != nullptr && *other))
            return true;
        ::usleep(1000);
    }
    return false;
}

// A handler on another thread that had read the wake descriptor when the watch ended writes its byte after
// that: the watch keeps its pipe until no handler can still write to it, so the byte never lands in a file that
// took the number in the meantime. The signal still goes on to the program's handler once.
TEST_F(BoxSignalsTest, AHandlerStillAtWorkWhenTheWatchEndsWritesIntoNoFileThatTookItsDescriptor)
{
    struct sigaction own = {};
    own.sa_handler = &CountSignal;
    sigemptyset(&own.sa_mask);
    struct sigaction before = {};
    ASSERT_EQ(::sigaction(SIGTERM, &own, &before), 0);
    handledSignals[SIGTERM] = 0;
    BoxSignals::TestHooks hooks;
    hooks.handlerHolds = &HoldHandler;
    hooks.endWaits = &NoteEndWaits;
    BoxSignals::SetTestHooks(hooks);

    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    auto watch = std::make_unique<BoxSignals>("A box whose watch ends");
    ASSERT_TRUE(watch->Watching());
    // The thread the signal is sent to, so that its handler runs there while the watch ends on another.
    std::atomic<bool> targetEnds{false};
    std::thread target([&] {
        while (!targetEnds)
            ::sched_yield();
    });
    EXPECT_EQ(::pthread_kill(target.native_handle(), SIGTERM), 0);
    const bool held = WaitFor(handlerHeld);
    EXPECT_TRUE(held) << "the handler never ran";

    std::atomic<bool> ended{false};
    std::thread ender([&] {
        watch.reset();
        ended = true;
    });
    // The watch has ended, or waits for the handler.
    EXPECT_TRUE(WaitFor(ended, &endWaited)) << "the watch's end neither ended nor waited for the handler";
    // A file opened now takes the lowest free number from the handler's descriptor on: that very number once the
    // watch has let it go.
    const int taken = ::fcntl(::fileno(file), F_DUPFD, held ? heldDescriptor.load() : 0);
    handlerGoesOn = true;
    targetEnds = true;
    target.join();
    ender.join();

    ASSERT_GE(taken, 0);
    struct stat info = {};
    ASSERT_EQ(::fstat(taken, &info), 0);
    EXPECT_EQ(info.st_size, 0) << "the signal's byte went into the file that took descriptor " << taken;
    EXPECT_EQ(handledSignals[SIGTERM], 1) << "the signal went on to the program's handler once";
    ::close(taken);
    std::fclose(file);
    BoxSignals::SetTestHooks({});
    ::sigaction(SIGTERM, &before, nullptr);
}

// A signal the program ignores (started in the background by a shell, or under nohup) stays ignored while a
// box is up, and after.
TEST_F(BoxSignalsTest, AnIgnoredSignalStaysIgnoredWhileABoxIsUp)
{
    for (const int signal : {SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal == SIGINT ? "SIGINT" : "SIGHUP");
        struct sigaction ignored = {};
        ignored.sa_handler = SIG_IGN;
        sigemptyset(&ignored.sa_mask);
        struct sigaction before = {};
        ASSERT_EQ(::sigaction(signal, &ignored, &before), 0);
        struct sigaction seen = {};
        {
            BoxSignals watch("An ignoring box");
            ASSERT_TRUE(watch.Watching());
            ::sigaction(signal, nullptr, &seen);
            EXPECT_EQ(seen.sa_handler, SIG_IGN) << "while the box is up";
        }
        ::sigaction(signal, nullptr, &seen);
        EXPECT_EQ(seen.sa_handler, SIG_IGN) << "after the box";
        ::sigaction(signal, &before, nullptr);
    }
}

} // namespace
