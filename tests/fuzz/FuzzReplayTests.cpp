// The fuzz targets in the ordinary test suite: every input a fuzzer once failed on (kept below
// tests/fixtures/fuzz/<target>/) and every seed of the target goes to the same entry point the fuzzer calls,
// with the generated data set laid in as the fuzzer has it; a broken promise of a loader fails the case.
#include "tests/fuzz/FuzzSeeds.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/FuzzTargets.h"
#include "tests/support/DataSet.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Kept inputs sit in one subfolder per target below this folder, named exactly as the target's
// Name; FuzzFixtures checks that every subfolder matches a target.
fs::path FixtureFolder()
{
    return fs::path(TestPaths::SourceFolder()) / "tests" / "fixtures" / "fuzz";
}

// Only regular files are taken, sorted by path so the inputs replay in the same order on every
// run; a missing or unreadable folder gives an empty list, because the error code ends the
// iteration instead of throwing.
std::vector<fs::path> FilesIn(const fs::path& folder)
{
    std::vector<fs::path> files;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error))
        if (entry.is_regular_file(error))
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// Gives one test case per registered target; the name generator below also uses each name as that
// case's suffix.
std::vector<std::string> TargetNames()
{
    std::vector<std::string> names;
    for (const FuzzTargets::Target& target : FuzzTargets::All())
        names.push_back(target.Name);
    return names;
}

class FuzzReplay : public ::testing::TestWithParam<std::string> {
protected:
    // Each Fuzz::Check failure becomes a non-fatal test failure labelled with the file being
    // replayed, so one bad input does not stop the remaining inputs.
    void SetUp() override
    {
        std::string failure;
        const std::string data = DataSet::Folder(&failure);
        ASSERT_TRUE(failure.empty()) << failure;
        ::setenv("BRUMWICK_FUZZ_DATA", data.c_str(), 1);
        Data = data;
        Fuzz::SetFailureHandler([this](const std::string& what) { ADD_FAILURE() << Input << ": " << what; });
    }
    // Clearing the handler stops a later check from calling a lambda that still holds this
    // fixture's pointer after the fixture is gone.
    void TearDown() override { Fuzz::SetFailureHandler(nullptr); }

    // Input is set before each run so that the failure handler names the right file; the return
    // value is the number of files run.
    int Replay(const FuzzTargets::Target& target, const std::vector<fs::path>& files)
    {
        for (const fs::path& file : files) {
            Input = file.string();
            const Fuzz::Bytes bytes = Fuzz::ReadFile(Input);
            target.Run(bytes.data(), bytes.size());
        }
        return int(files.size());
    }

    std::string Data;
    std::string Input;
};

TEST_P(FuzzReplay, KeptInputsAndSeedsRunCleanThroughTheTarget)
{
    const FuzzTargets::Target* target = FuzzTargets::Find(GetParam().c_str());
    ASSERT_NE(target, nullptr);
    const int kept = Replay(*target, FilesIn(FixtureFolder() / target->Name));

    const fs::path seeds = fs::path(Fuzz::WorkFolder()) / "seeds";
    bool made = false;
    // The seeds are rebuilt into the work folder, and the data-set files are added through Data;
    // made turns false if any folder or file could not be written.
    const int count = FuzzSeeds::Write(seeds.string(), Data, target->Name, &made);
    EXPECT_TRUE(made) << "the seeds of " << target->Name << " could not all be made";
    EXPECT_GT(count, 0);
    const int replayed = Replay(*target, FilesIn(seeds / target->Name));
    // SeedFolder empties the target's folder before writing, so a matching count shows that
    // exactly the files just written were replayed.
    EXPECT_EQ(replayed, count);
    RecordProperty("kept_inputs", kept);
    RecordProperty("seeds", replayed);
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay, ::testing::ValuesIn(TargetNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

TEST(FuzzFixtures, EveryFolderOfKeptInputsNamesATarget)
{
    std::error_code error;
    // Plain files at the top of the fixture folder are ignored; only subfolders must name a
    // target.
    for (const fs::directory_entry& entry : fs::directory_iterator(FixtureFolder(), error)) {
        if (entry.is_directory(error)) {
            EXPECT_NE(FuzzTargets::Find(entry.path().filename().c_str()), nullptr)
                << entry.path() << " names no fuzz target";
        }
    }
}

} // namespace
