// makedata OUTDIR: writes the game's whole demo data set (textures, models, sounds, music, level files and
// interface pictures) into OUTDIR. Everything is procedural and seeded, so every run writes the same files.
#include "tools/DataBuilder.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 2 || std::strcmp(argv[1], "--help") == 0) {
        std::fprintf(stderr, "usage: makedata OUTDIR\n");
        return 2;
    }
    const std::string folder = argv[1];
    mkdir(folder.c_str(), 0755);
    // The engine pieces used for the level files log to "log.txt" in the working folder: that is the data
    // folder, where the game writes its own log later.
    if (chdir(folder.c_str()) != 0) {
        std::fprintf(stderr, "makedata: cannot enter %s\n", folder.c_str());
        return 1;
    }
    const DataBuildReport report = DataBuilder::Build(".");
    for (const std::string& failure : report.Failed)
        std::fprintf(stderr, "makedata: %s\n", failure.c_str());
    std::printf("makedata: %d files written to %s", report.Written, folder.c_str());
    if (!report.Failed.empty())
        std::printf(", %d failed", int(report.Failed.size()));
    std::printf("\n");
    return report.Failed.empty() ? 0 : 1;
}
