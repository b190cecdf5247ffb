// The data builder's program on a player's game folder: it writes the data set in beside the game's settings,
// log and saves, and leaves those and every other file it does not own as they were, byte for byte.
#include "tests/support/FileText.h"
#include "tests/support/ScratchFolder.h"
#include "tools/DataBuilder.h"
#include "tools/DataManifest.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace {

// Runs build/makedata with the arguments; its output goes to the file. The exit status, -1 when it did not end.
int RunMakeData(const std::string& argument1, const std::string& argument2, const std::string& output)
{
    const std::string program = TestPaths::BinaryFolder() + "/makedata";
    const pid_t child = ::fork();
    if (child == 0) {
        const int file = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(file, 1);
        ::dup2(file, 2);
        ::execl(program.c_str(), "makedata", argument1.c_str(), argument2.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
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
