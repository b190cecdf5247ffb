// The libraries' messages kept for the game's log: ALSA's through its error handler (set in the loaded
// library, looked up by name, so ALSA is no build dependency), OpenAL Soft's through ALSOFT_LOGFILE naming
// a file in memory that is read back whenever the messages are taken.
#include "platform/al/AlLibraryLog.h"

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// What is kept between two Takes at most; later lines are left out (and that is said).
constexpr std::size_t kKeptBytes = 16384;

using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int error, const char* format,
                                  ...);
using AlsaSetErrorHandler = int (*)(AlsaErrorHandler handler);
using AlsaDescribe = const char* (*)(int error);

std::mutex setupMutex;
bool prepared = false;
bool nameInEnvironment = false;  // ALSOFT_LOGFILE holds our name until the output has been opened

std::mutex keptMutex;
std::string kept;
bool leftOut = false;
int openAlLog = -1;               // the file in memory that OpenAL Soft writes its log into
std::uint64_t openAlLogRead = 0;  // bytes of it taken so far
AlsaDescribe alsaDescribe = nullptr;

void Keep(const char* text, std::size_t length)
{
    if (kept.size() + length > kKeptBytes) {
        leftOut = true;
        return;
    }
    kept.append(text, length);
}

// ALSA's message in the form its own handler prints it: "ALSA lib file:line:(function) text[: error]".
void KeepAlsaMessage(const char* file, int line, const char* function, int error, const char* format, ...)
{
    char text[1024];
    int length = std::snprintf(text, sizeof text, "ALSA lib %s:%i:(%s) ", file != nullptr ? file : "",
                               line, function != nullptr ? function : "");
    std::size_t at = length > 0 ? std::min(static_cast<std::size_t>(length), sizeof text - 1) : 0;
    if (format != nullptr && at < sizeof text - 1) {
        va_list arguments;
        va_start(arguments, format);
        length = std::vsnprintf(text + at, sizeof text - at, format, arguments);
        va_end(arguments);
        if (length > 0)
            at = std::min(at + static_cast<std::size_t>(length), sizeof text - 1);
    }
    if (error != 0 && alsaDescribe != nullptr && at < sizeof text - 1) {
        const char* described = alsaDescribe(error);
        length = std::snprintf(text + at, sizeof text - at, ": %s", described != nullptr ? described : "");
        if (length > 0)
            at = std::min(at + static_cast<std::size_t>(length), sizeof text - 1);
    }
    std::string message(text, at);
    message += '\n';
    std::lock_guard<std::mutex> lock(keptMutex);
    Keep(message.data(), message.size());
}

template <class Function>
Function Symbol(void* library, const char* name)
{
    void* address = dlsym(library, name);
    Function function = nullptr;
    static_assert(sizeof function == sizeof address, "functions are reached through data pointers");
    std::memcpy(&function, &address, sizeof function);
    return function;
}

// Only an ALSA that is already in the process (OpenAL Soft links it) is told; none is loaded for this.
void KeepAlsaMessages()
{
    void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_NOLOAD);
    if (alsa == nullptr)
        return;
    AlsaSetErrorHandler setHandler = Symbol<AlsaSetErrorHandler>(alsa, "snd_lib_error_set_handler");
    alsaDescribe = Symbol<AlsaDescribe>(alsa, "snd_strerror");
    if (setHandler != nullptr)
        setHandler(&KeepAlsaMessage);
    // The reference stays: ALSA keeps the handler for the rest of the process.
}

// OpenAL Soft opens the named file for its log when its first output is opened. A name of a descriptor of
// this process that the library can open again for writing, or nothing.
std::string MemoryLogName(int* descriptor)
{
    *descriptor = memfd_create("openal-log", MFD_CLOEXEC);
    if (*descriptor < 0)
        return std::string();
    std::string name = "/proc/self/fd/" + std::to_string(*descriptor);
    if (::access(name.c_str(), W_OK) != 0) {
        ::close(*descriptor);
        *descriptor = -1;
        return std::string();
    }
    return name;
}

} // namespace

void AlLibraryLog::BeforeOpen()
{
    std::lock_guard<std::mutex> lock(setupMutex);
    if (prepared)
        return;
    prepared = true;
    KeepAlsaMessages();
    if (std::getenv("ALSOFT_LOGFILE") != nullptr)
        return;  // the player's own choice
    int descriptor = -1;
    std::string name = MemoryLogName(&descriptor);
    {
        std::lock_guard<std::mutex> keptLock(keptMutex);
        openAlLog = descriptor;
    }
    // Without a file in memory the log goes nowhere rather than to standard error.
    ::setenv("ALSOFT_LOGFILE", name.empty() ? "/dev/null" : name.c_str(), 1);
    nameInEnvironment = true;
}

void AlLibraryLog::AfterOpen()
{
    std::lock_guard<std::mutex> lock(setupMutex);
    if (!nameInEnvironment)
        return;
    ::unsetenv("ALSOFT_LOGFILE");
    nameInEnvironment = false;
}

std::string AlLibraryLog::Take()
{
    // OpenAL Soft writes its log through stdio and does not flush it.
    std::fflush(nullptr);
    std::lock_guard<std::mutex> lock(keptMutex);
    if (openAlLog >= 0) {
        char chunk[4096];
        ssize_t got = 0;
        while ((got = ::pread(openAlLog, chunk, sizeof chunk, static_cast<off_t>(openAlLogRead))) > 0) {
            openAlLogRead += static_cast<std::uint64_t>(got);
            Keep(chunk, static_cast<std::size_t>(got));
        }
    }
    std::string taken;
    taken.swap(kept);
    if (leftOut) {
        if (!taken.empty() && taken.back() != '\n')
            taken += '\n';
        taken += "(more messages of the sound libraries left out)\n";
        leftOut = false;
    }
    return taken;
}
