// Tests of local time and of the user's default language id from the locale environment.
#include "platform/SystemInfo.h"

#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>

namespace {

// The cases set the search order: a non-empty LC_ALL wins, an empty one is skipped, then
// LC_MESSAGES, then LANG. The first set variable decides even when its language is unknown: "C" or
// "fr_FR" give 0x0409 instead of falling through to LANG's "de_DE". The language letters are
// matched regardless of case ("DE_AT"), and a one-letter "d" falls back to 0x0409.
TEST(SystemInfo, LanguageIdFromLocaleVariables)
{
    const struct {
        const char* all;
        const char* messages;
        const char* lang;
        unsigned short expected;
    } cases[] = {
        {nullptr, nullptr, "de_DE.UTF-8", 0x0407}, {nullptr, nullptr, "en_US.UTF-8", 0x0409},
        {nullptr, nullptr, "de", 0x0407},          {nullptr, nullptr, "DE_AT", 0x0407},
        {nullptr, nullptr, nullptr, 0x0409},       {"", "de_CH.UTF-8", "en_GB", 0x0407},
        {"C", nullptr, "de_DE", 0x0409},           {"de_DE", "en_US", "en_US", 0x0407},
        {nullptr, "fr_FR", "de_DE", 0x0409},       {nullptr, nullptr, "d", 0x0409},
    };
    // Unsetting null entries keeps a value from an earlier case from leaking into the next one.
    auto set = [](const char* name, const char* value) {
        if (value == nullptr)
            ::unsetenv(name);
        else
            ::setenv(name, value, 1);
    };
    for (const auto& c : cases) {
        set("LC_ALL", c.all);
        set("LC_MESSAGES", c.messages);
        set("LANG", c.lang);
        EXPECT_EQ(SystemInfo::UserDefaultLangId(), c.expected)
            << (c.all ? c.all : "-") << " " << (c.messages ? c.messages : "-") << " " << (c.lang ? c.lang : "-");
    }
    SystemInfo::OverrideUserDefaultLangId(0x0C07);
    EXPECT_EQ(SystemInfo::UserDefaultLangId(), 0x0C07);
    // Clearing the override with -1 goes back to the environment, where the last case left LANG as
    // "d", which gives 0x0409.
    SystemInfo::OverrideUserDefaultLangId(-1);
    EXPECT_EQ(SystemInfo::UserDefaultLangId(), 0x0409);
}

TEST(SystemInfo, LocalTimeNowAndOverride)
{
    const std::time_t before = std::time(nullptr);
    const LocalTime now = SystemInfo::GetLocalTime();
    std::tm parts = {};
    ::localtime_r(&before, &parts);
    EXPECT_EQ(now.Year, parts.tm_year + 1900);
    EXPECT_GE(now.Month, 1);
    EXPECT_LE(now.Month, 12);
    EXPECT_GE(now.Day, 1);
    EXPECT_LE(now.Day, 31);
    EXPECT_LE(now.Hour, 23);
    EXPECT_LE(now.Minute, 59);
    // Up to 60 is allowed so that a leap second passes.
    EXPECT_LE(now.Second, 60);
    EXPECT_LE(now.Milliseconds, 999);
    EXPECT_LE(now.DayOfWeek, 6);

    const LocalTime fixed = {2031, 3, 5, 7, 18, 5, 9, 250};
    SystemInfo::OverrideLocalTime(&fixed);
    const LocalTime read = SystemInfo::GetLocalTime();
    EXPECT_EQ(read.Year, 2031);
    EXPECT_EQ(read.Month, 3);
    EXPECT_EQ(read.Day, 7);
    EXPECT_EQ(read.Hour, 18);
    EXPECT_EQ(read.Second, 9);
    // A null pointer removes the override, and the real clock is read again.
    SystemInfo::OverrideLocalTime(nullptr);
    EXPECT_EQ(SystemInfo::GetLocalTime().Year, parts.tm_year + 1900);
}

} // namespace
