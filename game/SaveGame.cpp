// Save slots and the save-game file: the record packed to and from its 80 little-endian bytes, files checked
// field by field before a slot takes them, and saves written through a temporary file.
#include "game/SaveGame.h"

#include "engine/Language.h"
#include "engine/Log.h"
#include "world/InterfaceText.h"
#include "platform/FileSystem.h"
#include "platform/SystemInfo.h"
#include "world/Player.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Stores the value least significant byte first, whatever the machine's byte order. For example,
// 258 becomes 02 01 00 00.
void PutWord(std::uint8_t* bytes, int offset, std::int32_t value)
{
    // Converting to unsigned first keeps the right shifts defined for negative values; -1 becomes
    // FF FF FF FF.
    const std::uint32_t v = static_cast<std::uint32_t>(value);
    bytes[offset] = static_cast<std::uint8_t>(v & 0xFFu);
    bytes[offset + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFFu);
    bytes[offset + 2] = static_cast<std::uint8_t>((v >> 16) & 0xFFu);
    bytes[offset + 3] = static_cast<std::uint8_t>((v >> 24) & 0xFFu);
}

std::int32_t GetWord(const std::uint8_t* bytes, int offset)
{
    // Rebuilds the word as unsigned from the same little-endian order, then converts it back to
    // signed, so GetWord undoes PutWord.
    const std::uint32_t v = static_cast<std::uint32_t>(bytes[offset]) |
                            (static_cast<std::uint32_t>(bytes[offset + 1]) << 8) |
                            (static_cast<std::uint32_t>(bytes[offset + 2]) << 16) |
                            (static_cast<std::uint32_t>(bytes[offset + 3]) << 24);
    return static_cast<std::int32_t>(v);
}

// Both bounds are inclusive.
bool Within(std::int32_t value, std::int32_t low, std::int32_t high) { return value >= low && value <= high; }

void LogSave(const char* name, const std::string& what)
{
    Log((std::string("Savegame ") + name + ": " + what + "\n").c_str());
}

static_assert(SaveGame::MagicItemCount == PlayerProgress::ItemCount, "the record keeps every magic item");

} // namespace

// Writes each field at its fixed byte offset in the file, not in the struct's declaration order,
// so the file layout never depends on how the members are arranged in memory.
void SaveGame::ToBytes(std::uint8_t bytes[FileSize]) const
{
    PutWord(bytes, OffsetYear, Year);
    PutWord(bytes, OffsetMonth, Month);
    PutWord(bytes, OffsetDay, Day);
    PutWord(bytes, OffsetHour, Hour);
    PutWord(bytes, OffsetMinute, Minute);
    PutWord(bytes, OffsetSecond, Second);
    PutWord(bytes, OffsetLevel, Level);
    PutWord(bytes, OffsetMission, Mission);
    PutWord(bytes, OffsetReserved, Reserved);
    PutWord(bytes, OffsetExperience, Experience);
    for (int i = 0; i < ItemCountSize; ++i)
        PutWord(bytes, OffsetItemCounts + 4 * i, ItemCounts[i]);
}

// Decodes every word, including the reserved word and all ten item counts, with no checking;
// BadField is the separate check.
void SaveGame::FromBytes(const std::uint8_t bytes[FileSize])
{
    Year = GetWord(bytes, OffsetYear);
    Month = GetWord(bytes, OffsetMonth);
    Day = GetWord(bytes, OffsetDay);
    Hour = GetWord(bytes, OffsetHour);
    Minute = GetWord(bytes, OffsetMinute);
    Second = GetWord(bytes, OffsetSecond);
    Level = GetWord(bytes, OffsetLevel);
    Mission = GetWord(bytes, OffsetMission);
    Reserved = GetWord(bytes, OffsetReserved);
    Experience = GetWord(bytes, OffsetExperience);
    for (int i = 0; i < ItemCountSize; ++i)
        ItemCounts[i] = GetWord(bytes, OffsetItemCounts + 4 * i);
}

