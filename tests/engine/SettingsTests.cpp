// Tests of the settings store: line forms and their quirks, case-insensitive keys, write order, the entry
// limit, and saving through a temporary file so a failed write leaves the old file intact.
#include "engine/Settings.h"

#include "tests/support/FileText.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// CTest runs the cases of this program side by side in one folder: every case has its own file.
std::string fileName;
// Points into fileName, which SetUp sets for each test.
const char* kFile = "";

// Binary mode keeps a "\r\n" in the text exactly as written.
void WriteFile(const char* name, const std::string& text)
{
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out << text;
}

bool FileExists(const char* name)
{
    struct stat info;
    return ::stat(name, &info) == 0;
}

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The file is named after the running test, so cases run side by side never share it.
        fileName = std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".cfg";
        kFile = fileName.c_str();
        std::remove(kFile);
        // -1 switches off the injected write failure; TearDown does the same, so a failing case
        // cannot pass it on.
        Settings::FailWritesAfterLines(-1);
    }
    void TearDown() override
    {
        Settings::FailWritesAfterLines(-1);
        ::chmod(kFile, 0644);
        std::remove(kFile);
    }

    // Parses one line into a fresh copy of the text (ParseLine cuts the line in place).
    static bool Parse(Settings& settings, const char* line)
    {
        char buffer[1024];
        // The copy is writable and holds at most 1023 characters plus the terminator.
        std::snprintf(buffer, sizeof buffer, "%s", line);
        return settings.ParseLine(buffer);
    }
};

TEST_F(SettingsTest, DefaultFileNameAndEmptyStore)
{
    Settings settings(nullptr);
    EXPECT_STREQ(settings.FileName, "settings.cfg");
    EXPECT_EQ(settings.EntryCount, 0);
    int value = 7;
    // A missing key returns false and still writes the default; GetBool instead leaves its output
    // alone.
    EXPECT_FALSE(settings.GetInt("WindowWidth", &value, 640));
    EXPECT_EQ(value, 640);
    bool flag = true;
    EXPECT_FALSE(settings.GetBool("VSync", &flag));
    EXPECT_TRUE(flag);  // left unchanged
}

TEST_F(SettingsTest, ValueFormsOfALine)
{
    Settings settings(kFile);
    const struct {
        const char* line;
        const char* key;
        int flags;
        int intValue;
        bool boolValue;
        const char* text;
    } cases[] = {
        {"WindowWidth=1024;\n", "WindowWidth", SettingsEntry::HasInt, 1024, false, ""},
        {"FullScreen=true;\n", "FullScreen", SettingsEntry::HasBool, 0, true, ""},
        {"VSync=False;\n", "VSync", SettingsEntry::HasBool, 0, false, ""},
        {"MouseSensitivity=50\n", "MouseSensitivity", SettingsEntry::HasInt, 50, false, ""},
        // Without ";" the value carries the line end: not a bool, but the integer 0.
        {"PlayMusic=TRUE\n", "PlayMusic", SettingsEntry::HasInt, 0, false, ""},
        {"Key=abc;\n", "Key", SettingsEntry::HasInt, 0, false, ""},
        {"Neg=  -42xyz;\n", "Neg", SettingsEntry::HasInt, -42, false, ""},
        {"Name=\"abc\";\n", "Name", SettingsEntry::HasText, 0, false, "abc"},
        {"Lone=\";\n", "Lone", SettingsEntry::HasText, 0, false, ""},
        {"==Lead=3;\n", "Lead", SettingsEntry::HasInt, 3, false, ""},
        {"Key =5;\n", "Key ", SettingsEntry::HasInt, 5, false, ""},  // nothing is trimmed
        {"Huge=99999999999;\n", "Huge", SettingsEntry::HasInt, 2147483647, false, ""},
    };
    // From the cases: the value ends at ";" when there is one, and a quoted value is text. TRUE or
    // FALSE, in any case, is a bool. Anything else is read as an integer: leading blanks are
    // skipped, trailing junk is ignored, a non-number gives 0, and overflow is held at 2147483647.
    // Leading "=" signs before the key are skipped, and nothing is trimmed from the key.
    for (const auto& c : cases) {
        EXPECT_TRUE(Parse(settings, c.line)) << c.line;
        const SettingsEntry* entry = settings.Find(c.key, false);
        ASSERT_NE(entry, nullptr) << c.line;
        EXPECT_STREQ(entry->Name, c.key);
        EXPECT_EQ(entry->TypeFlags, c.flags) << c.line;
        EXPECT_EQ(entry->IntValue, c.intValue) << c.line;
        EXPECT_EQ(entry->BoolValue, c.boolValue) << c.line;
        EXPECT_STREQ(entry->TextValue, c.text) << c.line;
        // Clearing the flags lets a reused key such as "Key" show only its new type.
        settings.Find(c.key, false)->TypeFlags = 0;  // the next case may reuse the key
    }
}

