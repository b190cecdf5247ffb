// The data-name helper (separators, letter case, Windows-1252 names, names that would leave the folder) and
// files replaced whole: links kept, modes kept, read-only files left, no planted link written through.
#include "platform/FileSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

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

// ---- Replacing a file: links, modes, read-only files, planted links, two writers, failures ----------------

namespace fs = std::filesystem;

void WriteText(const std::string& path, const std::string& text)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    std::fputs(text.c_str(), file);
    std::fclose(file);
}

std::string ReadText(const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return "(missing)";
    std::string text;
    char buffer[256];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, got);
    std::fclose(file);
    return text;
}

bool Replace(const std::string& path, const std::string& text)
{
    return FileSystem::WriteReplacing(path, [&text](std::FILE* file) {
        return std::fputs(text.c_str(), file) >= 0;
    });
}

// The names in a folder, sorted ("." and ".." left out).
std::vector<std::string> Listing(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string Octal(mode_t mode)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04o", unsigned(mode));
    return text;
}

bool IsLink(const std::string& path)
{
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// The permission bits of a file in octal ("0644"); "none" when it cannot be read.
std::string ModeBits(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 ? Octal(info.st_mode & 07777) : std::string("none");
}

TEST(FileSystemReplacing, ALinkStaysALinkAndItsTargetTakesTheNewData)
{
    ::mkdir("links", 0755);
    ::mkdir("elsewhere", 0755);
    struct Case {
        const char* name;       // the name saved, in links/
        const char* linkText;   // what the link says
        const char* target;     // the file that takes the data
        bool targetExists;
    };
    const Case cases[] = {
        {"links/beside.cfg", "beside-target.cfg", "links/beside-target.cfg", true},
        {"links/relative.cfg", "../elsewhere/relative.cfg", "elsewhere/relative.cfg", true},
        {"links/absolute.cfg", "", "elsewhere/absolute.cfg", true},  // link text: the absolute path
        {"links/chain.cfg", "chain-step.cfg", "elsewhere/chain.cfg", true},
        {"links/dangling.cfg", "../elsewhere/dangling.cfg", "elsewhere/dangling.cfg", false},
    };
    ASSERT_EQ(::symlink("../elsewhere/chain.cfg", "links/chain-step.cfg"), 0);
    for (const Case& c : cases) {
        const std::string linkText =
            c.linkText[0] != '\0' ? c.linkText : FileSystem::WorkingFolder() + "/" + c.target;
        if (c.targetExists)
            WriteText(c.target, "Old=1;\n");
        ASSERT_EQ(::symlink(linkText.c_str(), c.name), 0) << c.name;

        // The data name resolves to the link (the name itself stays inside the folder, wherever the link
        // points), and reading it reads the target, so saving writes the target too.
        const std::string path = FileSystem::NewFilePath(c.name);
        EXPECT_EQ(path, c.name);
        EXPECT_TRUE(Replace(path, "New=2;\n")) << c.name;
        EXPECT_TRUE(IsLink(c.name)) << c.name;
        char text[4096] = {};
        const ssize_t length = ::readlink(c.name, text, sizeof text - 1);
        EXPECT_EQ(length >= 0 ? std::string(text, std::size_t(length)) : std::string(), linkText);
        EXPECT_EQ(ReadText(c.target), "New=2;\n") << c.name;
        std::FILE* file = FileSystem::Open(c.name, "rb");
        ASSERT_NE(file, nullptr) << c.name;
        std::fclose(file);
    }
    EXPECT_EQ(Listing("links"), (std::vector<std::string>{"absolute.cfg", "beside-target.cfg", "beside.cfg",
                                                          "chain-step.cfg", "chain.cfg", "dangling.cfg",
                                                          "relative.cfg"}));
    EXPECT_EQ(Listing("elsewhere"), (std::vector<std::string>{"absolute.cfg", "chain.cfg", "dangling.cfg",
                                                              "relative.cfg"}));
}

TEST(FileSystemReplacing, TheFileKeepsItsPermissionBitsAndANewFileFollowsTheUmask)
{
    ::mkdir("modes", 0755);
    for (mode_t mode : {mode_t(0600), mode_t(0640), mode_t(0604), mode_t(0755), mode_t(0666), mode_t(0200)}) {
        const std::string path = "modes/save" + std::to_string(mode) + ".sav";
        WriteText(path, "old");
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        EXPECT_TRUE(Replace(path, "new")) << Octal(mode);
        EXPECT_EQ(ModeBits(path), Octal(mode));
        ::chmod(path.c_str(), 0600);
        EXPECT_EQ(ReadText(path), "new") << Octal(mode);
    }
    // Behind a link the target's bits count.
    WriteText("modes/private.sav", "old");
    ASSERT_EQ(::chmod("modes/private.sav", 0600), 0);
    ASSERT_EQ(::symlink("private.sav", "modes/linked.sav"), 0);
    EXPECT_TRUE(Replace("modes/linked.sav", "new"));
    EXPECT_EQ(ModeBits("modes/private.sav"), "0600");

    // A file made new gets the usual bits less the umask.
    for (mode_t mask : {mode_t(022), mode_t(077), mode_t(002)}) {
        const mode_t before = ::umask(mask);
        const std::string path = "modes/fresh" + std::to_string(mask) + ".sav";
        EXPECT_TRUE(Replace(path, "new"));
        ::umask(before);
        EXPECT_EQ(ModeBits(path), Octal(0666 & ~mask));
    }
}

TEST(FileSystemReplacing, AsRootTheFileKeepsItsOwnerAndGroup)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a file to another user";
    WriteText("owned.sav", "old");
    ASSERT_EQ(::chown("owned.sav", 4321, 8765), 0);
    EXPECT_TRUE(Replace("owned.sav", "new"));
    struct stat info;
    ASSERT_EQ(::stat("owned.sav", &info), 0);
    EXPECT_EQ(info.st_uid, uid_t(4321));
    EXPECT_EQ(info.st_gid, gid_t(8765));
    EXPECT_EQ(ReadText("owned.sav"), "new");
}

