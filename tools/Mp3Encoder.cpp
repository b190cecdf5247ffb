// MP3 encoding through libmp3lame at a constant bit rate (a build without the library reports every encoding
// as failed, and the data builder then lists the music files as not written), and the frames of its output.
#include "tools/Mp3Encoder.h"

#if BRUMWICK_HAVE_LAME
#include <lame/lame.h>
#endif

bool Mp3Encoder::Available()
{
    return BRUMWICK_HAVE_LAME != 0;
}

std::vector<std::uint8_t> Mp3Encoder::Encode(const std::vector<std::int16_t>& samples, int channels, int rate, int kbps)
{
    std::vector<std::uint8_t> out;
#if BRUMWICK_HAVE_LAME
    // An empty vector is the failure value: it is returned for more than two channels, a
    // non-positive rate or no samples, and for every input in a build without the library.
    if (channels < 1 || channels > 2 || rate <= 0 || samples.empty())
        return out;
    lame_global_flags* lame = lame_init();
    if (lame == nullptr)
        return out;
    lame_set_num_channels(lame, channels);
    lame_set_in_samplerate(lame, rate);
    lame_set_out_samplerate(lame, rate);
    lame_set_brate(lame, kbps);
    // Input and output rates are set equal, so no resampling is asked for; one channel is encoded
    // as MONO, two as JOINT_STEREO.
    lame_set_mode(lame, channels == 1 ? MONO : JOINT_STEREO);
    lame_set_quality(lame, 5);
    if (lame_init_params(lame) < 0) {
        lame_close(lame);
        return out;
    }
    // The samples are interleaved and this counts sample frames, so with two channels a trailing
    // odd sample is dropped.
    const int frames = int(samples.size()) / channels;
    const int chunk = 8192;
    std::vector<unsigned char> buffer(std::size_t(chunk + chunk / 4 + 7200) * 2);
    std::vector<short> left(static_cast<std::size_t>(chunk)), right(static_cast<std::size_t>(chunk));
    bool failed = false;
    // The encoder is fed in blocks of at most 8192 sample frames; 20000 frames go as 8192, 8192
    // and 3616.
    for (int at = 0; at < frames && !failed; at += chunk) {
        const int n = frames - at < chunk ? frames - at : chunk;
        for (int i = 0; i < n; ++i) {
            left[std::size_t(i)] = samples[std::size_t((at + i) * channels)];
            // For mono, channels - 1 is 0, so the right buffer repeats the left sample.
            right[std::size_t(i)] = samples[std::size_t((at + i) * channels + channels - 1)];
        }
        const int bytes = lame_encode_buffer(lame, left.data(), right.data(), n, buffer.data(), int(buffer.size()));
        if (bytes < 0)
            failed = true;
        else
            out.insert(out.end(), buffer.begin(), buffer.begin() + bytes);
    }
    // The flush, which emits what the encoder still holds, runs only if every block succeeded; any
    // failure clears all output, so a caller never gets a partial stream.
    if (!failed) {
        const int bytes = lame_encode_flush(lame, buffer.data(), int(buffer.size()));
        if (bytes < 0)
            failed = true;
        else
            out.insert(out.end(), buffer.begin(), buffer.begin() + bytes);
    }
    lame_close(lame);
    if (failed)
        out.clear();
#else
    (void)samples;
    (void)channels;
    (void)rate;
    (void)kbps;
#endif
    return out;
}

std::vector<std::size_t> Mp3Encoder::FrameStarts(const std::uint8_t* bytes, std::size_t size)
{
    // Kilobits per second by bit-rate index (MPEG 1, then MPEG 2 and 2.5), samples per second by rate index
    // (MPEG 1, 2, 2.5).
    static const int kKbps[2][16] = {{0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},
                                     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}};
    static const int kRates[3][4] = {{44100, 48000, 32000, 0}, {22050, 24000, 16000, 0}, {11025, 12000, 8000, 0}};
    std::size_t at = 0;
    // Skips to the first sync pattern, 0xFF followed by a byte with its top three bits set; with
    // none found, the result is empty.
    while (at + 1 < size && !(bytes[at] == 0xFF && (bytes[at + 1] & 0xE0) == 0xE0))
        ++at;
    std::vector<std::size_t> frames;
    // Stops at the first position without a valid header, so nothing after a broken frame is
    // listed; a frame counts once its four header bytes fit, even if its body runs past size.
    while (at + 4 <= size && bytes[at] == 0xFF && (bytes[at + 1] & 0xE0) == 0xE0) {
        const int version = (bytes[at + 1] >> 3) & 3;  // 3: MPEG 1, 2: MPEG 2, 0: MPEG 2.5
        const int layer = (bytes[at + 1] >> 1) & 3;    // 1: layer III
        // Only layer III is accepted, and version 1 is rejected.
        if (layer != 1 || version == 1)
            break;
        const bool mpeg1 = version == 3;
        const int kbps = kKbps[mpeg1 ? 0 : 1][bytes[at + 2] >> 4];
        const int rate = kRates[mpeg1 ? 0 : version == 2 ? 1 : 2][(bytes[at + 2] >> 2) & 3];
        if (kbps == 0 || rate == 0)
            break;
        frames.push_back(at);
        // Frame length plus the padding bit: an MPEG 1 frame at 128 kbps and 44100 Hz is 144 ×
        // 128000 / 44100 = 417 bytes, or 418 when padded.
        at += static_cast<std::size_t>((mpeg1 ? 144 : 72) * kbps * 1000 / rate + ((bytes[at + 2] >> 1) & 1));
    }
    return frames;
}