TEST_F(SettingsTest, LinesWithoutAnEntry)
{
    Settings settings(kFile);
    // A line needs an "=", a non-empty key and a non-empty value; without them no entry is made.
    const char* lines[] = {"no equals sign\n", "=;\n", "=5;\n", "Key=;\n", "Key=", "", "\n"};
    for (const char* line : lines)
        EXPECT_FALSE(Parse(settings, line)) << line;
    EXPECT_EQ(settings.EntryCount, 0);
}

TEST_F(SettingsTest, KeysMatchWithoutCaseAndKeepTheFirstName)
{
    Settings settings(kFile);
    Parse(settings, "WindowWidth=800;\n");
    // Matching ignores case: the second line updates the same entry, which keeps the first
    // spelling of the name and takes the last value.
    Parse(settings, "windowwidth=1024;\n");
    EXPECT_EQ(settings.EntryCount, 1);
    int width = 0;
    EXPECT_TRUE(settings.GetInt("WINDOWWIDTH", &width, 0));
    EXPECT_EQ(width, 1024);
    EXPECT_STREQ(settings.Entries[0]->Name, "WindowWidth");

    std::string longName(600, 'k');
    // Names longer than 511 characters are cut to 511.
    ASSERT_TRUE(settings.SetInt(longName.c_str(), 1));
    EXPECT_EQ(std::string(settings.Entries[1]->Name), std::string(511, 'k'));
}

TEST_F(SettingsTest, GetIntReadsTheIntWhateverTheType)
{
    Settings settings(kFile);
    settings.SetBool("Flag", true);
    int value = 5;
    // A bool entry still answers GetInt, giving its IntValue of 0 and returning true.
    EXPECT_TRUE(settings.GetInt("Flag", &value, 9));
    EXPECT_EQ(value, 0);
}

TEST_F(SettingsTest, RoundTripKeepsUnknownKeysAndFullScreenEntry)
{
    WriteFile(kFile,
              "FullScreen=true;\nUnknownKey=17;\nTitle=\"My Game\";\nWindowWidth=800;\r\nInvertMouse=FALSE;\r\n");
    {
        Settings settings(kFile);
        settings.Load();
        bool full = false;
        EXPECT_TRUE(settings.GetBool("FullScreen", &full));
        EXPECT_TRUE(full);
        int width = 0;
        settings.GetInt("WindowWidth", &width, 0);
        EXPECT_EQ(width, 800);  // a Windows line end is read as one
        // What the engine writes at the end: "Fullscreen" updates the entry "FullScreen".
        settings.SetBool("Fullscreen", false);
        settings.SetInt("WindowWidth", 1024);
        settings.SetInt("WindowHeight", 768);
        // Save keeps the loaded order and the unknown keys, writes bools as TRUE or FALSE, and
        // appends new keys at the end. Every line end becomes "\n".
        EXPECT_TRUE(settings.Save());
    }
    EXPECT_EQ(FileText(kFile), "FullScreen=FALSE;\nUnknownKey=17;\nTitle=\"My Game\";\nWindowWidth=1024;\n"
                               "InvertMouse=FALSE;\nWindowHeight=768;\n");
    // Saving goes through a temporary file, and none may be left beside the target.
    EXPECT_EQ(TemporaryFilesBeside(kFile), std::vector<std::string>());

    Settings fresh(kFile);
    fresh.SetBool("Fullscreen", true);
    EXPECT_STREQ(fresh.Entries[0]->Name, "Fullscreen");  // a new entry only when the file had none
}

