// Tests of the log file: appended in UTF-8, emptied once per run, and a working folder too long for the path
// buffer falling back to "log.txt" in that folder.
#include "engine/Log.h"

#include "tests/support/FileText.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <string>

namespace {

// CTest runs the cases side by side in one folder: each case logs in a folder of its own.
class LogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(::getcwd(start, sizeof start), nullptr);
        const std::string folder = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        ::mkdir(folder.c_str(), 0755);
        ASSERT_EQ(::chdir(folder.c_str()), 0);
        LogRestart();
    }
    void TearDown() override
    {
        ASSERT_EQ(::chdir(start), 0);
        LogRestart();
    }
    char start[4096] = "";
};

TEST_F(LogTest, TextIsAppendedUnchanged)
{
    Log("abc");
    Log("def");
    Log("\n");
    LogInt(-42);
    LogInt(7);
    Log(nullptr);
    EXPECT_EQ(LogText(), "abcdef\n-427");
}

// The game's names and texts are Windows-1252 bytes and are written in UTF-8; what is UTF-8 already (a path on
// disk, a library's message) is written as it stands, also where both meet in one message. A byte that begins
// no UTF-8 character (a lone lead byte, an overlong form, a surrogate) is a Windows-1252 one.
TEST_F(LogTest, TheGamesWindows1252TextsAreWrittenInUtf8AndUtf8TextsAsTheyStand)
{
    const struct {
        const char* What;
        const char* Text;
        const char* Written;
    } cases[] = {
        {"a sound's name", "sounds\\k\xFC" "rbisgeschoss.wav not found!\n",
         "sounds\\k\xC3\xBC" "rbisgeschoss.wav not found!\n"},
        {"a German message", "Gr\xF6\xDF" "e, H\xE4user, \xDC" "ber",
         "Gr\xC3\xB6\xC3\x9F" "e, H\xC3\xA4user, \xC3\x9C" "ber"},
        {"the characters 128 to 159", "\x80\x84\x9F\x81", "\xE2\x82\xAC\xE2\x80\x9E\xC5\xB8\xC2\x81"},
        {"a text in UTF-8", "/home/j\xC3\xB6rg/Spiele \xE2\x82\xAC \xF0\x9F\x8E\x83",
         "/home/j\xC3\xB6rg/Spiele \xE2\x82\xAC \xF0\x9F\x8E\x83"},
        {"a path on disk with the game's name in it", "/HOME/J\xC3\xB6RG\\TEXTURES\\gr\xFCn.bmp",
         "/HOME/J\xC3\xB6RG\\TEXTURES\\gr\xC3\xBCn.bmp"},
        {"a lead byte at the end", "ende \xC3", "ende \xC3\x83"},
        {"a lead byte before a letter", "\xE4x", "\xC3\xA4x"},
        {"an overlong form", "\xC0\xAF", "\xC3\x80\xC2\xAF"},
        {"a surrogate", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", "\xC3\xB4\xC2\x90\xE2\x82\xAC\xE2\x82\xAC"},
    };
    for (const auto& c : cases) {
        LogRestart();
        Log(c.Text);
        EXPECT_EQ(LogText(), c.Written) << c.What;
    }
}

TEST_F(LogTest, ARestartEmptiesTheFile)
{
    Log("first run\n");
    LogRestart();
    Log("second run\n");
    EXPECT_EQ(LogText(), "second run\n");
}

TEST_F(LogTest, LongWorkingFolderFallsBackToRelativeName)
{
    // Seven folders of 180 characters: the working folder's path is longer than 1024 bytes.
    const std::string part(180, 'd');
    for (int i = 0; i < 7; ++i) {
        ::mkdir(part.c_str(), 0755);
        ASSERT_EQ(::chdir(part.c_str()), 0);
    }
    char deep[4096];
    ASSERT_NE(::getcwd(deep, sizeof deep), nullptr);
    ASSERT_GT(std::string(deep).size(), 1024u);

    LogRestart();
    Log("deep\n");
    const std::string written = LogText();
    ::unlink("log.txt");
    EXPECT_EQ(written, "deep\n");
}

} // namespace
