// Tests of the window services on the null backend: class and window, the message queue with the close
// sequence WM_CLOSE -> WM_DESTROY -> WM_QUIT, message boxes, the cursor count and display-mode requests.
#include "platform/Window.h"
#include "platform/null/NullWindow.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// The procedure is a free function, so it reaches the fixture's window system through this
// pointer. procedureCalls records the order of the messages it receives.
WindowSystem* current = nullptr;
std::vector<unsigned> procedureCalls;

// The engine's procedure: WM_DESTROY posts the quit message; everything else gets the default handling.
long EngineProcedure(WindowHandle window, unsigned message, std::uintptr_t wParam, std::intptr_t lParam)
{
    // Every message is recorded before it is handled, so the test can compare the full sequence.
    procedureCalls.push_back(message);
    if (message == WM_DESTROY) {
        current->PostQuitMessage(0);
        return 0;
    }
    return current->DefWindowProc(window, message, wParam, lParam);
}

class NullWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before any window exists, because creating and showing a window may already call the
        // procedure.
        current = &windows;
        procedureCalls.clear();
    }

    WindowHandle MakeMainWindow(int width = 640, int height = 480)
    {
        // EXPECT, not ASSERT, because this helper returns a value.
        EXPECT_TRUE(windows.RegisterClass({"Ondrel Engine Class", &EngineProcedure}));
        WindowHandle window = windows.CreateWindow("Ondrel Engine Class", "Brumwick", 0, 0, width, height);
        EXPECT_NE(window, nullptr);
        windows.ShowWindow(window);
        windows.UpdateWindow(window);
        return window;
    }

    // One pass of the engine's message pump: at most one message; true when it was WM_QUIT.
    bool PumpOne()
    {
        WindowMessage message;
        if (!windows.PeekMessage(&message))
            return false;
        // Read before dispatch, since WM_QUIT goes to no window and the message itself tells
        // whether the loop should end.
        const bool quit = message.message == WM_QUIT;
        windows.TranslateMessage(message);
        windows.DispatchMessage(message);
        return quit;
    }

    NullWindow windows;
};

TEST_F(NullWindowTest, CreatesOneWindowOfTheRegisteredClass)
{
    WindowHandle window = MakeMainWindow(800, 600);
    EXPECT_EQ(window->ClassName, "Ondrel Engine Class");
    EXPECT_EQ(window->Caption, "Brumwick");
    EXPECT_EQ(window->Width, 800);
    EXPECT_EQ(window->Height, 600);
    EXPECT_TRUE(window->Visible);
    EXPECT_EQ(windows.MainWindow(), window);
    EXPECT_FALSE(windows.RegisterClass({"Ondrel Engine Class", &EngineProcedure}));  // already registered
    EXPECT_EQ(windows.CreateWindow("Unknown Class", "Brumwick", 0, 0, 10, 10), nullptr);
}

TEST_F(NullWindowTest, RegistrationFailsWithoutADisplay)
{
    windows.SetCanCreateWindows(false);
    EXPECT_FALSE(windows.RegisterClass({"Ondrel Engine Class", &EngineProcedure}));
    EXPECT_EQ(windows.CreateWindow("Ondrel Engine Class", "Brumwick", 0, 0, 640, 480), nullptr);
    EXPECT_EQ(windows.MainWindow(), nullptr);
}

TEST_F(NullWindowTest, CloseRequestEndsAsQuitOneMessagePerPass)
{
    WindowHandle window = MakeMainWindow();
    windows.RequestClose(window);
    // Only one WM_CLOSE is queued however many requests arrive before it is handled.
    windows.RequestClose(window);  // a second click before the first is handled adds nothing
    EXPECT_EQ(windows.QueuedMessages(), 1u);

    int passes = 0;
    bool quit = false;
    // The cap of 10 passes ends the loop even if WM_QUIT never arrives.
    while (!quit && passes < 10) {
        quit = PumpOne();
        ++passes;
    }
    EXPECT_TRUE(quit);
    // WM_DESTROY reaches the procedure during the WM_CLOSE dispatch without a pass of its own, and
    // posts WM_QUIT, which is taken in the second pass.
    EXPECT_EQ(passes, 2);  // WM_CLOSE in the first pass, WM_QUIT in the second
    EXPECT_EQ(procedureCalls, (std::vector<unsigned>{WM_CLOSE, WM_DESTROY}));
    EXPECT_TRUE(window->Destroyed);
    EXPECT_EQ(windows.MainWindow(), nullptr);
    WindowMessage none;
    EXPECT_FALSE(windows.PeekMessage(&none));
    windows.RequestClose(window);  // a destroyed window takes no messages
    EXPECT_EQ(windows.QueuedMessages(), 0u);
}

TEST_F(NullWindowTest, MessagesAreTakenOneAtATimeInOrder)
{
    WindowHandle window = MakeMainWindow();
    windows.PostMessage(window, 0x0400, 1, 2);
    // Injected and posted messages share one queue in arrival order.
    windows.InjectMessage({window, 0x0401, 3, 4});
    windows.InjectMessage({nullptr, WM_QUIT, 7, 0});
    WindowMessage message;
    ASSERT_TRUE(windows.PeekMessage(&message));
    EXPECT_EQ(message.message, 0x0400u);
    EXPECT_EQ(message.wParam, 1u);
    EXPECT_EQ(message.lParam, 2);
    EXPECT_EQ(windows.QueuedMessages(), 2u);
    ASSERT_TRUE(windows.PeekMessage(&message));
    EXPECT_EQ(message.message, 0x0401u);
    ASSERT_TRUE(windows.PeekMessage(&message));
    EXPECT_EQ(message.message, WM_QUIT);
    EXPECT_EQ(message.window, nullptr);
    EXPECT_EQ(message.wParam, 7u);
    EXPECT_EQ(windows.DispatchMessage(message), 0);  // WM_QUIT has no window to go to
    EXPECT_FALSE(windows.PeekMessage(&message));
}

