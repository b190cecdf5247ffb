// The sound recipes: oscillators, noise, envelopes and one-pole filters mixed into short effects; loops are
// closed by cross-fading their tail into their head so they repeat without a click.
#include "tools/SoundGenerator.h"

#include "tools/Picture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr float Pi = 3.14159265f;
constexpr int Rate = 22050;

// Hashes the recipe text byte by byte (xor then multiply). The same recipe always seeds the same
// random streams, so every build produces identical sounds.
std::uint32_t Seed(const std::string& text)
{
    std::uint32_t h = 2166136261u;
    for (unsigned char c : text)
        h = (h ^ c) * 16777619u;
    return h;
}

// Seconds to sample frames at 22050 Hz, truncated. For example, 0.004 s gives 88 frames.
int Frames(float seconds)
{
    return int(seconds * float(Rate));
}

// Attack-decay envelope: rises over attack seconds, then falls exponentially with the decay time.
float Envelope(float t, float attack, float decay)
{
    // Linear rise to 1 over attack seconds, then decay by a factor e every decay seconds. Samples
    // before time 0 are silent.
    if (t < 0.0f)
        return 0.0f;
    if (t < attack)
        return t / attack;
    return std::exp(-(t - attack) / decay);
}

// One-pole low-pass filter. a_ comes from the cutoff, so higher cutoffs follow the input faster.
// y_ starts at 0 and persists between calls, so Set can change the cutoff mid-stream without a
// jump.
class OnePole {
public:
    explicit OnePole(float cutoff) { Set(cutoff); }
    void Set(float cutoff) { a_ = 1.0f - std::exp(-2.0f * Pi * cutoff / float(Rate)); }
    float Low(float x)
    {
        y_ += a_ * (x - y_);
        return y_;
    }

private:
    float a_ = 0.0f, y_ = 0.0f;
};

// Scales the buffer so its largest magnitude equals peak. An all-silent buffer is left unchanged.
void Normalise(std::vector<float>& s, float peak)
{
    float m = 0.0f;
    for (float v : s)
        m = std::max(m, std::fabs(v));
    if (m > 0.0f)
        for (float& v : s)
            v *= peak / m;
}

// Fade in and out over the given seconds so no sound starts or ends with a click.
void Fades(std::vector<float>& s, int channels, float seconds)
{
    // The fade length is capped at half the sound so the two ramps never overlap. Each end is
    // multiplied by a ramp from 0 up to just below 1.
    const int n = int(s.size()) / channels, f = std::min(Frames(seconds), n / 2);
    for (int i = 0; i < f; ++i)
        for (int c = 0; c < channels; ++c) {
            const float k = float(i) / float(f);
            s[std::size_t(i * channels + c)] *= k;
            s[std::size_t((n - 1 - i) * channels + c)] *= k;
        }
}

// Makes a seamless loop: the last overlap seconds are faded into the first and cut off.
void CloseLoop(std::vector<float>& s, int channels, float overlap)
{
    // The overlap is capped at a third of the sound. The head is blended from the tail at i = 0 to
    // itself at i = f. The first kept sample then equals the one that followed the last kept
    // sample, so playback wraps without a jump.
    const int n = int(s.size()) / channels, f = std::min(Frames(overlap), n / 3);
    const int keep = n - f;
    for (int i = 0; i < f; ++i)
        for (int c = 0; c < channels; ++c) {
            const float k = float(i) / float(f);
            float& head = s[std::size_t(i * channels + c)];
            head = head * k + s[std::size_t((keep + i) * channels + c)] * (1.0f - k);
        }
    s.resize(std::size_t(keep * channels));
}

// Every one-shot ends here: normalised to peak, then given 4 ms fades.
SynthSound Mono(std::vector<float> s, float peak = 0.8f)
{
    Normalise(s, peak);
    Fades(s, 1, 0.004f);
    SynthSound out;
    out.Samples = std::move(s);
    return out;
}

// ---- effects ---------------------------------------------------------------------------------------------

