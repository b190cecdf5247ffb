// Tests of the log file: appended unchanged, emptied once per run, and a working folder too long for the
// path buffer falling back to "log.txt" in that folder.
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
