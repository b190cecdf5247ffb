// Tests of the save slots: file names, a save written and read back byte for byte with every word at its
// offset, damaged files refused, the item counts the game does not use carried along, and the slot texts.
#include "game/SaveGame.h"

#include "engine/Language.h"
#include "engine/Log.h"
#include "game/MyEngine.h"
#include "platform/FileSystem.h"
#include "platform/SystemInfo.h"
#include "platform/null/NullBackends.h"
#include "tests/support/FileText.h"
#include "tests/support/ScratchFolder.h"
#include "world/Player.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

// Reads the whole file as bytes; a file that cannot be opened reads as an empty vector, so a
// missing save shows up as size 0 rather than an exception.
std::vector<std::uint8_t> ReadBytes(const char* name)
{
    std::ifstream file(name, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Truncates and writes the bytes as they stand; an empty vector leaves an empty file, which the
// "empty" case of the damaged-file test relies on.
void WriteBytes(const char* name, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream file(name, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The text twin of ReadBytes, used for log.txt; a missing log reads as "".
std::string ReadText(const char* name)
{
    std::ifstream file(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Assembles a little-endian 32-bit word, the low byte first: bytes 84 03 00 00 give 0x384 = 900,
// and FF FF FF FF gives -1 through the cast to a signed word; offset + 3 must be inside the
// vector.
std::int32_t WordAt(const std::vector<std::uint8_t>& bytes, std::size_t offset)
{
    return static_cast<std::int32_t>(std::uint32_t(bytes[offset]) | std::uint32_t(bytes[offset + 1]) << 8 |
                                     std::uint32_t(bytes[offset + 2]) << 16 | std::uint32_t(bytes[offset + 3]) << 24);
}

// The inverse of WordAt: -1 becomes four 0xFF bytes and 900 becomes 84 03 00 00; it writes over
// the four bytes in place, so the vector must already be long enough.
void PutWordAt(std::vector<std::uint8_t>& bytes, std::size_t offset, std::int32_t value)
{
    const std::uint32_t v = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        bytes[offset + std::size_t(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A valid file: 14 July 2031, 18:05:09, level 4, mission 2, reserved 77, 900 points, counts 1..10.
std::vector<std::uint8_t> GoodFile()
{
    // Twenty words of four bytes each: year, month, day, hour, minute and second at 0..20, level
    // at 24, mission at 28, reserved at 32, experience at 36 and the ten counts at 40..76.
    std::vector<std::uint8_t> bytes(80, 0);
    const std::int32_t words[20] = {2031, 7, 14, 18, 5, 9, 4, 2, 77, 900, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    for (int i = 0; i < 20; ++i)
        PutWordAt(bytes, std::size_t(4 * i), words[i]);
    return bytes;
}

// Each test starts with English texts and a fixed clock, and reads and writes saves and log.txt by
// bare name in the working folder.
class SaveGameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetLanguage(1);
        // The clock a capture takes its date and time from; the capture test reads 2031, 7, 14,
        // 18, 5 and 9 back from the file.
        const LocalTime when = {2031, 7, 1, 14, 18, 5, 9, 0};
        SystemInfo::OverrideLocalTime(&when);
    }
    void TearDown() override
    {
        // Gives the real clock back and English again, since several tests switch to language 0 or
        // 2 and would otherwise leak that into later tests.
        SystemInfo::OverrideLocalTime(nullptr);
        SetLanguage(1);
    }

    ScratchFolder folder;
    NullBackends backends;
    // Declared after backends, so it is built after them and destroyed before them.
    MyEngine app{&backends};
};

TEST_F(SaveGameTest, FileNamesAndSlotNumbers)
{
    EXPECT_STREQ(SaveSlot::FileName(0), "Savegame00.sav");
    EXPECT_STREQ(SaveSlot::FileName(9), "Savegame09.sav");
    // Outside 0..9 the name is empty, not an error.
    EXPECT_STREQ(SaveSlot::FileName(10), "");
    EXPECT_STREQ(SaveSlot::FileName(-1), "");

    SaveSlot first(&app, 0);
    SaveSlot last(&app, 9);
    EXPECT_STREQ(first.FileNameText, "Savegame00.sav");
    EXPECT_STREQ(last.FileNameText, "Savegame09.sav");
    EXPECT_FALSE(first.InUse);
    EXPECT_EQ(first.Record.Level, 1);
    EXPECT_EQ(first.Record.Mission, 1);
    EXPECT_EQ(first.Record.Experience, 0);
    // A slot not in use lists as a new game, whatever its record holds.
    EXPECT_STREQ(first.SlotText(), "New Game");
    SetLanguage(0);
    EXPECT_STREQ(first.SlotText(), "Neues Spiel");

    first.InUse = true;
    first.Record.Year = 2031;
    first.Record.Month = 7;
    first.Record.Day = 14;
    first.Record.Hour = 18;
    first.Record.Minute = 5;
    first.Record.Second = 9;
    last.InUse = true;
    last.Record = first.Record;
    SetLanguage(1);
    // The number in the text is one-based (slot 0 is #01, slot 9 is #10). English puts the month
    // first as MM-DD-YYYY, and German gives DD.MM.YYYY.
    EXPECT_STREQ(first.SlotText(), "Savegame #01   07-14-2031 18:05:09");
    EXPECT_STREQ(last.SlotText(), "Savegame #10   07-14-2031 18:05:09");
    SetLanguage(0);
    EXPECT_STREQ(last.SlotText(), "Spielstand #10   14.07.2031 18:05:09");
}

TEST_F(SaveGameTest, DateAndTimeTextsPerLanguage)
{
    SaveSlot slot(&app, 2);
    slot.Record.Year = 2031;
    slot.Record.Month = 3;
    slot.Record.Day = 7;
    slot.Record.Hour = 9;
    slot.Record.Minute = 5;
    slot.Record.Second = 3;
    SetLanguage(0);
    EXPECT_STREQ(slot.DateText(), "07.03.2031");
    EXPECT_STREQ(slot.TimeText(), "09:05:03");
    SetLanguage(1);
    EXPECT_STREQ(slot.DateText(), "03-07-2031");
    EXPECT_STREQ(slot.TimeText(), "09:05:03");
    SetLanguage(2);
    // Language 2 has no date format, so the date is empty while the time is still given.
    EXPECT_STREQ(slot.DateText(), "");
    EXPECT_STREQ(slot.TimeText(), "09:05:03");
}

TEST_F(SaveGameTest, CapturedSaveIsWrittenAtItsOffsetsAndReadBackByteForByte)
{
    Player player(&app);
    player.Level = 4;
    player.Mission = 6;  // after the fifth mission
    player.Experience = 900;
    for (int i = 0; i < 10; ++i)
        player.ItemCounts[i] = 10 + i;

    SaveSlot slot(&app, 3);
    slot.Record.Reserved = 0;
    slot.Record.ItemCounts[7] = 55;  // carried along: not the player's
    // The capture takes the level, mission, experience and counts 0..5 from the player and the
    // date and time from the fixed clock. Counts 6..9 stay as the record had them: 0 at count 6
    // and 55 at count 7.
    slot.Capture(&player);
    EXPECT_TRUE(slot.InUse);
    ASSERT_TRUE(slot.Write());

    const std::vector<std::uint8_t> bytes = ReadBytes("Savegame03.sav");
    ASSERT_EQ(bytes.size(), 80u);
    EXPECT_EQ(WordAt(bytes, SaveGame::OffsetYear), 2031);
    EXPECT_EQ(WordAt(bytes, SaveGame::OffsetMonth), 7);
    EXPECT_EQ(WordAt(bytes, SaveGame::OffsetDay), 14);
    EXPECT_EQ(WordAt(bytes, SaveGame::OffsetHour), 18);
    EXPECT_EQ(WordAt(bytes, SaveGame::OffsetMinute), 5);
    EXPECT_EQ(WordAt(bytes, SaveGame::OffsetSecond), 9);
    EXPECT_EQ(WordAt(bytes, SaveGame::OffsetLevel), 4);
    EXPECT_EQ(WordAt(bytes, SaveGame::OffsetMission), 6);
    EXPECT_EQ(WordAt(bytes, SaveGame::OffsetReserved), 0);
    EXPECT_EQ(WordAt(bytes, SaveGame::OffsetExperience), 900);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(WordAt(bytes, std::size_t(40 + 4 * i)), 10 + i) << "count " << i;
    EXPECT_EQ(WordAt(bytes, 40 + 4 * 6), 0);
    EXPECT_EQ(WordAt(bytes, 40 + 4 * 7), 55);
    EXPECT_EQ(bytes[24], 4);  // little-endian: the low byte first
    EXPECT_EQ(bytes[25], 0);
    EXPECT_EQ(bytes[36], 900 & 0xFF);
    EXPECT_EQ(bytes[37], 900 >> 8);
    EXPECT_EQ(TemporaryFilesBeside("Savegame03.sav"), std::vector<std::string>());  // the temporary file is gone

    // A fresh slot reads it back, and writing that slot gives the same bytes.
    SaveSlot again(&app, 3);
    ASSERT_TRUE(again.Read());
    EXPECT_TRUE(again.InUse);
    EXPECT_EQ(again.Record.Mission, 6);
    EXPECT_EQ(again.Record.Experience, 900);
    // The file is removed first, so the bytes compared below can only come from the second Write.
    std::remove("Savegame03.sav");
    ASSERT_TRUE(again.Write());
    EXPECT_EQ(ReadBytes("Savegame03.sav"), bytes);
}

TEST_F(SaveGameTest, ReadTakesEveryWordAndUnusedCountsSurviveLaterSaves)
{
    // The record carries reserved 77 and counts 1..10, which the capture below must leave where it
    // does not write.
    WriteBytes("Savegame05.sav", GoodFile());
    SaveSlot slot(&app, 5);
    ASSERT_TRUE(slot.Read());
    EXPECT_EQ(slot.Record.Year, 2031);
    EXPECT_EQ(slot.Record.Month, 7);
    EXPECT_EQ(slot.Record.Day, 14);
    EXPECT_EQ(slot.Record.Hour, 18);
    EXPECT_EQ(slot.Record.Minute, 5);
    EXPECT_EQ(slot.Record.Second, 9);
    EXPECT_EQ(slot.Record.Level, 4);
    EXPECT_EQ(slot.Record.Mission, 2);
    EXPECT_EQ(slot.Record.Reserved, 77);
    EXPECT_EQ(slot.Record.Experience, 900);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(slot.Record.ItemCounts[i], i + 1);

    Player player(&app);
    player.Mission = 3;
    // Only the player's fields change. Reserved 77 and counts 6..9 (7..10) from the read file
    // reach the new save untouched.
    slot.Capture(&player);
    ASSERT_TRUE(slot.Write());
    const std::vector<std::uint8_t> bytes = ReadBytes("Savegame05.sav");
    ASSERT_EQ(bytes.size(), 80u);
    EXPECT_EQ(WordAt(bytes, SaveGame::OffsetMission), 3);
    EXPECT_EQ(WordAt(bytes, SaveGame::OffsetReserved), 77);
    for (int i = 6; i < 10; ++i)
        EXPECT_EQ(WordAt(bytes, std::size_t(40 + 4 * i)), i + 1) << "count " << i;

    // Applying the slot gives the player its level, mission, experience and the six magic items only.
    Player other(&app);
    // A value the player could not get from the slot, so the check below shows that ApplySaveSlot
    // leaves counts 6..9 alone.
    other.ItemCounts[8] = -3;
    other.ApplySaveSlot(slot.Progress());
    EXPECT_EQ(other.Mission, 3);
    EXPECT_EQ(other.Level, player.Level);
    EXPECT_EQ(other.ItemCounts[0], player.ItemCounts[0]);
    EXPECT_EQ(other.ItemCounts[8], -3);
}

TEST_F(SaveGameTest, DamagedFilesAreRefusedWithALogLine)
{
    struct Case {
        const char* What;
        std::vector<std::uint8_t> Bytes;
        std::string LogLine;
    };
    std::vector<Case> cases;
    // A short file's log line gives its length (0 here, 79 below); a long one's does not.
    cases.push_back({"empty", {}, "Savegame Savegame01.sav: shorter than 80 bytes (0), ignored\n"});
    std::vector<std::uint8_t> bytes = GoodFile();
    bytes.resize(79);
    cases.push_back({"short", bytes, "Savegame Savegame01.sav: shorter than 80 bytes (79), ignored\n"});
    bytes = GoodFile();
    bytes.push_back(0);
    cases.push_back({"oversized", bytes, "Savegame Savegame01.sav: longer than 80 bytes, ignored\n"});
    const struct {
        std::size_t Offset;
        std::int32_t Value;
        const char* Field;
    } badWords[] = {
        {SaveGame::OffsetMission, 0, "mission"},   {SaveGame::OffsetMission, 7, "mission"},
        {SaveGame::OffsetMission, -1, "mission"},  {SaveGame::OffsetLevel, 0, "level"},
        {SaveGame::OffsetExperience, -5, "experience"},
        {SaveGame::OffsetExperience, 0x7FFFFFFF, "experience"},
        {SaveGame::OffsetMonth, 13, "month"},      {SaveGame::OffsetDay, 32, "day"},
        {SaveGame::OffsetHour, 24, "hour"},        {SaveGame::OffsetMinute, -1, "minute"},
        {SaveGame::OffsetYear, 100000, "year"},    {SaveGame::OffsetItemCounts + 4 * 5, -2, "item count"},
    };
    // Each bad word goes alone into an otherwise good file. Mission 0, 7 and -1 are refused, while
    // 6 is taken below. Count 5 at -2 is refused, while count 9 at -9 is taken below, so only the
    // first six counts are checked.
    for (const auto& bad : badWords) {
        bytes = GoodFile();
        PutWordAt(bytes, bad.Offset, bad.Value);
        cases.push_back({bad.Field, bytes, std::string("Savegame Savegame01.sav: bad ") + bad.Field + ", ignored\n"});
    }

    for (const Case& c : cases) {
        WriteBytes("Savegame01.sav", c.Bytes);
        SaveSlot slot(&app, 1);
        // A value the file does not hold, so a refused read can be seen to leave the record
        // untouched.
        slot.Record.Year = 1999;
        EXPECT_FALSE(slot.Read()) << c.What;
        EXPECT_FALSE(slot.InUse) << c.What;
        EXPECT_EQ(slot.Record.Year, 1999) << c.What;  // nothing taken from the file
        EXPECT_EQ(slot.Record.Mission, 1) << c.What;
        // The log grows across the cases, so each line is searched for rather than compared whole.
        EXPECT_NE(ReadText("log.txt").find(c.LogLine), std::string::npos) << c.What << "\n" << ReadText("log.txt");
    }

    // Values at the edges of their ranges are taken: zeros for a date, mission 6, counts 6..9 anything.
    bytes = GoodFile();
    // Bytes 0..23 are the six date and time words; all zeros (year, month and day 0 as well) still
    // count as in range.
    for (std::size_t offset = 0; offset < 24; offset += 4)
        PutWordAt(bytes, offset, 0);
    PutWordAt(bytes, SaveGame::OffsetMission, 6);
    // The reserved word is taken with any value, even a negative one.
    PutWordAt(bytes, SaveGame::OffsetReserved, -123);
    PutWordAt(bytes, 40 + 4 * 9, -9);
    WriteBytes("Savegame01.sav", bytes);
    SaveSlot slot(&app, 1);
    EXPECT_TRUE(slot.Read());
    EXPECT_EQ(slot.Record.ItemCounts[9], -9);
}

// Each field of the date and the time, just inside its range and just outside it: a value inside is taken
// and listed as it stands, one outside marks the file damaged (logged and ignored, the slot listed as a new
// game), so that no slot is listed with a nonsense time such as 18:05:4000. A second of 60 is a leap second.
TEST_F(SaveGameTest, ADateOrTimeFieldOutsideItsRangeMarksTheFileDamaged)
{
    const struct {
        std::size_t Offset;
        std::int32_t Value;
        const char* Field;  // null: taken
        const char* Listed;
    } cases[] = {
        {SaveGame::OffsetSecond, 4000, "second", "New Game"},
        {SaveGame::OffsetSecond, 61, "second", "New Game"},
        {SaveGame::OffsetSecond, -1, "second", "New Game"},
        {SaveGame::OffsetSecond, 60, nullptr, "Savegame #02   07-14-2031 18:05:60"},
        {SaveGame::OffsetSecond, 0, nullptr, "Savegame #02   07-14-2031 18:05:00"},
        {SaveGame::OffsetMinute, 60, "minute", "New Game"},
        {SaveGame::OffsetMinute, -1, "minute", "New Game"},
        {SaveGame::OffsetMinute, 59, nullptr, "Savegame #02   07-14-2031 18:59:09"},
        {SaveGame::OffsetHour, 24, "hour", "New Game"},
        {SaveGame::OffsetHour, -1, "hour", "New Game"},
        {SaveGame::OffsetHour, 23, nullptr, "Savegame #02   07-14-2031 23:05:09"},
        {SaveGame::OffsetHour, 0, nullptr, "Savegame #02   07-14-2031 00:05:09"},
        {SaveGame::OffsetDay, 32, "day", "New Game"},
        {SaveGame::OffsetDay, -1, "day", "New Game"},
        {SaveGame::OffsetDay, 31, nullptr, "Savegame #02   07-31-2031 18:05:09"},
        {SaveGame::OffsetMonth, 13, "month", "New Game"},
        {SaveGame::OffsetMonth, -1, "month", "New Game"},
        {SaveGame::OffsetMonth, 12, nullptr, "Savegame #02   12-14-2031 18:05:09"},
        {SaveGame::OffsetYear, 10000, "year", "New Game"},
        {SaveGame::OffsetYear, -1, "year", "New Game"},
        {SaveGame::OffsetYear, 9999, nullptr, "Savegame #02   07-14-9999 18:05:09"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "word at " << c.Offset << " = " << c.Value);
        std::vector<std::uint8_t> bytes = GoodFile();
        PutWordAt(bytes, c.Offset, c.Value);
        WriteBytes("Savegame01.sav", bytes);
        // Together with the removal below, this leaves only this case's lines in the log, which is
        // then compared whole, as "" when the value is taken.
        LogRestart();
        std::remove("log.txt");
        SaveSlot slot(&app, 1);
        // Taken only when no field is named. From the cases: second 0..60, minute 0..59, hour
        // 0..23, day up to 31, month up to 12 and year up to 9999; slot 1 lists as #02.
        EXPECT_EQ(slot.Read(), c.Field == nullptr);
        EXPECT_EQ(slot.InUse, c.Field == nullptr);
        EXPECT_STREQ(slot.SlotText(), c.Listed);
        const std::string log = ReadText("log.txt");
        if (c.Field != nullptr)
            EXPECT_EQ(log, std::string("Savegame Savegame01.sav: bad ") + c.Field + ", ignored\n");
        else
            EXPECT_EQ(log, "");
    }
}

TEST_F(SaveGameTest, MissingFilesAndSlotsWithoutAFile)
{
    SaveSlot slot(&app, 4);
    EXPECT_FALSE(slot.Read());
    EXPECT_FALSE(slot.InUse);
    // Write refuses a slot not in use and creates no file.
    EXPECT_FALSE(slot.Write());  // not in use: nothing written
    EXPECT_FALSE(std::ifstream("Savegame04.sav").good());

    // Deleting a slot whose file is missing still resets it.
    slot.InUse = true;
    slot.Record.Mission = 4;
    // Delete puts the record back to its defaults (mission 1) and clears InUse even when there is
    // no file to remove.
    slot.Delete();
    EXPECT_FALSE(slot.InUse);
    EXPECT_EQ(slot.Record.Mission, 1);

    // Deleting removes the file.
    WriteBytes("Savegame04.sav", GoodFile());
    ASSERT_TRUE(slot.Read());
    slot.Delete();
    EXPECT_FALSE(slot.InUse);
    EXPECT_FALSE(std::ifstream("Savegame04.sav").good());

    // A slot number outside 0..9 keeps no file at all.
    SaveSlot outside(&app, 12);
    EXPECT_STREQ(outside.FileNameText, "");
    outside.InUse = true;
    // Even marked in use, a slot without a file name neither writes nor reads, and says so in the
    // log.
    EXPECT_FALSE(outside.Write());
    EXPECT_FALSE(outside.Read());
    EXPECT_NE(ReadText("log.txt").find("Savegame slot 12 does not exist"), std::string::npos);
}

TEST_F(SaveGameTest, AFailedSaveKeepsTheOldFile)
{
    struct HookOff {
        // Turns the failure hook off even when an ASSERT leaves the test early, so later tests
        // replace files normally.
        ~HookOff() { FileSystem::FailReplacingAt(FileSystem::ReplacingStep::None); }
    } hookOff;
    WriteBytes("Savegame06.sav", GoodFile());
    SaveSlot slot(&app, 6);
    ASSERT_TRUE(slot.Read());
    slot.Record.Mission = 5;
    // A save the player made read-only is not replaced (whoever runs the game), nor one whose new data cannot
    // be renamed into place.
    ASSERT_EQ(::chmod("Savegame06.sav", 0444), 0);
    // The log gives the reason as the system's text for the error, "Permission denied" here.
    EXPECT_FALSE(slot.Write());
    EXPECT_EQ(ReadBytes("Savegame06.sav"), GoodFile());
    ASSERT_EQ(::chmod("Savegame06.sav", 0644), 0);
    // Makes the rename step fail, which the log reports as "Input/output error" below.
    FileSystem::FailReplacingAt(FileSystem::ReplacingStep::Rename);
    EXPECT_FALSE(slot.Write());
    FileSystem::FailReplacingAt(FileSystem::ReplacingStep::None);
    EXPECT_EQ(ReadBytes("Savegame06.sav"), GoodFile());
    // A failed rename leaves no temporary file behind.
    EXPECT_EQ(TemporaryFilesBeside("Savegame06.sav"), std::vector<std::string>());
    // Each is logged with its reason.
    const std::string log = ReadText("log.txt");
    const std::size_t readOnly = log.find("Savegame Savegame06.sav: cannot be written: Permission denied\n");
    ASSERT_NE(readOnly, std::string::npos) << log;
    // The search starts at the first line, so the rename failure must be logged after the
    // permission failure.
    EXPECT_NE(log.find("Savegame Savegame06.sav: cannot be written: Input/output error\n", readOnly), std::string::npos)
        << log;

    // Something standing at the name the temporary file once had is no obstacle.
    std::filesystem::create_directories("Savegame06.sav.tmp/blocked");
    // With the hook off, the write goes through and mission 5 lands in the file.
    EXPECT_TRUE(slot.Write());
    EXPECT_EQ(WordAt(ReadBytes("Savegame06.sav"), SaveGame::OffsetMission), 5);
}
// A save into a folder where nothing can be written (here the working folder, deleted while the game runs, as
// a clean rebuild does to a game started in the build folder) fails with a log line that says why.
TEST_F(SaveGameTest, ASaveIntoAFolderWhereWritingFailsIsLoggedWithTheReason)
{
    Log("The working folder goes\n");  // the log stays where the game started
    const std::filesystem::path started = std::filesystem::current_path();
    ASSERT_TRUE(std::filesystem::create_directory("gone"));
    ASSERT_EQ(::chdir("gone"), 0);
    // The process now sits in a deleted folder, where creating any file fails with "No such file
    // or directory".
    ASSERT_TRUE(std::filesystem::remove(started / "gone"));
    SaveSlot slot(&app, 2);
    // Captures the engine's own player, so the slot holds a full record.
    slot.Capture(app.Player);
    slot.InUse = true;
    const bool written = slot.Write();
    // Goes back before any check, so the log is read from the folder it was written to and later
    // tests do not run in a deleted folder.
    ASSERT_EQ(::chdir(started.c_str()), 0);
    EXPECT_FALSE(written);
    EXPECT_NE(ReadText("log.txt").find("Savegame Savegame02.sav: cannot be written: No such file or directory\n"),
              std::string::npos)
        << ReadText("log.txt");
}
} // namespace