SynthSound Noise(std::uint32_t seed, float seconds, float cutoffStart, float cutoffEnd, float attack, float decay,
                 float thumpHz = 0.0f, float thumpLevel = 0.0f)
{
    // Two filters in series give a steeper low-pass than one.
    RandomStream rnd(seed);
    OnePole lp(cutoffStart), lp2(cutoffStart);
    std::vector<float> s(std::size_t(Frames(seconds)));
    float phase = 0.0f;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const float t = float(i) / float(Rate);
        const float k = t / seconds;
        // The cutoff sweeps exponentially from cutoffStart at the start to cutoffEnd at the end.
        // Both filters are retuned every sample.
        lp.Set(cutoffStart * std::pow(cutoffEnd / cutoffStart, k));
        lp2.Set(cutoffStart * std::pow(cutoffEnd / cutoffStart, k));
        const float n = lp2.Low(lp.Low(rnd.Range(-1, 1)));
        // The optional thump sine glides down to half its frequency by the end. It has its own
        // fast envelope, so it only colours the first few hundred milliseconds.
        phase += 2 * Pi * thumpHz * (1.0f - 0.5f * k) / float(Rate);
        s[i] = (n + thumpLevel * std::sin(phase) * Envelope(t, 0.005f, 0.15f)) * Envelope(t, attack, decay);
    }
    return Mono(s);
}

// A tone sweeping from f0 to f1 with vibrato and harmonics.
std::vector<float> Tone(float seconds, float f0, float f1, float attack, float decay, float vibratoHz = 0.0f,
                        float vibratoDepth = 0.0f, int harmonics = 1, float start = 0.0f, float total = 0.0f)
{
    // The buffer covers at least start + seconds, or total if longer. The tone is written from
    // frame Frames(start) on, with silence before it.
    const float length = std::max(total, start + seconds);
    std::vector<float> s(std::size_t(Frames(length)), 0.0f);
    float phase = 0.0f;
    for (int i = Frames(start); i < int(s.size()); ++i) {
        const float t = float(i) / float(Rate) - start;
        if (t > seconds)
            break;
        // The frequency glides exponentially from f0 to f1 and is modulated by vibrato. The phase
        // is accumulated rather than computed from t, so the glide has no discontinuity.
        const float f = f0 * std::pow(f1 / f0, t / seconds) * (1.0f + vibratoDepth * std::sin(2 * Pi * vibratoHz * t));
        phase += 2 * Pi * f / float(Rate);
        float v = 0.0f;
        for (int h = 1; h <= harmonics; ++h)
            v += std::sin(phase * float(h)) / float(h);
        s[std::size_t(i)] = v * Envelope(t, attack, decay);
    }
    return s;
}

void MixInto(std::vector<float>& into, const std::vector<float>& add, float gain = 1.0f, float at = 0.0f)
{
    // Grows the target with silence when the added sound would run past its end, so sounds can be
    // mixed into an empty vector.
    const std::size_t offset = std::size_t(Frames(at));
    if (into.size() < offset + add.size())
        into.resize(offset + add.size(), 0.0f);
    for (std::size_t i = 0; i < add.size(); ++i)
        into[offset + i] += add[i] * gain;
}

SynthSound Chime(const float* notes, int count, float step, float ring)
{
    std::vector<float> s;
    for (int i = 0; i < count; ++i)
        MixInto(s, Tone(ring, notes[i], notes[i], 0.003f, ring * 0.3f, 5.0f, 0.002f, 3), 0.6f, step * float(i));
    return Mono(s);
}

// A voice: pulses at a pitch contour through a resonant two-pole band filter (a vowel-like formant).
std::vector<float> Voice(std::uint32_t seed, float seconds, float pitch0, float pitch1, float formant, float vibrato,
                         float roughness)
{
    RandomStream rnd(seed);
    std::vector<float> s(std::size_t(Frames(seconds)));
    float phase = 0.0f, y1 = 0.0f, y2 = 0.0f;
    // A resonator with pole radius 0.97 at the formant frequency. It emphasises a narrow band
    // around that frequency, as in y = x + 2r·cos(w)·y1 − r²·y2.
    const float r = 0.97f, w = 2 * Pi * formant / float(Rate);
    const float c1 = 2 * r * std::cos(w), c2 = -r * r;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const float t = float(i) / float(Rate);
        const float f = (pitch0 + (pitch1 - pitch0) * t / seconds) * (1.0f + vibrato * std::sin(2 * Pi * 6.0f * t));
        // Phase is counted in cycles, not radians, so its fractional part drives the sawtooth
        // directly.
        phase += f / float(Rate);
        const float saw = 2.0f * (phase - std::floor(phase)) - 1.0f + roughness * rnd.Range(-1, 1);
        const float y = saw * 0.2f + c1 * y1 + c2 * y2;
        y2 = y1;
        y1 = y;
        // Some raw sawtooth is mixed in with the resonator output. The envelope decays over 60% of
        // the length.
        s[i] = (y + saw * 0.3f) * Envelope(t, 0.04f, seconds * 0.6f);
    }
    return s;
}

