// Openbox for a test: run with its session management off and its files in the working folder; it manages the
// screen once the root window names its check window (_NET_SUPPORTING_WM_CHECK) and a window mapped then is taken in.
#include "tests/support/WindowManager.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/SoundFiles.h"
#include "tests/support/XProperty.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The check window a window manager has put on the root window of the display DISPLAY names; 0 when none.
long CheckWindow(Display* display)
{
    const std::vector<long> check =
        ReadXProperty(display, DefaultRootWindow(display), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, 1);
    return check.size() == 1 ? check[0] : 0;
}

// True when the window has a WM_STATE, which a manager sets on every window it takes in.
bool HasState(Display* display, ::Window window)
{
    return !ReadXProperty(display, window, "WM_STATE", AnyPropertyType, 2).empty();
}

// True when the manager takes new windows in: a window mapped now gets its WM_STATE within the wait (at most about
// twenty seconds all told). The check window alone comes before the manager has started taking windows in, and a
// window mapped then may stay unmanaged (a panel's strut unheeded).
bool TakesWindowsIn(Display* display, int* waited)
{
    const ::Window probe = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 8, 8, 0, 0, 0);
    XMapWindow(display, probe);
    XSync(display, False);
    bool taken = HasState(display, probe);
    for (; *waited < 2000 && !taken; ++*waited) {
        ::usleep(10000);
        // Mapped before the manager took the mapping of windows over (and after it looked at those there were),
        // it stays unmanaged: mapped again, it is the manager's to map.
        if (*waited % 50 == 49) {
            XUnmapWindow(display, probe);
            XMapWindow(display, probe);
            XSync(display, False);
        }
        taken = HasState(display, probe);
    }
    XDestroyWindow(display, probe);
    XSync(display, False);
    return taken;
}

} // namespace

WindowManager::WindowManager(bool replacing)
{
    const std::string openbox = SoundFiles::FindTool("openbox");
    if (openbox.empty()) {
        failure = "openbox is not installed (scripts/setup installs it for the tests)";
        return;
    }
    const std::string home = std::filesystem::current_path().string() + "/wm-home";
    std::error_code ignored;
    std::filesystem::create_directories(home, ignored);
    // The check window of the manager taken over from stays until that one has gone.
    long before = 0;
    if (replacing) {
        if (Display* display = XOpenDisplay(nullptr)) {
            before = CheckWindow(display);
            XCloseDisplay(display);
        }
    }
    const pid_t child = ::fork();
    if (child == 0) {
        // Whatever it keeps goes into the test's own folder.
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
        const int log = ::open((home + "/openbox.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (log >= 0) {
            ::dup2(log, 1);
            ::dup2(log, 2);
        }
        if (replacing)
            ::execl(openbox.c_str(), "openbox", "--sm-disable", "--replace", static_cast<char*>(nullptr));
        else
            ::execl(openbox.c_str(), "openbox", "--sm-disable", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    if (child < 0) {
        failure = "openbox could not be started";
        return;
    }
    Display* display = nullptr;
    for (int waited = 0; waited < 2000; ++waited) {
        if (display == nullptr)
            display = XOpenDisplay(nullptr);
        const long check = display != nullptr ? CheckWindow(display) : 0;
        if (check != 0 && check != before) {
            // Taking over, it takes in the windows there, which says that it takes windows in; a window of the
            // test's own mapped to see that would get the focus and hand it on to another as it goes.
            const bool taking = replacing || TakesWindowsIn(display, &waited);
            XCloseDisplay(display);
            if (taking) {
                manager = child;
                return;
            }
            display = nullptr;
            break;
        }
        int status = 0;
        if (::waitpid(child, &status, WNOHANG) == child) {
            if (display != nullptr)
                XCloseDisplay(display);
            failure = "openbox ended before it managed the screen (" + ChildProcess::Ending(status) + ")";
            return;
        }
        ::usleep(10000);
    }
    if (display != nullptr)
        XCloseDisplay(display);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    failure = "openbox did not manage the screen within twenty seconds";
}

bool WindowManager::Manages(unsigned long window)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return false;
    const bool managed = HasState(display, static_cast<::Window>(window));
    XCloseDisplay(display);
    return managed;
}

WindowManager::~WindowManager()
{
    Stop();
}

void WindowManager::Stop()
{
    if (manager > 0) {
        ::kill(manager, SIGTERM);
        int status = 0;
        ChildProcess::WaitForEnd(manager, &status, 20);
        manager = -1;
    }
}