// A writer who may not give the file to its owner (anyone but root) still gives it its group where the
// writer is in that group: a settings file kept by root for a group of players stays the group's when one of
// them saves it.
TEST(FileSystemReplacing, AWriterWhoMayNotGiveTheFileAwayStillGivesItItsGroup)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root: to make a file of another owner and to save it as a user of its group";
    const uid_t player = 65534;        // a user and a group of its own that own nothing here
    const gid_t playerGroup = 65534;
    const gid_t shared = 4242;         // the players' group, which the file has
    ASSERT_EQ(::mkdir("grouped", 0775), 0);
    ASSERT_EQ(::chown("grouped", 0, shared), 0);
    ASSERT_EQ(::chmod("grouped", 0775), 0);
    WriteText("grouped/settings.cfg", "Old=1;\n");
    ASSERT_EQ(::chown("grouped/settings.cfg", 0, shared), 0);
    ASSERT_EQ(::chmod("grouped/settings.cfg", 0664), 0);

    // The player saves, in a process of its own that becomes that user (and member of the group).
    enum { Saved = 0, NotSaved = 1, NoSuchUser = 2 };
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgroups(1, &shared) != 0 || ::setresgid(playerGroup, playerGroup, playerGroup) != 0 ||
            ::setresuid(player, player, player) != 0)
            ::_exit(NoSuchUser);
        ::_exit(Replace("grouped/settings.cfg", "New=2;\n") ? Saved : NotSaved);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    if (WEXITSTATUS(status) == NoSuchUser)
        GTEST_SKIP() << "this system does not let root take another user's and group's ids";
    EXPECT_EQ(WEXITSTATUS(status), Saved);
    struct stat info;
    ASSERT_EQ(::stat("grouped/settings.cfg", &info), 0);
    EXPECT_EQ(info.st_uid, player);  // the owner could not be given back
    EXPECT_EQ(info.st_gid, shared);
    EXPECT_EQ(ModeBits("grouped/settings.cfg"), "0664");
    EXPECT_EQ(ReadText("grouped/settings.cfg"), "New=2;\n");
    EXPECT_EQ(Listing("grouped"), std::vector<std::string>{"settings.cfg"});
}