SynthSound Laugh(std::uint32_t seed, float pitch)
{
    std::vector<float> s;
    for (int i = 0; i < 6; ++i) {
        // Six syllables, each starting 0.19 s after the last and stepping down in pitch. For
        // example, pitch 360 starts at 432 Hz and the last is 324 Hz.
        const float p = pitch * (1.2f - 0.06f * float(i));
        MixInto(s, Voice(seed + std::uint32_t(i), 0.16f, p, p * 0.8f, 1100.0f, 0.02f, 0.3f), 1.0f, 0.19f * float(i));
    }
    return Mono(s);
}

SynthSound Bleat(int n)
{
    // Pitch varies with n. For example, n = 4 gives 260 + 35·1 − 10·1 = 285 Hz and a length of 0.7
    // s. The seed comes from "bleat" plus n, not from the whole recipe.
    const float pitch = 260.0f + 35.0f * float(n % 3) - 10.0f * float(n / 3);
    std::vector<float> s = Voice(Seed("bleat") + std::uint32_t(n), 0.7f + 0.1f * float(n % 2), pitch, pitch * 0.9f,
                                 900.0f + 80.0f * float(n), 0.06f, 0.15f);
    return Mono(s, 0.7f);
}

SynthSound Grunt(int n)
{
    std::vector<float> s;
    // Two syllables for even n, three for odd n, spaced 0.26 s apart. The high roughness makes
    // them noisy.
    for (int i = 0; i < 2 + n % 2; ++i)
        MixInto(
            s,
            Voice(Seed("grunt") + std::uint32_t(n * 7 + i), 0.22f, 95.0f + 8.0f * float(n), 80.0f, 450.0f, 0.0f, 0.9f),
            1.0f, 0.26f * float(i));
    return Mono(s, 0.75f);
}

SynthSound Loop(std::uint32_t seed, float seconds, float cutoff, float wobbleHz, int channels, float rumbleHz)
{
    SynthSound out;
    out.Channels = channels;
    // Renders one extra second, which CloseLoop removes. For example, 8 s gives 198450 frames, and
    // keeping 176400 leaves exactly 8 s.
    const int n = Frames(seconds + 1.0f);
    out.Samples.assign(std::size_t(n * channels), 0.0f);
    for (int c = 0; c < channels; ++c) {
        // Each channel gets its own noise seed and wobble phase offset, so stereo channels are
        // decorrelated.
        RandomStream rnd(seed + std::uint32_t(c) * 977u);
        OnePole lp(cutoff), lp2(cutoff);
        float phase = 0.0f;
        for (int i = 0; i < n; ++i) {
            const float t = float(i) / float(Rate);
            // The product of two slow sines gives a gain between 0.2 and 1.0 that does not repeat
            // quickly. The same value also moves the first filter's cutoff.
            const float wobble = 0.6f + 0.4f * std::sin(2 * Pi * wobbleHz * t + float(c) * 1.7f) *
                                            std::sin(2 * Pi * wobbleHz * 0.37f * t + 0.5f);
            lp.Set(cutoff * (0.5f + wobble));
            const float v = lp2.Low(lp.Low(rnd.Range(-1, 1))) * wobble;
            phase += 2 * Pi * rumbleHz / float(Rate);
            out.Samples[std::size_t(i * channels + c)] = v + (rumbleHz > 0 ? 0.3f * std::sin(phase) * wobble : 0.0f);
        }
    }
    CloseLoop(out.Samples, channels, 1.0f);
    Normalise(out.Samples, 0.6f);
    return out;
}

SynthSound Birds(std::uint32_t seed)
{
    RandomStream rnd(seed);
    // Nine short chirps at random times in the first 3.6 s of a 4 s buffer. Each sweeps up or down
    // by up to 40%.
    std::vector<float> s(std::size_t(Frames(4.0f)), 0.0f);
    for (int i = 0; i < 9; ++i) {
        const float at = rnd.Range(0.0f, 3.6f), f = rnd.Range(2500.0f, 4200.0f);
        MixInto(s, Tone(0.09f, f, f * rnd.Range(0.7f, 1.4f), 0.01f, 0.04f, 30.0f, 0.03f), 0.5f, at);
    }
    return Mono(s, 0.4f);
}

