// A working folder per test case, directly below the test program's own folder, named by a short hash.
#include "tests/support/ScratchFolder.h"

#include "engine/Log.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A function-local static, so the recorded folder exists on first use whatever order static
// objects start in. SetProgramFolder writes it and ProgramFolder fills it when it is still empty.
std::string& StartFolder()
{
    static std::string folder;
    return folder;
}

// Returns "" when the working folder cannot be read. The destructor takes an empty previous folder
// to mean there is nowhere to go back to.
std::string Current()
{
    std::error_code error;
    const fs::path here = fs::current_path(error);
    return error ? std::string() : here.string();
}

// Always eight lowercase hex digits with leading zeros, so 0x1a2b gives "00001a2b". The buffer
// holds those eight digits and the terminating zero.
std::string Hex32(std::uint32_t value)
{
    char text[9];
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(value));
    return text;
}

} // namespace

void ScratchFolder::SetProgramFolder(const std::string& folder)
{
    StartFolder() = folder;
}

// Falls back to the working folder at the first call when main recorded nothing. Once a non-empty
// folder is stored, later calls return it even if the working folder has changed since.
const std::string& ScratchFolder::ProgramFolder()
{
    if (StartFolder().empty())
        StartFolder() = Current();
    return StartFolder();
}

std::string ScratchFolder::FolderFor(const std::string& testName)
{
    // FNV-1a over the whole name: eight hex digits, whatever the name's length.
    std::uint32_t hash = 2166136261u;
    // Each byte is taken as unsigned, so bytes above 127 mix in as 128 to 255. The product wraps
    // modulo 2^32, and the same name always gives the same folder.
    for (unsigned char c : testName)
        hash = (hash ^ c) * 16777619u;
    // Gives "<program folder>/cases/" followed by the eight hex digits.
    return ProgramFolder() + "/cases/" + Hex32(hash);
}

// Without fresh, files left by an earlier run in the folder stay there. create_directories also
// succeeds when the folder already exists, and chdir makes relative names such as log.txt land
// inside it.
bool ScratchFolder::Enter(const std::string& testName, bool fresh)
{
    const std::string folder = FolderFor(testName);
    std::error_code error;
    if (fresh)
        fs::remove_all(folder, error);
    fs::create_directories(folder, error);
    if (error || ::chdir(folder.c_str()) != 0)
        return false;
    // Rewritten on every entry, so it always holds the name that was entered last.
    std::ofstream(folder + "/name.txt", std::ios::binary | std::ios::trunc) << testName << "\n";
    return true;
}

// The previous folder is recorded before anything moves. Outside a running test the name falls
// back to "scratch".
ScratchFolder::ScratchFolder(ScratchPlace place)
{
    previous = Current();
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name =
        test != nullptr ? std::string(test->test_suite_name()) + "." + test->name() : std::string("scratch");
    if (place == ScratchPlace::Short) {
        // mkdtemp replaces the XXXXXX in place, so the array must be writable, and afterwards it
        // holds the new folder's name.
        char made[] = "/tmp/brumwick-XXXXXX";
        if (::mkdtemp(made) == nullptr || ::chdir(made) != 0) {
            ADD_FAILURE() << "cannot make and enter a folder below /tmp";
        } else {
            path = made;
            // Only the folder below /tmp is removed at the end. Folders below the program's folder
            // stay after the test.
            removeAtEnd = true;
            std::ofstream(path + "/name.txt", std::ios::binary | std::ios::trunc) << name << "\n";
        }
    } else {
        path = FolderFor(name);
        // CTest runs one test per program, which the shared main has already put in this folder.
        if (previous != path && !Enter(name, false))
            ADD_FAILURE() << "cannot enter " << path;
    }
    // Relative names, so these are removed in the test's folder, which has just been entered,
    // before the log starts over there.
    std::remove("log.txt");
    std::remove("settings.cfg");
    LogRestart();
}

// The steps run in order: go back first, so the log restarts in the previous folder and the short
// folder is no longer the working folder when it is removed.
ScratchFolder::~ScratchFolder()
{
    if (!previous.empty() && ::chdir(previous.c_str()) != 0)
        ADD_FAILURE() << "cannot go back to " << previous;
    LogRestart();
    if (removeAtEnd) {
        std::error_code error;
        fs::remove_all(path, error);
    }
}

namespace TestPaths {

namespace {
std::string FromEnvironment(const char* name, const char* compiled)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::string(value) : std::string(compiled);
}
} // namespace

std::string SourceFolder()
{
    return FromEnvironment("BRUMWICK_SOURCE_DIR", BRUMWICK_COMPILED_SOURCE_DIR);
}

std::string BinaryFolder()
{
    return FromEnvironment("BRUMWICK_BINARY_DIR", BRUMWICK_COMPILED_BINARY_DIR);
}

} // namespace TestPaths