// Files that are not replaced: read-only ones (by their mode bits, so also when root runs the program, whom
// open() would let write them), and what is not a plain file.
TEST(FileSystemReplacing, ReadOnlyFilesAndOtherThingsAreLeftAsTheyAre)
{
    ::mkdir("kept", 0755);
    for (mode_t mode : {mode_t(0444), mode_t(0400), mode_t(0555), mode_t(0000)}) {
        const std::string path = "kept/save" + std::to_string(mode) + ".sav";
        WriteText(path, "old");
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        bool called = false;
        EXPECT_FALSE(FileSystem::WriteReplacing(path, [&called](std::FILE* file) {
            called = true;
            return std::fputs("new", file) >= 0;
        })) << Octal(mode);
        EXPECT_FALSE(called) << Octal(mode);
        EXPECT_EQ(ModeBits(path), Octal(mode));
        ::chmod(path.c_str(), 0600);
        EXPECT_EQ(ReadText(path), "old") << Octal(mode);
        ::chmod(path.c_str(), mode);
    }
    // A link to a read-only file.
    ASSERT_EQ(::symlink("save292.sav", "kept/linked.sav"), 0);  // 0444
    EXPECT_FALSE(Replace("kept/linked.sav", "new"));
    EXPECT_TRUE(IsLink("kept/linked.sav"));
    // A pipe (a settings file linked to a pipe or a device), a folder, links in a loop and a chain too long.
    ASSERT_EQ(::mkfifo("kept/pipe", 0644), 0);
    ASSERT_EQ(::symlink("pipe", "kept/piped.cfg"), 0);
    ASSERT_EQ(::mkdir("kept/folder.cfg", 0755), 0);
    ASSERT_EQ(::symlink("loop-b", "kept/loop-a"), 0);
    ASSERT_EQ(::symlink("loop-a", "kept/loop-b"), 0);
    ASSERT_EQ(::symlink("step1", "kept/long"), 0);
    for (int i = 1; i < 50; ++i)
        ASSERT_EQ(::symlink(("step" + std::to_string(i + 1)).c_str(), ("kept/step" + std::to_string(i)).c_str()), 0);
    for (const char* name : {"kept/pipe", "kept/piped.cfg", "kept/folder.cfg", "kept/loop-a", "kept/long"})
        EXPECT_FALSE(Replace(name, "new")) << name;
    struct stat info;
    ASSERT_EQ(::lstat("kept/pipe", &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_TRUE(IsLink("kept/piped.cfg"));
    EXPECT_TRUE(IsLink("kept/loop-a"));
    EXPECT_TRUE(IsLink("kept/long"));
    EXPECT_FALSE(fs::exists(fs::symlink_status("kept/step50")));
    std::vector<std::string> expected = {"folder.cfg", "linked.sav", "long", "loop-a", "loop-b", "pipe",
                                         "piped.cfg", "save0.sav", "save256.sav", "save292.sav", "save365.sav"};
    for (int i = 1; i < 50; ++i)
        expected.push_back("step" + std::to_string(i));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Listing("kept"), expected);
}

// Taken as read-only only where this user may not write them (the data builder's files), a file without a write
// bit is replaced when root runs the program, as writing over it would, and keeps its bits.
TEST(FileSystemReplacing, WithThisUsersRulesRootReplacesAFileWithoutAWriteBit)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root may write a file without a write bit";
    ::mkdir("root", 0755);
    for (mode_t mode : {mode_t(0444), mode_t(0400), mode_t(0000)}) {
        const std::string path = "root/mission" + std::to_string(mode) + ".lvl";
        WriteText(path, "old");
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        std::string reason;
        EXPECT_TRUE(FileSystem::WriteReplacing(
            path, [](std::FILE* file) { return std::fputs("new", file) >= 0; }, &reason,
            FileSystem::ReadOnlyFiles::ForThisUser))
            << Octal(mode) << ": " << reason;
        EXPECT_EQ(ModeBits(path), Octal(mode));
        EXPECT_EQ(ReadText(path), "new") << Octal(mode);
    }
    EXPECT_EQ(Listing("root").size(), 3u) << "no temporary file left";
}

