// Fuzz target of text with colour codes: measured, stripped, drawn in every alignment and with its shadow by
// the renderer's font, and shown (and echoed to the log) as an on-screen message.
#include "tests/fuzz/FuzzTargets.h"

#include "engine/Font.h"
#include "engine/Renderer.h"
#include "game/MyEngine.h"
#include "platform/SystemClock.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cmath>
#include <cstring>
#include <string>

namespace FuzzTargets {

int FuzzFont(const std::uint8_t* data, std::size_t size)
{
    MyEngine& app = Fuzz::App();
    ::Font* font = app.Renderer->Font;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const char* text = input.c_str();  // up to the first zero byte, as texts are passed
    const std::size_t length = std::strlen(text);

    const float width = font->TextWidth(text);
    Fuzz::Check(std::isfinite(width) && width >= 0.0f && width <= float(length), "a text width outside 0..length");
    char* stripped = ::Font::StripColourCodes(text);
    Fuzz::Check(std::strchr(stripped, '~') == nullptr && std::strlen(stripped) <= length,
                "a stripped text keeps a colour code or grows");
    delete[] stripped;
    if (length >= 2)
        ParseHexByte(text);

    for (int align = 0; align < 4; ++align)
        font->DrawText(-0.9f + 0.4f * float(align), 0.5f, text, 0.055f, 0xFFFFFFFFu, align, align == 3);
    font->DrawTextShadowed(0.0f, -0.5f, text, 0.08f, 0xC0FF8000u, 2);

    app.MessageLogEcho = true;
    app.AddMessage(text, 0xFFFFFF00u);
    app.DrawMessages();
    // The message has expired before the next input.
    SystemClock::AdvanceFake(20000);
    app.DrawMessages();
    return 0;
}

} // namespace FuzzTargets
