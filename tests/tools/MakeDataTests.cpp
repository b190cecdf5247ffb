// The data builder's program on a player's game folder: it writes the data set in beside the game's settings,
// log and saves, and leaves those and every other file it does not own as they were, byte for byte; a game
// reading the set while it is written again reads whole files, and two builders on one folder take turns.
#include "tests/support/ChildProcess.h"
#include "tests/support/FileText.h"
#include "tests/support/ScratchFolder.h"
#include "tools/DataBuilder.h"
#include "tools/DataManifest.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Who runs build/makedata: the test's own user, or a user without rights on the test's files (root, who may
// write anything, runs it as "nobody" then).
enum class RunAs { TestUser, Unprivileged };

// Starts build/makedata with the arguments, its output going to the descriptor; the child's id.
pid_t StartMakeData(const std::string& argument1, const std::string& argument2, int output,
                    RunAs as = RunAs::TestUser)
{
    const std::string program = TestPaths::BinaryFolder() + "/makedata";
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(output, 1);
        ::dup2(output, 2);
        if (as == RunAs::Unprivileged && ::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(126);
        ::execl(program.c_str(), "makedata", argument1.c_str(), argument2.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return child;
}

// Runs build/makedata with the arguments; its output goes to the file. The exit status, -1 when it did not end.
int RunMakeData(const std::string& argument1, const std::string& argument2, const std::string& output,
                RunAs as = RunAs::TestUser)
{
    const int file = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const pid_t child = StartMakeData(argument1, argument2, file, as);
    ::close(file);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// A run of build/makedata whose output is read as it comes, through a pipe.
struct RunningMakeData {
    pid_t Child = -1;
    int Output = -1;
    std::string Said;  // what it has said so far

    RunningMakeData(const std::string& argument1, const std::string& argument2)
    {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return;
        Child = StartMakeData(argument1, argument2, ends[1]);
        ::close(ends[1]);
        Output = ends[0];
    }
    ~RunningMakeData()
    {
        End();
        if (Output >= 0)
            ::close(Output);
    }
    // Reads its output until the text has come or the output ends; true when the text came.
    bool Says(const std::string& text)
    {
        if (Said.find(text) == std::string::npos && Output >= 0)
            Said += ChildProcess::ReadUntil(Output, text);
        return Said.find(text) != std::string::npos;
    }
    // Reads the rest of its output and waits for its end; its exit status, -1 when it did not end by itself.
    int End()
    {
        if (Child < 0)
            return Status;
        if (Output >= 0)
            Said += ChildProcess::ReadUntil(Output, std::string(1, '\0'));
        int status = 0;
        const bool ended = ChildProcess::WaitForEnd(Child, &status, 120);
        Status = ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        Child = -1;
        return Status;
    }

private:
    int Status = -1;
};

// How many times the text stands in the output.
int Count(const std::string& output, const std::string& text)
{
    int count = 0;
    for (std::size_t at = output.find(text); at != std::string::npos; at = output.find(text, at + 1))
        ++count;
    return count;
}

// The lines of a text that are not empty.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

// Every file below the folder with a name that ends in ".tmp", by its path in the folder.
std::vector<std::string> TemporaryFilesBelow(const std::string& folder)
{
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0)
            found.push_back(std::filesystem::relative(entry.path(), folder).string());
    }
    return found;
}

// A folder of the player's holding the whole set from this builder, made by a run of the program.
void MakeTheSet(const std::string& folder, const std::string& output)
{
    std::filesystem::remove_all(folder);
    ASSERT_EQ(RunMakeData("--update", folder, output), 0) << FileText(output);
}

void Write(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The files of a player's folder that the builder does not own, by their path in the folder: the game's
// settings, log and ten saves, and a file of the player's own beside the data and among it.
std::map<std::string, std::string> PlayersFiles()
{
    std::map<std::string, std::string> files;
    files["settings.cfg"] = "Language=1\nPlayMusic=0\nMouseSensitivity=120\n";
    files["log.txt"] = "Brumwick started\nthe game's own log of its last run\n";
    for (int slot = 0; slot < 10; ++slot) {
        std::string save(80, '\0');
        for (std::size_t i = 0; i < save.size(); ++i)
            save[i] = char((slot * 37 + int(i) * 11) & 0xFF);
        files["Savegame0" + std::to_string(slot) + ".sav"] = save;
    }
    files["notes.txt"] = "where I left the dragon egg\n";
    files["TEXTURES/my_picture.bmp"] = "not one of the set";
    // Names like those of the builder's temporary files, but not for a file of the set: the game's own
    // temporary file of a save of its settings, and other files that only look alike.
    files["settings.cfg.abcdefghijkl.tmp"] = "the game's settings being saved\n";
    files["TEXTURES/font.bmp.tmp"] = "mine";
    files["TEXTURES/font.bmp.ABCDEFGHIJKL.tmp"] = "mine too";
    files["mission01.lvl.abcdefghijk.tmp"] = "and mine";
    return files;
}

// Every file of the player's is still there with its bytes, and the whole set is there beside them.
void ExpectPlayersFilesAndTheSet(const std::string& folder, const std::map<std::string, std::string>& files,
                                 const std::string& when)
{
    for (const auto& file : files)
        EXPECT_EQ(FileText(folder + "/" + file.first), file.second) << file.first << " " << when;
    for (const DataEntry& entry : DataManifest::Entries()) {
        struct stat info;
        EXPECT_EQ(::stat((folder + "/" + DataManifest::RelativePath(entry)).c_str(), &info), 0)
            << DataManifest::RelativePath(entry) << " is missing " << when;
    }
}

} // namespace

TEST(MakeData, AnUpdateLeavesTheGamesSettingsLogSavesAndOtherFilesAlone)
{
    struct stat program;
    ASSERT_EQ(::stat((TestPaths::BinaryFolder() + "/makedata").c_str(), &program), 0) << "build/makedata is not built";
    ScratchFolder scratch;
    const std::string folder = scratch.Path() + "/player";
    const std::string output = scratch.Path() + "/makedata.txt";
    std::filesystem::remove_all(folder);
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((folder + "/TEXTURES").c_str(), 0755), 0);
    const std::map<std::string, std::string> files = PlayersFiles();
    for (const auto& file : files)
        Write(folder + "/" + file.first, file.second);

    // Into a folder without the set: the whole set is written.
    ASSERT_EQ(RunMakeData("--update", folder, output), 0) << FileText(output);
    EXPECT_NE(FileText(output).find("files written"), std::string::npos) << FileText(output);
    ExpectPlayersFilesAndTheSet(folder, files, "after the first update");

    // A set from another builder is written again, all of it.
    Write(folder + "/" + DataBuilder::StampFile, "another builder\n");
    ASSERT_EQ(RunMakeData("--update", folder, output), 0) << FileText(output);
    EXPECT_NE(FileText(output).find("files written"), std::string::npos) << FileText(output);
    ExpectPlayersFilesAndTheSet(folder, files, "after an update by a new builder");

    // Up to date: nothing is written.
    ASSERT_EQ(RunMakeData("--update", folder, output), 0) << FileText(output);
    EXPECT_NE(FileText(output).find("up to date"), std::string::npos) << FileText(output);
    ExpectPlayersFilesAndTheSet(folder, files, "after an update of a set that was up to date");
}

