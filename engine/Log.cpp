// The log file: path fixed by the working folder at the first message, emptied once per run.
#include "engine/Log.h"

#include "platform/FileSystem.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {
const std::size_t kLogPathSize = 1024;  // the log path buffer: a longer path falls back to "log.txt"
char logPath[kLogPathSize] = "";
bool logFirstCall = true;
bool logMuted = false;
} // namespace

void Log(const char* text)
{
    if (text == nullptr || logMuted)
        return;
    if (logFirstCall) {
        logFirstCall = false;
        std::string path = FileSystem::WorkingFolder() + "/log.txt";
        if (path.size() >= kLogPathSize)
            path = "log.txt";
        std::snprintf(logPath, kLogPathSize, "%s", path.c_str());
        if (std::FILE* file = std::fopen(logPath, "w"))
            std::fclose(file);
    }
    if (std::FILE* file = std::fopen(logPath, "a")) {
        std::fwrite(text, 1, std::strlen(text), file);
        std::fclose(file);
    }
}

void LogInt(int value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    Log(text);
}

void LogRestart()
{
    logFirstCall = true;
    logPath[0] = '\0';
}

void LogMute(bool muted)
{
    logMuted = muted;
}
