// Tests of the interface text table: its size, rows in each language with their exact bytes (umlauts as
// single Windows-1252 bytes, misspellings, the trailing blank of the meadow label), and the empty third language.
#include "world/InterfaceText.h"

#include "engine/Language.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

class InterfaceTextTest : public ::testing::Test {
protected:
    void TearDown() override { SetLanguage(1); }
};

struct Row {
    int Index;
    const char* German;
    const char* English;
};

// Rows from every group of the table, chosen where a byte is easy to get wrong.
const Row kRows[] = {
    {0, "-Der Brumwick-", "-The Brumwick-"},
    {1, "Neues Spiel", "New Game"},
    {4, "Spielstand wirklich l\xF6schen?", "Really delete Savegame?"},
    {5, "Ja", "Yes"},
    {6, "Nein", "No"},
    {15, "Deine Zauber wirken nun in einem gr\xF6\xDF" "eren Bereich!", "Your spells affect a larger range now!"},
    {19, "Die Heilkr\xE4" "fte der Feen lassen nach!", "The healing powers cease to exist!"},
    {20, "Du hast leuchtendes Zauberpulver augesammelt!", "Sparkling magical powder collected!"},
    {23, "Du hast einen Zauberpilz aufgesammelt. Wirken schnell, die Dinger!.",
     "Magic mushroom collected. Delicious!"},
    {37, "Du hast all Deine Leben verloren, Darediruv ist nun schutzlos ...",
     "You lost all your lifes. Zerevadud is now without hope ..."},
    {39, "Neue Meisteranweisungen, dr\xFC" "cke [Tab]!", "New orders! Hit [Tab]!"},
    {42, "Brumwick Optionsmen\xFC", "Options Menu"},
    {44, "\xDC" "bernehmen", "Apply"},
    {56, "Wiese", "Meadow "},
    {63, "Die Y Achse der Maus wird umgekehrt", "Thhe Y axis of your mouse can be inverted here."},
    {64, "Meister:", "Master:"},
};

TEST_F(InterfaceTextTest, RowsHoldTheirTextsInEachLanguage)
{
    static_assert(InterfaceTextCount == 65, "the table has 65 rows");
    for (const Row& row : kRows) {
        SetLanguage(0);
        EXPECT_STREQ(UiText(row.Index), row.German) << "row " << row.Index;
        SetLanguage(1);
        EXPECT_STREQ(UiText(row.Index), row.English) << "row " << row.Index;
    }
    // The names of the rows are their numbers.
    EXPECT_EQ(UiTitle, 0);
    EXPECT_EQ(UiReallyQuit, 2);
    EXPECT_EQ(UiNewOrders, 39);
    EXPECT_EQ(UiOptionsTitle, 42);
    EXPECT_EQ(UiMeadow, 56);
    EXPECT_EQ(UiMasterPrefix, 64);
}

TEST_F(InterfaceTextTest, EveryRowHasGermanAndEnglishAndAnEmptyThirdLanguage)
{
    for (int i = 0; i < InterfaceTextCount; ++i) {
        const LocalText& text = InterfaceText[i];
        ASSERT_NE(text.German, nullptr) << i;
        ASSERT_NE(text.English, nullptr) << i;
        ASSERT_NE(text.French, nullptr) << i;
        EXPECT_GT(std::strlen(text.German), 0u) << i;
        EXPECT_GT(std::strlen(text.English), 0u) << i;
        EXPECT_STREQ(text.French, "") << i;
        // Only the meadow label ends in a blank.
        const std::string english = text.English;
        EXPECT_EQ(english.back() == ' ', i == UiMeadow) << i;
    }
    SetLanguage(2);
    for (int i = 0; i < InterfaceTextCount; ++i)
        EXPECT_STREQ(UiText(i), "") << i;
}

TEST_F(InterfaceTextTest, RowsOutsideTheTableAreEmpty)
{
    SetLanguage(1);
    EXPECT_STREQ(UiText(-1), "");
    EXPECT_STREQ(UiText(InterfaceTextCount), "");
    SetLanguage(7);  // a language the table has no column for
    EXPECT_STREQ(UiText(UiYes), "");
}

// The sources of the program (engine, world and game), with the table's own file left out.
std::vector<std::filesystem::path> ProgramSources()
{
    namespace fs = std::filesystem;
    const fs::path root = TestPaths::SourceFolder();
    std::vector<fs::path> files;
    for (const char* folder : {"engine", "world", "game"}) {
        std::error_code error;
        for (const auto& entry : fs::recursive_directory_iterator(root / folder, error)) {
            const fs::path& path = entry.path();
            if ((path.extension() == ".cpp" || path.extension() == ".h") && path.filename() != "InterfaceText.cpp")
                files.push_back(path);
        }
    }
    return files;
}

TEST_F(InterfaceTextTest, NoOtherSourceKeepsACopyOfARow)
{
    const std::vector<std::filesystem::path> files = ProgramSources();
    ASSERT_GT(files.size(), 50u) << "the program's sources were not found";
    for (const std::filesystem::path& path : files) {
        std::ifstream in(path, std::ios::binary);
        const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (int i = 0; i < InterfaceTextCount; ++i)
            for (const char* text : {InterfaceText[i].English, InterfaceText[i].German}) {
                // Short labels ("Yes", "Music") may stand in a source for other reasons.
                if (std::strlen(text) < 12)
                    continue;
                EXPECT_EQ(source.find(std::string("\"") + text + "\""), std::string::npos)
                    << path.string() << " keeps its own copy of row " << i << ": " << text;
            }
    }
}

} // namespace