SynthSound Crickets(std::uint32_t seed)
{
    RandomStream rnd(seed);
    std::vector<float> s(std::size_t(Frames(4.0f)), 0.0f);
    // Chirp groups start at random 0.35–0.6 s gaps. Each group has four 25 ms pulses 45 ms apart.
    for (float at = 0.05f; at < 3.8f; at += rnd.Range(0.35f, 0.6f))
        for (int k = 0; k < 4; ++k)
            MixInto(s, Tone(0.025f, 4600.0f, 4500.0f, 0.002f, 0.01f), 0.4f, at + 0.045f * float(k));
    return Mono(s, 0.3f);
}

// ---- music ------------------------------------------------------------------------------------------------

float NoteHz(int semitone)
{
    // Semitone 0 is 220 Hz and 12 is 440 Hz.
    return 220.0f * std::pow(2.0f, float(semitone) / 12.0f);
}

// A short piece: a chord progression with a pad, a plucked bass on the roots and a melody walking the
// pentatonic notes of each chord, at the tempo given; bars x 4 beats.
SynthSound Music(std::uint32_t seed, int bars, float bpm, const int* progression, int chords, bool minor, int channels,
                 bool loop)
{
    const float beat = 60.0f / bpm;
    // For example, 108 bpm gives a 0.556 s beat, so 8 bars take 17.8 s. A loop adds 1 s for
    // CloseLoop to remove; a one-shot adds a 2 s tail.
    const float seconds = float(bars * 4) * beat + (loop ? 1.0f : 2.0f);
    std::vector<float> mix(std::size_t(Frames(seconds)), 0.0f);
    RandomStream rnd(seed);
    static const int majorScale[5] = {0, 2, 4, 7, 9}, minorScale[5] = {0, 3, 5, 7, 10};
    const int* scale = minor ? minorScale : majorScale;
    // Melody is an index 0..9 over two octaves of the five-note scale. melody / 5 picks the octave
    // and melody % 5 the degree.
    int melody = 2;
    for (int bar = 0; bar < bars; ++bar) {
        const int root = progression[bar % chords];
        const float at = float(bar * 4) * beat;
        const int third = minor ? 3 : 4;
        // Pad chord on root, third and fifth, swelling in slowly over the bar.
        for (int note : {0, third, 7})
            MixInto(
                mix,
                Tone(beat * 4.0f, NoteHz(root + note), NoteHz(root + note), beat * 1.2f, beat * 3.0f, 4.0f, 0.003f, 2),
                0.12f, at);
        for (int b = 0; b < 4; ++b)
            MixInto(mix, Tone(beat * 0.9f, NoteHz(root - 24), NoteHz(root - 24), 0.005f, beat * 0.4f, 0, 0, 4), 0.35f,
                    at + float(b) * beat);
        for (int step = 0; step < 8; ++step) {
            if (rnd.Unit() < 0.2f)
                continue;
            // A random walk of −2..+2 scale steps, clamped to 0..9. For example, root 5 and melody
            // 7 in major give 5 + 12 + 12 + 4 = 33, about 1480 Hz.
            melody += int(rnd.Next() % 5) - 2;
            melody = std::max(0, std::min(9, melody));
            const int semis = root + 12 + (melody / 5) * 12 + scale[melody % 5];
            const float len = beat * (rnd.Unit() < 0.3f ? 1.0f : 0.5f);
            MixInto(mix, Tone(len, NoteHz(semis), NoteHz(semis), 0.01f, len * 0.5f, 5.0f, 0.004f, 3), 0.28f,
                    at + float(step) * beat * 0.5f);
        }
        // A soft tick on every beat.
        for (int b = 0; b < 4; ++b) {
            // Each tick is a normalised noise burst scaled down here. Beats 1 and 3 are louder
            // than 2 and 4.
            SynthSound tick = Noise(seed + std::uint32_t(bar * 4 + b), 0.05f, 6000.0f, 3000.0f, 0.001f, 0.012f);
            MixInto(mix, tick.Samples, b % 2 == 0 ? 0.08f : 0.05f, at + float(b) * beat);
        }
    }
    if (loop)
        CloseLoop(mix, 1, 1.0f);
    else
        Fades(mix, 1, 1.5f);
    Normalise(mix, 0.7f);
    SynthSound out;
    out.Channels = channels;
    if (channels == 2) {
        out.Samples.resize(mix.size() * 2);
        for (std::size_t i = 0; i < mix.size(); ++i) {
            // A copy delayed by 242 frames (11 ms), weighted differently per side, widens the mono
            // mix into stereo.
            const float echo = i >= std::size_t(Frames(0.011f)) ? mix[i - std::size_t(Frames(0.011f))] : 0.0f;
            out.Samples[2 * i] = mix[i] * 0.85f + echo * 0.15f;
            out.Samples[2 * i + 1] = mix[i] * 0.7f + echo * 0.3f;
        }
    } else {
        out.Samples = std::move(mix);
    }
    return out;
}

} // namespace

