// Tests of the SDL window on a real X display (xvfb-run in scripts/test): the window, the close sequence
// through the shared event pump (also on SIGTERM and SIGHUP), listeners and focus, the cursor, message boxes
// without a dialog, and what the program lets pass of the X server's errors about its windows.
#include "platform/sdl/SdlEvents.h"
#include "platform/sdl/SdlWindow.h"
#include "platform/sdl/X11Windows.h"
#include "tests/support/OtherXClient.h"
#include "tests/support/PrivateXServer.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// After GoogleTest: the X headers define names (None, Bool, Status) that its headers use.
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

WindowSystem* current = nullptr;

// SDL's X connection and the X id of the window; false when it is not on X11.
bool XWindowOf(SDL_Window* window, Display** display, ::Window* id)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11)
        return false;
    *display = info.info.x11.display;
    *id = info.info.x11.window;
    return true;
}

// The X errors that reached the handler the program found when it started: the one that ends a program.
struct SeenError {
    int code;
    unsigned long id;
};
std::vector<SeenError> seenErrors;

int RecordError(Display*, XErrorEvent* error)
{
    seenErrors.push_back({error->error_code, error->resourceid});
    return 0;
}

// The recording handler stands where the X library's own (which ends the program) would; SDL's video, started
// after it, hands on what it is given.
class RecordedXErrors {
public:
    RecordedXErrors() : before(XSetErrorHandler(&RecordError)) { seenErrors.clear(); }
    ~RecordedXErrors() { XSetErrorHandler(before); }
    RecordedXErrors(const RecordedXErrors&) = delete;
    RecordedXErrors& operator=(const RecordedXErrors&) = delete;

private:
    XErrorHandler before;
};

bool HaveX11(SdlWindow& windows)
{
    const char* driver = SDL_GetCurrentVideoDriver();
    return windows.VideoReady() && driver != nullptr && std::strcmp(driver, "x11") == 0;
}

long EngineProcedure(WindowHandle window, unsigned message, std::uintptr_t wParam, std::intptr_t lParam)
{
    if (message == WM_DESTROY) {
        current->PostQuitMessage(0);
        return 0;
    }
    return current->DefWindowProc(window, message, wParam, lParam);
}

// Runs the engine's pump (one message per pass) until WM_QUIT or the pass limit; the passes taken, or -1.
int PassesUntilQuit(WindowSystem& windows, std::vector<unsigned>* seen)
{
    for (int pass = 1; pass <= 200; ++pass) {
        WindowMessage message;
        if (!windows.PeekMessage(&message)) {
            SDL_Delay(1);
            continue;
        }
        seen->push_back(message.message);
        windows.TranslateMessage(message);
        windows.DispatchMessage(message);
        if (message.message == WM_QUIT)
            return pass;
    }
    return -1;
}

// The pump ends with WM_QUIT after taking WM_CLOSE first, and the window is destroyed.
void ExpectClosesAsQuit(WindowSystem& windows, WindowHandle window)
{
    std::vector<unsigned> seen;
    EXPECT_GT(PassesUntilQuit(windows, &seen), 0);
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen.front(), WM_CLOSE);
    EXPECT_EQ(seen.back(), WM_QUIT);
    EXPECT_TRUE(window->Destroyed);
}

class SdlWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || display[0] == '\0')
            GTEST_SKIP() << "DISPLAY is unset: the SDL window test needs an X display (scripts/test runs it "
                            "under xvfb-run)";
        windows = std::make_unique<SdlWindow>();
        windows->SetMessageBoxesToStderr(true);
        current = windows.get();
        ASSERT_TRUE(windows->VideoReady()) << SDL_GetError();
    }
    void TearDown() override
    {
        windows.reset();
        current = nullptr;
    }

    WindowHandle MakeWindow()
    {
        EXPECT_TRUE(windows->RegisterClass({"Ondrel Engine Class", &EngineProcedure}));
        WindowHandle window = windows->CreateWindow("Ondrel Engine Class", "Brumwick", 0, 0, 320, 240);
        EXPECT_NE(window, nullptr);
        windows->ShowWindow(window);
        windows->UpdateWindow(window);
        return window;
    }

    void PushWindowEvent(SDL_Window* native, Uint8 kind)
    {
        SDL_Event event = {};
        event.type = SDL_WINDOWEVENT;
        event.window.event = kind;
        event.window.windowID = SDL_GetWindowID(native);
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }

    std::unique_ptr<SdlWindow> windows;
};

TEST_F(SdlWindowTest, OpensABorderlessOpenGlWindow)
{
    WindowHandle window = MakeWindow();
    ASSERT_NE(window, nullptr);
    SDL_Window* native = windows->Handle();
    ASSERT_NE(native, nullptr);
    EXPECT_EQ(native, SdlWindow::Handle(window));
    EXPECT_EQ(std::string(SDL_GetWindowTitle(native)), "Brumwick");
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(native, &width, &height);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 240);
    const Uint32 flags = SDL_GetWindowFlags(native);
    EXPECT_NE(flags & SDL_WINDOW_OPENGL, 0u);
    EXPECT_NE(flags & SDL_WINDOW_BORDERLESS, 0u);
    EXPECT_EQ(flags & SDL_WINDOW_HIDDEN, 0u);
    EXPECT_TRUE(windows->DestroyWindow(window));
    EXPECT_EQ(windows->Handle(), nullptr);
}

