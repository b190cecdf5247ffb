// The audio platform layer: the RIFF walk, the silent device's buffer rules (shared data, stop keeps the
// position, a single play ends by the clock), and the OpenAL backend captured through OpenAL Soft's "wave"
// driver: playing, the end of a play, the source pool, and MP3 music that ends exactly and restarts.
#include "platform/AudioDevice.h"
#include "platform/RiffFile.h"
#include "platform/SystemClock.h"
#include "platform/al/AlAudio.h"
#include "platform/null/NullAudio.h"
#include "tests/support/FileText.h"
#include "tests/support/SoundFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace {

using SoundFiles::WaveShape;

// Fills in a plain PCM format whose derived fields follow from the three arguments: for example,
// Pcm(2, 22050, 16) gives a BlockAlign of 2 × 16 / 8 = 4 bytes and an AvgBytesPerSec of 22050 × 4
// = 88200.
WaveFormat Pcm(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits)
{
    WaveFormat format;
    format.FormatTag = WAVE_FORMAT_PCM;
    format.Channels = channels;
    format.SamplesPerSec = rate;
    format.BitsPerSample = bits;
    format.BlockAlign = static_cast<std::uint16_t>(channels * bits / 8);
    format.AvgBytesPerSec = rate * format.BlockAlign;
    return format;
}

// The creation result goes through EXPECT rather than ASSERT, so a refused buffer marks the test
// failed but the caller carries on. It gets back whatever CreateSoundBuffer stored, which stays
// nullptr if nothing was stored. The format is passed by pointer, so it must outlive the call.
SoundBuffer* MakeBuffer(AudioDevice* device, const WaveFormat& format, std::uint32_t bytes, std::uint32_t flags = 0)
{
    SoundBufferDesc desc;
    desc.Flags = flags;
    desc.BufferBytes = bytes;
    desc.Format = &format;
    SoundBuffer* buffer = nullptr;
    EXPECT_EQ(device->CreateSoundBuffer(&desc, &buffer), DS_OK);
    return buffer;
}

bool Playing(SoundBuffer* buffer)
{
    // Status starts at 0, so a GetStatus call that writes nothing reads as not playing.
    std::uint32_t status = 0;
    buffer->GetStatus(&status);
    return (status & DSBSTATUS_PLAYING) != 0;
}

