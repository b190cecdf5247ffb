// The key=value store behind "settings.cfg": one entry per line (key, "=", value, ";"), keys matched without
// regard to case, each entry able to carry an int, a bool and a text value at once. Unused entries survive.
#pragma once

#include <cstddef>
#include <string>

// One key of the store: created by Settings::Find, owned by the store.
struct SettingsEntry {
    enum : unsigned char { HasText = 1, HasInt = 2, HasBool = 4 };

    char Name[512];       // the key as first seen, at most 511 characters
    char TextValue[1024]; // the string value
    int IntValue;
    bool BoolValue;
    unsigned char TypeFlags;  // HasText | HasInt | HasBool; several may be set

    // No type flag, int 0, bool false, empty text.
    SettingsEntry();
};

class Settings {
public:
    static const int kMaxEntries = 1023;

    // The store for the file name given, "settings.cfg" for null; no entries; the file is not read yet.
    explicit Settings(const char* fileName);
    ~Settings();
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

    // Reads the file. A missing file is created with the entries present (none at start-up); a file that
    // exists but cannot be read is left alone and nothing is read.
    void Load();
    // Rewrites the file from the entries: written to a temporary file in the same folder, every write and the
    // close checked, then renamed over the file. Returns false (the old file unchanged) when any step fails,
    // and then puts why into reason when one is given ("Permission denied").
    bool Save(std::string* reason = nullptr);
    // Takes one line "key=value;" into the store; false when the line holds no entry.
    bool ParseLine(char* line);
    // The entry of the name (first match without regard to case); with create, a new entry when none matches
    // and the store is not full. Null when missing (or the store is full).
    SettingsEntry* Find(const char* name, bool create);

    // Create the entry when missing, store the value and add its type flag; false only when the store is full.
    bool SetString(const char* name, const char* text);
    bool SetInt(const char* name, int value);
    bool SetBool(const char* name, bool value);

    // Found: *out = the entry's int value (whatever its type flags), true. Missing: *out = fallback, false.
    bool GetInt(const char* name, int* out, int fallback);
    // Found: *out = the entry's bool value, true. Missing: *out unchanged, false.
    bool GetBool(const char* name, bool* out);

    // Test hook: makes Save fail as a full disk would after that many lines have been written (-1: never).
    static void FailWritesAfterLines(int lines);

    char FileName[256];
    int EntryCount;
    SettingsEntry* Entries[1024];

private:
    // The path of the file in the working folder (an existing file of the name in another letter case reused).
    void FilePath(char* out, std::size_t size) const;
};