TEST_F(SdlWindowTest, WindowCloseEndsAsQuit)
{
    WindowHandle window = MakeWindow();
    ASSERT_NE(window, nullptr);
    PushWindowEvent(windows->Handle(), SDL_WINDOWEVENT_CLOSE);
    ExpectClosesAsQuit(*windows, window);
}

// Another program destroys the window (as "xdotool windowclose" does): the program is not ended by the X
// errors that follow but closes the window as its close button would, and lets go of it cleanly.
TEST_F(SdlWindowTest, WindowDestroyedFromOutsideEndsAsQuit)
{
    WindowHandle window = MakeWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(OtherXClient::DestroyWindow(windows->Handle())) << "the window is not an X window";
    ExpectClosesAsQuit(*windows, window);

    // A window made afterwards lives and closes as usual.
    WindowHandle next = windows->CreateWindow("Ondrel Engine Class", "Brumwick", 0, 0, 64, 64);
    ASSERT_NE(next, nullptr);
    windows->ShowWindow(next);
    std::vector<unsigned> seen;
    WindowMessage message;
    for (int pass = 0; pass < 20; ++pass) {
        if (windows->PeekMessage(&message))
            seen.push_back(message.message);
        SDL_Delay(1);
    }
    EXPECT_TRUE(seen.empty()) << "a live window is not closed";
    EXPECT_TRUE(windows->DestroyWindow(next));
}

TEST_F(SdlWindowTest, SdlQuitEndsAsQuit)
{
    WindowHandle window = MakeWindow();
    ASSERT_NE(window, nullptr);
    SDL_Event event = {};
    event.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
    std::vector<unsigned> seen;
    EXPECT_GT(PassesUntilQuit(*windows, &seen), 0);
    EXPECT_EQ(seen.front(), WM_CLOSE);
    EXPECT_TRUE(window->Destroyed);
}

void CountUserEvents(const SDL_Event& event, void* user)
{
    if (event.type == SDL_USEREVENT)
        ++*static_cast<int*>(user);
}

// The window is never shown: the X server sends it no keys and says nothing of its focus, so SDL's word alone
// decides it (where the server sends the keys to a window of ours, SDL's lost focus does not end it).
TEST_F(SdlWindowTest, ListenersAndFocus)
{
    ASSERT_TRUE(windows->RegisterClass({"Ondrel Engine Class", &EngineProcedure}));
    WindowHandle window = windows->CreateWindow("Ondrel Engine Class", "Brumwick", 0, 0, 320, 240);
    ASSERT_NE(window, nullptr);
    int count = 0;
    ASSERT_TRUE(SdlEvents::AddListener(&CountUserEvents, &count));
    EXPECT_FALSE(SdlEvents::AddListener(&CountUserEvents, &count));
    SDL_Event event = {};
    event.type = SDL_USEREVENT;
    SDL_PushEvent(&event);
    SDL_PushEvent(&event);
    SdlEvents::Pump();
    EXPECT_EQ(count, 2);

    PushWindowEvent(windows->Handle(), SDL_WINDOWEVENT_FOCUS_LOST);
    SdlEvents::Pump();
    EXPECT_FALSE(SdlEvents::HasFocus());
    PushWindowEvent(windows->Handle(), SDL_WINDOWEVENT_FOCUS_GAINED);
    SdlEvents::Pump();
    EXPECT_TRUE(SdlEvents::HasFocus());

    EXPECT_TRUE(SdlEvents::RemoveListener(&CountUserEvents, &count));
    EXPECT_FALSE(SdlEvents::RemoveListener(&CountUserEvents, &count));
    SDL_PushEvent(&event);
    SdlEvents::Pump();
    EXPECT_EQ(count, 2);
}

TEST_F(SdlWindowTest, CursorAndMessageBoxWithoutDialog)
{
    EXPECT_EQ(windows->ShowCursor(false), -1);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    EXPECT_EQ(windows->ShowCursor(true), 0);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);

    ::testing::internal::CaptureStderr();
    EXPECT_EQ(windows->MessageBox(nullptr, "No shaders supported on this graphic adapter!", "Error",
                                  MessageBoxIcon::Error),
              IDOK);
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("Error: No shaders supported on this graphic adapter!"), std::string::npos);
}

TEST_F(SdlWindowTest, FullScreenIsADesktopSizedWindow)
{
    DisplayMode mode = {148, DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT, 32, 640, 480};
    ASSERT_EQ(windows->ChangeDisplaySettings(&mode, CDS_FULLSCREEN), DISP_CHANGE_SUCCESSFUL);
    WindowHandle window = MakeWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_NE(SDL_GetWindowFlags(windows->Handle()) & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);
    // Of the display's size at its corner, whatever size was asked for (320 x 240), and so in the record.
    SDL_Rect display = {};
    ASSERT_EQ(SDL_GetDisplayBounds(0, &display), 0) << SDL_GetError();
    int width = 0, height = 0;
    ASSERT_TRUE(X11Windows::RealSize(windows->Handle(), &width, &height));
    EXPECT_EQ(width, display.w);
    EXPECT_EQ(height, display.h);
    EXPECT_EQ(window->Left, display.x);
    EXPECT_EQ(window->Top, display.y);
    EXPECT_EQ(window->Width, display.w);
    EXPECT_EQ(window->Height, display.h);
    mode.PelsWidth = 0;
    EXPECT_EQ(windows->ChangeDisplaySettings(&mode, CDS_FULLSCREEN), DISP_CHANGE_FAILED);
}

