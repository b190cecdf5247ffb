// What the libraries under the OpenAL backend report (ALSA's error messages, OpenAL Soft's own log) is kept
// for the game's log instead of going to standard error, where a player without a sound card would meet it.
#pragma once

#include <string>

class AlLibraryLog {
public:
    // Before an OpenAL output is opened (the first call does the work, later ones nothing): ALSA's messages
    // are kept, when ALSA is loaded; OpenAL Soft's log is kept too unless the player named a log file of its
    // own (ALSOFT_LOGFILE), which is left as it is.
    static void BeforeOpen();
    // After the output was opened or refused: the name handed to OpenAL Soft goes out of the environment
    // again, which OpenAL has read by then, so that no child process inherits it.
    static void AfterOpen();
    // The lines kept since the last call, each ending in "\n"; "" when there are none.
    static std::string Take();
};
