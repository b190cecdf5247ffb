// fuzzseeds SEEDDIR DATADIR: makes the generated data set in DATADIR (when it is not there yet) and writes
// every fuzz target's seeds into SEEDDIR/<target>/. Run by the fuzz build.
#include "engine/Log.h"
#include "tests/fuzz/FuzzSeeds.h"
#include "tools/DataBuilder.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

int main(int argc, char** argv)
{
    // Anything but exactly two arguments ends with exit code 2; a failed data build, a failed move
    // of the data set or a failed seed write ends with 1.
    if (argc != 3) {
        std::fprintf(stderr, "usage: fuzzseeds SEEDDIR DATADIR\n");
        return 2;
    }
    LogMute(true);
    const fs::path seeds = fs::absolute(argv[1]);
    const fs::path data = fs::absolute(argv[2]);
    std::error_code error;
    // The "complete" marker is written only after a build with no failures, so a data folder
    // without it is built again from nothing.
    if (!fs::exists(data / "complete")) {
        // The set is built in a sibling folder named DATADIR plus ".new" and renamed over DATADIR
        // only when whole, so DATADIR never holds a half-built set; leftovers of an earlier build
        // there are removed first.
        const fs::path temporary = data.string() + ".new";
        fs::remove_all(temporary, error);
        fs::create_directories(temporary, error);
        const DataBuildReport report = DataBuilder::Build(temporary.string());
        for (const std::string& failure : report.Failed)
            std::fprintf(stderr, "fuzzseeds: data set: %s\n", failure.c_str());
        if (!report.Failed.empty())
            return 1;
        // The marker holds the number of files the build wrote.
        std::ofstream(temporary / "complete") << report.Written << "\n";
        fs::remove_all(data, error);
        fs::rename(temporary, data, error);
        if (error) {
            std::fprintf(stderr, "fuzzseeds: cannot move the data set to %s\n", data.c_str());
            return 1;
        }
    }
    bool ok = true;
    // The count is printed either way; the exit code follows ok.
    const int count = FuzzSeeds::Write(seeds.string(), data.string(), nullptr, &ok);
    std::printf("fuzzseeds: %d seeds written to %s\n", count, seeds.c_str());
    return ok ? 0 : 1;
}
