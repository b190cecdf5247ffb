// Sound files and OpenAL captures for the audio tests: a small WAV writer and reader, the OpenAL Soft
// configuration of the "wave" driver, and a child-process runner.
#include "tests/support/SoundFiles.h"

#include "tests/support/FileText.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace SoundFiles {
namespace {

// Little-endian, RIFF's byte order, and only the low 16 bits are used: 0x1234 appends 0x34, then
// 0x12.
void Put16(std::string& out, std::uint32_t value)
{
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

// Low half first, so 0x00010002 appends 02 00 01 00.
void Put32(std::string& out, std::uint32_t value)
{
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

// Read back the same little-endian order; the caller must make sure that two or four bytes remain
// at p.
std::uint32_t Get16(const unsigned char* p) { return static_cast<std::uint32_t>(p[0] | p[1] << 8); }
std::uint32_t Get32(const unsigned char* p) { return Get16(p) | Get16(p + 2) << 16; }

} // namespace

// The tag fills the first four bytes and the fixed twelve follow, sixteen bytes in all.
// ReadCapture finds the tag again in this sub-format's first two bytes.
std::string SubFormatOf(std::uint16_t formatTag)
{
    std::string guid;
    Put32(guid, formatTag);
    guid += std::string("\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 12);
    return guid;
}

bool WriteWave(const std::string& path, const WaveShape& shape)
{
    // Bytes per frame: two channels of 16 bits give 4, so the byte rate at 22050 Hz is 88200.
    std::uint32_t align = shape.Channels * shape.Bits / 8;
    std::string data;
    for (std::uint32_t frame = 0; frame < shape.Frames; ++frame) {
        // A half-amplitude sine; every channel of a frame gets the same value.
        double value = shape.Tone ? 0.5 * std::sin(2.0 * 3.14159265 * 440.0 * frame / shape.Rate) : 0.0;
        for (int channel = 0; channel < shape.Channels; ++channel) {
            // 8-bit samples are unsigned around 128, and 16-bit ones are signed. Any other width
            // is written as zeros, even when Tone is set.
            if (shape.Bits == 8)
                data += static_cast<char>(static_cast<int>(128 + value * 127));
            else if (shape.Bits == 16)
                Put16(data, static_cast<std::uint16_t>(static_cast<std::int16_t>(value * 32767)));
            else
                for (int b = 0; b < shape.Bits / 8; ++b)
                    data += '\0';
        }
    }
    std::string body = "WAVE";
    // The stated size 5 covers only "INFOx". The pad byte that follows is not counted, so a reader
    // must skip the size plus one to reach "fmt ".
    if (shape.ChunkBeforeFormat) {
        body += "LIST";
        Put32(body, 5);
        body += "INFOx";
        body += '\0';  // the pad byte of an odd-sized chunk
    }
    const bool extensible = shape.FormatTag == 0xFFFE;
    body += "fmt ";
    // An extensible header states 18 + ExtensionBytes whatever ExtensionSize holds: 22 bytes give
    // 40.
    Put32(body, static_cast<std::uint32_t>(extensible ? 18 + shape.ExtensionBytes : shape.FormatChunkSize));
    Put16(body, shape.FormatTag);
    Put16(body, shape.Channels);
    Put32(body, shape.Rate);
    Put32(body, shape.Rate * align);
    Put16(body, align);
    Put16(body, shape.Bits);
    if (extensible) {
        Put16(body, static_cast<std::uint32_t>(shape.ExtensionSize));
        std::string extension;
        Put16(extension, shape.Bits);                       // valid bits
        Put32(extension, shape.Channels == 1 ? 0x4 : 0x3);  // front centre, or front left and right
        extension += shape.SubFormat.empty() ? SubFormatOf(1) : shape.SubFormat;
        // Cuts the 22 bytes short or pads them with zeros to exactly ExtensionBytes, so fewer than
        // 22 leaves the sub-format incomplete.
        extension.resize(static_cast<std::size_t>(shape.ExtensionBytes), '\0');
        body += extension;
        // The pad keeps the next chunk on an even offset; the stated size does not include it.
        if (extension.size() % 2 != 0)
            body += '\0';
    } else if (shape.FormatChunkSize >= 18) {
        Put16(body, 0);
    }
    body += "data";
    // A non-negative StatedDataSize makes the data chunk claim a size other than the bytes that
    // follow it.
    Put32(body, shape.StatedDataSize >= 0 ? static_cast<std::uint32_t>(shape.StatedDataSize)
                                         : static_cast<std::uint32_t>(data.size()));
    body += data;
    // Odd data needs a pad byte, for example 8-bit mono with an odd frame count.
    if (data.size() % 2 != 0)
        body += '\0';
    std::string file = "RIFF";
    // The RIFF size counts everything after this field: "WAVE" and every chunk.
    Put32(file, static_cast<std::uint32_t>(body.size()));
    file += body;
    std::ofstream out(path, std::ios::binary);
    out.write(file.data(), static_cast<std::streamsize>(file.size()));
    return static_cast<bool>(out);
}

// The PATH entries are tried in order, and the first executable match wins. An unset PATH falls
// back to /usr/bin and /bin.
std::string FindTool(const char* name)
{
    const char* path = std::getenv("PATH");
    std::stringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        std::string candidate = folder + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::string();
}

// std::system returns the shell's wait status, which is 0 only when the command exited normally
// with 0.
bool RunQuietly(const std::string& command)
{
    std::string quiet = command + " >/dev/null 2>&1";
    return std::system(quiet.c_str()) == 0;
}

// mkdir failures are ignored, so folders that already exist pass. Empty parts, as from "//", are
// skipped. "a/b" makes "a" and then "a/b".
void MakeFolder(const std::string& path)
{
    std::string partial;
    std::stringstream parts(path);
    std::string part;
    if (!path.empty() && path[0] == '/')
        partial = "/";
    while (std::getline(parts, part, '/')) {
        if (part.empty())
            continue;
        partial += part;
        ::mkdir(partial.c_str(), 0755);
        partial += "/";
    }
}

// The search resumes after each match, so matches never overlap: "aa" in "aaaa" counts 2.
int CountOf(const std::string& text, const std::string& what)
{
    int count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++count;
    return count;
}

// count is clamped to the frames there are. A channel that does not exist adds no samples, so n
// stays 0 and the result is 0.
double Capture::Rms(std::size_t first, std::size_t count, int channel) const
{
    std::size_t frames = Frames();
    if (first >= frames)
        return 0.0;
    if (first + count > frames)
        count = frames - first;
    double sum = 0.0;
    std::size_t n = 0;
    for (std::size_t frame = first; frame < first + count; ++frame) {
        for (int c = 0; c < Channels; ++c) {
            if (channel >= 0 && c != channel)
                continue;
            double value = Samples[frame * Channels + c];
            sum += value * value;
            ++n;
        }
    }
    return n > 0 ? std::sqrt(sum / n) : 0.0;
}

double Capture::SecondsOfSound(std::size_t first, double rms) const
{
    // Windows of 20 ms: 22050 / 50 = 441 frames. A last window that is only partly filled is not
    // counted.
    const std::size_t window = Rate / 50;
    // Below 50 Hz the window would be 0 frames and the loop below would never advance.
    if (window == 0)
        return 0.0;
    std::size_t loud = 0;
    for (std::size_t at = first; at + window <= Frames(); at += window)
        if (Rms(at, window) > rms)
            ++loud;
    // For example, 100 loud windows of 441 frames at 22050 Hz give 44100 / 22050 = 2.0 seconds.
    return double(loud * window) / Rate;
}

std::string UseWaveOutput(const std::string& folder)
{
    MakeFolder(folder);
    // The names stay relative to the working folder: OpenAL's configuration reader cuts long values, so an
    // absolute name in a deep checkout would name another file.
    std::string capture = folder + "/capture.wav";
    std::string config = folder + "/alsoft.conf";
    std::ofstream out(config);
    // Stereo int16 at 22050 Hz is the 88200 bytes per second that WaitForOutput and WaitForSound
    // count with.
    out << "[general]\n"
        << "drivers = wave\n"
        << "channels = stereo\n"
        << "sample-type = int16\n"
        << "frequency = 22050\n"
        << "hrtf = false\n"
        << "stereo-mode = speakers\n"
        << "[wave]\n"
        << "file = " << capture << "\n";
    out.close();
    ::setenv("ALSOFT_CONF", config.c_str(), 1);
    ::setenv("ALSOFT_DRIVERS", "wave", 1);
    // An old capture is removed, so the file holds only this session's output.
    std::remove(capture.c_str());
    return capture;
}

bool ReadCapture(const std::string& path, Capture* capture)
{
    std::string bytes = FileText(path);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
    if (bytes.size() < 12 || std::memcmp(p, "RIFF", 4) != 0 || std::memcmp(p + 8, "WAVE", 4) != 0)
        return false;
    std::size_t at = 12;
    int bits = 0;
    bool isFloat = false;
    *capture = Capture();
    while (at + 8 <= bytes.size()) {
        std::uint32_t size = Get32(p + at + 4);
        std::size_t data = at + 8;
        // Within "fmt " the tag is at offset 0, channels at 2, rate at 4 and bits at 14. The
        // extensible sub-format starts at 24, and its first two bytes hold the tag.
        if (std::memcmp(p + at, "fmt ", 4) == 0 && data + 16 <= bytes.size()) {
            std::uint32_t tag = Get16(p + data);
            capture->Channels = static_cast<int>(Get16(p + data + 2));
            capture->Rate = Get32(p + data + 4);
            bits = static_cast<int>(Get16(p + data + 14));
            if (tag == 0xFFFE && data + 26 <= bytes.size())
                tag = Get16(p + data + 24);  // the sub-format of an extensible header
            isFloat = tag == 3;
        } else if (std::memcmp(p + at, "data", 4) == 0) {
            // A capture whose device was not closed states no size: take the rest of the file.
            std::size_t end = (size == 0 || data + size > bytes.size()) ? bytes.size() : data + size;
            int width = bits / 8;
            if (capture->Channels <= 0 || width <= 0)
                return false;
            // A partial sample at the end is dropped.
            for (std::size_t s = data; s + width <= end; s += width) {
                if (isFloat && width == 4) {
                    float value;
                    std::memcpy(&value, p + s, 4);
                    capture->Samples.push_back(value);
                } else if (width == 2) {
                    // Dividing by 32768 maps 16-bit samples to -1 up to just under 1. 8-bit
                    // samples are unsigned and centred on 128.
                    capture->Samples.push_back(static_cast<std::int16_t>(Get16(p + s)) / 32768.0f);
                } else if (width == 1) {
                    capture->Samples.push_back((p[s] - 128) / 128.0f);
                } else {
                    // Any other width, such as 24-bit samples, or 4 bytes that are not float,
                    // fails the whole read.
                    return false;
                }
            }
            return true;
        }
        // Skips the chunk and its pad byte when its size is odd: a LIST chunk of size 5 moves on
        // by 8 + 5 + 1 = 14. With no data chunk the loop ends in false.
        at = data + size + (size & 1);
    }
    return false;
}

std::uint64_t CaptureBytes(const std::string& path)
{
    struct stat info = {};
    // A file that does not exist yet counts as 0 bytes.
    return ::stat(path.c_str(), &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
}

bool WaitUntil(const std::function<bool()>& done)
{
    // The steady clock, so changes to the system time do not stretch or cut the minute. done is
    // checked before the deadline, so a condition that already holds returns true at once.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

bool WaitForSound(const std::string& path, std::size_t first, double seconds, double rms,
                  const std::function<void()>& update)
{
    // The capture is read again only after each tenth of a second of output, so that the looks cost the mixer
    // little however long it grows.
    std::uint64_t looked = 0;
    return WaitUntil([&] {
        update();
        const std::uint64_t bytes = CaptureBytes(path);
        // 8820 bytes is a tenth of a second at 88200 bytes per second. looked moves on only when
        // the capture is actually read.
        if (bytes < looked + 8820)
            return false;
        looked = bytes;
        Capture capture;
        // Each look parses the whole file from the start; first is a frame index into it.
        return ReadCapture(path, &capture) && capture.SecondsOfSound(first, rms) >= seconds;
    });
}

bool WaitForOutput(const std::string& path, double seconds)
{
    // Counts from the size now: 0.5 seconds waits for 44100 more bytes.
    const std::uint64_t target = CaptureBytes(path) + static_cast<std::uint64_t>(seconds * 88200.0);
    return WaitUntil([&] { return CaptureBytes(path) >= target; });
}

std::string RunInChild(const std::function<std::string()>& body)
{
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return "pipe failed";
    // Flushed before the fork, so output still buffered is not written twice, once by each
    // process.
    std::fflush(nullptr);
    pid_t child = ::fork();
    if (child < 0)
        return "fork failed";
    if (child == 0) {
        ::close(pipeEnds[0]);
        // The body runs only in the child, so its OpenAL state and environment changes end with
        // the child.
        std::string message = body();
        if (::write(pipeEnds[1], message.data(), message.size()) < 0)
            message = "write failed";
        ::close(pipeEnds[1]);
        ::_exit(message.empty() ? 0 : 1);
    }
    ::close(pipeEnds[1]);
    std::string message;
    char chunk[512];
    ssize_t got;
    // read gives end of file only once every write end is closed, which is why the parent closed
    // its own copy first.
    while ((got = ::read(pipeEnds[0], chunk, sizeof chunk)) > 0)
        message.append(chunk, static_cast<std::size_t>(got));
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child killed by a signal still passes on whatever message it had written.
    if (!WIFEXITED(status))
        return "the child process died: " + message;
    if (WEXITSTATUS(status) != 0 && message.empty())
        return "the child process failed";
    return message;
}

} // namespace SoundFiles
