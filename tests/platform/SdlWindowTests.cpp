// Tests of the SDL window on a real X display (xvfb-run in scripts/test): the window, the close sequence
// through the shared event pump, listeners and focus, the cursor and message boxes without a dialog.
#include "platform/sdl/SdlEvents.h"
#include "platform/sdl/SdlWindow.h"
#include "tests/support/OtherXClient.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

WindowSystem* current = nullptr;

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

TEST_F(SdlWindowTest, ListenersAndFocus)
{
    WindowHandle window = MakeWindow();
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
    mode.PelsWidth = 0;
    EXPECT_EQ(windows->ChangeDisplaySettings(&mode, CDS_FULLSCREEN), DISP_CHANGE_FAILED);
}

} // namespace
