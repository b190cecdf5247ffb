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

TEST(FileSystem, ExistsAndOpenGoThroughTheSameLookup)
{
    ::mkdir("fs_open", 0755);
    ::mkdir("fs_open/Sounds", 0755);
    {
        std::FILE* file = std::fopen("fs_open/Sounds/Menu.MP3", "wb");
        ASSERT_NE(file, nullptr);
        std::fputs("ID3", file);
        std::fclose(file);
    }
    EXPECT_TRUE(FileSystem::Exists("sounds\\menu.mp3", "fs_open"));
    EXPECT_FALSE(FileSystem::Exists("sounds\\other.mp3", "fs_open"));
    EXPECT_TRUE(FileSystem::Exists("sounds", "fs_open"));  // folders are found too
    std::FILE* file = FileSystem::Open("SOUNDS\\menu.mp3", "rb", "fs_open");
    ASSERT_NE(file, nullptr);
    char text[4] = {};
    EXPECT_EQ(std::fread(text, 1, 3, file), 3u);
    std::fclose(file);
    EXPECT_STREQ(text, "ID3");
    EXPECT_EQ(FileSystem::Open("sounds\\missing.mp3", "rb", "fs_open"), nullptr);
    EXPECT_EQ(FileSystem::Open("../fs_open/Sounds/Menu.MP3", "rb", "fs_open"), nullptr);
}

TEST(FileSystem, OddNamesAndExactMatchFirst)
{
    ::mkdir("fs_odd", 0755);
    Touch("fs_odd/Data.txt");
    Touch("fs_odd/data.txt");
    EXPECT_EQ(FileSystem::FindFile("data.txt", "fs_odd"), "fs_odd/data.txt");
    EXPECT_EQ(FileSystem::FindFile("Data.txt", "fs_odd"), "fs_odd/Data.txt");
    EXPECT_EQ(FileSystem::FindFile(".\\Data.txt", "fs_odd"), "fs_odd/Data.txt");
    EXPECT_EQ(FileSystem::FindFile("", "fs_odd"), "");
    EXPECT_EQ(FileSystem::FindFile(nullptr, "fs_odd"), "");
    EXPECT_EQ(FileSystem::FindFile("\\Data.txt", "fs_odd"), "");  // rooted
    EXPECT_EQ(FileSystem::FindFile("./.", "fs_odd"), "");           // no name left
}

TEST(FileSystem, Windows1252FolderNamesAndNewFilesAsGiven)
{
    ::mkdir("fs_folder1252", 0755);
    ::mkdir("fs_folder1252/m\xC3\xA4rchen", 0755);  // "märchen" in UTF-8
    Touch("fs_folder1252/m\xC3\xA4rchen/a.txt");
    EXPECT_EQ(FileSystem::FindFile("M\xE4RCHEN\\A.TXT", "fs_folder1252"), "fs_folder1252/m\xC3\xA4rchen/a.txt");
    // A new file keeps the bytes it was given; the folder on the way is matched.
    EXPECT_EQ(FileSystem::NewFilePath("m\xE4rchen\\neu\xDF.txt", "fs_folder1252"),
              "fs_folder1252/m\xC3\xA4rchen/neu\xDF.txt");
}

} // namespace
