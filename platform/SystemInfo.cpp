// Local time from the C library (localtime_r with the real-time clock) and the default language from the
// locale environment variables, with overrides for tests.
#include "platform/SystemInfo.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <strings.h>

namespace SystemInfo {
namespace {
bool timeOverridden = false;
LocalTime timeOverride = {};
int langIdOverride = -1;

const char* LocaleVariable()
{
    // Checked in this order, and an empty value counts as unset, so an empty LC_ALL falls through
    // to LC_MESSAGES and then LANG.
    const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    for (const char* name : names) {
        const char* value = std::getenv(name);
        if (value != nullptr && value[0] != '\0')
            return value;
    }
    // With none of the three set, the "de" test in UserDefaultLangId fails and the id is 0x0409.
    return "";
}
} // namespace

LocalTime GetLocalTime()
{
    if (timeOverridden)
        return timeOverride;
    LocalTime result = {};
    timespec now = {};
    // On failure every field stays 0.
    if (::clock_gettime(CLOCK_REALTIME, &now) != 0)
        return result;
    std::tm parts = {};
    const std::time_t seconds = now.tv_sec;
    if (::localtime_r(&seconds, &parts) == nullptr)
        return result;
    // tm_year counts from 1900 and tm_mon from 0: tm_year 131 with tm_mon 0 gives Year 2031, Month
    // 1.
    result.Year = parts.tm_year + 1900;
    result.Month = parts.tm_mon + 1;
    result.DayOfWeek = parts.tm_wday;
    result.Day = parts.tm_mday;
    result.Hour = parts.tm_hour;
    result.Minute = parts.tm_min;
    result.Second = parts.tm_sec;
    // Whole milliseconds only: tv_nsec 999999999 gives 999.
    result.Milliseconds = static_cast<int>(now.tv_nsec / 1000000);
    return result;
}

void OverrideLocalTime(const LocalTime* time)
{
    // Null only clears the flag; the stored time stays but is not read until the next override.
    timeOverridden = time != nullptr;
    if (time != nullptr)
        timeOverride = *time;
}

unsigned short UserDefaultLangId()
{
    if (langIdOverride >= 0)
        return static_cast<unsigned short>(langIdOverride);
    // Only the first two letters count, case ignored: "de_DE.UTF-8" and "DE" give 0x0407, "en_US"
    // gives 0x0409.
    return ::strncasecmp(LocaleVariable(), "de", 2) == 0 ? 0x0407 : 0x0409;
}

void OverrideUserDefaultLangId(int id)
{
    langIdOverride = id;
}

} // namespace SystemInfo