// SIGHUP (the terminal the program was started from closed) asks for the end as SIGTERM does: the pump turns it
// into WM_CLOSE of the main window, which then ends as on its close button. Where SIGHUP was ignored when the
// window system started (as under nohup), it stays ignored and the window lives on. At the window system's end
// each signal has the disposition it had before.
TEST(SdlWindowSignals, SighupClosesTheMainWindowAsSigtermDoesUnlessItWasIgnored)
{
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || display[0] == '\0')
        GTEST_SKIP() << "DISPLAY is unset";
    struct Case {
        const char* name;
        int signal;
        void (*before)(int);
        bool closes;
    };
    const Case cases[] = {
        {"SIGTERM", SIGTERM, SIG_DFL, true},
        {"SIGHUP", SIGHUP, SIG_DFL, true},
        {"SIGHUP ignored", SIGHUP, SIG_IGN, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        struct sigaction set = {};
        set.sa_handler = c.before;
        sigemptyset(&set.sa_mask);
        struct sigaction outer = {};
        ASSERT_EQ(::sigaction(c.signal, &set, &outer), 0);
        {
            SdlWindow windows;
            windows.SetMessageBoxesToStderr(true);
            current = &windows;
            ASSERT_TRUE(windows.VideoReady()) << SDL_GetError();
            ASSERT_TRUE(windows.RegisterClass({"Ondrel Engine Class", &EngineProcedure}));
            WindowHandle window = windows.CreateWindow("Ondrel Engine Class", "Brumwick", 0, 0, 320, 240);
            ASSERT_NE(window, nullptr);
            windows.ShowWindow(window);
            struct sigaction now = {};
            ASSERT_EQ(::sigaction(c.signal, nullptr, &now), 0);
            if (c.closes) {
                // (Asked first: the signal's default action would end the test program.)
                ASSERT_NE(now.sa_handler, SIG_DFL) << "the signal is not caught";
                ASSERT_EQ(::raise(c.signal), 0);
                ExpectClosesAsQuit(windows, window);
            } else {
                EXPECT_EQ(now.sa_handler, SIG_IGN) << "no longer ignored";
                ASSERT_EQ(::raise(c.signal), 0);
                std::vector<unsigned> seen;
                EXPECT_EQ(PassesUntilQuit(windows, &seen), -1);
                EXPECT_TRUE(seen.empty()) << "the window was sent a message";
                EXPECT_FALSE(window->Destroyed);
            }
            current = nullptr;
        }
        struct sigaction after = {};
        ASSERT_EQ(::sigaction(c.signal, nullptr, &after), 0);
        EXPECT_EQ(after.sa_handler, c.before) << "not the disposition from before the window system";
        ::sigaction(c.signal, &outer, nullptr);
    }
}

