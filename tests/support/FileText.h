// Reading back what a test made the system write: the whole text of a file, and the log in the working
// folder.
#pragma once

#include <string>
#include <vector>

// The whole content of the file, bytes as they are; "" when it cannot be read.
std::string FileText(const std::string& path);

// The text of "log.txt" in the working folder; "" when there is none.
std::string LogText();

// The temporary files of a replacement of the file at path left in its folder (its name, a dot, anything and
// ".tmp", or its name and ".tmp"), by name; none when every replacement cleaned up after itself.
std::vector<std::string> TemporaryFilesBeside(const std::string& path);
