// Tests of the on-screen messages: the list of ten, the time-stamped echo in "log.txt" without colour codes,
// the cut at 1023 characters, and expiry from the front when the list is drawn.
#include "engine/ScreenMessage.h"

#include "engine/Engine.h"
#include "platform/null/NullBackends.h"
#include "tests/support/FileText.h"
#include "tests/support/ImageFiles.h"
#include "tests/support/ScratchFolder.h"
#include "engine/Language.h"
#include "engine/Log.h"
#include "platform/SystemClock.h"
#include "platform/SystemInfo.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class ScreenMessageTest : public ::testing::Test {
protected:
    // The fake clock and a fixed local time make expiry values and log stamps repeatable; the echo
    // is on so that messages reach the log.
    void SetUp() override
    {
        SystemClock::UseFake(1000);
        // The echo prints the fourth field as the day, then the second as the month, then the
        // first. It follows with the fifth to seventh fields as hour, minute and second; the third
        // field is not printed.
        const LocalTime time = {2031, 2, 6, 1, 12, 0, 0, 0};
        SystemInfo::OverrideLocalTime(&time);
        engine = std::make_unique<Engine>(&backends);
        engine->MessageLogEcho = true;
    }
    void TearDown() override
    {
        engine.reset();
        // Passing null ends the local-time override.
        SystemInfo::OverrideLocalTime(nullptr);
        SystemClock::UseReal();
    }
    ScratchFolder folder;
    NullBackends backends;
    std::unique_ptr<Engine> engine;
};

TEST(LogIntPaddedTest, PadsWithLeadingZeros)
{
    ScratchFolder folder;
    struct Case {
        int value;
        int width;
        const char* text;
    };
    // A number wider than the width is written whole, and width 0 adds no zeros.
    const Case cases[] = {{7, 2, "07"}, {12, 2, "12"}, {0, 2, "00"}, {5, 4, "0005"}, {123, 2, "123"}, {2031, 0, "2031"}};
    for (const Case& c : cases) {
        // Restarting and logging an empty string leaves the log empty, so LogText holds only the
        // padded number.
        LogRestart();
        Log("");
        LogIntPadded(c.value, c.width);
        EXPECT_EQ(LogText(), c.text) << c.value << " width " << c.width;
    }
}

TEST_F(ScreenMessageTest, EchoCarriesTheLocalTimeAndTheTextWithoutColourCodes)
{
    // This stamp comes from the SetUp time; the override below changes only the second message.
    engine->AddMessage("You lost a life.", 0xFFFFFF00u);
    const LocalTime evening = {2031, 3, 5, 7, 18, 5, 9, 0};
    SystemInfo::OverrideLocalTime(&evening);
    engine->AddMessage("~FFFF0000Red~FFFFFFFF and white", 0xFFFFFFFFu);
    EXPECT_EQ(LogText(), "[01.02.2031/12:00:00] You lost a life.\n"
                         "[07.03.2031/18:05:09] Red and white\n");
    ASSERT_EQ(engine->MessageCount, 2);
    EXPECT_STREQ(engine->Messages[1].Text, "~FFFF0000Red~FFFFFFFF and white");  // the codes stay on screen
    EXPECT_EQ(engine->Messages[1].Colour, 0xFFFFFFFFu);
    EXPECT_EQ(engine->Messages[0].Expiry, 10000u);
}

TEST_F(ScreenMessageTest, EleventhMessageIsLoggedButNotShown)
{
    for (int i = 0; i < 11; ++i)
        engine->AddMessage(("message " + std::to_string(i)).c_str(), 0xFFFFFF80u);
    // The list holds ten messages, so the eleventh is not stored but is still echoed to the log.
    EXPECT_EQ(engine->MessageCount, 10);
    EXPECT_STREQ(engine->Messages[9].Text, "message 9");
    EXPECT_NE(LogText().find("] message 10\n"), std::string::npos);
}

TEST_F(ScreenMessageTest, NoEchoWhenTheEchoIsOff)
{
    engine->MessageLogEcho = false;
    Log("");
    engine->AddMessage("quiet", 0);
    EXPECT_EQ(LogText(), "");
    EXPECT_EQ(engine->MessageCount, 1);
}

TEST_F(ScreenMessageTest, LongTextIsCutTo1023Characters)
{
    const std::string longText(5000, 'x');
    engine->AddMessage(longText.c_str(), 0);
    // Only the on-screen copy is cut.
    EXPECT_EQ(std::string(engine->Messages[0].Text), std::string(1023, 'x'));
    EXPECT_NE(LogText().find(longText), std::string::npos);  // the log keeps all of it
}

TEST_F(ScreenMessageTest, LocalMessageUsesTheCurrentLanguage)
{
    const LocalText text = {"Hallo", "Hello", ""};
    // Language 1 selects the LocalText's second string, and language 0 its first.
    SetLanguage(1);
    engine->AddLocalMessage(&text, 0);
    SetLanguage(0);
    engine->AddLocalMessage(&text, 0);
    EXPECT_STREQ(engine->Messages[0].Text, "Hello");
    EXPECT_STREQ(engine->Messages[1].Text, "Hallo");
}

TEST_F(ScreenMessageTest, ExpiredMessagesLeaveFromTheFrontOnlyWhenDrawn)
{
    engine->AddMessage("old", 0);        // expires at 10000
    SystemClock::AdvanceFake(5000);
    engine->AddMessage("newer", 0);      // expires at 15000
    // With the overlay off, DrawMessages drops nothing, not even long-expired messages.
    engine->MessagesOn = false;
    SystemClock::AdvanceFake(20000);
    engine->DrawMessages();
    EXPECT_EQ(engine->MessageCount, 2);  // not drawn, nothing dropped
    engine->MessagesOn = true;
    engine->AddMessage("fresh", 0);
    // Both older messages have expired and leave from the front, so only "fresh" remains.
    engine->DrawMessages();
    ASSERT_EQ(engine->MessageCount, 1);
    EXPECT_STREQ(engine->Messages[0].Text, "fresh");

    SystemClock::AdvanceFake(10000);     // exactly at its expiry: still shown
    engine->DrawMessages();
    EXPECT_EQ(engine->MessageCount, 1);
    // One tick past its expiry, the message goes on the next draw.
    SystemClock::AdvanceFake(1);
    engine->DrawMessages();
    EXPECT_EQ(engine->MessageCount, 0);
}

TEST_F(ScreenMessageTest, DrawnOnlyWithTheOverlayOn)
{
    // A 16 x 16 grid of solid 2 x 2 glyphs.
    ImageFiles::WriteFile("textures/font.bmp", ImageFiles::Bmp24(32, 32, std::vector<std::uint32_t>(1024, 0xFFFFFFFFu)));
    ImageFiles::WriteFile("textures/font_a.bmp", ImageFiles::Bmp8(32, 32, std::vector<std::uint8_t>(1024, 255)));
    // Init loads the font written above; with the overlay off, the draw sends nothing to the
    // device.
    ASSERT_TRUE(engine->Init());
    engine->AddMessage("Hi", 0xFFFFFF00u);
    DeviceLog& calls = backends.Device()->Log();
    calls.ClearCalls();
    engine->MessagesOn = false;
    engine->DrawMessages();
    EXPECT_EQ(calls.DrawCount(), 0);
    engine->MessagesOn = true;
    engine->DrawMessages();
    EXPECT_GT(calls.DrawCount(), 0);  // the shadow and the text
}

} // namespace
