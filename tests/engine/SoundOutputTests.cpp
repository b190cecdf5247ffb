// The sound system on OpenAL Soft, its output captured by the "wave" driver: WAV files made by sox and
// espeak-ng are heard, a 3D sample near the listener is louder (and on the right side) than one far away, an
// MP3 made by lame plays and loops, and without any output driver the system starts and runs silently.
#include "engine/Log.h"
#include "engine/Sound.h"
#include "engine/SoundSystem.h"
#include "platform/AudioDevice.h"
#include "tests/support/FileText.h"
#include "tests/support/SoundFiles.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <vector>

namespace {

bool Playing(SoundBuffer* buffer)
{
    std::uint32_t status = 0;
    buffer->GetStatus(&status);
    return (status & DSBSTATUS_PLAYING) != 0;
}

bool AnyPlaying(const Sound& sound)
{
    for (SoundBuffer* buffer : sound.Buffers)
        if (buffer != nullptr && Playing(buffer))
            return true;
    return false;
}

// A scratch folder with a sounds/ folder in it; the child process works in it.
std::string Scratch(const char* name)
{
    std::string folder = std::string("out_") + name;
    SoundFiles::MakeFolder(folder + "/sounds");
    return folder;
}

// Enters the folder, starts a new log there and sends OpenAL's output to folder/capture.wav.
std::string EnterWithCapture(const std::string& folder)
{
    if (::chdir(folder.c_str()) != 0)
        return std::string();
    LogRestart();
    SetDefaultAudioBackend(nullptr);
    return SoundFiles::UseWaveOutput(".");
}

bool MakeTone(const std::string& path, double seconds, int rate, int channels)
{
    return SoundFiles::RunQuietly("sox -n -r " + std::to_string(rate) + " -c " + std::to_string(channels) +
                                  " -b 16 " + path + " synth " + std::to_string(seconds) + " sine 440 vol 0.7");
}

struct Burst {
    std::size_t First = 0;
    std::size_t Frames = 0;
};

// The stretches of the capture that are not silent, in 20 ms windows; gaps shorter than 60 ms are bridged.
std::vector<Burst> FindBursts(const SoundFiles::Capture& capture)
{
    std::size_t window = capture.Rate / 50;
    std::vector<Burst> bursts;
    std::size_t quiet = 0;
    bool inBurst = false;
    for (std::size_t at = 0; at + window <= capture.Frames(); at += window) {
        bool loud = capture.Rms(at, window) > 0.002;
        if (loud) {
            if (!inBurst) {
                bursts.push_back(Burst{at, 0});
                inBurst = true;
            }
            bursts.back().Frames = at + window - bursts.back().First;
            quiet = 0;
        } else if (inBurst && ++quiet >= 3) {
            inBurst = false;
        }
    }
    return bursts;
}

TEST(SoundOutput, WavesMadeByIndependentToolsAreHeard)
{
    struct Maker {
        const char* Tool;
        const char* Command;  // makes sounds/made.wav
    };
    const Maker makers[] = {
        {"sox", "sox -n -r 22050 -c 1 -b 16 sounds/made.wav synth 0.4 sine 440 vol 0.7"},
        {"espeak-ng", "espeak-ng -w sounds/made.wav Brumwick"},
    };
    int tried = 0;
    for (const Maker& maker : makers) {
        if (SoundFiles::FindTool(maker.Tool).empty())
            continue;
        ++tried;
        std::string folder = Scratch(maker.Tool);
        ASSERT_TRUE(SoundFiles::RunQuietly("cd " + folder + " && " + maker.Command)) << maker.Tool;
        std::string message = SoundFiles::RunInChild([&]() -> std::string {
            std::string capturePath = EnterWithCapture(folder);
            SoundSystem sound;
            sound.Init(nullptr);
            if (sound.Silent)
                return "no OpenAL output on the wave driver";
            Sound* sample = sound.GetSound("made.wav", false);
            SoundBuffer* playing = sample->Play(false);
            if (playing == nullptr)
                return "the sample did not play: " + LogText();
            if (!SoundFiles::WaitUntil([&] { return !Playing(playing); }))
                return "the sample never ended";
            SoundFiles::WaitForOutput(capturePath, 0.1);
            sound.Release();
            SoundFiles::Capture capture;
            if (!SoundFiles::ReadCapture(capturePath, &capture))
                return "no capture written";
            double rms = capture.Rms(0, capture.Frames());
            return rms > 0.01 ? "" : "the capture is silent (rms " + std::to_string(rms) + ")";
        });
        EXPECT_EQ(message, "") << maker.Tool;
    }
    if (tried == 0)
        GTEST_SKIP() << "neither sox nor espeak-ng is installed";
}

TEST(SoundOutput, A3DSampleNearByIsLouderThanFarAwayAndOnItsSide)
{
    if (SoundFiles::FindTool("sox").empty())
        GTEST_SKIP() << "sox is not installed";
    std::string folder = Scratch("distance");
    ASSERT_TRUE(MakeTone(folder + "/sounds/hum.wav", 0.3, 22050, 1));
    std::string message = SoundFiles::RunInChild([&]() -> std::string {
        std::string capturePath = EnterWithCapture(folder);
        SoundSystem sound;
        sound.Init(nullptr);
        if (sound.Silent)
            return "no OpenAL output on the wave driver";
        Orientation camera;  // at the origin, looking along +z, right is +x
        sound.SetListener(camera);
        Sound* hum = sound.GetSound("hum.wav", true);
        // Each play is waited out and followed by a quarter second of silence in the output, so the capture
        // holds two bursts however slowly the mixer runs.
        for (float distance : {5.0f, 40.0f}) {
            hum->Play3D(Vector(distance, 0.0f, 0.0f), false);
            if (!SoundFiles::WaitUntil([&] { return !AnyPlaying(*hum); }))
                return "the sample never ended";
            if (!SoundFiles::WaitForOutput(capturePath, 0.25))
                return "the output stopped";
        }
        sound.Release();
        SoundFiles::Capture capture;
        if (!SoundFiles::ReadCapture(capturePath, &capture) || capture.Channels != 2)
            return "no stereo capture written";
        std::vector<Burst> bursts = FindBursts(capture);
        if (bursts.size() != 2)
            return "expected two plays in the capture, found " + std::to_string(bursts.size());
        double nearRms = capture.Rms(bursts[0].First, bursts[0].Frames);
        double farRms = capture.Rms(bursts[1].First, bursts[1].Frames);
        if (!(nearRms > 3.0 * farRms))
            return "near " + std::to_string(nearRms) + " is not much louder than far " + std::to_string(farRms);
        double left = capture.Rms(bursts[0].First, bursts[0].Frames, 0);
        double right = capture.Rms(bursts[0].First, bursts[0].Frames, 1);
        if (!(right > 1.5 * left))
            return "a sound on the right is not heard on the right (left " + std::to_string(left) + ", right " +
                   std::to_string(right) + ")";
        return "";
    });
    EXPECT_EQ(message, "");
}

TEST(SoundOutput, AnMp3MadeByLamePlaysAndLoops)
{
    if (SoundFiles::FindTool("sox").empty() || SoundFiles::FindTool("lame").empty())
        GTEST_SKIP() << "sox or lame is not installed";
    std::string folder = Scratch("music");
    ASSERT_TRUE(MakeTone(folder + "/tone.wav", 0.5, 44100, 2));
    ASSERT_TRUE(SoundFiles::RunQuietly("lame --quiet -b 128 " + folder + "/tone.wav " + folder + "/sounds/Menu.mp3"));
    std::string message = SoundFiles::RunInChild([&]() -> std::string {
        std::string capturePath = EnterWithCapture(folder);
        SoundSystem sound;
        sound.Init(nullptr);
        if (sound.Silent)
            return "no OpenAL output on the wave driver";
        sound.PlayMusic("sounds\\menu.mp3");
        if (sound.MusicDuration < 4500000 || sound.MusicDuration > 6000000)
            return "the duration " + std::to_string(sound.MusicDuration) + " is not about half a second";
        LogRestart();
        Log("");
        // The music is updated every few milliseconds until it has looped twice, then for a while longer.
        auto loops = [] { return SoundFiles::CountOf(LogText(), "MP3 Ende \n"); };
        if (!SoundFiles::WaitUntil([&] { sound.UpdateMusic(); return loops() >= 2; }))
            return "the music did not loop twice, it looped " + std::to_string(loops());
        const std::uint64_t afterLoops = SoundFiles::CaptureBytes(capturePath);
        SoundFiles::WaitUntil([&] {
            sound.UpdateMusic();
            return SoundFiles::CaptureBytes(capturePath) >= afterLoops + 88200 / 4;
        });
        sound.Release();
        SoundFiles::Capture capture;
        if (!SoundFiles::ReadCapture(capturePath, &capture))
            return "no capture written";
        // Each loop takes half a second of output: no more loops than the output could hold.
        const double seconds = double(capture.Frames()) / capture.Rate;
        if (loops() > int(seconds / 0.5) + 1)
            return "the music looped " + std::to_string(loops()) + " times in " + std::to_string(seconds) + " s";
        // Heard again after the loops, not only the first time.
        const std::size_t from = static_cast<std::size_t>(afterLoops / 4);
        if (from >= capture.Frames())
            return "nothing was played after the loops";
        double late = capture.Rms(from, capture.Frames() - from);
        return late > 0.01 ? "" : "the looped music is silent (rms " + std::to_string(late) + ")";
    });
    EXPECT_EQ(message, "");
}

TEST(SoundOutput, WithoutAnyOutputTheSystemStartsAndRunsSilently)
{
    std::string folder = Scratch("none");
    SoundFiles::WaveShape shape;
    ASSERT_TRUE(SoundFiles::WriteWave(folder + "/sounds/wind.wav", shape));
    ASSERT_TRUE(SoundFiles::WriteWave(folder + "/sounds/menu.mp3", shape));  // no MP3: never decoded here
    std::string message = SoundFiles::RunInChild([&]() -> std::string {
        EnterWithCapture(folder);
        ::setenv("ALSOFT_DRIVERS", "no-such-driver", 1);
        SoundSystem sound;
        sound.Init(nullptr);
        Sound* wind = sound.GetSound("wind.wav", true);
        bool looping = wind->Play(true) != nullptr;
        wind->Play3D(Vector(1.0f, 0.0f, 1.0f), false);
        sound.SetListener(Orientation());
        sound.PlayMusic("sounds\\menu.mp3");
        for (int frame = 0; frame < 20; ++frame)
            sound.UpdateMusic();
        sound.SetMusicEnabled(false);
        sound.SetMusicEnabled(true);
        sound.Release();
        std::string log = LogText();
        if (!sound.Silent)
            return "the system did not notice that there is no output";
        if (log.find("Init Sound \nError: DirectSound Create\nNo sound device: sound and music stay silent\n") ==
            std::string::npos)
            return "the missing device is not logged: " + log;
        if (log.find("successfully") != std::string::npos)
            return "the log claims sound works without a device: " + log;
        if (log.find("wind.wav 22kHz 16bit mono -  succesfull!\n") == std::string::npos || !looping)
            return "samples do not load silently: " + log;
        if (log.find("MP3 Ende") != std::string::npos)
            return "music without a device reported its end";
        return "";
    });
    EXPECT_EQ(message, "");
}

} // namespace
