// Sound files and OpenAL captures for the audio tests: WAV files written by hand (with chosen damage) or by
// the system's tools, OpenAL Soft's "wave" output driver set up to capture what is played, and a runner that
// keeps each OpenAL session in a process of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace SoundFiles {

struct WaveShape {
    std::uint16_t FormatTag = 1;
    std::uint16_t Channels = 1;
    std::uint32_t Rate = 22050;
    std::uint16_t Bits = 16;
    std::uint32_t Frames = 22050;  // one second
    int FormatChunkSize = 16;      // 16 or 18 (18 adds a zero extra-size field)
    bool ChunkBeforeFormat = false;  // a "LIST" chunk of odd size before "fmt "
    std::int64_t StatedDataSize = -1;  // >= 0: the data chunk states this size instead of the true one
    bool Tone = true;                  // a 440 Hz tone; false: silence
    // With FormatTag 0xFFFE (extensible) the format chunk holds the extension after the extra-size field:
    // the size that field states, how many of the extension's 22 bytes (valid bits, channel mask, sub-format)
    // are written, and the 16-byte sub-format ("" for plain PCM's). FormatChunkSize is then 18 + ExtensionBytes.
    int ExtensionSize = 22;
    int ExtensionBytes = 22;
    std::string SubFormat;
};

// The 16 bytes of the extensible header's sub-format for a format tag (1 PCM, 3 float, 2 ADPCM), with the
// standard tail of those GUIDs.
std::string SubFormatOf(std::uint16_t formatTag);

// Writes a WAV file; false when it cannot be written.
bool WriteWave(const std::string& path, const WaveShape& shape);

// The path of a program on PATH, "" when it is not installed.
std::string FindTool(const char* name);
// Runs a shell command quietly; true when it exits with 0.
bool RunQuietly(const std::string& command);

// Makes the folder and its parents.
void MakeFolder(const std::string& path);
int CountOf(const std::string& text, const std::string& what);

// A capture of OpenAL's output written by its "wave" driver.
struct Capture {
    int Channels = 0;
    std::uint32_t Rate = 0;
    std::vector<float> Samples;  // interleaved, -1..1

    std::size_t Frames() const { return Channels > 0 ? Samples.size() / Channels : 0; }
    // Root mean square of one channel (or all, channel -1) over the frames [first, first + count).
    double Rms(std::size_t first, std::size_t count, int channel = -1) const;
    // Seconds of sound from frame `first` on: the 20 ms windows louder (root mean square) than `rms`, wherever
    // they lie. A busy machine leaves stretches of silence in a capture (the "wave" driver makes up for the time
    // it lost in one burst, faster than a stream is fed), so this counts what was heard, not when.
    double SecondsOfSound(std::size_t first, double rms) const;
};

// Writes an OpenAL Soft configuration into folder that sends all output to folder/capture.wav and points
// ALSOFT_CONF and ALSOFT_DRIVERS at it; returns the capture's path. Call before OpenAL is first used in the
// process.
std::string UseWaveOutput(const std::string& folder);
// Reads a capture (16-bit or float); false when it is not a readable WAV file.
bool ReadCapture(const std::string& path, Capture* capture);

// The bytes of the capture written so far (0 when there is none yet). The "wave" driver writes what it mixes
// as it goes, 22050 stereo 16-bit frames (88200 bytes) for each second of output.
std::uint64_t CaptureBytes(const std::string& path);
// Waits until the capture holds at least `seconds` more output than now; false when that takes longer than a
// minute (the output stopped).
bool WaitForOutput(const std::string& path, double seconds);
// Polls `done` every few milliseconds until it is true (true) or a minute has passed (false): for waiting on
// what a mixing thread does, however slow the machine.
bool WaitUntil(const std::function<bool()>& done);
// Calls `update` every few milliseconds until the capture holds `seconds` of sound (Capture::SecondsOfSound
// with `rms`) from frame `first` on: true, or false when that takes longer than a minute. This waits for the
// sound itself, not for a length of output, which on a busy machine may be silence.
bool WaitForSound(const std::string& path, std::size_t first, double seconds, double rms,
                  const std::function<void()>& update);

// Runs the body in a child process (so OpenAL reads its settings afresh) and returns "" when it passed, or
// the body's message. The body returns "" for success.
std::string RunInChild(const std::function<std::string()>& body);

} // namespace SoundFiles
