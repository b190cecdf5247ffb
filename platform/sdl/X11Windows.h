// What the X server knows of our SDL windows: a window destroyed under the program (by another client) is
// noticed instead of ending the program with an X error, a window's real size follows the server's notices,
// and a broken connection to the server, or an X error that ends the program, ends it cleanly.
#pragma once

#include <SDL.h>

// Everything here does nothing (and answers as for a live window of SDL's size) when SDL does not run on X11,
// but for QuitVideo's quitting of SDL's video.
class X11Windows
{
public:
    // Starts watching the window (every live window stays watched until it is forgotten, however many there
    // are) and reads the size the server made it with; installs the X error handler and the handler of a broken
    // connection. The error handler lets pass errors about watched windows that are gone, the errors that say a
    // window SDL looked up on its connection no longer exists (whoever's window it was, such as a window
    // manager's frame), and those that say another program's window SDL sent an answer to on its connection (a
    // message to a drag source, a property to the asker of a selection) no longer exists; about an id of the
    // connection's own range that error is not let pass. It lets pass the refusal of a focus asked on the
    // connection for a window that is not shown (another program hid it again before the server got to the
    // request). Every other error goes to the handler that was there before, and when that ends the program
    // through exit() (the X library's own does, after printing the error), the program ends at once with that
    // status, without the libraries' exit handlers. The handler of a broken connection writes the line the X
    // library writes and ends the program at once with status 1. Also
    // sets an SDL event filter (in front of the one set before) that gives the X events SDL hands out to
    // HandleEvent, X11Focus and X11Keyboard as SDL makes them and keeps them out of SDL's queue, as it keeps out
    // the pointer's entering and leaving a window (SDL keeps the mouse focus itself); what SDL's queue held stays
    // queued. Called for every window the window system makes; X11Focus follows it from then on.
    static void Watch(SDL_Window* window);
    // The window is destroyed by us: the X errors its destruction brings (when it was gone already) are
    // waited for while it is still known, then it is no longer watched. Call after SDL_DestroyWindow.
    static void Forget(SDL_Window* window);
    // True once the X server has said the window no longer exists (its destroy notice, or a request for it
    // refused as a bad window or drawable).
    static bool Gone(SDL_Window* window);
    // Takes the X events SDL hands out as SDL_SYSWMEVENT (the window system enables them; the filter Watch sets
    // gives them here, and one that comes through SDL's queue all the same may be given too): a destroy notice
    // of a watched window marks it gone, a configure notice gives its new size; each goes to X11Screen too, which
    // notes a screen that changed.
    static void HandleEvent(const SDL_Event& event);
    // The size of the window's drawable in pixels as the X server has it, without a request to it: the size it
    // was made with, then what its configure notices said (a full-screen window without a window manager
    // keeps the size it was made with, whatever SDL reports); the notices that have come from the server are
    // read first, so a destroy notice already there marks the window gone. False when the window is gone, not
    // watched or not on X11, leaving the outputs untouched.
    static bool RealSize(SDL_Window* window, int* width, int* height);
    // Waits until the X server has answered every request sent so far, so the errors they bring arrive now
    // (before SDL closes its connection).
    static void Sync();
    // Quits SDL's video for one of its users, after the server's answers have come (as Sync). When that was its
    // last user, video has closed: every entry and the error filter go, so that a later connection, which may
    // get the same address and ids, starts clean; the handlers that were there before the error filter and the
    // broken connection's and the event filter are put back (what other SDL users have queued stays queued), and
    // SIGPIPE, when it was ignored for the connection, is no longer.
    static void QuitVideo();
};