TEST_F(SettingsTest, EntryWithSeveralTypesWritesIntThenBoolThenText)
{
    {
        Settings settings(kFile);
        settings.SetString("Multi", "x");
        settings.SetBool("Multi", true);
        settings.SetInt("Multi", -3);
        ASSERT_TRUE(settings.Save());
    }
    // An entry with three types writes three lines: int first, then bool, then text. Loading them
    // back merges them into one entry.
    EXPECT_EQ(FileText(kFile), "Multi=-3;\nMulti=TRUE;\nMulti=\"x\";\n");
    Settings settings(kFile);
    settings.Load();
    ASSERT_EQ(settings.EntryCount, 1);
    const SettingsEntry* entry = settings.Entries[0];
    EXPECT_EQ(entry->TypeFlags, SettingsEntry::HasInt | SettingsEntry::HasBool | SettingsEntry::HasText);
    EXPECT_EQ(entry->IntValue, -3);
    EXPECT_TRUE(entry->BoolValue);
    EXPECT_STREQ(entry->TextValue, "x");
}

TEST_F(SettingsTest, LoadCreatesAMissingFileEmpty)
{
    Settings settings(kFile);
    // A missing file is created empty.
    settings.Load();
    EXPECT_TRUE(FileExists(kFile));
    EXPECT_EQ(FileText(kFile), "");
    EXPECT_EQ(settings.EntryCount, 0);
}

