// Data file names mapped to the files on disk: separators, letter case and Windows-1252 names.
// The original file system ignored case, and the data names mix it freely.
#include "platform/FileSystem.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <strings.h>
#include <vector>

namespace FileSystem {
namespace {

// Unicode code points of Windows-1252 bytes 0x80..0x9F (0 where the code page leaves a byte undefined).
const unsigned short kHighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

bool PathExists(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

// Splits a data name into components; false when it would leave the base folder.
bool SplitName(const char* name, std::vector<std::string>& parts)
{
    parts.clear();
    if (name == nullptr || name[0] == '\0')
        return false;
    if (name[0] == '/' || name[0] == '\\')
        return false;
    if (std::strlen(name) >= 2 && name[1] == ':')  // "C:\..." is an absolute Windows path
        return false;
    std::string current;
    for (const char* p = name;; ++p) {
        if (*p == '/' || *p == '\\' || *p == '\0') {
            if (current == "..")
                return false;
            if (!current.empty() && current != ".")
                parts.push_back(current);
            current.clear();
            if (*p == '\0')
                break;
        } else {
            current += *p;
        }
    }
    return !parts.empty();
}

bool HasHighBytes(const std::string& text)
{
    for (unsigned char c : text)
        if (c >= 0x80)
            return true;
    return false;
}

// Finds the entry of folder dir matching component; "" when none does.
std::string MatchComponent(const std::string& dir, const std::string& component)
{
    std::string exact = dir + "/" + component;
    if (PathExists(exact))
        return component;
    std::string utf8 = HasHighBytes(component) ? Windows1252ToUtf8(component) : std::string();
    if (!utf8.empty() && PathExists(dir + "/" + utf8))
        return utf8;
    DIR* folder = ::opendir(dir.c_str());
    if (folder == nullptr)
        return std::string();
    std::string found;
    while (dirent* entry = ::readdir(folder)) {
        const char* entryName = entry->d_name;
        if (::strcasecmp(entryName, component.c_str()) == 0 ||
            (!utf8.empty() && ::strcasecmp(entryName, utf8.c_str()) == 0)) {
            found = entryName;
            break;
        }
    }
    ::closedir(folder);
    return found;
}

std::string BaseFolder(const char* base)
{
    if (base == nullptr || base[0] == '\0')
        return ".";
    std::string folder(base);
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

std::string Join(const std::string& base, const std::string& rest)
{
    if (base == ".")
        return rest;
    if (!base.empty() && base.back() == '/')
        return base + rest;
    return base + "/" + rest;
}

} // namespace

std::string Windows1252ToUtf8(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + 8);
    for (unsigned char c : text) {
        unsigned int code = c;
        if (c >= 0x80 && c <= 0x9F)
            code = kHighControls[c - 0x80] != 0 ? kHighControls[c - 0x80] : c;
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return out;
}

std::string FindFile(const char* name, const char* base)
{
    std::vector<std::string> parts;
    if (!SplitName(name, parts))
        return std::string();
    std::string dir = BaseFolder(base);
    std::string relative;
    for (const std::string& part : parts) {
        std::string match = MatchComponent(dir, part);
        if (match.empty())
            return std::string();
        dir = dir + "/" + match;
        relative = relative.empty() ? match : relative + "/" + match;
    }
    return Join(BaseFolder(base), relative);
}

std::string NewFilePath(const char* name, const char* base)
{
    std::vector<std::string> parts;
    if (!SplitName(name, parts))
        return std::string();
    std::string dir = BaseFolder(base);
    std::string relative;
    for (size_t i = 0; i < parts.size(); ++i) {
        std::string match = MatchComponent(dir, parts[i]);
        if (match.empty())
            match = parts[i];
        dir = dir + "/" + match;
        relative = relative.empty() ? match : relative + "/" + match;
    }
    return Join(BaseFolder(base), relative);
}

bool Exists(const char* name, const char* base)
{
    return !FindFile(name, base).empty();
}

std::FILE* Open(const char* name, const char* mode, const char* base)
{
    std::string path = FindFile(name, base);
    if (path.empty())
        return nullptr;
    return std::fopen(path.c_str(), mode);
}

bool WriteReplacing(const std::string& path, const std::function<bool(std::FILE*)>& write)
{
    if (path.empty())
        return false;
    const std::string temporary = path + ".tmp";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr)
        return false;
    bool written = write(file);
    if (written && std::fflush(file) != 0)
        written = false;
    if (written && ::fsync(::fileno(file)) != 0)
        written = false;
    if (std::fclose(file) != 0)
        written = false;
    if (!written || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

std::string WorkingFolder()
{
    std::vector<char> buffer(4096);
    if (::getcwd(buffer.data(), buffer.size()) == nullptr)
        return ".";
    std::string folder(buffer.data());
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

} // namespace FileSystem
