// Waiting on a child process of a test: for a text on a pipe from it or in a file it writes, and for its end,
// each with a bound after which the test goes on (and says what did not come) instead of hanging.
#pragma once

#include <string>
#include <sys/types.h>

namespace ChildProcess {

// Reads from the descriptor until the text has come, the descriptor ends or the seconds have passed; what was
// read.
std::string ReadUntil(int fd, const std::string& wanted, int seconds = 60);

// Waits for the child to end for up to the seconds; false (and the child killed and reaped) when it has not
// ended by then. Its wait status in *status either way.
bool WaitForEnd(pid_t child, int* status, int seconds);

// Whether the child has ended (asked without taking its status, which WaitForEnd still gets).
bool HasEnded(pid_t child);

// Waits while the child runs, for up to the seconds, until the file holds the text (a line the child logs);
// whether it came.
bool WaitForText(pid_t child, const std::string& file, const std::string& text, int seconds);

// How a wait status reads: "exit N" or "signal N".
std::string Ending(int status);

} // namespace ChildProcess
