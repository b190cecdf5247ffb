// The shared main of every test program: GoogleTest with the default listeners.
// Test programs start in their own scratch folder (set by CTest), so files they write stay there.
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
