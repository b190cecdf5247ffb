// A window manager (openbox) on the display DISPLAY names, for tests of what the program's window does under one:
// started with its files in the test's own folder, ready once it manages the screen, ended with the test.
#pragma once

#include <string>
#include <sys/types.h>

class WindowManager {
public:
    // Starts openbox on the display DISPLAY names now, with HOME and the desktop's folders in the working folder,
    // and waits for at most about twenty seconds until it manages the screen; Started() says whether it did. With
    // replacing, it takes the screen over from the manager there (as "openbox --replace" does), which then ends, and
    // it has started once its own check window is there (it then takes in the windows there: a test waits for the
    // window it looks at to be framed anew).
    explicit WindowManager(bool replacing = false);
    // Ends it (Stop).
    ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    bool Started() const { return manager > 0; }
    // Why it did not start: openbox is not installed, or it did not take the screen.
    const std::string& Failure() const { return failure; }
    // True when the manager has taken the X window in (it has a WM_STATE).
    static bool Manages(unsigned long window);
    // Ends the manager now (SIGTERM) and waits for it.
    void Stop();

private:
    pid_t manager = -1;
    std::string failure;
};
