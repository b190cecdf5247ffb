// makedata [--update] OUTDIR: writes the game's whole demo data set (textures, models, sounds, music, level
// files and interface pictures) into OUTDIR. Everything is procedural and seeded, so every run writes the same
// files; with --update nothing is written when OUTDIR already holds the whole set from this very builder.
// OUTDIR may be the player's game folder: only the set's files and the stamp are written there, never the
// game's "settings.cfg", "log.txt" or saves, nor anything else. Each file is written whole, so a game started
// on the folder meanwhile reads the old file or the new one; two builders on one folder take turns.
#include "engine/Log.h"
#include "tools/DataBuilder.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What tells this build of the builder from another one: the size and time of its program file.
std::string BuilderStamp()
{
    struct stat info = {};
    if (stat("/proc/self/exe", &info) != 0)
        return std::string();
    return std::to_string(static_cast<long long>(info.st_size)) + " " +
           std::to_string(static_cast<long long>(info.st_mtime)) + "\n";
}

// Takes the lock of the working folder (the data folder) for this process's whole run, waiting while another
// builder holds it: the lock is on the folder itself, so nothing is written for it. A file system that has no
// locks is written without one, with a line saying so.
void LockFolder(const std::string& shown)
{
    const int folder = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0 && flock(folder, LOCK_EX | LOCK_NB) == 0)
        return;
    if (folder >= 0 && errno == EWOULDBLOCK) {
        std::printf("makedata: another makedata is writing the data set in %s; waiting for it\n", shown.c_str());
        std::fflush(stdout);
        int locked = -1;
        while ((locked = flock(folder, LOCK_EX)) != 0 && errno == EINTR) {
        }
        if (locked == 0)
            return;
    }
    std::fprintf(stderr, "makedata: cannot lock %s (%s); another makedata may write there at the same time\n",
                 shown.c_str(), std::strerror(errno));
}

} // namespace

int main(int argc, char** argv)
{
    const bool update = argc == 3 && std::strcmp(argv[1], "--update") == 0;
    if ((argc != 2 && !update) || std::strcmp(argv[argc - 1], "--help") == 0 || argv[argc - 1][0] == '-') {
        std::fprintf(stderr, "usage: makedata [--update] OUTDIR\n");
        return 2;
    }
    const std::string folder = argv[argc - 1];
    mkdir(folder.c_str(), 0755);
    // The engine pieces used for the level files would log to "log.txt" in the working folder, the data
    // folder, over the game's own log of its last run; what fails is reported here instead.
    LogMute(true);
    if (chdir(folder.c_str()) != 0) {
        std::fprintf(stderr, "makedata: cannot enter %s: %s\n", folder.c_str(), std::strerror(errno));
        return 1;
    }
    LockFolder(folder);
    // Looked at only now: a builder that held the lock before may have just written the set.
    const std::string stamp = BuilderStamp();
    if (update && DataBuilder::UpToDate(".", stamp)) {
        std::printf("makedata: the data set in %s is up to date\n", folder.c_str());
        return 0;
    }
    // One line for a folder nothing can be written into, rather than one for every file of the set.
    if (faccessat(AT_FDCWD, ".", W_OK | X_OK, AT_EACCESS) != 0) {
        std::fprintf(stderr, "makedata: cannot write into %s: %s\n", folder.c_str(), std::strerror(errno));
        return 1;
    }
    std::remove(DataBuilder::StampFile);
    DataBuilder::RemoveLeftovers(".");
    const DataBuildReport report = DataBuilder::Build(".");
    for (const std::string& failure : report.Failed)
        std::fprintf(stderr, "makedata: %s\n", failure.c_str());
    std::printf("makedata: %d files written to %s", report.Written, folder.c_str());
    if (!report.Failed.empty())
        std::printf(", %d failed", int(report.Failed.size()));
    std::printf("\n");
    // Only a whole set from this builder is taken as up to date next time.
    std::string why;
    if (report.Failed.empty() && !stamp.empty() && !DataBuilder::WriteStamp(".", stamp, &why))
        std::fprintf(stderr, "makedata: %s: %s\n", DataBuilder::StampFile, why.c_str());
    return report.Failed.empty() ? 0 : 1;
}
