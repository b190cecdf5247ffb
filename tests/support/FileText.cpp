// Whole files read back as text for the tests' checks.
#include "tests/support/FileText.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

std::string FileText(const std::string& path)
{
    // A file that cannot be opened adds nothing to the stream, so the result is "".
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string LogText()
{
    return FileText("log.txt");
}

std::vector<std::string> TemporaryFilesBeside(const std::string& path)
{
    const std::filesystem::path file(path);
    // A bare file name is looked up in the working folder.
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    const std::string prefix = file.filename().string() + ".";
    std::vector<std::string> found;
    std::error_code error;
    // If the folder cannot be listed, the error gives an end iterator and the list stays empty.
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        // For "save.dat" the prefix is "save.dat.", so both "save.dat.1.tmp" and "save.dat.tmp"
        // match. The length check makes the name at least three characters longer than the prefix
        // before the ".tmp" tail is compared.
        if (name.size() >= prefix.size() + 3 && name.compare(0, prefix.size(), prefix) == 0 &&
            name.compare(name.size() - 4, 4, ".tmp") == 0)
            found.push_back(name);
    }
    return found;
}
