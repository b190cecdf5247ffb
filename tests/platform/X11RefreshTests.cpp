// Tests of the refresh rate read from the X server's RandR: a mode's rate from its timings, the CRTC that shows
// the window, the rate read on the test's X server against what xrandr says, how often the server is asked, the
// GL context's rate (also on a server of its own whose mode changes after SDL started), and the rate without X11.
#include "platform/gl/GlContext.h"
#include "platform/sdl/X11Refresh.h"
#include "tests/support/PrivateXServer.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TimedXServer.h"

#include <gtest/gtest.h>
#include <xcb/randr.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <regex>
#include <string>

namespace
{

TEST(X11Refresh, AModesRateComesFromItsTimings)
{
    struct Case
    {
        const char* name;
        std::uint32_t dotClock;
        std::uint16_t hTotal, vTotal;
        std::uint32_t flags;
        double rate;
    } const cases[] = {
        {"1920x1080 at 60 Hz", 148500000, 2200, 1125, 0, 60.0},
        {"1920x1080 at 59.94 Hz", 148351648, 2200, 1125, 0, 59.94},
        {"2560x1440 at 144 Hz", 587520000, 2720, 1500, 0, 144.0},
        {"1920x1080 at 240 Hz", 569520000, 2100, 1130, 0, 240.0},
        {"1920x1080 interlaced: a field of half the lines each time", 74250000, 2200, 1125,
         XCB_RANDR_MODE_FLAG_INTERLACE, 60.0},
        {"320x200 double-scanned: each line twice", 12600000, 400, 262, XCB_RANDR_MODE_FLAG_DOUBLE_SCAN, 60.11},
        {"sync flags change nothing", 148500000, 2200, 1125,
         XCB_RANDR_MODE_FLAG_HSYNC_POSITIVE | XCB_RANDR_MODE_FLAG_VSYNC_NEGATIVE, 60.0},
        {"no dot clock (a virtual server's mode)", 0, 0, 0, 0, 0.0},
        {"no horizontal total", 148500000, 0, 1125, 0, 0.0},
        {"no vertical total", 148500000, 2200, 0, XCB_RANDR_MODE_FLAG_DOUBLE_SCAN, 0.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(X11Refresh::ModeRate(c.dotClock, c.hTotal, c.vTotal, c.flags), c.rate, 0.01) << c.name;
}

TEST(X11Refresh, TheWindowIsShownByTheCrtcThatCoversMostOfIt)
{
    using Area = X11Refresh::Area;
    // Two displays side by side, one above them, and a CRTC without size.
    const Area crtcs[] = {{0, 0, 1920, 1080}, {1920, 0, 2560, 1440}, {0, -1080, 1920, 1080}, {100, 100, 0, 0}};
    struct Case
    {
        const char* name;
        Area window;
        int crtc;
    } const cases[] = {
        {"inside the first", {100, 100, 800, 600}, 0},
        {"inside the second", {2000, 300, 800, 600}, 1},
        {"more on the second", {1700, 100, 800, 600}, 1},
        {"more on the first", {1500, 100, 800, 600}, 0},
        {"half on each: the first", {1520, 100, 800, 600}, 0},
        {"partly above the screen's origin", {100, -500, 800, 600}, 2},
        {"on none", {5000, 5000, 800, 600}, -1},
        {"a window without size", {100, 100, 0, 0}, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(X11Refresh::LargestOverlap(c.window, crtcs, 4), c.crtc) << c.name;
    EXPECT_EQ(X11Refresh::LargestOverlap({0, 0, 10, 10}, nullptr, 0), -1);
}

// The place and current mode's rate of the output that shows the point, as xrandr prints them (for example
// "screen connected 1280x1024+0+0 ..." and below it "   1280x1024     59.95*+"); a rate of -1 when xrandr
// cannot be run or says nothing of such an output.
struct PrintedOutput
{
    X11Refresh::Area place = {0, 0, 0, 0};
    int rate = -1;
};

PrintedOutput XrandrOutputAt(int x, int y)
{
    PrintedOutput printed;
    FILE* pipe = popen("xrandr 2>/dev/null", "r");
    if (pipe == nullptr)
        return printed;
    std::string text;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        text += buffer;
    if (pclose(pipe) != 0)
        return printed;
    const std::regex output(R"(^\S+ connected (?:primary )?(\d+)x(\d+)\+(\d+)\+(\d+))");
    const std::regex current(R"(\s([0-9.]+)\*)");
    bool showsThePoint = false;
    std::size_t start = 0;
    while (start < text.size())
    {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        std::smatch match;
        if (!line.empty() && line[0] != ' ')
        {
            showsThePoint = false;
            if (std::regex_search(line, match, output))
            {
                const int w = std::stoi(match[1]), h = std::stoi(match[2]);
                const int left = std::stoi(match[3]), top = std::stoi(match[4]);
                showsThePoint = x >= left && x < left + w && y >= top && y < top + h;
                if (showsThePoint)
                    printed.place = X11Refresh::Area{left, top, w, h};
            }
        }
        else if (showsThePoint && std::regex_search(line, match, current))
        {
            printed.rate = int(std::lround(std::strtod(match[1].str().c_str(), nullptr)));
            return printed;
        }
    }
    return printed;
}

class X11RefreshOnTheServer : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        ASSERT_STREQ(SDL_GetCurrentVideoDriver(), "x11") << "the tests run on an X server";
        Window = SDL_CreateWindow("Brumwick", 40, 30, 64, 48, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
        ASSERT_NE(Window, nullptr) << SDL_GetError();
    }
    void TearDown() override
    {
        if (Window)
            SDL_DestroyWindow(Window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    SDL_Window* Window = nullptr;
};

// The rate read is the one xrandr prints for the output the window is on (Xvfb's mode has no timings: 0), and
// the CRTC it was read from is that output's.
TEST_F(X11RefreshOnTheServer, TheRateReadIsTheOneXrandrPrints)
{
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(Window, &x, &y);
    SDL_GetWindowSize(Window, &w, &h);
    const PrintedOutput printed = XrandrOutputAt(x + w / 2, y + h / 2);
    ASSERT_GE(printed.rate, 0) << "xrandr (scripts/setup installs it) says nothing of the output at " << x << ","
                               << y;
    X11Refresh refresh;
    EXPECT_EQ(refresh.Rate(Window, 0), printed.rate);
    EXPECT_EQ(refresh.Reads(), 1u);
    EXPECT_EQ(refresh.Crtc().x, printed.place.x);
    EXPECT_EQ(refresh.Crtc().y, printed.place.y);
    EXPECT_EQ(refresh.Crtc().width, printed.place.width);
    EXPECT_EQ(refresh.Crtc().height, printed.place.height);
    RecordProperty("RefreshRate", printed.rate);
}

// The server is asked again once a second has passed, and at once for another window; in between the last rate
// is given without a request.
TEST_F(X11RefreshOnTheServer, TheServerIsAskedAtMostOnceASecondPerWindow)
{
    X11Refresh refresh;
    const int rate = refresh.Rate(Window, 5000);
    EXPECT_EQ(refresh.Reads(), 1u);
    EXPECT_EQ(refresh.Rate(Window, 5000), rate);
    EXPECT_EQ(refresh.Rate(Window, 5000 + X11Refresh::ReadEveryMs - 1), rate);
    EXPECT_EQ(refresh.Reads(), 1u);
    EXPECT_EQ(refresh.Rate(Window, 5000 + X11Refresh::ReadEveryMs), rate);
    EXPECT_EQ(refresh.Reads(), 2u);
    SDL_Window* other = SDL_CreateWindow("", 0, 0, 16, 16, SDL_WINDOW_HIDDEN);
    ASSERT_NE(other, nullptr) << SDL_GetError();
    refresh.Rate(other, 5000 + X11Refresh::ReadEveryMs);
    EXPECT_EQ(refresh.Reads(), 3u);
    refresh.Rate(Window, 5000 + X11Refresh::ReadEveryMs);
    EXPECT_EQ(refresh.Reads(), 4u);
    SDL_DestroyWindow(other);
}

// What the server, SDL and the context say of the rate of a window on the display: SDL started there, the
// window made and the context on it, then change run (a mode set from outside, say), and only then the rates
// asked, the context's first.
struct Rates
{
    int server = -1, sdl = -1, context = -1;
};

testing::AssertionResult RatesOn(const std::string& display, const std::function<bool()>& change, Rates* rates)
{
    DisplayFor on(display);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return testing::AssertionFailure() << "SDL did not start on " << display << ": " << SDL_GetError();
    testing::AssertionResult result = testing::AssertionSuccess();
    SDL_Window* window = SDL_CreateWindow("Brumwick", 40, 30, 64, 48, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    if (window == nullptr)
    {
        result = testing::AssertionFailure() << "no window on " << display << ": " << SDL_GetError();
    }
    else
    {
        GlContext context;
        if (!context.Create(window))
            result = testing::AssertionFailure() << "no context on " << display << ": " << context.FailureText();
        else if (change && !change())
            result = testing::AssertionFailure() << "the change on " << display << " failed";
        else
        {
            rates->context = context.RefreshRate();
            rates->server = X11Refresh().Rate(window, 0);
            // SDL's rate of the window's display (0 where the mode has no timings).
            SDL_DisplayMode mode = {};
            const int index = SDL_GetWindowDisplayIndex(window);
            rates->sdl = index >= 0 && SDL_GetDesktopDisplayMode(index, &mode) == 0 ? mode.refresh_rate : 0;
        }
        context.Destroy();
        SDL_DestroyWindow(window);
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return result;
}

// The context's rate is the server's where RandR has one, SDL's otherwise. On a server whose modes have timings,
// with the mode changed after SDL started (SDL keeps the rate of the mode it found), the context gives the new
// mode's rate; on the tests' Xvfb the mode has no timings, and the server's rate and SDL's are both 0 (unknown).
TEST(X11Refresh, TheContextsRateIsTheServersOrElseSdls)
{
    const char* shared = std::getenv("DISPLAY");
    ASSERT_TRUE(shared != nullptr && *shared != '\0') << "the tests run on an X server";
    Rates onShared;
    ASSERT_TRUE(RatesOn(shared, nullptr, &onShared));
    EXPECT_EQ(onShared.context, onShared.server > 0 ? onShared.server : onShared.sdl);
    RecordProperty("ServerRate", onShared.server);
    RecordProperty("SdlRate", onShared.sdl);

    ScratchFolder folder;
    TimedXServer timed(folder.Path());
    ASSERT_TRUE(timed.Started()) << timed.Failure();
    Rates changed;
    ASSERT_TRUE(RatesOn(timed.Display(), [&timed] { return timed.ShowMode(TimedXServer::At75); }, &changed));
    EXPECT_EQ(changed.server, 75);
    ASSERT_NE(changed.sdl, 75) << "SDL has the new mode's rate: the test cannot tell whose rate the context gives";
    EXPECT_EQ(changed.context, 75) << "SDL's rate is " << changed.sdl;
}

// Without X11 nothing is asked and the rate is unknown; so it is without a window.
TEST(X11Refresh, WithoutX11TheRateIsUnknownAndNothingIsAsked)
{
    X11Refresh refresh;
    EXPECT_EQ(refresh.Rate(nullptr, 0), 0);
    // SDL offers its dummy video driver only when asked for it by name.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    const int started = SDL_VideoInit("dummy");
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    ASSERT_EQ(started, 0) << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("", 0, 0, 64, 48, 0);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    EXPECT_EQ(refresh.Rate(window, 0), 0);
    EXPECT_EQ(refresh.Rate(window, 10 * X11Refresh::ReadEveryMs), 0);
    EXPECT_EQ(refresh.Reads(), 0u);
    SDL_DestroyWindow(window);
    SDL_VideoQuit();
}

} // namespace