TEST_F(NullWindowTest, DestroyingAWindowDropsItsMessages)
{
    WindowHandle window = MakeMainWindow();
    windows.PostMessage(window, 0x0400, 0, 0);
    EXPECT_TRUE(windows.DestroyWindow(window));
    // A second destroy of the same window fails, and posting to it fails too.
    EXPECT_FALSE(windows.DestroyWindow(window));
    EXPECT_FALSE(windows.PostMessage(window, 0x0400, 0, 0));
    WindowMessage message;
    ASSERT_TRUE(windows.PeekMessage(&message));
    // The 0x0400 message posted before the destroy was dropped, so only the quit message is left.
    EXPECT_EQ(message.message, WM_QUIT);  // posted by the procedure's WM_DESTROY
    EXPECT_FALSE(windows.PeekMessage(&message));
}

TEST_F(NullWindowTest, MessageBoxesAreRecorded)
{
    WindowHandle window = MakeMainWindow();
    // On the null backend a message box returns IDOK without waiting for anyone.
    EXPECT_EQ(windows.MessageBox(nullptr, "Window Registration Failed!", "Error!", MessageBoxIcon::Exclamation),
              IDOK);
    windows.MessageBox(window, "3D Umgebung konnte nicht initialisiert werden!\nProgramm wird beendet!",
                       "Schwerer Fehler", MessageBoxIcon::Error);
    ASSERT_EQ(windows.Boxes().size(), 2u);
    EXPECT_EQ(windows.Boxes()[0].caption, "Error!");
    EXPECT_EQ(windows.Boxes()[0].text, "Window Registration Failed!");
    EXPECT_EQ(windows.Boxes()[0].icon, MessageBoxIcon::Exclamation);
    EXPECT_EQ(windows.Boxes()[0].owner, nullptr);
    EXPECT_EQ(windows.Boxes()[1].owner, window);
    EXPECT_EQ(windows.Boxes()[1].icon, MessageBoxIcon::Error);
    EXPECT_EQ(windows.Boxes()[1].text, "3D Umgebung konnte nicht initialisiert werden!\nProgramm wird beendet!");
}

TEST_F(NullWindowTest, CursorCounter)
{
    const struct {
        bool show;
        int count;
        bool visible;
    } steps[] = {{false, -1, false}, {false, -2, false}, {true, -1, false}, {true, 0, true}, {true, 1, true}};
    for (const auto& step : steps) {
        EXPECT_EQ(windows.ShowCursor(step.show), step.count);
        EXPECT_EQ(windows.CursorCount(), step.count);
        EXPECT_EQ(windows.CursorVisible(), step.visible);
    }
}

TEST_F(NullWindowTest, DisplayModeChangesAreRecorded)
{
    DisplayMode mode = {148, DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT, 32, 1024, 768};
    EXPECT_EQ(windows.ChangeDisplaySettings(&mode, CDS_FULLSCREEN), DISP_CHANGE_SUCCESSFUL);
    EXPECT_TRUE(windows.FullScreen());
    windows.SetDisplayChangeSucceeds(false);
    mode.PelsWidth = 1600;
    // The failed request is still recorded, with its result and the 1600 width.
    EXPECT_EQ(windows.ChangeDisplaySettings(&mode, CDS_FULLSCREEN), DISP_CHANGE_FAILED);
    EXPECT_TRUE(windows.FullScreen());  // a failed change leaves the mode as it was
    windows.SetDisplayChangeSucceeds(true);
    // A null mode with no flags returns to the normal mode and leaves full screen.
    EXPECT_EQ(windows.ChangeDisplaySettings(nullptr, 0), DISP_CHANGE_SUCCESSFUL);
    EXPECT_FALSE(windows.FullScreen());

    const auto& requests = windows.DisplayRequests();
    // All three requests are recorded, including the one that failed.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_TRUE(requests[0].hasMode);
    EXPECT_EQ(requests[0].mode.Size, 148u);
    EXPECT_EQ(requests[0].mode.Fields, DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT);
    EXPECT_EQ(requests[0].mode.BitsPerPel, 32u);
    EXPECT_EQ(requests[0].mode.PelsWidth, 1024u);
    EXPECT_EQ(requests[0].mode.PelsHeight, 768u);
    EXPECT_EQ(requests[0].flags, CDS_FULLSCREEN);
    EXPECT_EQ(requests[1].result, DISP_CHANGE_FAILED);
    EXPECT_EQ(requests[1].mode.PelsWidth, 1600u);
    EXPECT_FALSE(requests[2].hasMode);
}

TEST(WindowFactory, NullSystemByConstruction)
{
    std::unique_ptr<WindowSystem> windows = CreateNullWindowSystem();
    ASSERT_NE(windows, nullptr);
    // The factory's window system is a NullWindow.
    EXPECT_NE(dynamic_cast<NullWindow*>(windows.get()), nullptr);
    EXPECT_EQ(WM_CLOSE, 0x0010u);
    EXPECT_EQ(WM_DESTROY, 0x0002u);
    EXPECT_EQ(WM_QUIT, 0x0012u);
    EXPECT_EQ(DISP_CHANGE_FAILED, -1);
}

} // namespace