// A game started on the folder while the set is written again has files of the set open: each keeps its old
// bytes and size to the end, and the name takes the new file whole (a file of its own, not the old one
// written again in place).
TEST(MakeData, AGameReadingTheSetWhileItIsWrittenAgainReadsEveryFileWhole)
{
    ScratchFolder scratch;
    const std::string folder = scratch.Path() + "/player";
    const std::string output = scratch.Path() + "/makedata.txt";
    ASSERT_NO_FATAL_FAILURE(MakeTheSet(folder, output));
    // The files of an older builder's set, each held open by the game.
    std::map<std::string, std::string> made;
    std::map<std::string, int> open;
    std::map<std::string, ino_t> inodes;
    for (const DataEntry& entry : DataManifest::Entries()) {
        const std::string name = DataManifest::RelativePath(entry);
        const std::string path = folder + "/" + name;
        made[name] = FileText(path);
        Write(path, "the old " + name + " of an older builder\n");
        open[name] = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat info = {};
        ASSERT_EQ(::fstat(open[name], &info), 0) << name;
        inodes[name] = info.st_ino;
    }
    Write(folder + "/" + DataBuilder::StampFile, "an older builder\n");

    ASSERT_EQ(RunMakeData("--update", folder, output), 0) << FileText(output);
    EXPECT_NE(FileText(output).find("files written"), std::string::npos) << FileText(output);
    std::vector<std::string> cut, changed, inPlace, notNew;
    for (const auto& file : open) {
        const std::string& name = file.first;
        const std::string old = "the old " + name + " of an older builder\n";
        struct stat held = {}, now = {};
        std::string read(old.size() + 1, '\0');
        const ssize_t got = ::pread(file.second, &read[0], read.size(), 0);
        read.resize(got > 0 ? std::size_t(got) : 0);
        if (::fstat(file.second, &held) != 0 || held.st_size != off_t(old.size()))
            cut.push_back(name);
        if (read != old)
            changed.push_back(name);
        if (::stat((folder + "/" + name).c_str(), &now) != 0 || now.st_ino == inodes[name])
            inPlace.push_back(name);
        if (FileText(folder + "/" + name) != made[name])
            notNew.push_back(name);
        ::close(file.second);
    }
    auto first = [](const std::vector<std::string>& names) {
        return names.empty() ? std::string() : " (" + std::to_string(names.size()) + ", first " + names[0] + ")";
    };
    EXPECT_TRUE(cut.empty()) << "open files whose size changed under the game" << first(cut);
    EXPECT_TRUE(changed.empty()) << "open files whose bytes changed under the game" << first(changed);
    EXPECT_TRUE(inPlace.empty()) << "files written again in place" << first(inPlace);
    EXPECT_TRUE(notNew.empty()) << "files that do not hold the new file whole" << first(notNew);
    EXPECT_TRUE(TemporaryFilesBelow(folder).empty()) << TemporaryFilesBelow(folder).front();
}

