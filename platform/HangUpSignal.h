// SIGHUP, which a program gets when the terminal it was started from is closed, taken as a request to end, as
// SIGTERM is: a handler that only notes it, and a question the event pump asks on the main thread.
#pragma once

namespace HangUpSignal {

// Catches SIGHUP where its disposition is the default one (ending the program); one that is ignored (as under
// nohup) stays ignored, and a handler of someone else's stays in place. The calls are counted: the catch ends at
// the Release matching the first Catch. False when SIGHUP is not caught by this call's doing.
bool Catch();
// Ends the catch once every Catch has its Release: SIGHUP's default disposition comes back.
void Release();
// True when a SIGHUP came since the last call (several in between count as one).
bool Take();

} // namespace HangUpSignal
