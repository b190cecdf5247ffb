// The sound system on the silent backend: start-up and its log, the fallback without a device, the sample
// cache, eight overlapping 2D plays, 3D plays within 50 units in the mirrored space, the mono rule, the
// listener, damaged WAV files, extensible WAV headers, the music loop, and an output lost during the run.
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/SoundSystem.h"
#include "platform/SystemClock.h"
#include "platform/null/NullAudio.h"
#include "platform/null/NullBackends.h"
#include "tests/support/FileText.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/SoundFiles.h"

#include <gtest/gtest.h>


#include <cstdio>
#include <cstring>
#include <string>

namespace {

using SoundFiles::WaveShape;

// Fixture shared by every sound test: each test gets its own ScratchFolder, a fresh NullAudio
// backend that records events instead of making sound, and a fake clock. Tests compare the log
// text, those recorded events and the fake time.
class SoundSystemTest : public ::testing::Test {
protected:
    // Each test works in a folder of its own (tests of this program may run at the same time).
    void SetUp() override
    {
        // Samples are written under "sounds/" and looked up there, so the folder has to exist
        // before any test writes a file.
        SoundFiles::MakeFolder("sounds");
        Log("");
        // The clock is frozen at 100000 and moves only through AdvanceFake, so the busy time of a
        // buffer and the music position depend on the test steps alone and not on how fast the
        // machine is.
        SystemClock::UseFake(100000);
    }
    void TearDown() override
    {
        // Puts the real clock back so that later tests, including the plain TEST at the end, do
        // not inherit the fake one.
        SystemClock::UseReal();
    }

