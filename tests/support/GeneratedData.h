// The whole generated data set for tests that run the game on its real files: made once per build of a test
// program by the data builder's library, kept in that program's scratch folder and shared by its cases.
#pragma once

#include <string>

// The data set folder of the test program named (BRUMWICK_BINARY_DIR/testwork/<program>/data; below the working
// folder without that variable). The cases of one program run as processes side by side: the first one makes
// it under a lock, the others wait and reuse it; a data set made by an older build is made again. Empty, with
// the reason in *failure (when given), when it could not be made.
std::string GeneratedDataFolder(const std::string& program, std::string* failure);