const char* SaveGame::BadField() const
{
    // A date of zeros is what a save holds when the local time could not be read.
    if (!Within(Year, 0, MaxYear))
        return "year";
    // Checks run in field order and stop at the first failure, so the name returned is the
    // earliest bad field.
    if (!Within(Month, 0, 12))
        return "month";
    if (!Within(Day, 0, 31))
        return "day";
    if (!Within(Hour, 0, 23))
        return "hour";
    if (!Within(Minute, 0, 59))
        return "minute";
    // 60 is accepted as well as 0..59, which leaves room for a leap second.
    if (!Within(Second, 0, 60))
        return "second";
    // Level starts at 1, so 0 is refused here even though the date fields accept 0.
    if (!Within(Level, 1, MaxLevel))
        return "level";
    if (!Within(Mission, 1, LastMission))
        return "mission";
    if (!Within(Experience, 0, MaxExperience))
        return "experience";
    // Only the first MagicItemCount counts are checked; counts 6..9 may hold any value.
    for (int i = 0; i < MagicItemCount; ++i)
        if (!Within(ItemCounts[i], 0, MaxItemCount))
            return "item count";
    return nullptr;
}

// Builds the name from the digit after a fixed "0". For example, slot 3 gives "Savegame03.sav".
const char* SaveSlot::FileName(int slot)
{
    static char name[FileNameSize];
    if (slot < 0 || slot >= SlotCount)
        name[0] = '\0';
    else
        std::snprintf(name, sizeof name, "Savegame0%d.sav", slot);
    return name;
}

// FileName returns a shared static buffer that the next call overwrites, so the constructor copies
// it straight away into FileNameText.
SaveSlot::SaveSlot(MyEngine* app, int slot) : Slot(slot), FileNameText(), InUse(false), App(app), Record()
{
    if (slot < 0 || slot >= SlotCount) {
        Log("Savegame slot ");
        LogInt(slot);
        Log(" does not exist: it keeps no file\n");
    }
    // For a slot outside 0..9 this copies "", and that empty name is what makes Read, Write and
    // Delete do nothing.
    std::snprintf(FileNameText, sizeof FileNameText, "%s", FileName(slot));
    Reset();
}

// Only progress is cleared. The date, time, reserved word and counts are overwritten again by
// Capture or Read.
void SaveSlot::Reset()
{
    Record.Level = 1;
    Record.Mission = 1;
    Record.Experience = 0;
    std::memset(Record.ItemCounts, 0, sizeof Record.ItemCounts);
}

bool SaveSlot::Read()
{
    if (FileNameText[0] == '\0')
        return false;
    const std::string path = FileSystem::FindFile(FileNameText);
    if (path.empty())
        return false;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    // One byte more than a valid file is read, so a longer file shows up as 81 bytes read instead
    // of passing as exactly 80.
    std::uint8_t bytes[SaveGame::FileSize + 1];
    const std::size_t size = std::fread(bytes, 1, sizeof bytes, file);
    std::fclose(file);
    if (size != static_cast<std::size_t>(SaveGame::FileSize)) {
        LogSave(FileNameText, size < static_cast<std::size_t>(SaveGame::FileSize)
                                  ? "shorter than 80 bytes (" + std::to_string(size) + "), ignored"
                                  : std::string("longer than 80 bytes, ignored"));
        return false;
    }
    // The record is decoded into a copy and checked before it replaces Record, so a refused file
    // leaves both the slot's data and InUse untouched.
    SaveGame record = Record;
    record.FromBytes(bytes);
    if (const char* bad = record.BadField()) {
        LogSave(FileNameText, std::string("bad ") + bad + ", ignored");
        return false;
    }
    Record = record;
    InUse = true;
    return true;
}