    // ASSERT_TRUE inside a void helper returns only from this helper. The calling test goes on
    // running, and gtest records the failure.
    static void WriteSample(const char* name, const WaveShape& shape = WaveShape())
    {
        ASSERT_TRUE(SoundFiles::WriteWave(std::string("sounds/") + name, shape));
    }
    static void WriteFile(const char* name, const std::string& bytes)
    {
        // Binary mode and an explicit byte count keep every byte. The hand-built headers below
        // contain zero bytes, and text mode could change line endings.
        std::FILE* out = std::fopen(name, "wb");
        ASSERT_NE(out, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
    }
    // Counts every Play event the backend has seen since the fixture was built. Tests that play
    // several times compare the difference against a count taken earlier.
    int Plays() const { return backend.CountEvents(NullAudioEvent::Play); }
    // Runs frames of 16 ms for the given time, updating the music each frame.
    static void RunFrames(SoundSystem& sound, int milliseconds)
    {
        // Each step is 16 ms, and the last step may go past the requested time. For example, 500
        // ms runs t = 0, 16, ..., 496, which is 32 frames or 512 ms. A request of 2600 runs 163
        // frames, which is 2608 ms.
        for (int t = 0; t < milliseconds; t += 16) {
            SystemClock::AdvanceFake(16);
            sound.UpdateMusic();
        }
    }

    NullAudio backend;

private:
    ScratchFolder folder_;
};

// Start-up copies the backend's caps into the log, sets the listener's rolloff factor and leaves
// the system non-silent. Release logs each cached sample by name and clears Device.
TEST_F(SoundSystemTest, StartUpLogsTheDeviceAndSetsTheRolloff)
{
    // With Flags at zero the expected log still reports 2 channels, 22kHz and 16 bit. Only the
    // three counts set below change the log.
    backend.Caps.Flags = 0;
    backend.Caps.FreeHwMixingAllBuffers = 32;
    backend.Caps.FreeHw3DAllBuffers = 16;
    backend.Caps.FreeHwMemBytes = 4096;
    SoundSystem sound(&backend);
    EXPECT_TRUE(sound.Init(nullptr));
    EXPECT_EQ(LogText(), "Init Sound \nCurrent SoundDriver Caps:\n -Max Hardware Mixing Buffers: 32\n"
                         " -Max 3D Hardware Buffers: 16\n -Sound Memory: 4096 Bytes \n -Channels: 2\n"
                         " -Frequency: 22kHz\n -Bit: 16\nSound successfully initiated \n\n");
    ASSERT_NE(sound.Listener, nullptr);
    float rolloff = 0.0f;
    sound.Listener->GetRolloffFactor(&rolloff);
    EXPECT_EQ(rolloff, 2.0f);
    EXPECT_FALSE(sound.Silent);

    WriteSample("shot.wav");
    sound.GetSound("shot.wav", false);
    // Clears the start-up and loading lines, so the log compared below holds only what Release
    // writes.
    LogRestart();
    sound.Release();
    EXPECT_EQ(LogText(), "Releasing Soundsystem\n - Releasing Sound:shot.wav\n");
    EXPECT_EQ(sound.Device, nullptr);
}

TEST_F(SoundSystemTest, WithoutADeviceTheGameGoesOnSilently)
{
    // Device creation fails with the no-driver code. Init still leaves a non-null Device, no Graph
    // and Silent set, and every later call has to cope with that state.
    backend.CreateResult = DSERR_NODRIVER;
    WriteSample("wind.wav");
    // The music file holds plain text. In the silent state it is never decoded, so its contents do
    // not matter.
    WriteFile("sounds/menu.mp3", "not really music");
    SoundSystem sound(&backend);
    sound.Init(nullptr);
    std::string log = LogText();
    EXPECT_NE(log.find("Init Sound \nError: DirectSound Create\nNo sound device: sound and music stay silent\n"),
              std::string::npos)
        << log;
    // Only the truth: no word of success after the missing device.
    EXPECT_EQ(log.find("successfully"), std::string::npos) << log;
    EXPECT_NE(log.find("Sound runs silently without a device \n\n"), std::string::npos) << log;
    EXPECT_TRUE(sound.Silent);
    ASSERT_NE(sound.Device, nullptr);
    EXPECT_EQ(sound.Graph, nullptr);
    Sound* wind = sound.GetSound("wind.wav", false);
    EXPECT_NE(wind->Play(true), nullptr);  // callers keep looping buffers: they get one
    sound.PlayMusic("sounds\\menu.mp3");
    RunFrames(sound, 500);
    // 512 ms of frames pass and no loop is reported. The backend's empty event list shows that
    // nothing reached it at all.
    EXPECT_EQ(SoundFiles::CountOf(LogText(), "MP3 Ende"), 0);
    EXPECT_TRUE(backend.Events.empty());
    sound.Release();
}

// The cache lookup ignores letter case. A second request that asks for 3D gets the first 2D sample
// back, and the count stays at one.
TEST_F(SoundSystemTest, SamplesAreLoadedOnceWhateverTheLetterCase)
{
    WriteSample("Shot.wav");
    SoundSystem sound(&backend);
    sound.Init(nullptr);
    LogRestart();
    Sound* shot = sound.GetSound("Shot.wav", false);
    EXPECT_EQ(LogText(), "Loading Wave File Shot.wav 22kHz 16bit mono -  succesfull!\n");
    EXPECT_EQ(sound.GetSound("SHOT.WAV", true), shot);
    EXPECT_EQ(sound.SampleCount, 1);
    // Loaded as 2D it stays 2D: no positional buffers, so a 3D play is silent.
    shot->Play3D(Vector(1.0f, 0.0f, 0.0f), false);
    EXPECT_EQ(Plays(), 0);
    // Every one of the kBufferCount slots has a 2D buffer, and none has a positional one.
    for (int i = 0; i < Sound::kBufferCount; ++i) {
        EXPECT_NE(shot->Buffers[i], nullptr);
        EXPECT_EQ(shot->Buffers3D[i], nullptr);
    }
    sound.Release();
}

// Each play takes the next free buffer. A buffer stays busy for the length of its sample as
// measured on the fake clock.
TEST_F(SoundSystemTest, TheNinthOverlappingPlayIsRefused)
{
    WriteSample("hit.wav");  // one second
    SoundSystem sound(&backend);
    sound.Init(nullptr);
    Sound* hit = sound.GetSound("hit.wav", false);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(hit->Play(false), hit->Buffers[i]) << "play " << i;
    EXPECT_EQ(hit->Play(false), nullptr);
    EXPECT_EQ(Plays(), 8);
    // 1001 ms is just past the one-second length. All eight buffers are free again, and the search
    // starts over at slot 0.
    SystemClock::AdvanceFake(1001);
    EXPECT_EQ(hit->Play(false), hit->Buffers[0]);
    sound.Release();
}

// A 3D load leaves slot 0 without a positional buffer. Slots 1 and up get positional buffers with
// a minimum distance of 10.
TEST_F(SoundSystemTest, ThreeDPlaysWithinFiftyUnitsInTheMirroredSpace)
{
    WriteSample("bang.wav");
    SoundSystem sound(&backend);
    sound.Init(nullptr);
    Sound* bang = sound.GetSound("bang.wav", true);
    ASSERT_EQ(bang->Buffers3D[0], nullptr);
    float distance = 0.0f;
    bang->Buffers3D[1]->GetMinDistance(&distance);
    EXPECT_EQ(distance, 10.0f);

    struct Case {
        Vector Position;
        bool Plays;
    };
    // The range test uses the straight-line distance, not each axis on its own. (50, 0, 0) is
    // exactly 50 and plays, and 50.01 does not. (30, 30, 30) is about 51.96 away and is refused,
    // although each axis is under 50.
    const Case cases[] = {
        {Vector(1.0f, 2.0f, 3.0f), true},
        {Vector(50.0f, 0.0f, 0.0f), true},
        {Vector(0.0f, -50.0f, 0.0f), true},
        {Vector(50.01f, 0.0f, 0.0f), false},
        {Vector(30.0f, 30.0f, 30.0f), false},
    };
    for (const Case& c : cases) {
        int before = Plays();
        bang->Play3D(c.Position, false);
        ASSERT_EQ(Plays() - before, c.Plays ? 1 : 0) << c.Position.x << " " << c.Position.y << " " << c.Position.z;
        // Two seconds between cases frees every buffer, so only the distance decides each case.
        SystemClock::AdvanceFake(2000);
    }
    // Placed with x and z exchanged, in a positional buffer (slot 1 and up).
    bang->Play3D(Vector(1.0f, 2.0f, 3.0f), false);
    const NullAudioEvent& play = backend.Events.back();
    EXPECT_EQ(play.Where.x, 3.0f);
    EXPECT_EQ(play.Where.y, 2.0f);
    EXPECT_EQ(play.Where.z, 1.0f);
    SoundVector where;
    bang->Buffers3D[1]->GetPosition(&where);
    EXPECT_EQ(where.x, 3.0f);
    // The range follows the listener.
    Orientation camera;
    camera.position.Set(100.0f, 0.0f, 0.0f);
    sound.SetListener(camera);
    SystemClock::AdvanceFake(2000);
    int before = Plays();
    // With the listener at x = 100, the point (130, 0, 40) is sqrt(30² + 40²) = 50 away and plays.
    // The point (1, 2, 3) is about 99 away and is refused, which makes the difference exactly 1.
    bang->Play3D(Vector(130.0f, 0.0f, 40.0f), false);
    bang->Play3D(Vector(1.0f, 2.0f, 3.0f), false);
    EXPECT_EQ(Plays() - before, 1);
    // Seven positional buffers: the eighth overlapping 3D play is dropped.
    for (int i = 0; i < 8; ++i)
        bang->Play3D(Vector(100.0f, 0.0f, 0.0f), true);
    // The play at (130, 0, 40) still holds slot 1, because no time has passed. The loop therefore
    // fills slots 2 to 7 only: 1 + 6 = 7 plays, and the last two calls of the loop get nothing.
    EXPECT_EQ(Plays() - before, 7);
    sound.Release();
}

// A stereo file asked for as 3D gets no buffers at all, not even 2D ones. It still takes a cache
// slot under its name.
TEST_F(SoundSystemTest, AStereoSampleIsRefusedFor3D)
{
    WaveShape stereo;
    stereo.Channels = 2;
    WriteSample("music.wav", stereo);
    SoundSystem sound(&backend);
    sound.Init(nullptr);
    LogRestart();
    Sound* sample = sound.GetSound("music.wav", true);
    EXPECT_EQ(LogText(), "Loading Wave File music.wav 22kHz 16bit stereo - 3D ounds have to be mono!\n");
    for (int i = 0; i < Sound::kBufferCount; ++i)
        EXPECT_EQ(sample->Buffers[i], nullptr);
    EXPECT_EQ(sample->Play(false), nullptr);
    sample->Play3D(Vector(0.0f, 0.0f, 0.0f), false);
    EXPECT_EQ(Plays(), 0);
    // A later request for 2D finds the cached failed entry and returns it. The file is not read
    // again, so it stays silent.
    EXPECT_EQ(sound.GetSound("music.wav", false), sample);  // not loaded again
    sound.Release();
}

// The listener takes the camera position with x and z exchanged. ListenerFrame keeps the camera's
// own coordinates.
TEST_F(SoundSystemTest, TheListenerFollowsTheCameraInTheMirroredSpace)
{
    SoundSystem sound(&backend);
    sound.Init(nullptr);
    Orientation camera;
    camera.position.Set(4.0f, 5.0f, 6.0f);
    sound.SetListener(camera);
    SoundVector position, front, top;
    sound.Listener->GetPosition(&position);
    sound.Listener->GetOrientation(&front, &top);
    EXPECT_EQ(position.x, 6.0f);
    EXPECT_EQ(position.y, 5.0f);
    EXPECT_EQ(position.z, 4.0f);
    // An unturned camera gives a front of (-1, 0, 0) and a top of (0, 1, 0) in the listener's
    // space.
    EXPECT_EQ(front.x, -1.0f);
    EXPECT_EQ(front.y, 0.0f);
    EXPECT_EQ(front.z, 0.0f);
    EXPECT_EQ(top.x, 0.0f);
    EXPECT_EQ(top.y, 1.0f);
    EXPECT_EQ(top.z, 0.0f);
    EXPECT_EQ(sound.ListenerFrame.position.x, 4.0f);
    // A turned camera: forward (1, 0, 0) faces along -z in the mirrored space.
    camera.Yaw(-90.0f);
    sound.SetListener(camera);
    sound.Listener->GetOrientation(&front, &top);
    // The turn goes through a float rotation, so the values are compared with a tolerance and not
    // exactly.
    EXPECT_NEAR(front.x, 0.0f, 1e-5f);
    EXPECT_NEAR(front.z, -1.0f, 1e-5f);
    sound.Release();
}

TEST_F(SoundSystemTest, DamagedWaveFilesPlayNothing)
{
    // A header that states 1000000 data bytes for only 100 frames.
    WaveShape tooLong;
    tooLong.Frames = 100;
    tooLong.StatedDataSize = 1000000;
    WaveShape empty;
    empty.Frames = 0;
    WaveShape floats;
    // Format tag 3 with 32 bits. The loader reads the file, and the failure comes from buffer
    // creation.
    floats.FormatTag = 3;
    floats.Bits = 32;
    floats.Frames = 100;
    WaveShape longFormat;
    // An 18-byte format chunk, longer than plain PCM needs, still loads.
    longFormat.FormatChunkSize = 18;
    WaveShape listFirst;
    // Another chunk before the format chunk, holding 8-bit stereo, still loads. The loader has to
    // search for the format chunk, not expect it first.
    listFirst.ChunkBeforeFormat = true;
    listFirst.Bits = 8;
    listFirst.Channels = 2;
    WriteSample("toolong.wav", tooLong);
    WriteSample("empty.wav", empty);
    WriteSample("floats.wav", floats);
    WriteSample("long_fmt.wav", longFormat);
    WriteSample("list_first.wav", listFirst);
    WriteFile("sounds/text.wav", "just some text, no RIFF here");
    // The length of 28 is given explicitly. Built from a plain char pointer, the string would stop
    // at its first zero byte.
    WriteFile("sounds/short_fmt.wav", std::string("RIFF\x14\0\0\0WAVEfmt \x08\0\0\0\x01\0\x01\0\x22\x56\0\0", 28));

    struct Case {
        const char* Name;
        const char* Logged;  // the end of the log line; null: loads
    };
    // Files the loader rejects itself log with the "sounds\\" path. Files that fail at buffer
    // creation log the backend's description of its error code.
    const Case cases[] = {
        {"missing.wav", "Loading Wave File sounds\\missing.wav not found!\n"},
        {"toolong.wav", "Loading Wave File sounds\\toolong.wav states more data than it holds!\n"},
        {"text.wav", "Loading Wave File sounds\\text.wav is no RIFF WAVE file!\n"},
        {"short_fmt.wav", "Loading Wave File sounds\\short_fmt.wav has a damaged format chunk!\n"},
        {"floats.wav", "Could not create DSoundBuffer :The specified wave format is not supported.\n"},
        {"empty.wav", "Could not create DSoundBuffer :An invalid parameter was passed to the returning function.\n"},
        {"long_fmt.wav", nullptr},
        {"list_first.wav", nullptr},
    };
    SoundSystem sound(&backend);
    sound.Init(nullptr);
    for (const Case& c : cases) {
        LogRestart();
        Sound* sample = sound.GetSound(c.Name, false);
        // GetSound returns an object even for a missing or damaged file. Callers can always call
        // Play on it, which then returns null.
        ASSERT_NE(sample, nullptr);
        std::string log = LogText();
        if (c.Logged == nullptr) {
            EXPECT_NE(log.find(" succesfull!\n"), std::string::npos) << c.Name << ": " << log;
            EXPECT_NE(sample->Play(false), nullptr) << c.Name;
        } else {
            EXPECT_NE(log.find(c.Logged), std::string::npos) << c.Name << ": " << log;
            EXPECT_EQ(sample->Play(false), nullptr) << c.Name;
        }
    }
    sound.Release();
}

// Extensible headers (tag 0xFFFE) load only when the sub-format is exactly plain PCM at 8 or 16
// bits, and the buffer is created as plain PCM. A damaged extension is rejected while the file is
// read.
TEST_F(SoundSystemTest, ExtensibleWavesOfPlainPcmPlayAndOtherSubFormatsAreRefused)
{
    const char* badFormat = "Could not create DSoundBuffer :The specified wave format is not supported.\n";
    // Ambisonic B-format PCM: the sub-format starts as plain PCM's does, but is another one.
    std::string ambisonic = SoundFiles::SubFormatOf(1);
    // Keeps the first four bytes of the PCM sub-format and replaces the other twelve. A check that
    // compared only the leading bytes would accept this file.
    ambisonic.replace(4, 12, std::string("\x21\x07\xD3\x11\x86\x44\xC8\xC1\xCA\x00\x00\x00", 12));
    struct Case {
        const char* Name;
        std::uint16_t Bits;
        std::uint16_t Channels;
        std::string SubFormat;
        int ExtensionSize;
        // ExtensionSize is the size the header states, and ExtensionBytes is how many extension
        // bytes are really written. The two differ in the "cut" and "small" cases.
        int ExtensionBytes;
        const char* Logged;  // the end of the log; null: loads and plays
    };
    const Case cases[] = {
        {"pcm16_mono.wav", 16, 1, "", 22, 22, nullptr},
        {"pcm16_stereo.wav", 16, 2, "", 22, 22, nullptr},
        {"pcm8_mono.wav", 8, 1, "", 22, 22, nullptr},
        {"pcm8_stereo.wav", 8, 2, "", 22, 22, nullptr},
        {"pcm16_longer.wav", 16, 1, "", 24, 24, nullptr},  // more extension than the header needs
        {"float.wav", 32, 1, SoundFiles::SubFormatOf(3), 22, 22, badFormat},
        {"adpcm.wav", 16, 1, SoundFiles::SubFormatOf(2), 22, 22, badFormat},
        {"ambisonic.wav", 16, 1, ambisonic, 22, 22, badFormat},
        {"pcm24.wav", 24, 2, "", 22, 22, badFormat},
        {"cut_extension.wav", 16, 1, "", 22, 10, "Loading Wave File sounds\\cut_extension.wav has a damaged format chunk!\n"},
        {"small_extension.wav", 16, 1, "", 10, 22, "Loading Wave File sounds\\small_extension.wav has a damaged format chunk!\n"},
        {"no_extension.wav", 16, 1, "", 0, 0, "Loading Wave File sounds\\no_extension.wav has a damaged format chunk!\n"},
        {"cut_file.wav", 16, 1, "", 22, 22, "Loading Wave File sounds\\cut_file.wav has a damaged format chunk!\n"},
    };
    for (const Case& c : cases) {
        WaveShape shape;
        shape.FormatTag = 0xFFFE;
        shape.Bits = c.Bits;
        shape.Channels = c.Channels;
        shape.SubFormat = c.SubFormat;
        shape.ExtensionSize = c.ExtensionSize;
        shape.ExtensionBytes = c.ExtensionBytes;
        shape.Frames = 2205;
        WriteSample(c.Name, shape);
    }
    // The file ends inside the extension.
    WriteFile("sounds/cut_file.wav", FileText("sounds/cut_file.wav").substr(0, 12 + 8 + 30));

    SoundSystem sound(&backend);
    sound.Init(nullptr);
    for (const Case& c : cases) {
        LogRestart();
        Sound* sample = sound.GetSound(c.Name, false);
        std::string log = LogText();
        if (c.Logged != nullptr) {
            // Only the end of the log is compared, because a rejected file may log a loading line
            // before the error text.
            EXPECT_TRUE(log.size() >= std::strlen(c.Logged) && log.compare(log.size() - std::strlen(c.Logged),
                                                                           std::string::npos, c.Logged) == 0)
                << c.Name << ": " << log;
            EXPECT_EQ(sample->Play(false), nullptr) << c.Name;
            continue;
        }
        const std::string loaded = std::string("Loading Wave File ") + c.Name + " 22kHz " + std::to_string(c.Bits) +
                                   "bit " + (c.Channels == 1 ? "mono" : "stereo") + " -  succesfull!\n";
        EXPECT_EQ(log, loaded) << c.Name;
        ASSERT_NE(sample->Buffers[0], nullptr) << c.Name;
        WaveFormat format;
        sample->Buffers[0]->GetFormat(&format);
        // Even with an extensible header, the buffer reports the plain PCM tag, so the header was
        // turned into a plain one before the buffer was created.
        EXPECT_EQ(format.FormatTag, WAVE_FORMAT_PCM) << c.Name;
        EXPECT_EQ(format.Channels, c.Channels) << c.Name;
        EXPECT_EQ(format.BitsPerSample, c.Bits) << c.Name;
        const int before = Plays();
        EXPECT_NE(sample->Play(false), nullptr) << c.Name;
        EXPECT_EQ(Plays(), before + 1) << c.Name;
    }
    // A mono one plays placed, too.
    WaveShape mono;
    // Default shape with the extensible tag. As a mono file it passes the mono rule and gets
    // positional buffers.
    mono.FormatTag = 0xFFFE;
    WriteSample("placed.wav", mono);
    Sound* placed = sound.GetSound("placed.wav", true);
    ASSERT_NE(placed->Buffers3D[1], nullptr);
    const int before = Plays();
    placed->Play3D(Vector(1.0f, 0.0f, 1.0f), false);
    EXPECT_EQ(Plays(), before + 1);
    sound.Release();
}

TEST_F(SoundSystemTest, AFullCacheHandsOutASilentSample)
{
    SoundSystem sound(&backend);
    sound.Init(nullptr);
    char name[32];
    // None of these files exist, yet each name still takes a cache slot, so the cache fills up.
    for (int i = 0; i < SoundSystem::kMaxSamples; ++i) {
        std::snprintf(name, sizeof name, "none%d.wav", i);
        sound.GetSound(name, false);
    }
    EXPECT_EQ(sound.SampleCount, SoundSystem::kMaxSamples);
    LogRestart();
    Sound* extra = sound.GetSound("extra.wav", false);
    ASSERT_NE(extra, nullptr);
    // Once the cache is full, a new name gets the one shared SilentSample. Nothing is added, and
    // one line is logged.
    EXPECT_EQ(extra, sound.SilentSample);
    EXPECT_EQ(extra->Play(false), nullptr);
    EXPECT_EQ(sound.SampleCount, SoundSystem::kMaxSamples);
    EXPECT_EQ(LogText(), "Sound cache full, no room for extra.wav\n");
    // Names already cached are still found, ignoring case, after the cache is full.
    EXPECT_EQ(sound.GetSound("NONE7.WAV", false), sound.Samples[7]);
    sound.Release();
}

TEST_F(SoundSystemTest, NamesLongerThanTheirFieldsAreCut)
{
    SoundSystem sound(&backend);
    sound.Init(nullptr);
    std::string longName(300, 'a');
    Sound* sample = sound.GetSound(longName.c_str(), false);
    // The name is cut to 255 characters. A second request with the same long name is cut the same
    // way and finds the cached sample.
    EXPECT_EQ(std::strlen(sample->Name), 255u);
    EXPECT_EQ(sound.GetSound(longName.c_str(), false), sample);
    std::string longPath = "sounds\\" + std::string(1100, 'm') + ".mp3";
    sound.PlayMusic(longPath.c_str());
    // The music path is stored cut to 1023 characters, although no such file exists.
    EXPECT_EQ(std::strlen(sound.MusicFile), 1023u);
    sound.Release();
}

TEST_F(SoundSystemTest, MusicLoopsWhenItReachesItsEnd)
{
    WriteFile("sounds/menu.mp3", "music");
    // The backend counts duration in units of 100 ns, so 10000000 is one second.
    backend.MusicDuration = 10000000;  // one second
    SoundSystem sound(&backend);
    sound.Init(nullptr);
    sound.PlayMusic("sounds\\menu.mp3");
    ASSERT_NE(backend.Music, nullptr);
    // The backslash in the path the game passes reaches the backend as a forward slash.
    EXPECT_EQ(backend.Music->Path, "sounds/menu.mp3");
    EXPECT_TRUE(backend.Music->Running);
    EXPECT_EQ(sound.MusicDuration, 10000000);
    LogRestart();
    Log("");
    RunFrames(sound, 2600);
    // 2608 ms of frames pass the one-second end twice. Each end logs one line and seeks back, and
    // the position is left at about 0.6 s.
    EXPECT_EQ(LogText(), "MP3 Ende \nMP3 Ende \n");
    EXPECT_EQ(backend.Music->Seeks, 2);
    std::int64_t position = 0;
    backend.Music->GetCurrentPosition(&position);
    EXPECT_LT(position, 7000000);
    sound.Release();
}

TEST_F(SoundSystemTest, MusicWithoutAKnownLengthNeverLoops)
{
    WriteFile("sounds/menu.mp3", "music");
    struct Case {
        bool Decodes;
        std::int64_t Duration;
    };
    // One case cannot be decoded and the other decodes with a length of zero. In both cases no end
    // can be detected, so 1008 ms pass without a loop.
    for (const Case& c : {Case{false, 10000000}, Case{true, 0}}) {
        backend.MusicDecodes = c.Decodes;
        backend.MusicDuration = c.Duration;
        SoundSystem sound(&backend);
        sound.Init(nullptr);
        sound.PlayMusic("sounds\\menu.mp3");
        LogRestart();
        Log("");
        RunFrames(sound, 1000);
        EXPECT_EQ(SoundFiles::CountOf(LogText(), "MP3 Ende"), 0) << "decodes " << c.Decodes;
        sound.Release();
    }
}

TEST_F(SoundSystemTest, MissingMusicKeepsThePreviousMusic)
{
    WriteFile("sounds/menu.mp3", "music");
    SoundSystem sound(&backend);
    sound.Init(nullptr);
    sound.PlayMusic("sounds\\menu.mp3");
    NullMusicPlayer* playing = backend.Music;
    LogRestart();
    // The missing file is logged, and the old player and its running state are kept.
    sound.PlayMusic("sounds\\victory.mp3");
    EXPECT_EQ(LogText(), "sounds\\victory.mp3 not found!\n");
    EXPECT_EQ(backend.Music, playing);
    EXPECT_TRUE(playing->Running);
    sound.Release();
}

TEST_F(SoundSystemTest, SwitchingMusicOffStopsItAndOnRestartsIt)
{
    WriteFile("sounds/menu.mp3", "music");
    backend.MusicDuration = 10000000;
    SoundSystem sound(&backend);
    sound.Init(nullptr);
    sound.PlayMusic("sounds\\menu.mp3");
    RunFrames(sound, 500);
    // Switching off stops the player, and frames after that report no end of the music.
    sound.SetMusicEnabled(false);
    EXPECT_FALSE(sound.MusicOn);
    ASSERT_NE(backend.Music, nullptr);
    EXPECT_FALSE(backend.Music->Running);
    LogRestart();
    Log("");
    RunFrames(sound, 2000);
    EXPECT_EQ(SoundFiles::CountOf(LogText(), "MP3 Ende"), 0);
    // Off, a new piece does not start; on, the current piece starts from its beginning.
    sound.PlayMusic("sounds\\menu.mp3");
    // While music is off, PlayMusic creates no player. The backend's player pointer is null.
    EXPECT_EQ(backend.Music, nullptr);
    // Switching on creates a player for the stored piece and starts it at position 0.
    sound.SetMusicEnabled(true);
    ASSERT_NE(backend.Music, nullptr);
    EXPECT_TRUE(backend.Music->Running);
    std::int64_t position = -1;
    backend.Music->GetCurrentPosition(&position);
    EXPECT_EQ(position, 0);
    sound.Release();
}

// The one line expected when the output is lost. Both lost-output tests count it.
const char* const kOutputLost = "Sound device lost: sound and music stay silent until the next start\n";

TEST_F(SoundSystemTest, ALostOutputIsSaidOnceAndTheMusicStopsForGood)
{
    WriteFile("sounds/menu.mp3", "music");
    WriteFile("sounds/victory.mp3", "music");
    WriteSample("wind.wav");
    backend.MusicDuration = 10000000;
    SoundSystem sound(&backend);
    sound.Init(nullptr);
    Sound* wind = sound.GetSound("wind.wav", true);
    sound.PlayMusic("sounds\\menu.mp3");
    RunFrames(sound, 500);
    ASSERT_NE(backend.Music, nullptr);
    ASSERT_TRUE(backend.Music->Running);
    LogRestart();
    Log("");

    // The sound server goes away: its music runs out at once, again and again, wherever it is restarted.
    backend.Disconnected = true;
    RunFrames(sound, 10000);
    EXPECT_EQ(backend.Music, nullptr) << "a music player is still fed";
    // The menu starts its music again, the player switches music off and on: nothing is made to play.
    sound.PlayMusic("sounds\\victory.mp3");
    sound.SetMusicEnabled(false);
    sound.SetMusicEnabled(true);
    EXPECT_EQ(backend.Music, nullptr);
    // Effects go on silently, without a word in the log.
    EXPECT_NE(wind->Play(false), nullptr);
    wind->Play3D(Vector(1.0f, 0.0f, 1.0f), true);
    sound.SetListener(Orientation());
    RunFrames(sound, 1000);
    std::string log = LogText();
    EXPECT_LE(SoundFiles::CountOf(log, "MP3 Ende"), 1);
    // The whole log since the loss has to be this single line: nothing from effects, the listener
    // or the repeated music ends.
    EXPECT_TRUE(log == kOutputLost) << "the log is not one line about the lost output: " << log.substr(0, 200);
    // The player's choice stays, for the settings written at the end.
    EXPECT_TRUE(sound.MusicOn);
    sound.Release();
}

// The same loss seen through Engine::Frame. The engine must not quit, and the saved setting still
// says music on.
TEST_F(SoundSystemTest, ALostOutputInTheEngineKeepsTheMusicSettingAndTheGameRunning)
{
    WriteFile("sounds/menu.mp3", "music");
    NullBackends backends;
    backends.Sound.MusicDuration = 10000000;
    {
        Engine engine(&backends);
        ASSERT_TRUE(engine.Init());
        engine.Sound->PlayMusic("sounds\\menu.mp3");
        for (int frame = 0; frame < 100; ++frame) {
            SystemClock::AdvanceFake(16);
            engine.Frame();
        }
        LogRestart();
        Log("");
        backends.Sound.Disconnected = true;
        // 600 frames, or 9.6 s, after the loss. The log must hold the lost-output line once and at
        // most one end of the music.
        for (int frame = 0; frame < 600; ++frame) {
            SystemClock::AdvanceFake(16);
            engine.Frame();
        }
        const std::string log = LogText();
        EXPECT_EQ(SoundFiles::CountOf(log, kOutputLost), 1) << log.substr(0, 200);
        EXPECT_LE(SoundFiles::CountOf(log, "MP3 Ende"), 1);
        EXPECT_FALSE(engine.QuitFlag);
    }
    EXPECT_NE(FileText("settings.cfg").find("PlayMusic=TRUE;"), std::string::npos) << FileText("settings.cfg");
}

// Codes with a description log only that text, with no line break between two calls. An unknown
// code and any code without a description log nothing.
TEST(SoundErrors, DescribedCodesAreLoggedAndOthersLogNothing)
{
    LogRestart();
    Log("");
    LogSoundError(DSERR_NODRIVER);
    LogSoundError(static_cast<SoundResult>(0x88780999u));
    LogSoundError(DS_OK);
    EXPECT_EQ(LogText(),
              "No sound driver is available for use, or the given GUID is not a valid DirectSound device ID."
              "The method succeeded.");
}

} // namespace
