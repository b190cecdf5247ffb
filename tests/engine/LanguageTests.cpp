// Tests of the language switch, LocalText and the default language from the user's language id.
// The user language id is set through the test override, not the environment.
#include "engine/Language.h"

#include "platform/SystemInfo.h"

#include <gtest/gtest.h>

namespace {

TEST(Language, LocalTextPicksTheCurrentLanguage)
{
    const LocalText text = {"Hallo", "Hello", ""};
    const struct {
        int language;
        const char* expected;
    } cases[] = {{0, "Hallo"}, {1, "Hello"}, {2, ""}, {3, ""}, {-1, ""}};
    for (const auto& c : cases) {
        SetLanguage(c.language);
        EXPECT_EQ(GetLanguage(), c.language);
        EXPECT_STREQ(text.Get(), c.expected) << c.language;
    }
    const LocalText french = {"a", "b", "c"};
    SetLanguage(2);
    EXPECT_STREQ(french.Get(), "c");
    const LocalText missing = {nullptr, nullptr, nullptr};
    EXPECT_STREQ(missing.Get(), "");
    SetLanguage(0);
}

TEST(Language, DefaultLanguageFromUserLanguageId)
{
    const struct {
        int id;
        int expected;
    } cases[] = {{0x0407, 0}, {0x0807, 0}, {0x0C07, 0}, {0x0409, 1}, {0x040C, 1}, {0x0000, 1}, {0x0107, 0}};
    for (const auto& c : cases) {
        SystemInfo::OverrideUserDefaultLangId(c.id);
        EXPECT_EQ(DefaultLanguage(), c.expected) << std::hex << c.id;
    }
    SystemInfo::OverrideUserDefaultLangId(-1);
}

} // namespace
