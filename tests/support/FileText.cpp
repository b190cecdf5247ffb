// Whole files read back as text for the tests' checks.
#include "tests/support/FileText.h"

#include <fstream>
#include <sstream>

std::string FileText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string LogText()
{
    return FileText("log.txt");
}