// What reaches the handler that ends the program: errors about a live window of ours, and errors about any
// other id from every request but the look-ups SDL makes (attributes, geometry, tree, properties, pointer,
// coordinates) and its answers to other programs (a message sent, a property written). Errors about a window of
// ours that is gone (destroyed by another program) are let pass, and so are the errors of a look-up on our
// connection saying that the window it named does not exist, whoever's it was: under a window manager SDL asks
// for the frame round our window and then translates coordinates through it, and the manager destroys its
// frames whenever it likes (reframing the window, dying or restarting). So are the bad windows of an answer on
// our connection to another program's window (a drag source that ended mid-drag, a program that asked for a
// selection and ended), but not those about an id of our own range: that is our fault. So is the refusal of a
// focus asked on our connection for a window that is not shown (without a window manager the window takes the focus
// when it is shown, and another program may hide it again before the server gets to the request).
TEST(X11ErrorFilter, ErrorsAboutGoneWindowsOfOursAndFailedLookUpsArePassedOverTheOthersReachTheHandler)
{
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || display[0] == '\0')
        GTEST_SKIP() << "DISPLAY is unset";
    RecordedXErrors recorded;
    {
        SdlWindow windows;
        current = &windows;
        if (!HaveX11(windows))
            GTEST_SKIP() << "SDL video is not on X11 here";
        ASSERT_TRUE(windows.RegisterClass({"Ondrel Engine Class", &EngineProcedure}));
        WindowHandle live = windows.CreateWindow("Ondrel Engine Class", "Brumwick", 0, 0, 64, 48);
        WindowHandle gone = windows.CreateWindow("Ondrel Engine Class", "Brumwick", 0, 0, 64, 48);
        ASSERT_NE(live, nullptr);
        ASSERT_NE(gone, nullptr);
        Display* connection = nullptr;
        ::Window liveId = 0, goneId = 0;
        ASSERT_TRUE(XWindowOf(SdlWindow::Handle(live), &connection, &liveId));
        ASSERT_TRUE(XWindowOf(SdlWindow::Handle(gone), &connection, &goneId));
        ASSERT_TRUE(OtherXClient::DestroyWindow(SdlWindow::Handle(gone)));
        XSync(connection, False);
        SdlEvents::Pump();
        ASSERT_TRUE(X11Windows::Gone(SdlWindow::Handle(gone)));
        // An id of our connection's range that names nothing: high above what it hands out in a test.
        const ::Window stranger = (liveId & ~::Window(0x1FFFFF)) | 0x1FFF00;
        // A window another program made and destroyed, as a window manager destroys its frame.
        const ::Window frame = OtherXClient::GoneWindow();
        ASSERT_NE(frame, 0u);
        // A connection of the test's own, which the program does not watch.
        Display* unwatched = XOpenDisplay(nullptr);
        ASSERT_NE(unwatched, nullptr);
        const ::Window root = DefaultRootWindow(connection);
        ::Window parent = 0, child = 0, * children = nullptr, rootReturn = 0;
        unsigned count = 0, width = 0, height = 0, border = 0, depth = 0, mask = 0;
        int x = 0, y = 0, rootX = 0, rootY = 0;
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, left = 0;
        unsigned char* data = nullptr;
        XWindowAttributes attributes;
        auto tree = [&](Display* on, ::Window id) {
            if (XQueryTree(on, id, &rootReturn, &parent, &children, &count) != 0 && children != nullptr)
                XFree(children);
        };
        auto send = [&](Display* on, ::Window id, long mask) {
            XEvent event = {};
            event.xclient.type = ClientMessage;
            event.xclient.window = id;
            event.xclient.format = 32;
            XSendEvent(on, id, False, mask, &event);
        };
        auto write = [&](::Window id) {
            const unsigned char text[] = "text";
            XChangeProperty(connection, id, XInternAtom(connection, "BRUMWICK_TEST", False), XA_STRING, 8,
                            PropModeReplace, text, 4);
        };
        auto property = [&](::Window id, Atom name) {
            if (XGetWindowProperty(connection, id, name, 0, 1, False, AnyPropertyType, &type, &format, &items, &left,
                                   &data) == Success &&
                data != nullptr)
                XFree(data);
        };

        struct Case {
            const char* name;
            std::function<void()> request;
            Display* on;
            ::Window id;
            bool reaches;
        } cases[] = {
            {"a pixmap request naming a live window of ours", [&] { XFreePixmap(connection, liveId); }, connection,
             liveId, true},
            {"a bad window about an id that is none of ours", [&] { XMapWindow(connection, stranger); }, connection,
             stranger, true},
            {"a bad drawable about an id that is none of ours", [&] { XCreatePixmap(connection, stranger, 1, 1, 1); },
             connection, stranger, true},
            {"a request that is no look-up, naming another program's window that is gone",
             [&] { XMapWindow(connection, frame); }, connection, frame, true},
            {"a look-up refused for a bad atom, naming a live window of ours", [&] { property(liveId, 0x7FFFFFF0); },
             connection, 0x7FFFFFF0, true},
            {"a look-up on a connection the program does not watch", [&] { tree(unwatched, frame); }, unwatched, frame,
             true},
            {"a bad window about our window that is gone", [&] { XMapWindow(connection, goneId); }, connection, goneId,
             false},
            {"a pixmap request naming our window that is gone", [&] { XFreePixmap(connection, goneId); }, connection,
             goneId, false},
            {"the tree of another program's window that is gone", [&] { tree(connection, frame); }, connection, frame,
             false},
            {"coordinates translated from another program's window that is gone",
             [&] { XTranslateCoordinates(connection, frame, root, 0, 0, &x, &y, &child); }, connection, frame, false},
            {"coordinates translated into another program's window that is gone",
             [&] { XTranslateCoordinates(connection, liveId, frame, 0, 0, &x, &y, &child); }, connection, frame,
             false},
            {"the attributes of another program's window that is gone",
             [&] { XGetWindowAttributes(connection, frame, &attributes); }, connection, frame, false},
            {"the geometry of another program's window that is gone",
             [&] { XGetGeometry(connection, frame, &rootReturn, &x, &y, &width, &height, &border, &depth); },
             connection, frame, false},
            {"a property of another program's window that is gone",
             [&] { property(frame, XInternAtom(connection, "WM_NAME", False)); }, connection, frame, false},
            {"the pointer over another program's window that is gone",
             [&] { XQueryPointer(connection, frame, &rootReturn, &child, &rootX, &rootY, &x, &y, &mask); },
             connection, frame, false},
            {"the geometry of an id that is none of ours",
             [&] { XGetGeometry(connection, stranger, &rootReturn, &x, &y, &width, &height, &border, &depth); },
             connection, stranger, false},
            {"a message sent to another program's window that is gone (a drag source that ended)",
             [&] { send(connection, frame, NoEventMask); }, connection, frame, false},
            {"a property written on another program's window that is gone (the asker of a selection that ended)",
             [&] { write(frame); }, connection, frame, false},
            {"a message sent to an id of ours that names nothing", [&] { send(connection, stranger, NoEventMask); },
             connection, stranger, true},
            {"a property written on an id of ours that names nothing", [&] { write(stranger); }, connection,
             stranger, true},
            {"a message sent to a live window of ours with a bad event mask",
             [&] { send(connection, liveId, 0x7F000000); }, connection, 0x7F000000, true},
            {"a message sent to another program's window that is gone, on a connection the program does not watch",
             [&] { send(unwatched, frame, NoEventMask); }, unwatched, frame, true},
            {"the focus asked for a window of ours that is not shown (hidden again before the server got to it)",
             [&] { XSetInputFocus(connection, liveId, RevertToPointerRoot, CurrentTime); }, connection, liveId, false},
            {"the focus asked for a window that is not shown, on a connection the program does not watch",
             [&] { XSetInputFocus(unwatched, liveId, RevertToPointerRoot, CurrentTime); }, unwatched, liveId, true},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            seenErrors.clear();
            c.request();
            XSync(c.on, False);
            if (c.reaches) {
                EXPECT_EQ(seenErrors.size(), 1u);
                if (!seenErrors.empty()) {
                    EXPECT_EQ(seenErrors[0].id, c.id);
                }
            } else {
                EXPECT_TRUE(seenErrors.empty()) << "error " << seenErrors[0].code << " reached the handler";
            }
        }
        EXPECT_FALSE(X11Windows::Gone(SdlWindow::Handle(live)));
        XCloseDisplay(unwatched);
        EXPECT_TRUE(windows.DestroyWindow(gone));
        EXPECT_TRUE(windows.DestroyWindow(live));
        current = nullptr;
    }
}