// A link standing at the name the temporary file had (name + ".tmp"), planted before the save: the data goes
// neither into what it points at nor does the link take the file's place.
TEST(FileSystemReplacing, ALinkPlantedAtTheOldTemporaryNameIsNotWrittenThrough)
{
    ::mkdir("planted", 0755);
    ::mkdir("victims", 0755);
    WriteText("victims/other.txt", "someone else's\n");
    WriteText("planted/settings.cfg", "Old=1;\n");
    ASSERT_EQ(::symlink("../victims/other.txt", "planted/settings.cfg.tmp"), 0);
    WriteText("planted/Savegame00.sav", "old");
    ASSERT_EQ(::symlink("../victims/made.txt", "planted/Savegame00.sav.tmp"), 0);  // points at nothing yet

    EXPECT_TRUE(Replace("planted/settings.cfg", "New=2;\n"));
    EXPECT_TRUE(Replace("planted/Savegame00.sav", "new"));
    EXPECT_EQ(ReadText("victims/other.txt"), "someone else's\n");
    EXPECT_FALSE(fs::exists(fs::symlink_status("victims/made.txt")));
    EXPECT_FALSE(IsLink("planted/settings.cfg"));
    EXPECT_FALSE(IsLink("planted/Savegame00.sav"));
    EXPECT_EQ(ReadText("planted/settings.cfg"), "New=2;\n");
    EXPECT_EQ(ReadText("planted/Savegame00.sav"), "new");
    EXPECT_TRUE(IsLink("planted/settings.cfg.tmp"));  // not ours: left alone
    EXPECT_TRUE(IsLink("planted/Savegame00.sav.tmp"));
}

// A save started while another save of the same file is being written, in this program and in another one:
// each writes a temporary file of its own, and the one that finishes last stands.
TEST(FileSystemReplacing, TwoWritersAtOnceEachWriteAFileOfTheirOwn)
{
    ::mkdir("two", 0755);
    WriteText("two/settings.cfg", "Old=1;\n");
    bool inner = false;
    std::vector<std::string> during;
    const bool outer = FileSystem::WriteReplacing("two/settings.cfg", [&](std::FILE* file) {
        if (std::fputs("Outer=1;\n", file) < 0)
            return false;
        inner = FileSystem::WriteReplacing("two/settings.cfg", [&](std::FILE* second) {
            during = Listing("two");
            return std::fputs("Inner=2;\n", second) >= 0;
        });
        EXPECT_EQ(ReadText("two/settings.cfg"), "Inner=2;\n");
        return std::fputs("Outer=3;\n", file) >= 0;
    });
    EXPECT_TRUE(inner);
    EXPECT_TRUE(outer);
    EXPECT_EQ(during.size(), 3u);  // the file and two temporary files
    EXPECT_EQ(ReadText("two/settings.cfg"), "Outer=1;\nOuter=3;\n");

    // Another program (a child of this one, which starts from the same state) saving meanwhile.
    int status = -1;
    const bool parent = FileSystem::WriteReplacing("two/settings.cfg", [&](std::FILE* file) {
        std::fputs("Parent=1;\n", file);
        std::fflush(file);
        const pid_t child = ::fork();
        if (child == 0)
            ::_exit(Replace("two/settings.cfg", "Child=2;\n") ? 0 : 1);
        ::waitpid(child, &status, 0);
        return std::fputs("Parent=3;\n", file) >= 0;
    });
    EXPECT_TRUE(parent);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(ReadText("two/settings.cfg"), "Parent=1;\nParent=3;\n");
    EXPECT_EQ(Listing("two"), std::vector<std::string>{"settings.cfg"});
}