bool SaveSlot::Write()
{
    // A slot that was never filled by Read or Capture is not written, so a cleared slot never
    // produces a file.
    if (!InUse || FileNameText[0] == '\0')
        return false;
    const std::string path = FileSystem::NewFilePath(FileNameText);
    if (path.empty())
        return false;
    std::uint8_t bytes[SaveGame::FileSize];
    Record.ToBytes(bytes);
    std::string reason;
    // The callback reports success only when all 80 bytes were written.
    const bool written = FileSystem::WriteReplacing(path, [&bytes](std::FILE* file) {
        return std::fwrite(bytes, 1, sizeof bytes, file) == sizeof bytes;
    }, &reason);
    if (!written)
        LogSave(FileNameText, "cannot be written: " + reason);
    return written;
}

// The in-memory state is cleared first, so a slot without a file is still emptied. A failure from
// remove is ignored.
void SaveSlot::Delete()
{
    InUse = false;
    Reset();
    if (FileNameText[0] == '\0')
        return;
    const std::string path = FileSystem::FindFile(FileNameText);
    if (!path.empty())
        std::remove(path.c_str());
}

// Item counts 6..9 and the reserved word are left as they were, so whatever Read brought into them
// is written back unchanged.
void SaveSlot::Capture(Player* player)
{
    if (player == nullptr)
        return;
    const LocalTime now = SystemInfo::GetLocalTime();
    Record.Year = now.Year;
    Record.Month = now.Month;
    Record.Day = now.Day;
    Record.Hour = now.Hour;
    Record.Minute = now.Minute;
    Record.Second = now.Second;
    const PlayerProgress progress = player->Progress();
    Record.Level = progress.Level;
    Record.Mission = progress.Mission;
    Record.Experience = progress.Experience;
    for (int i = 0; i < SaveGame::MagicItemCount; ++i)
        Record.ItemCounts[i] = progress.ItemCounts[i];
    InUse = true;
}

// Value-initialised, so any field of PlayerProgress not copied here stays zero.
PlayerProgress SaveSlot::Progress() const
{
    PlayerProgress progress{};
    progress.Level = Record.Level;
    progress.Mission = Record.Mission;
    progress.Experience = Record.Experience;
    for (int i = 0; i < SaveGame::MagicItemCount; ++i)
        progress.ItemCounts[i] = Record.ItemCounts[i];
    return progress;
}

// Every call returns the same static buffer, whose contents the next call replaces. Language 0
// gives day.month.year and language 1 gives month-day-year; a zero date shows as "00.00.0".
const char* SaveSlot::DateText() const
{
    static char text[TextSize];
    switch (GetLanguage()) {
    case 0:
        std::snprintf(text, sizeof text, "%02d.%02d.%d", static_cast<int>(Record.Day),
                      static_cast<int>(Record.Month), static_cast<int>(Record.Year));
        break;
    case 1:
        std::snprintf(text, sizeof text, "%02d-%02d-%d", static_cast<int>(Record.Month),
                      static_cast<int>(Record.Day), static_cast<int>(Record.Year));
        break;
    default:
        text[0] = '\0';
        break;
    }
    return text;
}

const char* SaveSlot::TimeText() const
{
    // All fields are zero-padded to two digits, for example "09:05:00".
    static char text[TextSize];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", static_cast<int>(Record.Hour),
                  static_cast<int>(Record.Minute), static_cast<int>(Record.Second));
    return text;
}

// The slot number is shown from 1, so slot 0 appears as "#01".
const char* SaveSlot::SlotText() const
{
    static char text[TextSize];
    if (!InUse) {
        std::snprintf(text, sizeof text, "%s", UiText(UiNewGame));
        return text;
    }
    char number[32];
    std::snprintf(number, sizeof number, " #%02d   ", static_cast<int>(Slot + 1));
    // This calls DateText and TimeText, each with its own static buffer, and copies the result
    // into this one.
    const std::string line = std::string(UiText(UiSavegame)) + number + DateText() + " " + TimeText();
    std::snprintf(text, sizeof text, "%s", line.c_str());
    return text;
}
