// Descriptors 0, 1 and 2 made sure of at the program's start. A program started with stderr closed would
// otherwise give the number to the first file or connection it opens (an X connection, say), and every line
// later written to stderr, by the program or a library, would go into that file or connection.
#include "platform/StandardDescriptors.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace StandardDescriptors {

bool OpenMissing()
{
    bool open = true;
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // The lowest free number is fd itself: the ones below it are open (or could not be opened either).
        const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened < 0) {
            open = false;
        } else if (opened != fd) {
            if (::dup2(opened, fd) != fd)
                open = false;
            ::close(opened);
        }
    }
    return open;
}

} // namespace StandardDescriptors

namespace {

void OpenMissingAtStart(int, char**, char**)
{
    StandardDescriptors::OpenMissing();
}

// The C library calls the functions of a program's ".preinit_array" first, before the initialisers of the
// shared libraries and of the program's own static objects: none of those can open a file before this.
__attribute__((section(".preinit_array"), used)) void (*openMissingAtStart)(int, char**, char**) =
    &OpenMissingAtStart;

} // namespace
