// The log file: path fixed by the working folder at the first message, emptied once per run, every message
// written in UTF-8.
#include "engine/Log.h"

#include "platform/FileSystem.h"

#include <cstdio>
#include <string>

namespace {
const std::size_t kLogPathSize = 1024;  // the log path buffer: a longer path falls back to "log.txt"
char logPath[kLogPathSize] = "";
bool logFirstCall = true;
bool logMuted = false;

// The length of the UTF-8 character that starts the text (2 to 4 bytes), or 0 when none does: the lead byte,
// then continuation bytes, without overlong forms, surrogates or code points beyond U+10FFFF.
std::size_t Utf8CharacterAt(const unsigned char* text)
{
    const unsigned char lead = text[0];
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the second byte's range
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (text[1] < low || text[1] > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (text[i] < 0x80 || text[i] > 0xBF)
            return 0;
    return length;
}

// The game's names and texts are Windows-1252 bytes; what comes from the system (the working folder, the names
// of files found on disk, the system's and the libraries' messages) is UTF-8 already, and both may meet in one
// message (a file's path on disk with the name the game asked for). A UTF-8 character is kept as it stands,
// every other byte above 127 is a Windows-1252 character, written in UTF-8.
std::string InUtf8(const char* text)
{
    std::string out;
    for (const unsigned char* at = reinterpret_cast<const unsigned char*>(text); *at != 0;) {
        if (*at < 0x80) {
            out += static_cast<char>(*at++);
        } else if (const std::size_t length = Utf8CharacterAt(at)) {
            out.append(reinterpret_cast<const char*>(at), length);
            at += length;
        } else {
            out += FileSystem::Windows1252ToUtf8(std::string(1, static_cast<char>(*at++)));
        }
    }
    return out;
}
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
        const std::string written = InUtf8(text);
        std::fwrite(written.data(), 1, written.size(), file);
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
