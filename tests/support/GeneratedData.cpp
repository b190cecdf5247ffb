// The generated data set of a test program: made under a file lock, stamped with the build of the program.
#include "tests/support/GeneratedData.h"

#include "tests/support/FileText.h"
#include "tools/DataBuilder.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The test program's own scratch folder, where the data set is kept between its runs.
std::string ProgramFolder(const std::string& program)
{
    const char* binary = std::getenv("BRUMWICK_BINARY_DIR");
    if (binary != nullptr && *binary != '\0')
        return std::string(binary) + "/testwork/" + program;
    return fs::current_path().string();
}

// What tells one build of this program from another: a data set made by an older build is made again.
std::string BuildStamp()
{
    struct stat info = {};
    if (stat("/proc/self/exe", &info) != 0)
        return "unknown";
    return std::to_string(static_cast<long long>(info.st_mtime)) + "-" +
           std::to_string(static_cast<long long>(info.st_size));
}

} // namespace

std::string GeneratedDataFolder(const std::string& program, std::string* failure)
{
    static std::string folder;
    static std::string reason;
    static bool done = false;
    if (!done) {
        done = true;
        const std::string base = ProgramFolder(program);
        std::error_code error;
        fs::create_directories(base, error);
        const std::string data = base + "/data";
        const std::string stampFile = data + "/build.stamp";
        const int lock = open((base + "/data.lock").c_str(), O_CREAT | O_RDWR, 0644);
        if (lock >= 0)
            flock(lock, LOCK_EX);
        const std::string stamp = BuildStamp();
        if (FileText(stampFile) != stamp) {
            const std::string temp = data + ".new";
            fs::remove_all(temp, error);
            fs::remove_all(data, error);
            fs::create_directories(temp, error);
            const DataBuildReport report = DataBuilder::Build(temp);
            if (!report.Failed.empty()) {
                reason = "the data builder failed: " + report.Failed.front();
            } else {
                std::ofstream(temp + "/build.stamp", std::ios::binary) << stamp;
                fs::rename(temp, data, error);
                if (error)
                    reason = "cannot move the data set into place: " + error.message();
            }
        }
        if (reason.empty())
            folder = data;
        if (lock >= 0) {
            flock(lock, LOCK_UN);
            close(lock);
        }
    }
    if (failure != nullptr)
        *failure = reason;
    return folder;
}
