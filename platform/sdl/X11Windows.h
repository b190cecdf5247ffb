// What the X server knows of our SDL windows: a window destroyed under the program (by another client) is
// noticed instead of ending the program with an X error, and a window's real size is read from the server.
#pragma once

#include <SDL.h>

// Everything here does nothing (and answers as for a live window of SDL's size) when SDL does not run on X11.
class X11Windows
{
public:
    // Starts watching the window; installs the X error handler that keeps errors about our windows from
    // ending the program. Called for every window the window system makes.
    static void Watch(SDL_Window* window);
    // The window is about to be destroyed by us: the X errors its destruction brings (when it was gone
    // already) are waited for while it is still known, so call Forget after SDL_DestroyWindow.
    static void Forget(SDL_Window* window);
    // True once the X server has said the window no longer exists (its destroy notice, or a request for it
    // refused as a bad window or drawable).
    static bool Gone(SDL_Window* window);
    // Takes the X events SDL hands out as SDL_SYSWMEVENT (the window system enables them): a destroy notice
    // of a watched window marks it gone.
    static void HandleEvent(const SDL_Event& event);
    // The size of the window's drawable in pixels as the X server has it (a full-screen window without a
    // window manager keeps the size it was made with, whatever SDL reports); false when the window is gone
    // or not on X11, leaving the outputs untouched.
    static bool RealSize(SDL_Window* window, int* width, int* height);
    // Waits until the X server has answered every request sent so far, so the errors they bring arrive now
    // (before SDL closes its connection and puts back the handler that ends the program).
    static void Sync();
    // SDL's video is about to close: waits for the server's answers (as Sync) and forgets the connection.
    static void VideoClosing();
};