// After video has closed, a later connection (which may get the address of a closed one, and gets the same ids
// from the server) inherits nothing: an error naming an id of a window of a closed connection reaches the
// handler. Video is started and closed several times, so that a connection at an earlier one's address comes.
TEST(X11ErrorFilter, ClosingVideoLeavesNothingForALaterConnection)
{
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || display[0] == '\0')
        GTEST_SKIP() << "DISPLAY is unset";
    RecordedXErrors recorded;
    std::vector<Display*> connections;
    std::vector<::Window> earlierIds;
    bool sameAddress = false;
    for (int session = 0; session < 6; ++session) {
        SCOPED_TRACE(testing::Message() << "session " << session);
        SdlWindow windows;
        current = &windows;
        if (!HaveX11(windows))
            GTEST_SKIP() << "SDL video is not on X11 here";
        ASSERT_TRUE(windows.RegisterClass({"Ondrel Engine Class", &EngineProcedure}));
        // Fewer windows each time: the earlier connections' last ids are none of this one's windows.
        std::vector<::Window> ids;
        Display* connection = nullptr;
        for (int i = 0; i < 7 - session; ++i) {
            WindowHandle window = windows.CreateWindow("Ondrel Engine Class", "Brumwick", 0, 0, 64, 48);
            ASSERT_NE(window, nullptr);
            ::Window id = 0;
            ASSERT_TRUE(XWindowOf(SdlWindow::Handle(window), &connection, &id));
            ids.push_back(id);
        }
        for (Display* earlier : connections)
            sameAddress = sameAddress || earlier == connection;
        connections.push_back(connection);
        for (const ::Window old : earlierIds) {
            bool ours = false;
            for (const ::Window id : ids)
                ours = ours || id == old;
            if (ours)
                continue;
            SCOPED_TRACE(testing::Message() << "id 0x" << std::hex << old);
            seenErrors.clear();
            XFreePixmap(connection, old);
            XSync(connection, False);
            ASSERT_EQ(seenErrors.size(), 1u);
            EXPECT_EQ(seenErrors[0].id, old);
        }
        earlierIds.insert(earlierIds.end(), ids.begin(), ids.end());
        // One window is destroyed by the program, the others go with the window system.
        EXPECT_TRUE(windows.DestroyWindow(windows.MainWindow()));
        current = nullptr;
    }
    RecordProperty("ConnectionAtAnEarlierAddress", sameAddress ? "yes" : "no");
}

int TestConnectionLost(Display*)
{
    return 0;
}

// Whether SIGPIPE is ignored in a program started now: the SigIgn mask of a child that reads its own status.
bool ChildIgnoresSigpipe(bool* known)
{
    *known = false;
    int out[2];
    if (::pipe(out) != 0)
        return false;
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::execlp("grep", "grep", "^SigIgn:", "/proc/self/status", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    std::string said;
    char buffer[256];
    for (ssize_t got; (got = ::read(out[0], buffer, sizeof(buffer))) > 0;)
        said.append(buffer, static_cast<std::size_t>(got));
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    unsigned long long mask = 0;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || std::sscanf(said.c_str(), "SigIgn: %llx", &mask) != 1)
        return false;
    *known = true;
    return (mask & (1ull << (SIGPIPE - 1))) != 0;
}