// A link planted at the name the next temporary file will have (a name found out beforehand), or another
// file standing there: another name is taken, and what stands there is left as it was.
TEST(FileSystemReplacing, NothingStandingAtAForeseenTemporaryNameIsWrittenThrough)
{
    ::mkdir("foreseen", 0755);
    ::mkdir("victims", 0755);
    WriteText("foreseen/settings.cfg", "Old=1;\n");
    // The names the next saves take, as the test hook lets them be known.
    const std::uint64_t seed = 20240611;
    FileSystem::SeedTemporaryNames(seed);
    std::vector<std::string> names;
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(FileSystem::WriteReplacing("foreseen/settings.cfg", [&names](std::FILE* file) {
            for (const std::string& name : Listing("foreseen"))
                if (name != "settings.cfg")
                    names.push_back(name);
            return std::fputs("Old=1;\n", file) >= 0;
        }));
    }
    ASSERT_EQ(names.size(), 4u);
    EXPECT_EQ(names[0].rfind("settings.cfg.", 0), 0u) << names[0];
    EXPECT_EQ(names[0].size(), std::string("settings.cfg.123456789abc.tmp").size()) << names[0];
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 4u);

    WriteText("victims/other.txt", "someone else's\n");
    ASSERT_EQ(::symlink("../victims/other.txt", ("foreseen/" + names[0]).c_str()), 0);
    ASSERT_EQ(::symlink("../victims/made.txt", ("foreseen/" + names[1]).c_str()), 0);
    WriteText("foreseen/" + names[2], "another program's\n");
    FileSystem::SeedTemporaryNames(seed);
    std::vector<std::string> during;
    EXPECT_TRUE(FileSystem::WriteReplacing("foreseen/settings.cfg", [&during](std::FILE* file) {
        during = Listing("foreseen");
        return std::fputs("New=2;\n", file) >= 0;
    }));
    EXPECT_EQ(ReadText("foreseen/settings.cfg"), "New=2;\n");
    EXPECT_FALSE(IsLink("foreseen/settings.cfg"));
    EXPECT_EQ(ReadText("victims/other.txt"), "someone else's\n");
    EXPECT_FALSE(fs::exists(fs::symlink_status("victims/made.txt")));
    EXPECT_TRUE(IsLink("foreseen/" + names[0]));
    EXPECT_TRUE(IsLink("foreseen/" + names[1]));
    EXPECT_EQ(ReadText("foreseen/" + names[2]), "another program's\n");
    // The fourth name was the one taken.
    std::vector<std::string> expected = {"settings.cfg", names[0], names[1], names[2], names[3]};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(during, expected);
}

