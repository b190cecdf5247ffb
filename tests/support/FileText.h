// Reading back what a test made the system write: the whole text of a file, and the log in the working
// folder.
#pragma once

#include <string>

// The whole content of the file, bytes as they are; "" when it cannot be read.
std::string FileText(const std::string& path);

// The text of "log.txt" in the working folder; "" when there is none.
std::string LogText();
