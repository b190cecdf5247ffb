// On-screen messages: the list of ten with their ten-second expiry in game-clock time, the log echo with the
// local date and time, and the engine's plain drawing of the list at the top left.
#include "engine/ScreenMessage.h"

#include "engine/Engine.h"
#include "engine/Font.h"
#include "engine/GameClock.h"
#include "engine/Language.h"
#include "engine/Log.h"
#include "engine/Renderer.h"
#include "platform/SystemInfo.h"

#include <cstring>

namespace {
// Expiry is measured on the game clock, not the wall clock used for the log's time stamp, so ten
// seconds of game time keep a message on screen.
const std::uint32_t kMessageLifetime = 10000;  // ms
// One byte of the text buffer is kept for the terminating NUL, so a copied text holds at most
// sizeof(Text) - 1 characters.
const std::size_t kMaxMessageLength = sizeof(ScreenMessage::Text) - 1;

// "[dd.mm.yyyy/hh:mm:ss] " from the local date and time.
void LogTimeStamp()
{
    const LocalTime now = SystemInfo::GetLocalTime();
    Log("[");
    LogIntPadded(now.Day, 2);
    Log(".");
    LogIntPadded(now.Month, 2);
    Log(".");
    LogInt(now.Year);
    Log("/");
    LogIntPadded(now.Hour, 2);
    Log(":");
    LogIntPadded(now.Minute, 2);
    Log(":");
    LogIntPadded(now.Second, 2);
    Log("] ");
}
} // namespace

void LogIntPadded(int value, int width)
{
    // Writes one "0" for each power of ten from 10 up to 10^(width-1) that exceeds the value: 42
    // with width 4 checks 10, 100 and 1000, pads with "00" and gives "0042".
    long long power = 10;
    for (int digit = 1; digit < width; ++digit, power *= 10) {
        if (power > value)
            Log("0");
    }
    LogInt(value);
}

void Engine::AddMessage(const char* text, std::uint32_t argbColour)
{
    if (text == nullptr)
        text = "";
    if (MessageLogEcho) {
        LogTimeStamp();
        // Colour codes are removed only from the logged copy; the stored screen text keeps them
        // for the font. The stripped copy is an array the caller frees with delete[].
        char* plain = Font::StripColourCodes(text);
        Log(plain);
        delete[] plain;
        Log("\n");
    }
    // A message that arrives while the list is full is still logged above but never shown.
    if (MessageCount >= kMaxMessages)
        return;
    ScreenMessage& message = Messages[MessageCount++];
    std::size_t length = std::strlen(text);
    if (length > kMaxMessageLength)
        length = kMaxMessageLength;
    std::memcpy(message.Text, text, length);
    message.Text[length] = '\0';
    // Added at 5000 ms, a message expires at 15000 ms.
    message.Expiry = GameClock::Now() + kMessageLifetime;
    message.Colour = argbColour;
}

void Engine::AddLocalMessage(const LocalText* text, std::uint32_t argbColour)
{
    AddMessage(text != nullptr ? text->Get() : "", argbColour);
}

void Engine::DrawMessages()
{
    if (MessageCount == 0 || !MessagesOn)
        return;
    const std::uint32_t now = GameClock::Now();
    // Only the oldest entries are removed, front first, and removal stops at the first entry not
    // yet expired. Shifting the array keeps the remaining messages in their order.
    while (MessageCount > 0 && Messages[0].Expiry < now) {
        for (int i = 1; i < MessageCount; ++i)
            Messages[i - 1] = Messages[i];
        --MessageCount;
    }
    if (Renderer == nullptr || Renderer->Font == nullptr)
        return;
    // Row i is drawn at y = 0.95 - 0.07 i, so the third row (i = 2) is at 0.81, with text height
    // 0.055.
    for (int i = 0; i < MessageCount; ++i)
        Renderer->Font->DrawTextShadowed(-0.95f, 0.95f - 0.07f * static_cast<float>(i), Messages[i].Text, 0.055f,
                                         Messages[i].Colour, 0);
}
