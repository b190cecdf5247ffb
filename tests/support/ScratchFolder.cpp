// A working folder per test case, under the test program's own scratch folder.
#include "tests/support/ScratchFolder.h"

#include "engine/Log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

ScratchFolder::ScratchFolder()
{
    char buffer[4096];
    if (getcwd(buffer, sizeof buffer) != nullptr)
        previous = buffer;
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = test != nullptr ? std::string(test->test_suite_name()) + "." + test->name() : "scratch";
    for (char& c : name)
        if (c == '/')
            c = '_';
    path = previous + "/cases/" + name;
    mkdir((previous + "/cases").c_str(), 0755);
    mkdir(path.c_str(), 0755);
    if (chdir(path.c_str()) != 0)
        ADD_FAILURE() << "cannot enter " << path;
    std::remove("log.txt");
    std::remove("settings.cfg");
    LogRestart();
}

ScratchFolder::~ScratchFolder()
{
    if (!previous.empty() && chdir(previous.c_str()) != 0)
        ADD_FAILURE() << "cannot go back to " << previous;
    LogRestart();
}