// While a window is watched, a broken connection ends the program through our handler and SIGPIPE is ignored
// (a write to a cut connection fails instead of ending the program); once video has closed, the handler that
// was there before is back and a program started later gets SIGPIPE as usual.
TEST(X11ErrorFilter, ClosingVideoPutsBackTheBrokenConnectionHandlerAndSigpipe)
{
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || display[0] == '\0')
        GTEST_SKIP() << "DISPLAY is unset";
    struct sigaction pipeWas = {};
    ASSERT_EQ(sigaction(SIGPIPE, nullptr, &pipeWas), 0);
    std::signal(SIGPIPE, SIG_DFL);
    const XIOErrorHandler ioWas = XSetIOErrorHandler(&TestConnectionLost);
    bool known = false;
    {
        SdlWindow windows;
        current = &windows;
        if (!HaveX11(windows))
            GTEST_SKIP() << "SDL video is not on X11 here";
        ASSERT_TRUE(windows.RegisterClass({"Ondrel Engine Class", &EngineProcedure}));
        ASSERT_NE(windows.CreateWindow("Ondrel Engine Class", "Brumwick", 0, 0, 64, 48), nullptr);
        const XIOErrorHandler watching = XSetIOErrorHandler(&TestConnectionLost);
        XSetIOErrorHandler(watching);
        EXPECT_NE(watching, &TestConnectionLost) << "no handler of a broken connection while a window is watched";
        EXPECT_TRUE(ChildIgnoresSigpipe(&known)) << "SIGPIPE is not ignored while a window is watched";
        ASSERT_TRUE(known) << "a child could not read its signal mask";
        current = nullptr;
    }
    const XIOErrorHandler after = XSetIOErrorHandler(ioWas);
    EXPECT_EQ(after, &TestConnectionLost) << "the handler of a broken connection was not put back";
    EXPECT_FALSE(ChildIgnoresSigpipe(&known)) << "a program started after video has closed ignores SIGPIPE";
    EXPECT_TRUE(known) << "a child could not read its signal mask";
    struct sigaction pipeNow = {};
    ASSERT_EQ(sigaction(SIGPIPE, nullptr, &pipeNow), 0);
    EXPECT_EQ(pipeNow.sa_handler, SIG_DFL);
    sigaction(SIGPIPE, &pipeWas, nullptr);
}

// Every live window stays watched, however many there are: its size is known and a destruction from outside
// closes it, for the first of forty as for the last.
TEST_F(SdlWindowTest, EveryLiveWindowStaysWatchedHoweverManyThereAre)
{
    ASSERT_TRUE(windows->RegisterClass({"Ondrel Engine Class", &EngineProcedure}));
    std::vector<WindowHandle> made;
    for (int i = 0; i < 40; ++i) {
        made.push_back(windows->CreateWindow("Ondrel Engine Class", "Brumwick", 0, 0, 20 + i, 10 + i));
        ASSERT_NE(made.back(), nullptr);
    }
    for (int i = 0; i < 40; ++i) {
        int width = 0, height = 0;
        ASSERT_TRUE(X11Windows::RealSize(SdlWindow::Handle(made[i]), &width, &height)) << "window " << i;
        EXPECT_EQ(width, 20 + i);
        EXPECT_EQ(height, 10 + i);
    }
    ASSERT_TRUE(OtherXClient::DestroyWindow(SdlWindow::Handle(made[0])));
    WindowMessage message = {};
    bool closed = false;
    for (int pass = 0; pass < 200 && !closed; ++pass) {
        if (windows->PeekMessage(&message))
            closed = message.message == WM_CLOSE && message.window == made[0];
        else
            SDL_Delay(1);
    }
    EXPECT_TRUE(closed) << "the first window, destroyed from outside, is not closed";
    for (WindowHandle window : made)
        windows->DestroyWindow(window);
}

// The size of a window comes from what the server said of it (made with, then its configure notices), without a
// request to the server each time it is asked.
TEST_F(SdlWindowTest, TheWindowSizeFollowsConfigureNoticesWithoutAskingTheServer)
{
    WindowHandle window = MakeWindow();
    ASSERT_NE(window, nullptr);
    SDL_Window* native = windows->Handle();
    Display* connection = nullptr;
    ::Window id = 0;
    ASSERT_TRUE(XWindowOf(native, &connection, &id));
    int width = 0, height = 0;
    const unsigned long next = XNextRequest(connection);
    ASSERT_TRUE(X11Windows::RealSize(native, &width, &height));
    EXPECT_EQ(XNextRequest(connection), next) << "the size was asked of the server";
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 240);

    SDL_SetWindowSize(native, 200, 150);
    for (int pass = 0; pass < 200 && (width != 200 || height != 150); ++pass) {
        XSync(connection, False);
        SdlEvents::Pump();
        ASSERT_TRUE(X11Windows::RealSize(native, &width, &height));
    }
    EXPECT_EQ(width, 200);
    EXPECT_EQ(height, 150);
    EXPECT_TRUE(windows->DestroyWindow(window));
}

// The window tests on an X server of the test's own: where the pointer is, is the test's alone (on the shared
// server other tests' windows come up under it and their programs move it).
class SdlWindowOwnServerTest : public SdlWindowTest {
protected:
    void SetUp() override
    {
        server = std::make_unique<PrivateXServer>();
        if (!server->Started())
            GTEST_SKIP() << server->Failure();
        display = std::make_unique<DisplayFor>(server->Display());
        SdlWindowTest::SetUp();
    }
    void TearDown() override
    {
        SdlWindowTest::TearDown();
        display.reset();
        server.reset();
    }

private:
    std::unique_ptr<PrivateXServer> server;
    std::unique_ptr<DisplayFor> display;
};

