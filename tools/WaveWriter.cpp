// PCM WAV encoding for the data builder's sound effects and loops: the 44-byte header of a plain PCM file
// followed by the 16-bit samples.
#include "tools/WaveWriter.h"

#include "tools/BitmapWriter.h"

#include <cmath>

namespace {

void Put16(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    out.push_back(std::uint8_t(v & 0xFF));
    out.push_back(std::uint8_t((v >> 8) & 0xFF));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

void PutTag(std::vector<std::uint8_t>& out, const char* tag)
{
    // Byte by byte: a range insert into the reserved vector draws a false overflow warning at -O3.
    for (int i = 0; i < 4; ++i)
        out.push_back(std::uint8_t(tag[i]));
}

} // namespace

std::vector<std::int16_t> WaveWriter::ToPcm16(const std::vector<float>& samples)
{
    std::vector<std::int16_t> out(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        float s = samples[i];
        if (!(s > -1.0f))
            s = -1.0f;
        if (s > 1.0f)
            s = 1.0f;
        out[i] = std::int16_t(std::lrint(s * 32767.0f));
    }
    return out;
}

std::vector<std::uint8_t> WaveWriter::Encode(const std::vector<float>& samples, int channels, int rate)
{
    const std::vector<std::int16_t> pcm = ToPcm16(samples);
    const std::uint32_t dataBytes = std::uint32_t(pcm.size() * 2);
    const std::uint32_t blockAlign = std::uint32_t(channels) * 2u;
    std::vector<std::uint8_t> out;
    out.reserve(44 + dataBytes);
    PutTag(out, "RIFF");
    Put32(out, 36 + dataBytes);
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    Put32(out, 16);
    Put16(out, 1);
    Put16(out, std::uint32_t(channels));
    Put32(out, std::uint32_t(rate));
    Put32(out, std::uint32_t(rate) * blockAlign);
    Put16(out, blockAlign);
    Put16(out, 16);
    PutTag(out, "data");
    Put32(out, dataBytes);
    for (std::int16_t s : pcm)
        Put16(out, std::uint16_t(s));
    return out;
}

bool WaveWriter::Save(const std::string& path, const std::vector<float>& samples, int channels, int rate,
                      std::string* reason)
{
    return BitmapWriter::SaveBytes(path, Encode(samples, channels, rate), reason);
}