// Waits in real time, which SystemClock::UseFake does not affect; the OpenAL tests below use it
// while the real mixer runs.
void Sleep(int milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

TEST(RiffFile, FindsChunksPastOthersAndStopsAtTheFileEnd)
{
    WaveShape shape;
    // An extra chunk placed before "fmt " makes DescendChunk step over a chunk it was not asked
    // for.
    shape.ChunkBeforeFormat = true;
    shape.Frames = 3;  // 6 data bytes
    ASSERT_TRUE(SoundFiles::WriteWave("riff_walk.wav", shape));
    RiffFile file;
    ASSERT_TRUE(file.Open("riff_walk.wav"));
    RiffChunk riff, chunk;
    ASSERT_TRUE(file.DescendRiff("WAVE", &riff));
    ASSERT_TRUE(file.DescendChunk(riff, "fmt ", &chunk));
    EXPECT_EQ(chunk.Size, 16u);
    // Each lookup starts again from a rewind and a fresh RIFF descent, so it searches from the
    // file's start and not from where the previous search stopped.
    ASSERT_TRUE(file.Rewind());
    ASSERT_TRUE(file.DescendRiff("WAVE", &riff));
    ASSERT_TRUE(file.DescendChunk(riff, "data", &chunk));
    EXPECT_EQ(chunk.Size, 6u);
    // Remaining equals the data chunk's size, so after the descent the reader stands at the first
    // data byte with the file ending right after the chunk.
    EXPECT_EQ(file.Remaining(), 6u);
    ASSERT_TRUE(file.Rewind());
    ASSERT_TRUE(file.DescendRiff("WAVE", &riff));
    // A chunk the file lacks is reported as not found once the walk reaches the end of the file.
    EXPECT_FALSE(file.DescendChunk(riff, "cue ", &chunk));
    ASSERT_TRUE(file.Rewind());
    // A RIFF file whose form type is not the one asked for is refused.
    EXPECT_FALSE(file.DescendRiff("AVI ", &riff));
}

TEST(RiffFile, RefusesFilesThatAreNoRiff)
{
    std::FILE* out = std::fopen("riff_text.wav", "wb");
    ASSERT_NE(out, nullptr);
    std::fputs("RIFF", out);  // a header cut short
    std::fclose(out);
    RiffFile file;
    // Open only needs the file to exist; the cut-short header is caught when DescendRiff tries to
    // read it.
    ASSERT_TRUE(file.Open("riff_text.wav"));
    RiffChunk riff;
    EXPECT_FALSE(file.DescendRiff("WAVE", &riff));
    EXPECT_FALSE(file.Open("riff_missing.wav"));
}

TEST(NullAudio, RefusesBuffersItCannotMix)
{
    NullAudio backend;
    AudioDevice* device = nullptr;
    ASSERT_EQ(backend.CreateDevice(&device), DS_OK);
    struct Case {
        WaveFormat Format;
        std::uint32_t Bytes;
        std::uint32_t Flags;
        SoundResult Expected;
    };
    WaveFormat floatFormat = Pcm(1, 22050, 32);
    // Format tag 3 is IEEE float in the WAVE format, which this device refuses even though its
    // other fields are sound.
    floatFormat.FormatTag = 3;
    WaveFormat badAlign = Pcm(2, 22050, 16);
    // A BlockAlign of 3 contradicts 2 channels × 16 bits, which needs 4.
    badAlign.BlockAlign = 3;
    const Case cases[] = {
        {Pcm(1, 22050, 16), 4410, 0, DS_OK},
        {Pcm(2, 44100, 8), 4410, 0, DS_OK},
        {Pcm(1, 22050, 16), 4410, DSBCAPS_CTRL3D, DS_OK},
        {Pcm(2, 22050, 16), 4412, DSBCAPS_CTRL3D, DSERR_INVALIDPARAM},  // 3D buffers are mono
        {floatFormat, 4412, 0, DSERR_BADFORMAT},
        {Pcm(3, 22050, 16), 4410, 0, DSERR_BADFORMAT},
        {Pcm(1, 22050, 24), 4410, 0, DSERR_BADFORMAT},
        {Pcm(1, 50, 16), 4410, 0, DSERR_BADFORMAT},
        {badAlign, 4410, 0, DSERR_BADFORMAT},
        {Pcm(1, 22050, 16), 2, 0, DSERR_INVALIDPARAM},
    };
    for (const Case& c : cases) {
        SoundBufferDesc desc;
        desc.Flags = c.Flags;
        desc.BufferBytes = c.Bytes;
        desc.Format = &c.Format;
        SoundBuffer* buffer = nullptr;
        EXPECT_EQ(device->CreateSoundBuffer(&desc, &buffer), c.Expected)
            << c.Format.Channels << " channels, " << c.Format.BitsPerSample << " bits, " << c.Bytes << " bytes";
        // Each case must leave a buffer exactly when it succeeds, and none when it is refused.
        EXPECT_EQ(buffer != nullptr, c.Expected == DS_OK);
        if (buffer != nullptr)
            buffer->Release();
    }
    SoundBufferDesc primary;
    primary.Flags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D;
    SoundBuffer* first = nullptr;
    SoundBuffer* second = nullptr;
    // A primary buffer is created at most once per device: the second request gets
    // DSERR_ALLOCATED, and the primary cannot be duplicated.
    EXPECT_EQ(device->CreateSoundBuffer(&primary, &first), DS_OK);
    EXPECT_EQ(device->CreateSoundBuffer(&primary, &second), DSERR_ALLOCATED);
    SoundBuffer* duplicate = nullptr;
    EXPECT_EQ(device->DuplicateSoundBuffer(first, &duplicate), DSERR_INVALIDCALL);
    // Only the first primary is released, because the refused request produced no buffer.
    first->Release();
    device->Release();
}

TEST(NullAudio, DuplicatesShareTheDataButNotTheirPlayState)
{
    NullAudio backend;
    AudioDevice* device = nullptr;
    ASSERT_EQ(backend.CreateDevice(&device), DS_OK);
    SoundBuffer* original = MakeBuffer(device, Pcm(1, 22050, 16), 400, DSBCAPS_CTRL3D);
    SoundBuffer* duplicate = nullptr;
    ASSERT_EQ(device->DuplicateSoundBuffer(original, &duplicate), DS_OK);
    void* part1 = nullptr;
    void* part2 = nullptr;
    std::uint32_t bytes1 = 0, bytes2 = 0;
    // DSBLOCK_ENTIREBUFFER ignores the offset and size, so all 400 bytes come back in one part
    // with no second part.
    ASSERT_EQ(original->Lock(0, 0, &part1, &bytes1, &part2, &bytes2, DSBLOCK_ENTIREBUFFER), DS_OK);
    EXPECT_EQ(bytes1, 400u);
    EXPECT_EQ(part2, nullptr);
    std::memset(part1, 0x5A, bytes1);
    ASSERT_EQ(original->Unlock(part1, bytes1, part2, bytes2), DS_OK);
    // The duplicate sees the data; a lock past the end wraps to the start.
    ASSERT_EQ(duplicate->Lock(300, 200, &part1, &bytes1, &part2, &bytes2, 0), DS_OK);
    // Locking 200 bytes at offset 300 of a 400-byte buffer gives the 100 bytes up to the end, plus
    // 100 bytes wrapped from the start; part2[99] is byte 99 of the buffer.
    EXPECT_EQ(bytes1, 100u);
    EXPECT_EQ(bytes2, 100u);
    EXPECT_EQ(static_cast<unsigned char*>(part1)[0], 0x5A);
    EXPECT_EQ(static_cast<unsigned char*>(part2)[99], 0x5A);
    ASSERT_EQ(duplicate->Unlock(part1, bytes1, part2, bytes2), DS_OK);

    SoundBuffer3D* first3D = nullptr;
    SoundBuffer3D* second3D = nullptr;
    // The 3D position lives with each buffer: after the original moves to (1, 2, 3), the duplicate
    // still reads 0.
    ASSERT_EQ(original->Query3DBuffer(&first3D), DS_OK);
    ASSERT_EQ(duplicate->Query3DBuffer(&second3D), DS_OK);
    first3D->SetPosition(1.0f, 2.0f, 3.0f, DS3D_IMMEDIATE);
    SoundVector where;
    second3D->GetPosition(&where);
    EXPECT_EQ(where.x, 0.0f);
    // The fake clock is switched on before Play, because the null device measures play time by
    // SystemClock.
    SystemClock::UseFake(1000);
    original->Play(0);
    EXPECT_TRUE(Playing(original));
    EXPECT_FALSE(Playing(duplicate));
    duplicate->Release();
    original->Release();
    device->Release();
    SystemClock::UseReal();
}

TEST(NullAudio, StopKeepsThePositionAndASinglePlayEndsAtZero)
{
    NullAudio backend;
    AudioDevice* device = nullptr;
    ASSERT_EQ(backend.CreateDevice(&device), DS_OK);
    SoundBuffer* buffer = MakeBuffer(device, Pcm(1, 22050, 16), 44100);  // one second
    SystemClock::UseFake(5000);
    ASSERT_EQ(buffer->Play(0), DS_OK);
    SystemClock::AdvanceFake(250);
    std::uint32_t play = 0;
    buffer->GetCurrentPosition(&play, nullptr);
    // 250 ms of 44100 bytes per second is 11025 bytes; that is an odd count, so it is cut to 11024
    // bytes, which is 5512 whole 2-byte frames.
    EXPECT_EQ(play, 11024u);  // 250 ms of 44100 bytes per second, whole frames
    buffer->Stop();
    // With the buffer stopped, five seconds of clock time move the position by nothing.
    SystemClock::AdvanceFake(5000);
    buffer->GetCurrentPosition(&play, nullptr);
    EXPECT_EQ(play, 11024u);
    EXPECT_FALSE(Playing(buffer));
    // Play goes on from there, to the end, and then stands at 0.
    buffer->Play(0);
    // The play event recorded by the backend starts at the kept byte 11024, not at 0.
    EXPECT_EQ(backend.Events.back().Byte, 11024u);
    // 44100 − 11024 = 33076 bytes remain, or 16538 frames at 22050 per second, which is 750 ms.
    // The buffer is therefore still playing at 749 ms and has finished by 751 ms.
    SystemClock::AdvanceFake(749);
    EXPECT_TRUE(Playing(buffer));
    SystemClock::AdvanceFake(2);
    EXPECT_FALSE(Playing(buffer));
    buffer->GetCurrentPosition(&play, nullptr);
    EXPECT_EQ(play, 0u);
    // Looping goes on past the end.
    buffer->Play(DSBPLAY_LOOPING);
    // 3.5 s is more than three times the buffer's length, yet a looping play is still reported as
    // playing and looping.
    SystemClock::AdvanceFake(3500);
    std::uint32_t status = 0;
    buffer->GetStatus(&status);
    EXPECT_EQ(status, DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
    // 44102 lies past the end of the 44100-byte buffer.
    EXPECT_EQ(buffer->SetCurrentPosition(44102), DSERR_INVALIDPARAM);
    EXPECT_EQ(backend.PlayingBuffers(), 1);
    buffer->Release();
    // Releasing a buffer that is still playing takes it off the backend's playing count.
    EXPECT_EQ(backend.PlayingBuffers(), 0);
    device->Release();
    SystemClock::UseReal();
}

TEST(NullAudio, ALostOutputStaysLostAndEndsEveryPlay)
{
    SystemClock::UseFake(1000);
    NullAudio backend;
    AudioDevice* device = nullptr;
    ASSERT_EQ(backend.CreateDevice(&device), DS_OK);
    SoundBuffer* buffer = MakeBuffer(device, Pcm(1, 22050, 16), 44100);
    EXPECT_FALSE(device->OutputLost());
    ASSERT_EQ(buffer->Play(DSBPLAY_LOOPING), DS_OK);
    // Setting Disconnected stands for the output going away: the device reports it as lost, and
    // even the looping play stops.
    backend.Disconnected = true;
    EXPECT_TRUE(device->OutputLost());
    EXPECT_FALSE(Playing(buffer));  // the loop ended with the output
    // Play still returns DS_OK on a lost output but never starts.
    EXPECT_EQ(buffer->Play(0), DS_OK);
    EXPECT_FALSE(Playing(buffer));
    // The output coming back does not bring the device back.
    backend.Disconnected = false;
    EXPECT_TRUE(device->OutputLost());
    buffer->Release();
    device->Release();
    SystemClock::UseReal();
}

// ---- OpenAL through the "wave" output driver ----

std::string ScratchFolder(const char* name)
{
    // The folder name is the prefix "al_" plus the given name, for example "al_play", relative to
    // the working directory.
    std::string folder = std::string("al_") + name;
    SoundFiles::MakeFolder(folder);
    return folder;
}

TEST(AlAudio, PlaysABufferIntoTheOutputAndSeesItsEnd)
{
    std::string folder = ScratchFolder("play");
    // The body runs through RunInChild and reports by the text it returns. Empty text means no
    // problem, which the outer EXPECT_EQ checks.
    std::string message = SoundFiles::RunInChild([&]() -> std::string {
        // The capture path returned here is where the output is read from after the device is
        // released.
        std::string capturePath = SoundFiles::UseWaveOutput(folder);
        AudioDevice* device = nullptr;
        if (OpenAlBackend().CreateDevice(&device) != DS_OK)
            return "no OpenAL device on the wave driver";
        WaveShape shape;
        shape.Frames = 22050 * 3;  // 3 s, far more than the mixer plays between two polls
        std::string wav = folder + "/tone.wav";
        SoundFiles::WriteWave(wav, shape);
        WaveFormat format = Pcm(1, 22050, 16);
        // A mono 16-bit buffer of 66150 frames, which is 132300 bytes.
        SoundBuffer* buffer = MakeBuffer(device, format, shape.Frames * 2);
        void* part1 = nullptr;
        std::uint32_t bytes1 = 0;
        buffer->Lock(0, 0, &part1, &bytes1, nullptr, nullptr, DSBLOCK_ENTIREBUFFER);
        std::string file = FileText(wav);
        // This copies the file's last bytes1 bytes, which are the samples that close the written
        // WAV.
        std::memcpy(part1, file.data() + file.size() - bytes1, bytes1);
        buffer->Unlock(part1, bytes1, nullptr, 0);
        std::string problems;
        if (buffer->Play(0) != DS_OK || !Playing(buffer))
            problems += "the buffer does not play; ";
        // The test waits for the position to move off 0, so that Stop has a position to keep.
        SoundFiles::WaitUntil([&] {
            std::uint32_t at = 0;
            buffer->GetCurrentPosition(&at, nullptr);
            return at > 0;
        });
        buffer->Stop();
        std::uint32_t kept = 0;
        buffer->GetCurrentPosition(&kept, nullptr);
        // The kept position must lie strictly between the start and the end of the buffer.
        if (kept == 0 || kept >= bytes1)
            problems += "Stop did not keep the position; ";
        buffer->Play(0);
        if (!SoundFiles::WaitUntil([&] { return !Playing(buffer); }))
            problems += "the single play never ended; ";
        // The value starts at 1, so a GetCurrentPosition call that writes nothing cannot pass as
        // position 0.
        std::uint32_t end = 1;
        buffer->GetCurrentPosition(&end, nullptr);
        if (Playing(buffer) || end != 0)
            problems += "the single play did not end at position 0; ";
        buffer->Release();
        device->Release();
        SoundFiles::Capture capture;
        if (!SoundFiles::ReadCapture(capturePath, &capture))
            return problems + "no capture written";
        // The whole capture must reach an RMS level of at least 0.02, or it counts as silent.
        if (capture.Rms(0, capture.Frames()) < 0.02)
            problems += "the capture is silent";
        return problems;
    });
    EXPECT_EQ(message, "");
}

TEST(AlAudio, SourcesAreHeldOnlyWhilePlaying)
{
    std::string folder = ScratchFolder("pool");
    std::string message = SoundFiles::RunInChild([&]() -> std::string {
        SoundFiles::UseWaveOutput(folder);
        AudioDevice* device = nullptr;
        if (OpenAlBackend().CreateDevice(&device) != DS_OK)
            return "no OpenAL device on the wave driver";
        // 45 samples with eight buffers each, more buffers than OpenAL has sources; each plays in its turn.
        std::vector<SoundBuffer*> buffers;
        // 45 samples × 8 buffers make 360 buffers.
        for (int sample = 0; sample < 45; ++sample) {
            SoundBuffer* first = MakeBuffer(device, Pcm(1, 22050, 16), 2000, DSBCAPS_CTRL3D);
            buffers.push_back(first);
            for (int copy = 1; copy < 8; ++copy) {
                SoundBuffer* duplicate = nullptr;
                device->DuplicateSoundBuffer(first, &duplicate);
                buffers.push_back(duplicate);
            }
        }
        std::string problems;
        for (std::size_t i = 0; i < buffers.size(); ++i) {
            // The null check also catches duplicates that failed, because DuplicateSoundBuffer's
            // result is not checked.
            if (buffers[i] == nullptr || buffers[i]->Play(DSBPLAY_LOOPING) != DS_OK) {
                problems = "buffer " + std::to_string(i) + " did not play";
                break;
            }
            // From the seventeenth buffer on, each Play stops the buffer 16 places back, so
            // buffers i−15 to i are the only ones playing. Every Play must still succeed, which
            // needs a stopped buffer to give its source back.
            if (i >= 16)
                buffers[i - 16]->Stop();  // sixteen at once at most
        }
        for (SoundBuffer* buffer : buffers)
            if (buffer != nullptr)
                buffer->Release();
        device->Release();
        return problems;
    });
    EXPECT_EQ(message, "");
}

TEST(AlAudio, Mp3MusicEndsExactlyAtItsDurationAndRestartsAtZero)
{
    if (SoundFiles::FindTool("sox").empty() || SoundFiles::FindTool("lame").empty())
        GTEST_SKIP() << "sox or lame is not installed";
    std::string folder = ScratchFolder("music");
    // sox writes 0.4 s of a 330 Hz sine in 44100 Hz stereo 16-bit; lame then encodes it at 128
    // kbps.
    ASSERT_TRUE(SoundFiles::RunQuietly("sox -n -r 44100 -c 2 -b 16 " + folder + "/tone.wav synth 0.4 sine 330"));
    ASSERT_TRUE(SoundFiles::RunQuietly("lame --quiet -b 128 " + folder + "/tone.wav " + folder + "/tone.mp3"));
    std::string message = SoundFiles::RunInChild([&]() -> std::string {
        std::string capturePath = SoundFiles::UseWaveOutput(folder);
        MusicPlayer* music = OpenAlBackend().CreateMusicPlayer();
        if (!music->RenderFile((folder + "/tone.mp3").c_str()))
            return "the MP3 file does not render";
        std::int64_t duration = 0;
        // The bounds treat 4,000,000 as 0.4 s, so the unit is 100 ns. The range of 0.35 s to 0.5 s
        // leaves room for the frames an encoder adds.
        if (!music->GetDuration(&duration) || duration < 3500000 || duration > 5000000)
            return "duration " + std::to_string(duration) + " is not about 0.4 s";
        // Rendering again replaces the open file and starts from its beginning.
        if (!music->RenderFile((folder + "/tone.mp3").c_str()))
            return "the MP3 file does not render a second time";
        music->Run();
        std::int64_t position = 0;
        // The wait ends when the position reaches the duration or GetCurrentPosition fails; the
        // equality check below then rejects an overshoot as well as a failure.
        SoundFiles::WaitUntil([&] { return !music->GetCurrentPosition(&position) || position >= duration; });
        if (position != duration)
            return "the end position " + std::to_string(position) + " is not the duration " +
                   std::to_string(duration);
        // After 100 ms of real time the position must still sit exactly at the end.
        Sleep(100);
        music->GetCurrentPosition(&position);
        if (position != duration)
            return "the position left the end by itself";
        // Seeking to 0 restarts it: from the seek on the capture holds the tone again, nearly all of its 0.4 s,
        // and the music ends at its duration once more. The test waits for the sound itself, so a test thread
        // held off the processor for longer than the tone lasts finds it all the same.
        const std::size_t atTheSeek = static_cast<std::size_t>(SoundFiles::CaptureBytes(capturePath) / 4);
        music->SetCurrentPosition(0);
        const bool heardAgain = SoundFiles::WaitForSound(capturePath, atTheSeek, 0.35, 0.01, [] {});
        SoundFiles::WaitUntil([&] { return !music->GetCurrentPosition(&position) || position >= duration; });
        // The player is deleted before the capture is read.
        delete music;
        SoundFiles::Capture capture;
        if (!SoundFiles::ReadCapture(capturePath, &capture))
            return "no capture written";
        if (capture.Rms(0, capture.Frames()) < 0.02)
            return "the capture is silent";
        // This check comes after the capture is read, so the message can report how many seconds
        // were heard after the seek.
        if (!heardAgain)
            return "seeking to 0 did not restart the music (" +
                   std::to_string(capture.SecondsOfSound(atTheSeek, 0.01)) + " s heard after the seek)";
        if (position != duration)
            return "after the seek the end position " + std::to_string(position) + " is not the duration " +
                   std::to_string(duration);
        return "";
    });
    EXPECT_EQ(message, "");
}

TEST(AlAudio, NoOutputDriverMeansNoDevice)
{
    std::string message = SoundFiles::RunInChild([]() -> std::string {
        ::setenv("ALSOFT_DRIVERS", "no-such-driver", 1);
        AudioDevice* device = nullptr;
        // Without a driver, CreateDevice must return DSERR_NODRIVER and leave the device null.
        if (OpenAlBackend().CreateDevice(&device) != DSERR_NODRIVER || device != nullptr)
            return "a device was opened without an output driver";
        MusicPlayer* music = OpenAlBackend().CreateMusicPlayer();
        // A music player is still created, but it must not report a file as rendered when no
        // output can be opened.
        bool rendered = music->RenderFile("nothing.mp3");
        delete music;
        return rendered ? "music rendered without an output" : "";
    });
    EXPECT_EQ(message, "");
}

} // namespace
