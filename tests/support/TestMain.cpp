// The shared main of every test program: GoogleTest with the default listeners.
// CTest runs each test case as its own process, several at once; each run gets a fresh folder of its own
// (named after the cases it runs) as its working folder, so log.txt and settings.cfg never collide.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

namespace {

std::string FolderNameFor(const std::string& filter)
{
    std::string name;
    for (char c : filter)
        name += (std::isalnum(static_cast<unsigned char>(c)) || c == '.') ? c : '_';
    if (name.size() > 200)
        name = name.substr(0, 200) + "_" + std::to_string(std::hash<std::string>()(filter));
    return name.empty() ? std::string("all") : name;
}

void EnterFreshFolder()
{
    namespace fs = std::filesystem;
    std::error_code error;
    fs::path folder = fs::current_path(error) / "cases" / FolderNameFor(::testing::GTEST_FLAG(filter));
    fs::remove_all(folder, error);
    fs::create_directories(folder, error);
    if (!error)
        fs::current_path(folder, error);
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    EnterFreshFolder();
    return RUN_ALL_TESTS();
}
