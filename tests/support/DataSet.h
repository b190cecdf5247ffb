// The whole generated data set for tests that play the real game: made once per build of a test program by
// the data builder's library, then linked into a test's working folder the way the game finds it.
#pragma once

#include <string>

namespace DataSet {

// The folder of the data set, made for this build of the running program the first time it is asked for (the
// test cases run as processes side by side: the first makes it under a lock, the others wait and reuse it).
// Empty, with the reason in *failure, when it could not be made.
std::string Folder(std::string* failure);
// Links the data folders and level files of the set into the working folder (fails the test when it cannot).
void LinkInto(const std::string& data);
// Both: the data set made (or found) and linked into the working folder; fails the test when it cannot (call it
// as ASSERT_NO_FATAL_FAILURE(DataSet::LinkHere())).
void LinkHere();

} // namespace DataSet
