// A shared library ProgramTests starts the game with (LD_PRELOAD): its initialiser, run with those of the other
// libraries before the program's own, opens a file, writes into it what it found, and ends the program there.
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

// What the descriptor names, as /proc shows it ("closed" when it is not open).
std::string Target(int fd)
{
    char link[512];
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = ::readlink(path.c_str(), link, sizeof link);
    return length < 0 ? "closed" : std::string(link, static_cast<std::size_t>(length));
}

// Opens "descriptor-at-load.txt" in the working folder and writes into it the number it got and what 0, 1 and 2
// are ("descriptor 3 0:/dev/null 1:/dev/null 2:/dev/null"); ends the program with 0 when that was written.
__attribute__((constructor)) void RecordTheDescriptorOpened()
{
    const int file = ::open("descriptor-at-load.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (file < 0)
        ::_exit(3);
    std::string line = "descriptor " + std::to_string(file);
    for (int fd = 0; fd <= 2; ++fd)
        line += " " + std::to_string(fd) + ":" + Target(fd);
    const ssize_t written = ::write(file, line.data(), line.size());
    ::close(file);
    ::_exit(written == static_cast<ssize_t>(line.size()) ? 0 : 4);
}

} // namespace
