// MP3 encoding through libmp3lame at a constant bit rate; a build without the library reports every
// encoding as failed, and the data builder then lists the music files as not written.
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
    if (channels < 1 || channels > 2 || rate <= 0 || samples.empty())
        return out;
    lame_global_flags* lame = lame_init();
    if (lame == nullptr)
        return out;
    lame_set_num_channels(lame, channels);
    lame_set_in_samplerate(lame, rate);
    lame_set_out_samplerate(lame, rate);
    lame_set_brate(lame, kbps);
    lame_set_mode(lame, channels == 1 ? MONO : JOINT_STEREO);
    lame_set_quality(lame, 5);
    if (lame_init_params(lame) < 0) {
        lame_close(lame);
        return out;
    }
    const int frames = int(samples.size()) / channels;
    const int chunk = 8192;
    std::vector<unsigned char> buffer(std::size_t(chunk + chunk / 4 + 7200) * 2);
    std::vector<short> left(static_cast<std::size_t>(chunk)), right(static_cast<std::size_t>(chunk));
    bool failed = false;
    for (int at = 0; at < frames && !failed; at += chunk) {
        const int n = frames - at < chunk ? frames - at : chunk;
        for (int i = 0; i < n; ++i) {
            left[std::size_t(i)] = samples[std::size_t((at + i) * channels)];
            right[std::size_t(i)] = samples[std::size_t((at + i) * channels + channels - 1)];
        }
        const int bytes = lame_encode_buffer(lame, left.data(), right.data(), n, buffer.data(), int(buffer.size()));
        if (bytes < 0)
            failed = true;
        else
            out.insert(out.end(), buffer.begin(), buffer.begin() + bytes);
    }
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