// What a writer stopped midway leaves is known by its name: the names the replacements really take count as
// the file's temporary names, and names that only look alike, or belong to another file, do not.
TEST(FileSystemReplacing, TheTemporaryNamesOfAFileAreKnownFromOtherNames)
{
    ::mkdir("leftovers", 0755);
    const std::string longName = std::string(250, 'n') + ".bmp";  // too long to keep whole in the temporary name
    std::vector<std::string> taken;
    for (const std::string& name : {std::string("font.bmp"), longName}) {
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(FileSystem::WriteReplacing("leftovers/" + name, [&](std::FILE* file) {
                for (const std::string& there : Listing("leftovers"))
                    if (there != "font.bmp" && there != longName)
                        taken.push_back(there);
                return std::fputs("data", file) >= 0;
            }));
        }
    }
    ASSERT_EQ(taken.size(), 6u);
    for (std::size_t i = 0; i < taken.size(); ++i) {
        const std::string& name = i < 3 ? std::string("font.bmp") : longName;
        const std::string& other = i < 3 ? longName : std::string("font.bmp");
        EXPECT_TRUE(FileSystem::IsTemporaryNameOf(taken[i], name)) << taken[i];
        EXPECT_FALSE(FileSystem::IsTemporaryNameOf(taken[i], other)) << taken[i];
    }

    const struct {
        const char* Candidate;
        const char* Name;
        bool Temporary;
    } cases[] = {
        {"font.bmp.abcdefghijkl.tmp", "font.bmp", true},
        {"font.bmp.a1b2c3d4e5f0.tmp", "font.bmp", true},
        {"font.bmp.abcdefghijk.tmp", "font.bmp", false},    // a letter short
        {"font.bmp.abcdefghijklm.tmp", "font.bmp", false},  // a letter over
        {"font.bmp.ABCDEFGHIJKL.tmp", "font.bmp", false},   // letters of no temporary name
        {"font.bmp.abcdefghij67.tmp", "font.bmp", false},   // digits of no temporary name
        {"font.bmp.abcdefghijkl.bak", "font.bmp", false},
        {"font.bmp.tmp", "font.bmp", false},
        {"font.bmp", "font.bmp", false},
        {"xfont.bmp.abcdefghijkl.tmp", "font.bmp", false},
        {"font.bmp.abcdefghijkl.tmp", "font.bm", false},
        {"font.bmp.abcdefghijkl.tmp", "ont.bmp", false},
        {".abcdefghijkl.tmp", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileSystem::IsTemporaryNameOf(c.Candidate, c.Name), c.Temporary) << c.Candidate << " of " << c.Name;
}