SynthSound SoundGenerator::Make(const std::string& recipe, bool* known)
{
    // Reports a known recipe unless the end of this function falls through to the default beep.
    if (known != nullptr)
        *known = true;
    const std::uint32_t seed = Seed(recipe);
    // Recipes are "head" or "head:arg". n is 0 when arg is missing or not a number. The seed
    // covers the whole recipe, so each argument gets different noise.
    const std::size_t colon = recipe.find(':');
    const std::string head = recipe.substr(0, colon);
    const std::string arg = colon == std::string::npos ? std::string() : recipe.substr(colon + 1);
    const int n = std::atoi(arg.c_str());

    if (head == "wind")
        return Loop(seed, 8.0f, 500.0f, 0.15f, 2, 0.0f);
    if (head == "rumble")
        return Loop(seed, 6.0f, 120.0f, 0.3f, 1, 38.0f);
    if (head == "impact")
        return Noise(seed, 0.6f, 4000.0f, 300.0f, 0.002f, 0.12f, 90.0f, 2.0f);
    if (head == "explosion")
        return Noise(seed, 1.8f, 2500.0f, 120.0f, 0.004f, 0.45f, 55.0f, 3.0f);
    if (head == "thunder") {
        SynthSound crack = Noise(seed, 3.5f, 6000.0f, 80.0f, 0.002f, 0.9f, 35.0f, 2.0f);
        return crack;
    }
    if (head == "cannon")
        return Noise(seed, 0.9f, 1800.0f, 150.0f, 0.002f, 0.2f, 70.0f, 3.0f);
    if (head == "owl") {
        std::vector<float> s;
        MixInto(s, Tone(0.35f, 420, 380, 0.05f, 0.2f, 5, 0.01f, 2), 1.0f, 0.0f);
        MixInto(s, Tone(0.5f, 400, 360, 0.05f, 0.3f, 5, 0.01f, 2), 1.0f, 0.45f);
        return Mono(s);
    }
    if (head == "item-use") {
        const float notes[5] = {NoteHz(3), NoteHz(7), NoteHz(10), NoteHz(15), NoteHz(19)};
        return Chime(notes, 5, 0.07f, 0.6f);
    }
    if (head == "bonus") {
        const float notes[6] = {NoteHz(12), NoteHz(16), NoteHz(19), NoteHz(24), NoteHz(28), NoteHz(31)};
        return Chime(notes, 6, 0.06f, 0.5f);
    }
    if (head == "denial") {
        std::vector<float> s;
        MixInto(s, Tone(0.18f, 180, 170, 0.01f, 0.1f, 0, 0, 5), 1.0f, 0.0f);
        MixInto(s, Tone(0.3f, 150, 120, 0.01f, 0.15f, 0, 0, 5), 1.0f, 0.2f);
        return Mono(s);
    }
    if (head == "oom")
        return Mono(Tone(0.6f, 500, 160, 0.02f, 0.3f, 7, 0.03f, 4));
    if (head == "boost") {
        SynthSound whoosh = Noise(seed, 0.9f, 400.0f, 5000.0f, 0.25f, 0.3f);
        MixInto(whoosh.Samples, Tone(0.8f, 200, 800, 0.2f, 0.3f, 0, 0, 2), 0.3f);
        return Mono(whoosh.Samples);
    }
    if (head == "frog") {
        std::vector<float> s;
        MixInto(s, Voice(seed, 0.25f, 70, 60, 600, 0.0f, 0.2f), 1.0f, 0.0f);
        MixInto(s, Voice(seed + 1, 0.3f, 65, 55, 550, 0.0f, 0.2f), 1.0f, 0.3f);
        return Mono(s);
    }
    if (head == "ambient") {
        // Any n other than 1, 2 or 3 gives the breeze loop. It is re-normalised to a quieter peak
        // than the 0.6 Loop applies.
        if (n == 1)
            return Birds(seed);
        if (n == 2)
            return Crickets(seed);
        if (n == 3) {
            std::vector<float> s;
            MixInto(s, Tone(0.5f, 330, 300, 0.08f, 0.3f, 4, 0.01f, 2), 0.6f, 0.2f);
            MixInto(s, Tone(0.9f, 320, 280, 0.1f, 0.5f, 4, 0.01f, 2), 0.6f, 0.9f);
            return Mono(s, 0.4f);
        }
        SynthSound breeze = Loop(seed, 4.0f, 700.0f, 0.4f, 1, 0.0f);
        Normalise(breeze.Samples, 0.35f);
        return breeze;
    }
    if (head == "spell") {
        // An unrecognised spell argument finds no later matching head and ends with the default
        // beep, marked unknown.
        if (arg == "water") {
            SynthSound s = Noise(seed, 0.7f, 2500.0f, 600.0f, 0.01f, 0.25f);
            MixInto(s.Samples, Tone(0.5f, 900, 300, 0.01f, 0.2f, 12, 0.05f, 1), 0.5f);
            return Mono(s.Samples);
        }
        if (arg == "crystal") {
            const float notes[3] = {NoteHz(31), NoteHz(36), NoteHz(43)};
            return Chime(notes, 3, 0.03f, 0.7f);
        }
        if (arg == "air")
            return Noise(seed, 0.8f, 3000.0f, 800.0f, 0.1f, 0.25f);
        if (arg == "plant") {
            SynthSound s = Noise(seed, 0.5f, 3000.0f, 1500.0f, 0.02f, 0.15f);
            MixInto(s.Samples, Tone(0.4f, 330, 320, 0.003f, 0.12f, 0, 0, 6), 0.5f);
            return Mono(s.Samples);
        }
        if (arg == "earth")
            return Noise(seed, 0.8f, 900.0f, 100.0f, 0.005f, 0.25f, 60.0f, 3.0f);
        if (arg == "light") {
            const float notes[4] = {NoteHz(24), NoteHz(28), NoteHz(31), NoteHz(36)};
            SynthSound s = Chime(notes, 4, 0.02f, 0.6f);
            MixInto(s.Samples, Tone(0.6f, 1200, 2400, 0.05f, 0.2f, 9, 0.02f, 1), 0.3f);
            return Mono(s.Samples);
        }
        if (arg == "fireball") {
            SynthSound s = Noise(seed, 1.4f, 1500.0f, 300.0f, 0.15f, 0.5f, 45.0f, 1.5f);
            return s;
        }
        if (arg == "pumpkin")
            return Mono(Tone(0.25f, 700, 200, 0.005f, 0.08f, 0, 0, 3));
    }
    if (head == "ghost")
        return Mono(Tone(1.4f, 300, 520, 0.3f, 0.6f, 4.5f, 0.06f, 2), 0.6f);
    if (head == "skull") {
        std::vector<float> s;
        for (int i = 0; i < 6; ++i) {
            SynthSound click = Noise(seed + std::uint32_t(i), 0.05f, 5000.0f, 1500.0f, 0.001f, 0.01f);
            MixInto(s, click.Samples, 1.0f, 0.07f * float(i));
        }
        return Mono(s);
    }
    if (head == "laugh")
        return Laugh(seed, n == 1 ? 420.0f : 360.0f);
    if (head == "bleat")
        return Bleat(n);
    if (head == "grunt")
        return Grunt(n);
    if (head == "music") {
        if (arg == "mission") {
            static const int chords[4] = {0, 5, 7, 3};
            return Music(seed, 8, 108.0f, chords, 4, false, 1, true);
        }
        if (arg == "menu") {
            static const int chords[4] = {0, 8, 3, 10};
            return Music(seed, 12, 84.0f, chords, 4, true, 2, true);
        }
        // Any argument other than mission or menu uses this progression.
        static const int chords[4] = {0, 5, 7, 0};
        return Music(seed, 12, 120.0f, chords, 4, false, 2, true);
    }
    if (known != nullptr)
        *known = false;
    // Unknown recipes still get a sound, a short 880 Hz beep, so the caller has something to play.
    return Mono(Tone(0.2f, 880, 880, 0.005f, 0.1f));
}
