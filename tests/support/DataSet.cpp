// The generated data set kept below the build tree for each test program, and linked into test folders.
#include "tests/support/DataSet.h"

#include "tests/support/FileText.h"
#include "tests/support/ScratchFolder.h"
#include "tools/DataBuilder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <system_error>

namespace {

namespace fs = std::filesystem;

// The running program's own folder below the build tree's test folders, where its data set is kept.
std::string ProgramFolder()
{
    // If the link cannot be read the name is empty, and the folder falls back to "tests".
    std::error_code error;
    const std::string program = fs::read_symlink("/proc/self/exe", error).filename().string();
    return TestPaths::BinaryFolder() + "/testwork/" + (program.empty() ? std::string("tests") : program);
}

// What tells one build of this program from another: a data set made by an older build is made again.
std::string BuildStamp()
{
    // The executable's modification time and size joined by a dash: a time of 12345 and a size of
    // 678 give "12345-678".
    struct stat info = {};
    if (::stat("/proc/self/exe", &info) != 0)
        return "unknown";
    return std::to_string(static_cast<long long>(info.st_mtime)) + "-" +
           std::to_string(static_cast<long long>(info.st_size));
}

} // namespace

namespace DataSet {

// The work runs once per process. done is set before the build, so a failed build is not tried
// again, and every later call returns the same empty folder and the same reason.
std::string Folder(std::string* failure)
{
    static std::string folder;
    static std::string reason;
    static bool done = false;
    if (!done) {
        done = true;
        const std::string base = ProgramFolder();
        std::error_code error;
        fs::create_directories(base, error);
        const std::string data = base + "/data";
        const std::string stampFile = data + "/build.stamp";
        // The exclusive lock on data.lock makes parallel test processes wait while one checks and
        // builds the set. If the lock file cannot be opened, the check and build go ahead without
        // a lock.
        const int lock = ::open((base + "/data.lock").c_str(), O_CREAT | O_RDWR, 0644);
        if (lock >= 0)
            ::flock(lock, LOCK_EX);
        const std::string stamp = BuildStamp();
        // A missing stamp file reads as "", so a folder with no set always gets a build.
        if (FileText(stampFile) != stamp) {
            // The set is built in data.new and renamed to data only after its stamp is written. A
            // build that stops part-way therefore never leaves a data folder with a matching
            // stamp.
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
        // After a failure folder stays empty, which is what Folder then returns.
        if (reason.empty())
            folder = data;
        if (lock >= 0) {
            ::flock(lock, LOCK_UN);
            ::close(lock);
        }
    }
    // failure is written on every call, with "" once the set is in place.
    if (failure != nullptr)
        *failure = reason;
    return folder;
}

void LinkInto(const std::string& data)
{
    for (const char* name : {"TEXTURES", "OBJECTS", "sounds", "mission01.lvl", "mission02.lvl", "mission03.lvl",
                             "mission04.lvl", "mission05.lvl"}) {
        std::error_code error;
        // Any earlier file or link of the same name is removed first, because create_symlink fails
        // on a path that exists.
        fs::remove(name, error);
        fs::create_symlink(data + "/" + name, name, error);
        // The fatal assertion returns from LinkInto at the first link that fails, so the names
        // after it stay unlinked.
        ASSERT_FALSE(error) << name << ": " << error.message();
    }
}

void LinkHere()
{
    std::string failure;
    const std::string data = Folder(&failure);
    // The assertion returns before any linking when no set could be made.
    ASSERT_TRUE(failure.empty()) << failure;
    LinkInto(data);
}

} // namespace DataSet
