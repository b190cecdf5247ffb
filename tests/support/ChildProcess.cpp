// Waiting on a child process of a test, for a text from it and for its end, each with a bound: reads polled
// in tenths of a second, the end looked for every hundredth.
#include "tests/support/ChildProcess.h"

#include "tests/support/FileText.h"

#include <csignal>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ChildProcess {

std::string ReadUntil(int fd, const std::string& wanted, int seconds)
{
    std::string read;
    for (int waited = 0; waited < seconds * 10 && read.find(wanted) == std::string::npos; ++waited) {
        pollfd ready = {fd, POLLIN, 0};
        if (::poll(&ready, 1, 100) <= 0)
            continue;
        char buffer[256];
        const ssize_t got = ::read(fd, buffer, sizeof(buffer));
        if (got <= 0)
            break;
        read.append(buffer, static_cast<std::size_t>(got));
    }
    return read;
}

bool WaitForEnd(pid_t child, int* status, int seconds)
{
    for (int waited = 0; waited < seconds * 100; ++waited) {
        if (::waitpid(child, status, WNOHANG) == child)
            return true;
        ::usleep(10000);
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, status, 0);
    return false;
}

bool HasEnded(pid_t child)
{
    siginfo_t ended = {};
    const int asked = ::waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOHANG | WNOWAIT);
    return asked == 0 && ended.si_pid == child;
}

bool WaitForText(pid_t child, const std::string& file, const std::string& text, int seconds)
{
    for (int waited = 0; waited < seconds * 100; ++waited) {
        if (FileText(file).find(text) != std::string::npos)
            return true;
        if (HasEnded(child))
            return false;
        ::usleep(10000);
    }
    return false;
}

std::string Ending(int status)
{
    if (WIFSIGNALED(status))
        return "signal " + std::to_string(WTERMSIG(status));
    return "exit " + std::to_string(WEXITSTATUS(status));
}

} // namespace ChildProcess