// The X events SDL hands out are taken as SDL makes them, and the pointer's entering and leaving the window is
// not queued either: a flood of them (a window manager reframing the window without pause under the pointer)
// filled SDL's queue, and SDL looks through the whole queue for each window move or exposure it adds, until the
// program stopped answering for a quarter of an hour and SDL's full queue dropped the quit.
TEST_F(SdlWindowOwnServerTest, TheXEventsAndThePointersComingsAndGoingsAreNotLeftInSdlsQueue)
{
    WindowHandle window = MakeWindow();
    ASSERT_NE(window, nullptr);
    SDL_Window* native = windows->Handle();
    Display* connection = nullptr;
    ::Window id = 0;
    ASSERT_TRUE(XWindowOf(native, &connection, &id));
    SdlEvents::Pump();
    ASSERT_TRUE(OtherXClient::ResizeWindow(native, 200, 150, 300));
    XSync(connection, False);
    SDL_PumpEvents();
    EXPECT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_SYSWMEVENT, SDL_SYSWMEVENT), 0)
        << "X events were left in SDL's queue";
    EXPECT_LT(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT), 20)
        << "300 configure notices left that many events in SDL's queue";
    int width = 0, height = 0;
    ASSERT_TRUE(X11Windows::RealSize(native, &width, &height));
    EXPECT_EQ(width, 200);
    EXPECT_EQ(height, 150);

    // The pointer in and out of the window a hundred times, last into it: SDL still knows where it is.
    int x = 0, y = 0;
    SDL_GetWindowPosition(native, &x, &y);
    const ::Window root = DefaultRootWindow(connection);
    for (int i = 0; i < 100; ++i) {
        XWarpPointer(connection, None, root, 0, 0, 0, 0, x + 300, y + 300);
        XWarpPointer(connection, None, root, 0, 0, 0, 0, x + 20, y + 20);
    }
    XSync(connection, False);
    SDL_PumpEvents();
    int queued = 0;
    SDL_Event events[64];
    for (int got; (got = SDL_PeepEvents(events, 64, SDL_GETEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT)) > 0;)
        for (int i = 0; i < got; ++i)
            queued += events[i].window.event == SDL_WINDOWEVENT_ENTER || events[i].window.event == SDL_WINDOWEVENT_LEAVE;
    EXPECT_EQ(queued, 0) << "the pointer's comings and goings were left in SDL's queue";
    EXPECT_EQ(SDL_GetMouseFocus(), native);
    EXPECT_TRUE(windows->DestroyWindow(window));
}

int filteredUserEvents = 0;
int filteredXEvents = 0;
int CountingFilter(void*, SDL_Event* event)
{
    filteredUserEvents += event->type == SDL_USEREVENT ? 1 : 0;
    filteredXEvents += event->type == SDL_SYSWMEVENT ? 1 : 0;
    return 1;
}

// An event filter set before the window was made still sees every event but the X events taken on the way, and
// is the filter again once video has closed (here SDL's events stay up for another user).
TEST(X11EventFilter, AFilterSetBeforeStillSeesTheOtherEventsAndIsPutBack)
{
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || display[0] == '\0')
        GTEST_SKIP() << "DISPLAY is unset";
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
    {
        SdlWindow windows;
        current = &windows;
        if (!HaveX11(windows))
            GTEST_SKIP() << "SDL video is not on X11 here";
        SDL_SetEventFilter(&CountingFilter, nullptr);
        ASSERT_TRUE(windows.RegisterClass({"Ondrel Engine Class", &EngineProcedure}));
        WindowHandle window = windows.CreateWindow("Ondrel Engine Class", "Brumwick", 0, 0, 64, 48);
        ASSERT_NE(window, nullptr);
        Display* connection = nullptr;
        ::Window id = 0;
        ASSERT_TRUE(XWindowOf(SdlWindow::Handle(window), &connection, &id));
        filteredUserEvents = filteredXEvents = 0;
        ASSERT_TRUE(OtherXClient::ResizeWindow(SdlWindow::Handle(window), 80, 60, 20));
        SDL_Event user = {};
        user.type = SDL_USEREVENT;
        ASSERT_EQ(SDL_PushEvent(&user), 1) << SDL_GetError();
        XSync(connection, False);
        SdlEvents::Pump();
        int width = 0, height = 0;
        ASSERT_TRUE(X11Windows::RealSize(SdlWindow::Handle(window), &width, &height));
        EXPECT_EQ(width, 80);
        EXPECT_EQ(filteredUserEvents, 1);
        EXPECT_EQ(filteredXEvents, 0);
        EXPECT_TRUE(windows.DestroyWindow(window));
        current = nullptr;
    }
    SDL_EventFilter filter = nullptr;
    void* data = nullptr;
    EXPECT_TRUE(SDL_GetEventFilter(&filter, &data) == SDL_TRUE && filter == &CountingFilter)
        << "the filter set before the window is not the filter after video has closed";
    SDL_SetEventFilter(nullptr, nullptr);
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

// The user events with the code among the events taken from SDL's queue, and whether a quit came after them and
// an X event came at all.
struct Taken {
    int users = 0;
    bool quitAfter = false;
    int xEvents = 0;
};
Taken TakeQueued(Sint32 code)
{
    Taken taken;
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
        if (event.type == SDL_USEREVENT && event.user.code == code)
            ++taken.users;
        taken.quitAfter = taken.quitAfter || (event.type == SDL_QUIT && taken.users > 0);
        taken.xEvents += event.type == SDL_SYSWMEVENT ? 1 : 0;
    }
    return taken;
}