TEST_F(SettingsTest, LoadNeverRewritesAFileItCannotRead)
{
    // Root can read a mode-0 file, so this part runs only for other users.
    if (::geteuid() != 0) {
        WriteFile(kFile, "Keep=1;\n");
        ASSERT_EQ(::chmod(kFile, 0), 0);
        Settings settings(kFile);
        settings.Load();
        EXPECT_EQ(settings.EntryCount, 0);
        ::chmod(kFile, 0644);
        EXPECT_EQ(FileText(kFile), "Keep=1;\n");
    }
    // Something that exists under the name but cannot be opened (even by root): a socket.
    const std::string socketName = std::string(kFile) + ".socket";
    const char* name = socketName.c_str();
    std::remove(name);
    const int socketFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(socketFd, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    // snprintf cuts the path to fit sun_path.
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", name);
    ASSERT_EQ(::bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    Settings settings(name);
    // Load cannot open the socket and leaves it in place.
    settings.Load();
    EXPECT_EQ(settings.EntryCount, 0);
    struct stat info;
    ASSERT_EQ(::stat(name, &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));  // not replaced by an empty file
    ::close(socketFd);
    std::remove(name);
}

TEST_F(SettingsTest, LoadLeavesAFolderOfTheNameAlone)
{
    const std::string folderName = std::string(kFile) + ".folder";
    const char* folder = folderName.c_str();
    ::rmdir(folder);
    ASSERT_EQ(::mkdir(folder, 0755), 0);
    Settings settings(folder);
    settings.Load();
    settings.SetInt("A", 1);
    // Saving over a folder fails, and the folder is left as it was.
    EXPECT_FALSE(settings.Save());
    struct stat info;
    ASSERT_EQ(::stat(folder, &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(TemporaryFilesBeside(folderName), std::vector<std::string>());
    ::rmdir(folder);
}

TEST_F(SettingsTest, LongLinesAreReadInPieces)
{
    std::string line = "A=" + std::string(1030, '7') + ";\n";
    // The long line comes first, so reading B shows that the next line is still parsed correctly
    // after it.
    WriteFile(kFile, line + "B=2;\n");
    Settings settings(kFile);
    settings.Load();
    int b = 0;
    EXPECT_TRUE(settings.GetInt("B", &b, 0));
    EXPECT_EQ(b, 2);
    int a = 0;
    EXPECT_TRUE(settings.GetInt("A", &a, 0));
    EXPECT_EQ(a, 2147483647);  // 1021 digits held at the end of the int range
}

TEST_F(SettingsTest, FailedWriteLeavesTheOldFileIntact)
{
    const std::string old = "WindowWidth=800;\nWindowHeight=600;\nPlayMusic=TRUE;\n";
    WriteFile(kFile, old);
    Settings settings(kFile);
    settings.Load();
    settings.SetInt("WindowWidth", 1600);
    settings.SetInt("ParticleDetail", 50);
    // Four lines are due, so failing after 0, 1 or 3 lines covers a failure before the first line,
    // one after the first, and one just before the last.
    for (int failAfter : {0, 1, 3}) {
        Settings::FailWritesAfterLines(failAfter);
        EXPECT_FALSE(settings.Save()) << failAfter;
        EXPECT_EQ(FileText(kFile), old) << failAfter;
        EXPECT_EQ(TemporaryFilesBeside(kFile), std::vector<std::string>());
        std::string reason;
        // When given a reason pointer, a failed save fills it with the system's error text.
        EXPECT_FALSE(settings.Save(&reason)) << failAfter;
        EXPECT_EQ(reason, "No space left on device") << failAfter;  // what the full disk says
    }
    Settings::FailWritesAfterLines(-1);
    std::string reason = "(none)";
    // A successful save leaves the reason as it was.
    EXPECT_TRUE(settings.Save(&reason));
    EXPECT_EQ(reason, "(none)");
    // The known key is updated in place and the new key appended.
    EXPECT_EQ(FileText(kFile), "WindowWidth=1600;\nWindowHeight=600;\nPlayMusic=TRUE;\nParticleDetail=50;\n");
}

// A "settings.cfg" that is a link to the player's own file, and one the player made read-only.
TEST_F(SettingsTest, SavingWritesALinkedFileAndLeavesAReadOnlyOne)
{
    const std::string target = std::string(kFile) + ".mine";
    WriteFile(target.c_str(), "WindowWidth=800;\n");
    ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
    ASSERT_EQ(::symlink(target.c_str(), kFile), 0);
    {
        Settings settings(kFile);
        settings.Load();
        settings.SetInt("WindowWidth", 1024);
        // The save writes through the link: the link stays, and the target keeps mode 0600 and
        // gets the new text.
        EXPECT_TRUE(settings.Save());
    }
    struct stat info;
    ASSERT_EQ(::lstat(kFile, &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, mode_t(0600));
    EXPECT_EQ(FileText(target), "WindowWidth=1024;\n");
    EXPECT_EQ(TemporaryFilesBeside(target), std::vector<std::string>());

    ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
    {
        Settings settings(kFile);
        settings.Load();
        settings.SetInt("WindowWidth", 1600);
        // A read-only target makes Save fail and keeps its text unchanged.
        EXPECT_FALSE(settings.Save());
    }
    EXPECT_EQ(FileText(target), "WindowWidth=1024;\n");
    ::chmod(target.c_str(), 0644);
    std::remove(target.c_str());
}

TEST_F(SettingsTest, FullStoreRefusesNewKeysButUpdatesKnownOnes)
{
    std::string text;
    for (int i = 0; i < 1023; ++i)
        text += "Key" + std::to_string(i) + "=" + std::to_string(i) + ";\n";
    text += "WindowWidth=1;\n";  // the 1024th key is dropped
    WriteFile(kFile, text);
    Settings settings(kFile);
    settings.Load();
    // The store holds at most 1023 entries, so the last line of the file is dropped.
    EXPECT_EQ(settings.EntryCount, 1023);
    // Once the store is full, new keys are refused.
    EXPECT_FALSE(settings.SetInt("WindowWidth", 800));
    EXPECT_FALSE(settings.SetBool("PlayMusic", true));
    // Known keys still update: "key5" matches "Key5" regardless of case.
    EXPECT_TRUE(settings.SetInt("key5", 55));
    int value = 0;
    settings.GetInt("Key5", &value, 0);
    EXPECT_EQ(value, 55);
    // Find with true as its second argument also returns null when the store is full.
    EXPECT_EQ(settings.Find("Another", true), nullptr);
}

} // namespace
