// The standard descriptors made sure of at the start: each closed one of 0, 1 and 2 opened on "/dev/null" in
// the right direction, the open ones left as they are, and a file opened afterwards getting a number above 2.
#include "platform/StandardDescriptors.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// What descriptor fd is in this process: "pipe" (what the test put there), "null-r" or "null-w" ("/dev/null"
// for reading or writing), "closed" or "other".
std::string Kind(int fd)
{
    struct stat info;
    if (::fstat(fd, &info) != 0)
        return "closed";
    if (S_ISFIFO(info.st_mode))
        return "pipe";
    struct stat null;
    if (S_ISCHR(info.st_mode) && ::stat("/dev/null", &null) == 0 && info.st_rdev == null.st_rdev) {
        const int mode = ::fcntl(fd, F_GETFL) & O_ACCMODE;
        return mode == O_RDONLY ? "null-r" : mode == O_WRONLY ? "null-w" : "null-rw";
    }
    return "other";
}

// In a child process: puts a pipe on 0, 1 and 2, closes those of the mask (bit n for descriptor n), makes sure
// of the three twice and opens a file; what the descriptors are then and the number the file got, as a line.
std::string AfterOpening(unsigned closedMask)
{
    int report[2];
    if (::pipe(report) != 0)
        return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        // The report's end above every number the child uses.
        const int out = ::fcntl(report[1], F_DUPFD, 100);
        int spare[2];
        if (out < 0 || ::pipe(spare) != 0)
            ::_exit(127);
        for (int fd = 0; fd <= 2; ++fd)
            ::dup2(spare[fd == 0 ? 0 : 1], fd);
        ::close(spare[0]);
        ::close(spare[1]);
        for (int fd = 0; fd <= 2; ++fd)
            if (closedMask & (1u << fd))
                ::close(fd);
        const bool first = StandardDescriptors::OpenMissing();
        const bool second = StandardDescriptors::OpenMissing();
        std::string line = std::string(first ? "" : "first failed ") + (second ? "" : "second failed ");
        for (int fd = 0; fd <= 2; ++fd)
            line += std::to_string(fd) + ":" + Kind(fd) + " ";
        const int file = ::open("/dev/zero", O_RDONLY);
        line += file > 2 ? "file above 2" : "file got " + std::to_string(file);
        const ssize_t written = ::write(out, line.data(), line.size());
        ::_exit(written == static_cast<ssize_t>(line.size()) ? 0 : 127);
    }
    ::close(report[1]);
    std::string line;
    char buffer[256];
    ssize_t got = 0;
    while ((got = ::read(report[0], buffer, sizeof buffer)) > 0)
        line.append(buffer, static_cast<std::size_t>(got));
    ::close(report[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        line += " (the child failed)";
    return line;
}

TEST(StandardDescriptors, TheClosedOnesAreOpenedOnDevNullAndTheOpenOnesKept)
{
    struct Case {
        unsigned closed;
        const char* expected;
    };
    const Case cases[] = {
        {0u, "0:pipe 1:pipe 2:pipe file above 2"},
        {1u << 0, "0:null-r 1:pipe 2:pipe file above 2"},
        {1u << 2, "0:pipe 1:pipe 2:null-w file above 2"},
        {(1u << 1) | (1u << 2), "0:pipe 1:null-w 2:null-w file above 2"},
        {(1u << 0) | (1u << 2), "0:null-r 1:pipe 2:null-w file above 2"},
        {7u, "0:null-r 1:null-w 2:null-w file above 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("closed mask " + std::to_string(c.closed));
        EXPECT_EQ(AfterOpening(c.closed), c.expected);
    }
}

} // namespace
