// The shared main of every test program: GoogleTest with the default listeners.
// CTest runs each test case as its own process, several at once; each run gets a fresh folder of its own with
// a short name (see ScratchFolder) as its working folder, so log.txt and settings.cfg never collide.
// Presents on the OpenGL device are not held to the display's refresh here: the tests of that pacing turn it on.
#include "platform/gl/PresentPacer.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    PresentPacer::SetWaitingAllowed(false);
    std::error_code error;
    ScratchFolder::SetProgramFolder(std::filesystem::current_path(error).string());
    const std::string filter = ::testing::GTEST_FLAG(filter);
    if (!ScratchFolder::Enter(filter.empty() ? std::string("*") : filter, true))
        std::fprintf(stderr, "cannot enter the scratch folder for %s; the tests run where they are\n", filter.c_str());
    return RUN_ALL_TESTS();
}