void PushUserEvent(Sint32 code)
{
    SDL_Event user = {};
    user.type = SDL_USEREVENT;
    user.user.code = code;
    ASSERT_EQ(SDL_PushEvent(&user), 1) << SDL_GetError();
}

// A user event and a quit queued before the first window is made are still queued after it, in their order
// (setting the filter that takes the X events empties SDL's queue); an X event queued before is taken as that
// filter takes it, not left in the queue.
TEST(X11EventFilter, WhatIsQueuedBeforeTheFirstWindowIsStillQueuedAfterIt)
{
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || display[0] == '\0')
        GTEST_SKIP() << "DISPLAY is unset";
    SdlWindow windows;
    current = &windows;
    if (!HaveX11(windows))
        GTEST_SKIP() << "SDL video is not on X11 here";
    PushUserEvent(7);
    SDL_Event quit = {};
    quit.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&quit), 1) << SDL_GetError();
    SDL_SysWMmsg message = {};
    SDL_VERSION(&message.version);
    message.subsystem = SDL_SYSWM_X11;
    message.msg.x11.event.type = ConfigureNotify;
    SDL_Event x = {};
    x.type = SDL_SYSWMEVENT;
    x.syswm.msg = &message;
    ASSERT_EQ(SDL_PushEvent(&x), 1) << SDL_GetError();

    ASSERT_TRUE(windows.RegisterClass({"Ondrel Engine Class", &EngineProcedure}));
    WindowHandle window = windows.CreateWindow("Ondrel Engine Class", "Brumwick", 0, 0, 64, 48);
    ASSERT_NE(window, nullptr);
    const Taken taken = TakeQueued(7);
    EXPECT_EQ(taken.users, 1) << "the user event queued before the first window is gone";
    EXPECT_TRUE(taken.quitAfter) << "the quit queued before the first window is gone or came first";
    EXPECT_EQ(taken.xEvents, 0) << "an X event was left in SDL's queue";
    EXPECT_TRUE(windows.DestroyWindow(window));
    current = nullptr;
}

// When video closes, what another SDL user (here the test, which keeps SDL's events up) still has queued stays
// queued, whether that user had set an event filter before the window system's (which is the filter again) or
// none.
TEST(X11EventFilter, WhatAnotherSdlUserHasQueuedOutlivesTheClosingOfVideo)
{
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || display[0] == '\0')
        GTEST_SKIP() << "DISPLAY is unset";
    for (const bool filterBefore : {false, true}) {
        SCOPED_TRACE(filterBefore ? "with a filter set before" : "without a filter");
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
        if (filterBefore)
            SDL_SetEventFilter(&CountingFilter, nullptr);
        {
            SdlWindow windows;
            current = &windows;
            if (!HaveX11(windows))
                GTEST_SKIP() << "SDL video is not on X11 here";
            ASSERT_TRUE(windows.RegisterClass({"Ondrel Engine Class", &EngineProcedure}));
            ASSERT_NE(windows.CreateWindow("Ondrel Engine Class", "Brumwick", 0, 0, 64, 48), nullptr);
            PushUserEvent(11);
            current = nullptr;
        }
        ASSERT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u) << "video did not close";
        EXPECT_EQ(TakeQueued(11).users, 1) << "the user event queued when video closed is gone";
        SDL_EventFilter filter = nullptr;
        void* data = nullptr;
        const bool filtered = SDL_GetEventFilter(&filter, &data) == SDL_TRUE;
        EXPECT_EQ(filtered, filterBefore);
        if (filterBefore) {
            EXPECT_EQ(filter, &CountingFilter);
        }
        SDL_SetEventFilter(nullptr, nullptr);
        SDL_QuitSubSystem(SDL_INIT_EVENTS);
    }
}

// A window destroyed by another program is known gone from its destroy notice as soon as that has come, before
// SDL's event pump has run and without a request to the server: nothing is given to the driver for a window
// that is gone (asked of such a window, it works with a size it never got).
TEST_F(SdlWindowTest, AWindowDestroyedFromOutsideIsKnownGoneFromItsNoticeWithoutARequest)
{
    WindowHandle window = MakeWindow();
    ASSERT_NE(window, nullptr);
    SDL_Window* native = windows->Handle();
    Display* connection = nullptr;
    ::Window id = 0;
    ASSERT_TRUE(XWindowOf(native, &connection, &id));
    ASSERT_TRUE(OtherXClient::DestroyWindow(native));
    const unsigned long next = XNextRequest(connection);
    int width = 0, height = 0;
    bool known = false;
    for (int pass = 0; pass < 200 && !known; ++pass) {
        known = !X11Windows::RealSize(native, &width, &height);
        if (!known)
            SDL_Delay(1);
    }
    EXPECT_TRUE(known) << "the window's size is still given after its destroy notice";
    EXPECT_TRUE(X11Windows::Gone(native));
    EXPECT_EQ(XNextRequest(connection), next) << "the server was asked";
    ExpectClosesAsQuit(*windows, window);
}

} // namespace
