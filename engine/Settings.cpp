// Reading and writing "settings.cfg". Saving goes through a temporary file beside it that replaces the old
// file only once it is completely written, so a failed or interrupted save never loses the settings.
#include "engine/Settings.h"

#include "platform/BoundedText.h"
#include "platform/FileSystem.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <sys/stat.h>

namespace {
// Test hook shared by every Settings object; -1 turns it off.
int failAfterLines = -1;

// Leading whitespace, an optional sign and decimal digits up to the first other character; no digits give 0.
// Values beyond the int range are held at its ends.
int ReadInteger(const char* text)
{
    // strtoll with no end pointer stops at the first non-digit and returns 0 when there are no
    // digits. It saturates at the long long limits, and the checks below then clamp to the int
    // range, so "3000000000" becomes INT_MAX.
    long long value = std::strtoll(text, nullptr, 10);
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

// Writes one line; false when the write fails (or the test hook says the disk is full).
bool WriteLine(std::FILE* file, int* linesWritten, const char* name, const char* before, const char* value,
               const char* after)
{
    // Once the set number of lines is written, each later call fails with errno ENOSPC, so the
    // failure reads as a full disk.
    if (failAfterLines >= 0 && *linesWritten >= failAfterLines) {
        errno = ENOSPC;
        return false;
    }
    // A line looks like name=before value after; with the quotes, the text abc under "Title" is
    // written as Title="abc";
    if (std::fprintf(file, "%s=%s%s%s;\n", name, before, value, after) < 0)
        return false;
    // Only lines that were written count toward the test hook's limit.
    ++*linesWritten;
    return true;
}
} // namespace

SettingsEntry::SettingsEntry() : IntValue(0), BoolValue(false), TypeFlags(0)
{
    Name[0] = '\0';
    TextValue[0] = '\0';
}

Settings::Settings(const char* fileName) : EntryCount(0)
{
    const char* name = fileName != nullptr ? fileName : "settings.cfg";
    CopyCut(FileName, sizeof FileName, name, std::strlen(name));
    // All 1024 slots start null; the destructor frees only the first EntryCount of them.
    for (SettingsEntry*& entry : Entries)
        entry = nullptr;
}

Settings::~Settings()
{
    for (int i = 0; i < EntryCount; ++i)
        delete Entries[i];
}

void Settings::FailWritesAfterLines(int lines)
{
    failAfterLines = lines;
}

void Settings::FilePath(char* out, std::size_t size) const
{
    std::string path = FileSystem::NewFilePath(FileName);
    if (path.empty())  // an absolute name is used as given
        path = FileName;
    CopyCut(out, size, path.c_str(), path.size());
}

void Settings::Load()
{
    char path[4096];
    FilePath(path, sizeof path);
    std::FILE* file = std::fopen(path, "r");
    if (file == nullptr) {
        struct stat info;
        if (::stat(path, &info) == 0 || errno != ENOENT)
            return;  // there is a file (or the folder cannot be read): never overwrite what we cannot read
        Save();
        // The file has just been created by Save, so it is opened again and read back through the
        // normal path below.
        file = std::fopen(path, "r");
        if (file == nullptr)
            return;
    }
    char line[1024];
    // fgets reads at most 1023 characters at a time, so a longer line reaches ParseLine in several
    // pieces.
    while (std::fgets(line, sizeof line, file) != nullptr) {
        // A line written on Windows ends with "\r\n"; read it as that system's text mode would.
        std::size_t length = std::strlen(line);
        if (length >= 2 && line[length - 2] == '\r' && line[length - 1] == '\n') {
            line[length - 2] = '\n';
            line[length - 1] = '\0';
        }
        ParseLine(line);
    }
    std::fclose(file);
}

bool Settings::Save(std::string* reason)
{
    char path[4096];
    FilePath(path, sizeof path);
    return FileSystem::WriteReplacing(path, [this](std::FILE* file) {
        bool written = true;
        int lines = 0;
        // Writing stops at the first failed line, and the lambda then returns false.
        for (int i = 0; i < EntryCount && written; ++i) {
            const SettingsEntry* entry = Entries[i];
            // One entry can produce up to three lines under the same name: int, then bool, then
            // text. On reload, each line sets its own flag on the same entry, because Find matches
            // the name without regard to case.
            if (written && (entry->TypeFlags & SettingsEntry::HasInt) != 0) {
                char number[16];
                // 16 bytes hold any int, the longest being "-2147483648" (11 characters plus the
                // NUL).
                std::snprintf(number, sizeof number, "%d", entry->IntValue);
                written = WriteLine(file, &lines, entry->Name, "", number, "");
            }
            if (written && (entry->TypeFlags & SettingsEntry::HasBool) != 0)
                written = WriteLine(file, &lines, entry->Name, "", entry->BoolValue ? "TRUE" : "FALSE", "");
            if (written && (entry->TypeFlags & SettingsEntry::HasText) != 0)
                written = WriteLine(file, &lines, entry->Name, "\"", entry->TextValue, "\"");
        }
        return written;
    }, reason);
}

bool Settings::ParseLine(char* line)
{
    if (line == nullptr || std::strchr(line, '=') == nullptr)
        return false;
    char* key = line;
    // Leading '=' signs are skipped, so "==Volume=5;" gives the key "Volume". A line of nothing
    // but '=' has no key left.
    while (*key == '=')
        ++key;
    char* equals = std::strchr(key, '=');
    if (equals == nullptr || equals == key)
        return false;
    *equals = '\0';
    char* value = equals + 1;
    // The value ends at the first ';', which also drops the newline that follows it. A quoted text
    // that contains ';' is cut at that point.
    if (char* semicolon = std::strchr(value, ';'))
        *semicolon = '\0';
    if (value[0] == '\0')
        return false;

    // The match ignores case, so "true" and "False" are read as bools.
    if (::strcasecmp(value, "TRUE") == 0 || ::strcasecmp(value, "FALSE") == 0) {
        SetBool(key, ::strcasecmp(value, "TRUE") == 0);
    } else if (value[0] == '"') {
        const std::size_t length = std::strlen(value);
        char text[1024];
        // The first and last characters are dropped as the quotes: for "abc", the length is 5 and
        // 3 characters are copied. A value that is a single quote gives empty text.
        CopyCut(text, sizeof text, value + 1, length >= 2 ? length - 2 : 0);
        SetString(key, text);
    } else {
        // Anything else is read as an int, so "abc" is stored as 0.
        SetInt(key, ReadInteger(value));
    }
    // Returns true even when the store was full and the Set call stored nothing.
    return true;
}

SettingsEntry* Settings::Find(const char* name, bool create)
{
    if (name == nullptr)
        return nullptr;
    // A linear search that returns the first entry whose name matches without regard to case.
    for (int i = 0; i < EntryCount; ++i)
        if (::strcasecmp(Entries[i]->Name, name) == 0)
            return Entries[i];
    if (!create || EntryCount >= kMaxEntries)
        return nullptr;
    SettingsEntry* entry = new SettingsEntry();
    // The name is cut to 511 characters to fit Name.
    CopyCut(entry->Name, sizeof entry->Name, name, std::strlen(name));
    Entries[EntryCount++] = entry;
    return entry;
}

bool Settings::SetString(const char* name, const char* text)
{
    SettingsEntry* entry = Find(name, true);
    if (entry == nullptr)
        return false;
    const char* value = text != nullptr ? text : "";
    CopyCut(entry->TextValue, sizeof entry->TextValue, value, std::strlen(value));
    // Type flags are only added, never cleared, so an entry that is given a text and then an int
    // keeps both and Save writes both.
    entry->TypeFlags |= SettingsEntry::HasText;
    return true;
}

bool Settings::SetInt(const char* name, int value)
{
    SettingsEntry* entry = Find(name, true);
    if (entry == nullptr)
        return false;
    entry->IntValue = value;
    entry->TypeFlags |= SettingsEntry::HasInt;
    return true;
}

bool Settings::SetBool(const char* name, bool value)
{
    SettingsEntry* entry = Find(name, true);
    if (entry == nullptr)
        return false;
    entry->BoolValue = value;
    entry->TypeFlags |= SettingsEntry::HasBool;
    return true;
}

bool Settings::GetInt(const char* name, int* out, int fallback)
{
    const SettingsEntry* entry = Find(name, false);
    *out = entry != nullptr ? entry->IntValue : fallback;
    return entry != nullptr;
}

bool Settings::GetBool(const char* name, bool* out)
{
    const SettingsEntry* entry = Find(name, false);
    // When the name is missing, *out keeps whatever the caller put there, which serves as its
    // default.
    if (entry != nullptr)
        *out = entry->BoolValue;
    return entry != nullptr;
}