// A save that fails leaves the file as it was, with nothing beside it.
TEST(FileSystemReplacing, AFailedSaveLeavesTheFileAndNoTemporaryFile)
{
    struct HookOff {
        ~HookOff() { FileSystem::FailReplacingAt(FileSystem::ReplacingStep::None); }
    } hookOff;
    ::mkdir("failing", 0755);
    WriteText("failing/Savegame01.sav", "old");
    ASSERT_EQ(::chmod("failing/Savegame01.sav", 0640), 0);
    EXPECT_FALSE(FileSystem::WriteReplacing("failing/Savegame01.sav", [](std::FILE* file) {
        std::fputs("half", file);
        return false;
    }));
    EXPECT_FALSE(Replace("failing/missing/Savegame01.sav", "new"));  // a folder that is not there
    EXPECT_FALSE(Replace("", "new"));
    EXPECT_EQ(ReadText("failing/Savegame01.sav"), "old");
    EXPECT_EQ(ModeBits("failing/Savegame01.sav"), "0640");
    EXPECT_EQ(Listing("failing"), std::vector<std::string>{"Savegame01.sav"});

    // Each step failing as a broken disk would, over a file and for a new one.
    using FileSystem::ReplacingStep;
    for (ReplacingStep step : {ReplacingStep::Create, ReplacingStep::Permissions, ReplacingStep::Sync,
                               ReplacingStep::Rename}) {
        FileSystem::FailReplacingAt(step);
        EXPECT_FALSE(Replace("failing/Savegame01.sav", "new")) << int(step);
        if (step != ReplacingStep::Permissions) {  // a new file takes no bits of another
            EXPECT_FALSE(Replace("failing/Savegame02.sav", "new")) << int(step);
        }
        FileSystem::FailReplacingAt(ReplacingStep::None);
        EXPECT_EQ(ReadText("failing/Savegame01.sav"), "old") << int(step);
        EXPECT_EQ(ModeBits("failing/Savegame01.sav"), "0640") << int(step);
        EXPECT_EQ(Listing("failing"), std::vector<std::string>{"Savegame01.sav"}) << int(step);
    }
    // A folder that cannot be synced after the rename: the new file stands, but the save is not reported as
    // safely done.
    FileSystem::FailReplacingAt(ReplacingStep::FolderSync);
    EXPECT_FALSE(Replace("failing/Savegame01.sav", "new"));
    FileSystem::FailReplacingAt(ReplacingStep::None);
    EXPECT_EQ(ReadText("failing/Savegame01.sav"), "new");
    EXPECT_EQ(Listing("failing"), std::vector<std::string>{"Savegame01.sav"});
}
// Why a replacement failed, in a few words, for the caller's log line; a save that works leaves the text alone.
TEST(FileSystemReplacing, AFailedReplacementSaysWhy)
{
    struct HookOff {
        ~HookOff() { FileSystem::FailReplacingAt(FileSystem::ReplacingStep::None); }
    } hookOff;
    ::mkdir("why", 0755);
    WriteText("why/readonly.cfg", "old");
    ASSERT_EQ(::chmod("why/readonly.cfg", 0444), 0);
    WriteText("why/plain.cfg", "old");
    ASSERT_EQ(::mkfifo("why/pipe", 0644), 0);
    ASSERT_EQ(::mkdir("why/folder.cfg", 0755), 0);
    ASSERT_EQ(::symlink("loop-b", "why/loop-a"), 0);
    ASSERT_EQ(::symlink("loop-a", "why/loop-b"), 0);
    using FileSystem::ReplacingStep;
    struct Case {
        const char* path;
        ReplacingStep failing;
        bool writerFails;
        const char* reason;
    };
    const Case cases[] = {
        {"why/readonly.cfg", ReplacingStep::None, false, "Permission denied"},
        {"why/pipe", ReplacingStep::None, false, "not a plain file"},
        {"why/folder.cfg", ReplacingStep::None, false, "Is a directory"},
        {"why/loop-a", ReplacingStep::None, false, "Too many levels of symbolic links"},
        {"why/missing/plain.cfg", ReplacingStep::None, false, "No such file or directory"},
        {"", ReplacingStep::None, false, "no file name"},
        {"why/plain.cfg", ReplacingStep::None, true, "the data could not be written"},
        {"why/plain.cfg", ReplacingStep::Create, false, "Input/output error"},
        {"why/plain.cfg", ReplacingStep::Permissions, false, "Input/output error"},
        {"why/plain.cfg", ReplacingStep::Sync, false, "Input/output error"},
        {"why/plain.cfg", ReplacingStep::Rename, false, "Input/output error"},
        {"why/plain.cfg", ReplacingStep::FolderSync, false, "written, but the folder could not be synced: Input/output error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + std::to_string(int(c.failing)));
        FileSystem::FailReplacingAt(c.failing);
        std::string reason = "(none)";
        EXPECT_FALSE(FileSystem::WriteReplacing(c.path, [&c](std::FILE* file) {
            return !c.writerFails && std::fputs("new", file) >= 0;
        }, &reason));
        FileSystem::FailReplacingAt(ReplacingStep::None);
        EXPECT_EQ(reason, c.reason);
    }
    // A save that works leaves the reason as it was; without a place for the reason nothing changes.
    std::string reason = "(none)";
    EXPECT_TRUE(FileSystem::WriteReplacing("why/plain.cfg", [](std::FILE* file) {
        return std::fputs("new", file) >= 0;
    }, &reason));
    EXPECT_EQ(reason, "(none)");
    EXPECT_FALSE(Replace("why/readonly.cfg", "new"));
    EXPECT_EQ(Listing("why"), (std::vector<std::string>{"folder.cfg", "loop-a", "loop-b", "pipe", "plain.cfg",
                                                        "readonly.cfg"}));
}
} // namespace