// Two updates started at once on a stale folder: the second waits while the first holds the folder (here the
// test holds it, so that both are seen waiting), then finds the set up to date; only one writes it.
TEST(MakeData, TwoUpdatesAtOnceOnOneFolderTakeTurnsAndOnlyOneWrites)
{
    ScratchFolder scratch;
    const std::string folder = scratch.Path() + "/player";
    const std::string output = scratch.Path() + "/makedata.txt";
    ASSERT_NO_FATAL_FAILURE(MakeTheSet(folder, output));
    const std::string stale = "an older builder\n";
    Write(folder + "/" + DataBuilder::StampFile, stale);
    struct stat level = {};
    ASSERT_EQ(::stat((folder + "/mission01.lvl").c_str(), &level), 0);

    const int held = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    RunningMakeData first("--update", folder);
    EXPECT_TRUE(first.Says("waiting for it")) << "the first update did not wait: " << first.Said;
    RunningMakeData second("--update", folder);
    EXPECT_TRUE(second.Says("waiting for it")) << "the second update did not wait: " << second.Said;
    // While they wait nothing of the set is written.
    struct stat waiting = {};
    EXPECT_EQ(FileText(folder + "/" + DataBuilder::StampFile), stale);
    EXPECT_EQ(::stat((folder + "/mission01.lvl").c_str(), &waiting), 0);
    EXPECT_EQ(waiting.st_ino, level.st_ino) << "a level file was written while the folder was held";
    ::close(held);

    EXPECT_EQ(first.End(), 0) << first.Said;
    EXPECT_EQ(second.End(), 0) << second.Said;
    const std::string both = first.Said + second.Said;
    EXPECT_EQ(Count(both, "files written"), 1) << "first:\n" << first.Said << "second:\n" << second.Said;
    EXPECT_EQ(Count(both, "is up to date"), 1) << "first:\n" << first.Said << "second:\n" << second.Said;
    EXPECT_TRUE(TemporaryFilesBelow(folder).empty()) << TemporaryFilesBelow(folder).front();
    ASSERT_EQ(RunMakeData("--update", folder, output), 0) << FileText(output);
    EXPECT_NE(FileText(output).find("up to date"), std::string::npos) << FileText(output);
}

