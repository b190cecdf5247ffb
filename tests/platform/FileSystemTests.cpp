// The data-name helper: separators, letter case, Windows-1252 names, and names that would leave the folder.
#include "platform/FileSystem.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/stat.h>

namespace {

void Touch(const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    std::fclose(file);
}

TEST(FileSystem, FindsWindowsNamesWithoutRegardToCase)
{
    ::mkdir("fs_case", 0755);
    ::mkdir("fs_case/textures", 0755);
    Touch("fs_case/textures/font.bmp");
    EXPECT_EQ(FileSystem::FindFile("TEXTURES\\FONT.BMP", "fs_case"), "fs_case/textures/font.bmp");
    EXPECT_EQ(FileSystem::FindFile("textures//Font.bmp", "fs_case"), "fs_case/textures/font.bmp");
    EXPECT_EQ(FileSystem::FindFile("textures\\missing.bmp", "fs_case"), "");
}

TEST(FileSystem, FindsWindows1252NameStoredInUtf8)
{
    ::mkdir("fs_1252", 0755);
    Touch("fs_1252/k\xC3\xBCrbisgeschoss.wav");  // "kürbisgeschoss.wav" in UTF-8
    EXPECT_EQ(FileSystem::FindFile("K\xFCRBISGESCHOSS.WAV", "fs_1252"), "fs_1252/k\xC3\xBCrbisgeschoss.wav");
    EXPECT_EQ(FileSystem::Windows1252ToUtf8("\x80"), "\xE2\x82\xAC");
}

TEST(FileSystem, RefusesNamesThatLeaveTheFolder)
{
    Touch("outside.txt");
    ::mkdir("fs_inside", 0755);
    EXPECT_EQ(FileSystem::FindFile("../outside.txt", "fs_inside"), "");
    EXPECT_EQ(FileSystem::FindFile("a\\..\\..\\outside.txt", "fs_inside"), "");
    EXPECT_EQ(FileSystem::FindFile("/etc/passwd"), "");
    EXPECT_EQ(FileSystem::FindFile("C:\\windows\\win.ini"), "");
    EXPECT_EQ(FileSystem::NewFilePath("../x"), "");
    EXPECT_EQ(FileSystem::FindFile("outside.txt"), "outside.txt");
}

TEST(FileSystem, NewFilesKeepTheGivenNameInsideExistingFolders)
{
    ::mkdir("fs_new", 0755);
    ::mkdir("fs_new/Saves", 0755);
    EXPECT_EQ(FileSystem::NewFilePath("saves\\Savegame0.sav", "fs_new"), "fs_new/Saves/Savegame0.sav");
    Touch("fs_new/Saves/savegame1.sav");
    EXPECT_EQ(FileSystem::NewFilePath("SAVES\\Savegame1.sav", "fs_new"), "fs_new/Saves/savegame1.sav");
}

} // namespace
