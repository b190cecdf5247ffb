// The generated data set for the test programs that play the real game: made by the data builder once per
// build of a program, kept in that program's folder under the build tree, and laid into a working folder.
#pragma once

#include <string>

namespace DataSet {

// The folder of the data set of the named test program, made on first use (under a lock, as the program's
// cases run side by side) and made again by a newer build of the program. "" with the reason in *failure
// when it could not be made.
std::string Folder(const char* program, std::string* failure);

// Links the data folders and level files of the data set into the working folder the way the game finds
// them; false with the reason in *failure when a link cannot be made.
bool Link(const std::string& data, std::string* failure);

// A whole file as bytes; "" when it cannot be read.
std::string ReadWhole(const std::string& path);

} // namespace DataSet