// A build stopped midway (killed, or the machine down) leaves temporary files of the set's files beside
// them: the next build removes those, and nothing of the player's that only looks alike.
TEST(MakeData, WhatABuildStoppedMidwayLeftBehindIsRemovedByTheNextOne)
{
    ScratchFolder scratch;
    const std::string folder = scratch.Path() + "/player";
    const std::string output = scratch.Path() + "/makedata.txt";
    std::filesystem::remove_all(folder);
    ASSERT_TRUE(std::filesystem::create_directories(folder + "/TEXTURES"));
    ASSERT_TRUE(std::filesystem::create_directories(folder + "/sounds"));
    const std::map<std::string, std::string> files = PlayersFiles();
    for (const auto& file : files)
        Write(folder + "/" + file.first, file.second);
    const char* const leftovers[] = {"TEXTURES/font.bmp.abcdefghijkl.tmp", "mission03.lvl.0123abcdefgh.tmp",
                                     "sounds/menu.mp3.zzzzzzzzzzzz.tmp", "makedata.stamp.a1b2c3d4e5f0.tmp"};
    for (const char* leftover : leftovers)
        Write(folder + "/" + leftover, "half of a file");

    ASSERT_EQ(RunMakeData("--update", folder, output), 0) << FileText(output);
    for (const char* leftover : leftovers)
        EXPECT_FALSE(std::filesystem::exists(folder + "/" + leftover)) << leftover << " is still there";
    ExpectPlayersFilesAndTheSet(folder, files, "after the update");
}

// A folder the builder may not write into (the player's own, unwritable for the user who runs it): one line
// naming the folder, not one for every file of the set, and nothing made there.
TEST(MakeData, AFolderThatCannotBeWrittenIntoIsNamedOnce)
{
    ScratchFolder scratch;
    const std::string folder = scratch.Path() + "/locked";
    const std::string output = scratch.Path() + "/makedata.txt";
    std::filesystem::remove_all(folder);
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);

    EXPECT_EQ(RunMakeData("--update", folder, output, RunAs::Unprivileged), 1) << FileText(output);
    const std::vector<std::string> lines = Lines(FileText(output));
    ASSERT_EQ(lines.size(), 1u) << FileText(output);
    EXPECT_NE(lines[0].find("cannot write into " + folder), std::string::npos) << lines[0];
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    ::chmod(folder.c_str(), 0755);
}

// A file of the set made read-only (chmod 0444) is written again by root, as root may write any file: the
// update succeeds, the file holds the new set's bytes and is read-only still, and the stamp is there again, so
// the next update finds the set up to date (scripts/play stops on an update that fails).
TEST(MakeData, RootReplacesAReadOnlyFileOfTheSet)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root may write a read-only file";
    ScratchFolder scratch;
    const std::string folder = scratch.Path() + "/player";
    const std::string output = scratch.Path() + "/makedata.txt";
    ASSERT_NO_FATAL_FAILURE(MakeTheSet(folder, output));
    // One file of each kind, read-only and holding an older builder's bytes.
    std::map<std::string, std::string> made;
    std::map<DataKind, bool> seen;
    for (const DataEntry& entry : DataManifest::Entries()) {
        if (seen[entry.Kind])
            continue;
        seen[entry.Kind] = true;
        const std::string name = DataManifest::RelativePath(entry);
        made[name] = FileText(folder + "/" + name);
        Write(folder + "/" + name, "the old " + name + "\n");
        ASSERT_EQ(::chmod((folder + "/" + name).c_str(), 0444), 0) << name;
    }
    Write(folder + "/" + DataBuilder::StampFile, "an older builder\n");

    EXPECT_EQ(RunMakeData("--update", folder, output), 0) << FileText(output);
    for (const auto& file : made) {
        struct stat info = {};
        ASSERT_EQ(::stat((folder + "/" + file.first).c_str(), &info), 0) << file.first;
        EXPECT_TRUE(FileText(folder + "/" + file.first) == file.second) << file.first << " was not written again";
        EXPECT_EQ(info.st_mode & 07777, mode_t(0444)) << file.first;
    }
    EXPECT_TRUE(TemporaryFilesBelow(folder).empty()) << TemporaryFilesBelow(folder).front();
    ASSERT_EQ(RunMakeData("--update", folder, output), 0) << FileText(output);
    EXPECT_NE(FileText(output).find("up to date"), std::string::npos) << FileText(output);
}

// A file of the set that cannot be written is named in a line of its own with the reason, the rest of the set
// is written, and the set is not taken as whole (no stamp).
TEST(MakeData, AFileOfTheSetThatCannotBeWrittenIsNamedWithTheReason)
{
    struct Case {
        const char* Name;
        const char* File;    // the file of the set in the way
        bool Folder;         // a folder stands at its name (else the file is read-only)
        RunAs As;            // who runs the builder
        const char* Reason;  // what the line says after the file's name
    };
    const Case cases[] = {
        {"a folder at the file's name", "mission02.lvl", true, RunAs::TestUser,
         "cannot write the file: Is a directory"},
        {"a read-only file of a user who is not root", "mission01.lvl", false, RunAs::Unprivileged,
         "cannot write the file: Permission denied"},
        {"a read-only texture of a user who is not root", "TEXTURES/font.bmp", false, RunAs::Unprivileged,
         "cannot write the file: Permission denied"},
    };
    ScratchFolder scratch;
    const std::string made = scratch.Path() + "/made";
    const std::string output = scratch.Path() + "/makedata.txt";
    ASSERT_NO_FATAL_FAILURE(MakeTheSet(made, output));
    for (const Case& c : cases) {
        const std::string folder = scratch.Path() + "/player";
        std::filesystem::remove_all(folder);
        std::filesystem::copy(made, folder, std::filesystem::copy_options::recursive);
        const std::string path = folder + "/" + c.File;
        const std::string old = std::string("the old ") + c.File + "\n";
        if (c.Folder) {
            ASSERT_TRUE(std::filesystem::remove(path)) << c.Name;
            ASSERT_TRUE(std::filesystem::create_directory(path)) << c.Name;
        } else {
            Write(path, old);
            ASSERT_EQ(::chmod(path.c_str(), 0444), 0) << c.Name;
        }
        Write(folder + "/" + DataBuilder::StampFile, "an older builder\n");
        // Root runs the builder as "nobody" then, in a folder that is nobody's.
        if (c.As == RunAs::Unprivileged && ::geteuid() == 0) {
            ASSERT_EQ(::lchown(folder.c_str(), 65534, 65534), 0) << c.Name;
            for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
                ASSERT_EQ(::lchown(entry.path().c_str(), 65534, 65534), 0) << c.Name << " " << entry.path();
        }

        EXPECT_EQ(RunMakeData("--update", folder, output, c.As), 1) << c.Name << "\n" << FileText(output);
        const std::string said = FileText(output);
        EXPECT_NE(said.find("makedata: " + std::string(c.File) + ": " + c.Reason + "\n"), std::string::npos)
            << c.Name << "\n" << said;
        EXPECT_EQ(Count(said, "cannot write"), 1) << c.Name << "\n" << said;
        EXPECT_NE(said.find(std::to_string(DataManifest::Entries().size() - 1) + " files written"),
                  std::string::npos)
            << c.Name << "\n" << said;
        if (!c.Folder) {
            EXPECT_EQ(FileText(path), old) << c.Name;
        }
        EXPECT_FALSE(std::filesystem::exists(folder + "/" + DataBuilder::StampFile)) << c.Name;
        EXPECT_TRUE(TemporaryFilesBelow(folder).empty()) << c.Name << ": " << TemporaryFilesBelow(folder).front();
    }
}
