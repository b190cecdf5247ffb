// The sound system on OpenAL Soft, its output captured by the "wave" driver: WAV files made by sox and
// espeak-ng are heard, a 3D sample near the listener is louder (and on the right side) than one far away, MP3s
// made by lame and the generated music play and loop, a file named ".mp3" that holds no MP3 is refused once
// while an MP3 with a damaged frame header plays, without any output driver or sound card the system starts
// and runs silently, with the libraries' complaints in the log rather than on standard error, and an output
// lost while the music plays is said once and leaves the music silent.
#include "engine/Log.h"
#include "engine/Sound.h"
#include "engine/SoundSystem.h"
#include "platform/AudioDevice.h"
#include "tests/support/DataSet.h"
#include "tests/support/FileText.h"
#include "tests/support/SoundFiles.h"
#include "tools/Mp3Encoder.h"
#include "tools/WaveWriter.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <thread>
#include <vector>

namespace {

// Reads the buffer's status flags and tests the playing bit. Because status starts at 0, a
// GetStatus call that writes nothing reads as not playing.
bool Playing(SoundBuffer* buffer)
{
    std::uint32_t status = 0;
    buffer->GetStatus(&status);
    return (status & DSBSTATUS_PLAYING) != 0;
}

// True while any buffer of the sound still plays. Null slots are skipped, so whichever buffer a 3D
// play used is found.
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
    // The folder is out_<name>, relative to where the tests run, so each test's files stay apart.
    // The sounds/ folder is created inside it at once, because the sound system looks up samples
    // and music there.
    std::string folder = std::string("out_") + name;
    SoundFiles::MakeFolder(folder + "/sounds");
    return folder;
}

// Enters the folder, starts a new log there and sends OpenAL's output to folder/capture.wav.
std::string EnterWithCapture(const std::string& folder)
{
    // If the folder cannot be entered, an empty capture path comes back and nothing else is set
    // up.
    if (::chdir(folder.c_str()) != 0)
        return std::string();
    // The log is restarted after the chdir, so LogText afterwards holds only what this run logged.
    LogRestart();
    SetDefaultAudioBackend(nullptr);
    return SoundFiles::UseWaveOutput(".");
}

bool MakeTone(const std::string& path, double seconds, int rate, int channels)
{
    // sox synthesises the tone from no input: a 440 Hz sine at volume 0.7, 16-bit, with the given
    // rate, channel count and length. Whether the command succeeded decides the result.
    return SoundFiles::RunQuietly("sox -n -r " + std::to_string(rate) + " -c " + std::to_string(channels) +
                                  " -b 16 " + path + " synth " + std::to_string(seconds) + " sine 440 vol 0.7");
}

// Points ALSA at a configuration of its own whose default device leads to a device that does not exist, and
// lets OpenAL use ALSA only: the output cannot be opened, as on a machine without a sound card.
void UseMissingSoundCard()
{
    char here[4096];
    if (::getcwd(here, sizeof here) == nullptr)
        return;
    std::string config = std::string(here) + "/asound.conf";
    std::ofstream out(config);
    // These are ALSA configuration lines; the device name is used as it stands.
    out << "pcm.!default { type plug slave.pcm \"brumwick_no_such_device\" }\n"
        << "ctl.!default { type hw card 31 }\n";
    // The file is closed before the environment is changed, so the configuration is fully written
    // before any library reads it.
    out.close();
    ::setenv("ALSA_CONFIG_PATH", config.c_str(), 1);
    ::setenv("ALSOFT_DRIVERS", "alsa", 1);
    ::unsetenv("ALSOFT_CONF");
}

// Sends this process's standard error into a file until the object goes; Text() is what arrived.
class StandardErrorCapture {
public:
    // stderr is flushed first, so text buffered before the capture goes to the old target. Then fd
    // 2 is duplicated into saved_, and the truncated file is put on fd 2. If the file cannot be
    // opened, fd 2 stays where it was, but saved_ is still held and restored later.
    explicit StandardErrorCapture(const std::string& path) : path_(path)
    {
        std::fflush(stderr);
        saved_ = ::dup(2);
        int file = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
        if (file >= 0) {
            ::dup2(file, 2);
            ::close(file);
        }
    }
    ~StandardErrorCapture() { Restore(); }
    // Text restores fd 2 before reading, so everything written is flushed into the file and
    // nothing more is captured. Restore then does nothing on a second call or in the destructor,
    // because saved_ is -1.
    std::string Text()
    {
        Restore();
        return FileText(path_);
    }

private:
    void Restore()
    {
        if (saved_ < 0)
            return;
        // Flushing before dup2 makes text still in the C buffer land in the capture file, not on
        // the restored stderr.
        std::fflush(stderr);
        ::dup2(saved_, 2);
        ::close(saved_);
        saved_ = -1;
    }

    std::string path_;
    int saved_ = -1;
};

struct Burst {
    std::size_t First = 0;
    std::size_t Frames = 0;
};

// The stretches of the capture that are not silent, in 20 ms windows; gaps shorter than 60 ms are bridged.
std::vector<Burst> FindBursts(const SoundFiles::Capture& capture)
{
    // Rate / 50 frames is 20 ms; at 44100 Hz that is 882 frames. Frames after the last full window
    // are not examined.
    std::size_t window = capture.Rate / 50;
    std::vector<Burst> bursts;
    std::size_t quiet = 0;
    bool inBurst = false;
    for (std::size_t at = 0; at + window <= capture.Frames(); at += window) {
        // A window counts as loud when its RMS is above 0.002.
        bool loud = capture.Rms(at, window) > 0.002;
        if (loud) {
            if (!inBurst) {
                bursts.push_back(Burst{at, 0});
                inBurst = true;
            }
            // A burst always ends at the end of its last loud window, so bridged quiet windows
            // count only when a loud window follows them.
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
    // Both tools are asked to write sounds/made.wav, so the child plays the same name whichever
    // tool made it.
    const Maker makers[] = {
        {"sox", "sox -n -r 22050 -c 1 -b 16 sounds/made.wav synth 0.4 sine 440 vol 0.7"},
        {"espeak-ng", "espeak-ng -w sounds/made.wav Brumwick"},
    };
    int tried = 0;
    for (const Maker& maker : makers) {
        // A missing tool is skipped on its own. The test is skipped as a whole only when neither
        // tool runs.
        if (SoundFiles::FindTool(maker.Tool).empty())
            continue;
        ++tried;
        std::string folder = Scratch(maker.Tool);
        // The WAV is made before the child starts, with the command run from inside the scratch
        // folder.
        ASSERT_TRUE(SoundFiles::RunQuietly("cd " + folder + " && " + maker.Command)) << maker.Tool;
        // The lambda's returned text is the verdict: empty means success, anything else is the
        // reason for failure.
        std::string message = SoundFiles::RunInChild([&]() -> std::string {
            std::string capturePath = EnterWithCapture(folder);
            SoundSystem sound;
            sound.Init(nullptr);
            // Silent means no output was opened. Here it is a failure, unlike the no-device tests,
            // where it is required.
            if (sound.Silent)
                return "no OpenAL output on the wave driver";
            Sound* sample = sound.GetSound("made.wav", false);
            SoundBuffer* playing = sample->Play(false);
            if (playing == nullptr)
                return "the sample did not play: " + LogText();
            // A false result from WaitUntil is taken as the sample never ending.
            if (!SoundFiles::WaitUntil([&] { return !Playing(playing); }))
                return "the sample never ended";
            // Waits for a further 0.1 s of output, so the end of the sample is in the file before
            // Release.
            SoundFiles::WaitForOutput(capturePath, 0.1);
            sound.Release();
            SoundFiles::Capture capture;
            if (!SoundFiles::ReadCapture(capturePath, &capture))
                return "no capture written";
            // The RMS is taken over the whole capture, including silence before and after the
            // sample, which is why the threshold of 0.01 is low.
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
    // A 0.3 s mono tone at 22050 Hz is played twice from different distances.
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
            // Both plays are on +x, the listener's right: first 5 units away, then 40.
            hum->Play3D(Vector(distance, 0.0f, 0.0f), false);
            if (!SoundFiles::WaitUntil([&] { return !AnyPlaying(*hum); }))
                return "the sample never ended";
            // A quarter second is more than the 60 ms that FindBursts bridges, so the two plays
            // cannot merge into one burst.
            if (!SoundFiles::WaitForOutput(capturePath, 0.25))
                return "the output stopped";
        }
        sound.Release();
        SoundFiles::Capture capture;
        // Two channels are required because left and right levels of the near play are compared
        // below.
        if (!SoundFiles::ReadCapture(capturePath, &capture) || capture.Channels != 2)
            return "no stereo capture written";
        std::vector<Burst> bursts = FindBursts(capture);
        if (bursts.size() != 2)
            return "expected two plays in the capture, found " + std::to_string(bursts.size());
        double nearRms = capture.Rms(bursts[0].First, bursts[0].Frames);
        double farRms = capture.Rms(bursts[1].First, bursts[1].Frames);
        // The near play must have more than three times the far play's RMS. The condition is
        // negated, so a NaN level also fails.
        if (!(nearRms > 3.0 * farRms))
            return "near " + std::to_string(nearRms) + " is not much louder than far " + std::to_string(farRms);
        // Channel 0 is left and channel 1 is right. Only the near burst is compared, with its
        // right RMS needing to be over 1.5 times its left.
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
    // A 0.5 s stereo tone at 44100 Hz is encoded by lame at 128 kbps into sounds/Menu.mp3.
    ASSERT_TRUE(MakeTone(folder + "/tone.wav", 0.5, 44100, 2));
    ASSERT_TRUE(SoundFiles::RunQuietly("lame --quiet -b 128 " + folder + "/tone.wav " + folder + "/sounds/Menu.mp3"));
    std::string message = SoundFiles::RunInChild([&]() -> std::string {
        std::string capturePath = EnterWithCapture(folder);
        SoundSystem sound;
        sound.Init(nullptr);
        if (sound.Silent)
            return "no OpenAL output on the wave driver";
        // The music is requested with a backslash and in lower case while the file is Menu.mp3, so
        // the lookup must accept both.
        sound.PlayMusic("sounds\\menu.mp3");
        // MusicDuration is in 100 ns units, so half a second is 5,000,000. The accepted range of
        // 4,500,000 to 6,000,000 leaves room for the frames the encoder adds.
        if (sound.MusicDuration < 4500000 || sound.MusicDuration > 6000000)
            return "the duration " + std::to_string(sound.MusicDuration) + " is not about half a second";
        LogRestart();
        // The log restart and the empty Log call come after PlayMusic, so the loop count below
        // sees only lines logged from here on.
        Log("");
        // The music is updated every few milliseconds until it has looped twice, then for a while longer.
        auto loops = [] { return SoundFiles::CountOf(LogText(), "MP3 Ende \n"); };
        if (!SoundFiles::WaitUntil([&] { sound.UpdateMusic(); return loops() >= 2; }))
            return "the music did not loop twice, it looped " + std::to_string(loops());
        // Heard again after the loops, not only the first time.
        const std::size_t afterLoops = static_cast<std::size_t>(SoundFiles::CaptureBytes(capturePath) / 4);
        const bool heardAgain =
            SoundFiles::WaitForSound(capturePath, afterLoops, 0.2, 0.01, [&] { sound.UpdateMusic(); });
        sound.Release();
        SoundFiles::Capture capture;
        if (!SoundFiles::ReadCapture(capturePath, &capture))
            return "no capture written";
        // Each loop takes half a second of output: no more loops than the output could hold.
        const double seconds = double(capture.Frames()) / capture.Rate;
        // The loop count is bounded by the output's length. For example, 1.3 s of capture allows
        // at most int(2.6) + 1 = 3 loops.
        if (loops() > int(seconds / 0.5) + 1)
            return "the music looped " + std::to_string(loops()) + " times in " + std::to_string(seconds) + " s";
        if (!heardAgain)
            return "the looped music is silent (" + std::to_string(capture.SecondsOfSound(afterLoops, 0.01)) +
                   " s heard after the loops)";
        return "";
    });
    EXPECT_EQ(message, "");
}

bool WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The stream's state after the write is the result, so a file that cannot be opened or written
    // gives false.
    return static_cast<bool>(out);
}

TEST(SoundOutput, AFileNamedMp3ThatHoldsNoMp3IsRefusedWithOneLine)
{
    std::string failure;
    // DataSet::Folder fills failure when the data set cannot be used, and the test stops there.
    const std::string data = DataSet::Folder(&failure);
    ASSERT_TRUE(failure.empty()) << failure;
    std::string folder = Scratch("notmusic");
    SoundFiles::WaveShape silence;
    silence.Tone = false;
    // The default WaveShape gives the tone; the copy with Tone set to false gives the silent WAV.
    ASSERT_TRUE(SoundFiles::WriteWave(folder + "/tone.wav", SoundFiles::WaveShape()));
    ASSERT_TRUE(SoundFiles::WriteWave(folder + "/silence.wav", silence));
    // Two samples in a tone that read as the headers of free-format frames 500 bytes apart.
    std::string falseFrames = FileText(folder + "/tone.wav");
    // The offsets count from byte 44 of the WAV. A replacement that would run past the end of the
    // file is skipped.
    for (std::size_t at : {44u + 1000u, 44u + 1500u})
        if (at + 4 <= falseFrames.size())
            falseFrames.replace(at, 4, std::string("\xFF\xFF\x00\x00", 4));
    // The fixed seed 23 makes the random bytes the same on every run.
    std::mt19937 random(23);
    std::string noise(65536, '\0');
    for (char& byte : noise)
        byte = static_cast<char>(random() & 0xFF);

    struct Case {
        const char* Name;
        std::string Bytes;
    };
    std::vector<Case> cases = {
        {"a tone WAV", FileText(folder + "/tone.wav")},
        {"a silent WAV", FileText(folder + "/silence.wav")},
        {"a WAV with two false frame headers", falseFrames},
        // WAVs of the data set in which the decoder finds false frames.
        {"the data set's explo.wav", FileText(data + "/sounds/explo.wav")},
        {"the data set's sheep05.wav", FileText(data + "/sounds/sheep05.wav")},
        {"the data set's Besen KickIn EQ.WAV", FileText(data + "/sounds/Besen KickIn EQ.WAV")},
        {"random bytes", noise},
    };
    // Real frames, but never eight in a row: three frames of music before random bytes, and music whose
    // every fourth frame header is cleared.
    const std::string music = FileText(data + "/sounds/menu.mp3");
    // FrameStarts lists the byte offset of each frame of the data set's music. More than 40 are
    // needed for the cases below.
    const std::vector<std::size_t> frames =
        Mp3Encoder::FrameStarts(reinterpret_cast<const std::uint8_t*>(music.data()), music.size());
    ASSERT_GT(frames.size(), 40u);
    // frames[3] is the start of the fourth frame, so exactly three frames come before the random
    // bytes.
    cases.push_back(Case{"three frames of music, then random bytes", music.substr(0, frames[3]) + noise});
    std::string holes = music.substr(0, frames[40]);
    // The headers of frames 3, 7, 11 and so on up to 39 are cleared, ten in all. That leaves runs
    // of three intact frames between them.
    for (std::size_t i = 3; i < 40; i += 4)
        holes.replace(frames[i], 4, 4, '\0');
    cases.push_back(Case{"music with every fourth frame header cleared", holes});
    const int count = static_cast<int>(cases.size());
    for (int i = 0; i < count; ++i) {
        // A file of 1000 bytes or fewer stops the test before any child runs.
        ASSERT_GT(cases[i].Bytes.size(), 1000u) << cases[i].Name;
        // Each case is written as music<i>.mp3, the name the child builds from the same index.
        ASSERT_TRUE(WriteBytes(folder + "/sounds/music" + std::to_string(i) + ".mp3", cases[i].Bytes));
    }
    std::string message = SoundFiles::RunInChild([&]() -> std::string {
        EnterWithCapture(folder);
        SoundSystem sound;
        sound.Init(nullptr);
        if (sound.Silent)
            return "no OpenAL output on the wave driver";
        std::string failures;
        for (int i = 0; i < count; ++i) {
            // Each file starts with a fresh log, so its check sees only its own lines.
            LogRestart();
            Log("");
            const std::string path = "sounds\\music" + std::to_string(i) + ".mp3";
            sound.PlayMusic(path.c_str());
            // A third of a second of frames: a file taken for very short music restarts again and again.
            for (int frame = 0; frame < 30; ++frame) {
                sound.UpdateMusic();
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            std::string log = LogText();
            // The log must be exactly one refusal line. Any second line, such as one from very
            // short music restarting, fails the case.
            if (log != path + " holds no music that can be played!\n")
                failures += std::string(cases[i].Name) + ": the log is not one line of refusal: " +
                            log.substr(0, 200) + "\n";
            else if (sound.MusicDuration != 0)
                failures += std::string(cases[i].Name) + ": a duration of " + std::to_string(sound.MusicDuration) + "\n";
        }
        sound.Release();
        return failures;
    });
    EXPECT_EQ(message, "");
}

TEST(SoundOutput, GeneratedMusicPlaysAndLoops)
{
    std::string failure;
    const std::string data = DataSet::Folder(&failure);
    ASSERT_TRUE(failure.empty()) << failure;
    std::string folder = Scratch("generated");
    struct Case {
        const char* Name;
        std::string Bytes;
        double Seconds;  // the length, 0: not checked
    };
    std::vector<Case> cases = {
        {"menu.mp3", FileText(data + "/sounds/menu.mp3"), 0.0},
        {"victory.mp3", FileText(data + "/sounds/victory.mp3"), 0.0},
    };
    if (Mp3Encoder::Available()) {
        std::vector<float> tone;
        // 22050 samples at 22050 Hz is one second of mono, encoded at 32 kbps. This case is added
        // only when the encoder is available.
        for (int i = 0; i < 22050; ++i)
            tone.push_back(0.5f * std::sin(float(i) * 0.12f));
        std::vector<std::uint8_t> mono = Mp3Encoder::Encode(WaveWriter::ToPcm16(tone), 1, 22050, 32);
        cases.push_back(Case{"a second encoded by the data builder", std::string(mono.begin(), mono.end()), 1.0});
    }
    for (const Case& c : cases) {
        ASSERT_GT(c.Bytes.size(), 1000u) << c.Name;
        // Every case overwrites the same sounds/music.mp3 before its child starts, so each child
        // plays the current case's bytes.
        ASSERT_TRUE(WriteBytes(folder + "/sounds/music.mp3", c.Bytes)) << c.Name;
        // The lambda captures c by reference. It reads c.Seconds to check the duration.
        std::string message = SoundFiles::RunInChild([&]() -> std::string {
            std::string capturePath = EnterWithCapture(folder);
            SoundSystem sound;
            sound.Init(nullptr);
            if (sound.Silent)
                return "no OpenAL output on the wave driver";
            LogRestart();
            Log("");
            sound.PlayMusic("sounds\\music.mp3");
            // 5,000,000 units of 100 ns is half a second.
            if (sound.MusicDuration < 5000000)
                return "the duration " + std::to_string(sound.MusicDuration) + " is under half a second";
            // Dividing by 1e7 gives seconds, and a case with a length must match it within 0.1 s.
            if (c.Seconds > 0.0 && std::fabs(sound.MusicDuration / 1e7 - c.Seconds) > 0.1)
                return "the duration " + std::to_string(sound.MusicDuration) + " is not " + std::to_string(c.Seconds) + " s";
            // A fifth of a second before the end: the music reaches it, starts again and goes on.
            sound.Graph->SetCurrentPosition(sound.MusicDuration - 2000000);
            auto loops = [] { return SoundFiles::CountOf(LogText(), "MP3 Ende \n"); };
            if (!SoundFiles::WaitUntil([&] { sound.UpdateMusic(); return loops() >= 1; }))
                return "the music did not loop";
            const std::size_t afterLoop = static_cast<std::size_t>(SoundFiles::CaptureBytes(capturePath) / 4);
            const bool heardAgain =
                SoundFiles::WaitForSound(capturePath, afterLoop, 0.2, 0.001, [&] { sound.UpdateMusic(); });
            // position starts at -1, so a GetCurrentPosition call that writes nothing fails the
            // range check below.
            std::int64_t position = -1;
            sound.Graph->GetCurrentPosition(&position);
            // The log is read before Release, so only what was logged while playing is compared.
            std::string log = LogText();
            sound.Release();
            // Exactly one "MP3 Ende " line is allowed: no refusal and no second loop.
            if (log != "MP3 Ende \n")
                return "the log is not one loop: " + log.substr(0, 2000);
            // After the loop, the position must lie between 0 and 30,000,000 units, which is 3 s.
            if (position < 0 || position > 3 * 10000000)
                return "after the loop the music is at " + std::to_string(position);
            SoundFiles::Capture capture;
            if (!SoundFiles::ReadCapture(capturePath, &capture))
                return "no capture written";
            return heardAgain ? "" : "the music after the loop is silent (" +
                                         std::to_string(capture.SecondsOfSound(afterLoop, 0.001)) + " s heard)";
        });
        EXPECT_EQ(message, "") << c.Name;
    }
}

TEST(SoundOutput, AnMp3WithADamagedFrameHeaderPlays)
{
    if (!Mp3Encoder::Available())
        GTEST_SKIP() << "this build cannot encode MP3";
    std::string folder = Scratch("damaged");
    // Two seconds of music as the data builder encodes it: LAME's header frame, then frames of 418 bytes.
    std::vector<float> tone;
    // i counts interleaved samples: 2 s × 44100 Hz × 2 channels. i / 2 gives both channels of a
    // frame the same value.
    for (int i = 0; i < 2 * 44100 * 2; ++i)
        tone.push_back(0.5f * std::sin(float(i / 2) * 0.06f));
    const std::vector<std::uint8_t> encoded = Mp3Encoder::Encode(WaveWriter::ToPcm16(tone), 2, 44100, 128);
    const std::string music(encoded.begin(), encoded.end());
    const std::vector<std::size_t> frames = Mp3Encoder::FrameStarts(encoded.data(), encoded.size());
    // More than 70 frames are needed so that every case's damaged frames exist.
    ASSERT_GT(frames.size(), 70u);
    struct Case {
        const char* Name;
        std::size_t Frame;       // whose header is damaged
        std::size_t Count;       // frames in a row from there
        const char* Header;      // the 4 bytes written over each header
    };
    const Case cases[] = {
        {"the third frame's header cleared", 2, 1, "\0\0\0\0"},
        {"the second frame's header cleared", 1, 1, "\0\0\0\0"},
        {"the third frame's bit rate changed", 2, 1, "\xFF\xFB\x50\x00"},
        {"the third to tenth frames' headers cleared", 2, 8, "\0\0\0\0"},
    };
    for (const Case& c : cases) {
        std::string damaged = music;
        for (std::size_t i = c.Frame; i < c.Frame + c.Count; ++i)
            damaged.replace(frames[i], 4, std::string(c.Header, 4));
        ASSERT_TRUE(WriteBytes(folder + "/sounds/music.mp3", damaged)) << c.Name;
        std::string message = SoundFiles::RunInChild([&]() -> std::string {
            std::string capturePath = EnterWithCapture(folder);
            SoundSystem sound;
            sound.Init(nullptr);
            if (sound.Silent)
                return "no OpenAL output on the wave driver";
            LogRestart();
            Log("");
            sound.PlayMusic("sounds\\music.mp3");
            // Any line logged by PlayMusic counts as a refusal here, since a damaged header must
            // still play.
            if (!LogText().empty())
                return "the music is refused: " + LogText();
            // The duration must come out at 2 s within 0.2 s.
            if (std::fabs(sound.MusicDuration / 1e7 - 2.0) > 0.2)
                return "the duration " + std::to_string(sound.MusicDuration) + " is not about 2 s";
            // Played once to its end (not looped again), however slowly it is fed: the capture then holds all of
            // it, with whatever silence a busy machine put between its parts.
            if (!SoundFiles::WaitUntil([&] {
                    std::int64_t position = 0;
                    // The wait ends only once the position query succeeds and the position has
                    // reached MusicDuration.
                    return sound.Graph->GetCurrentPosition(&position) && position >= sound.MusicDuration;
                }))
                return "the music never reached its end";
            sound.Release();
            SoundFiles::Capture capture;
            if (!SoundFiles::ReadCapture(capturePath, &capture))
                return "no capture written";
            const double heard = capture.SecondsOfSound(0, 0.01);
            if (heard == 0.0)
                return "the music is silent (rms " + std::to_string(capture.Rms(0, capture.Frames())) + ")";
            // More than 1.5 s of the 2 s must be heard. A capture with no sound at all is reported
            // separately, with its RMS.
            return heard > 1.5 ? "" : "only " + std::to_string(heard) + " s of the 2 s of music are heard";
        });
        EXPECT_EQ(message, "") << c.Name;
    }
}

TEST(SoundOutput, WithoutAnyOutputTheSystemStartsAndRunsSilently)
{
    std::string folder = Scratch("none");
    SoundFiles::WaveShape shape;
    ASSERT_TRUE(SoundFiles::WriteWave(folder + "/sounds/wind.wav", shape));
    // The ".mp3" file holds WAV data; the test never checks how it is read.
    ASSERT_TRUE(SoundFiles::WriteWave(folder + "/sounds/menu.mp3", shape));  // no MP3: never decoded here
    std::string message = SoundFiles::RunInChild([&]() -> std::string {
        EnterWithCapture(folder);
        ::setenv("ALSOFT_DRIVERS", "no-such-driver", 1);
        SoundSystem sound;
        sound.Init(nullptr);
        Sound* wind = sound.GetSound("wind.wav", true);
        // Play with true is recorded as looping when it returns a buffer, and the check below
        // requires this even without a device.
        bool looping = wind->Play(true) != nullptr;
        wind->Play3D(Vector(1.0f, 0.0f, 1.0f), false);
        sound.SetListener(Orientation());
        sound.PlayMusic("sounds\\menu.mp3");
        // The calls below cover effects, the listener, music, updates and switching music off and
        // on. Without an output, they only have to return.
        for (int frame = 0; frame < 20; ++frame)
            sound.UpdateMusic();
        sound.SetMusicEnabled(false);
        sound.SetMusicEnabled(true);
        sound.Release();
        std::string log = LogText();
        if (!sound.Silent)
            return "the system did not notice that there is no output";
        // The three lines must appear together and in this order.
        if (log.find("Init Sound \nError: DirectSound Create\nNo sound device: sound and music stay silent\n") ==
            std::string::npos)
            return "the missing device is not logged: " + log;
        // No line anywhere in the log may contain "successfully".
        if (log.find("successfully") != std::string::npos)
            return "the log claims sound works without a device: " + log;
        // The sample's load line must still be logged, showing that samples load while the output
        // stays silent.
        if (log.find("wind.wav 22kHz 16bit mono -  succesfull!\n") == std::string::npos || !looping)
            return "samples do not load silently: " + log;
        if (log.find("MP3 Ende") != std::string::npos)
            return "music without a device reported its end";
        return "";
    });
    EXPECT_EQ(message, "");
}

TEST(SoundOutput, WithoutASoundCardTheLibrariesSayNothingOnStandardError)
{
    std::string folder = Scratch("nocard");
    SoundFiles::WaveShape shape;
    ASSERT_TRUE(SoundFiles::WriteWave(folder + "/sounds/wind.wav", shape));
    // OpenAL's own log goes where the player asked (ALSOFT_LOGFILE), or else into the game's log.
    for (bool ownLogFile : {false, true}) {
        std::string message = SoundFiles::RunInChild([&]() -> std::string {
            if (::chdir(folder.c_str()) != 0)
                return "cannot enter " + folder;
            LogRestart();
            SetDefaultAudioBackend(nullptr);
            // Unlike the other tests, no wave capture is set up here, so OpenAL can only try ALSA
            // on the missing device.
            UseMissingSoundCard();
            ::unsetenv("ALSOFT_LOGLEVEL");
            // Any openal.log left from the previous run is removed, so the check reads only this
            // run's lines.
            std::remove("openal.log");
            if (ownLogFile)
                ::setenv("ALSOFT_LOGFILE", "openal.log", 1);
            else
                ::unsetenv("ALSOFT_LOGFILE");
            // The capture starts before Init, so anything the libraries write to fd 2 during Init,
            // the play and Release lands in stderr.txt.
            StandardErrorCapture errors("stderr.txt");
            SoundSystem sound;
            sound.Init(nullptr);
            // The variable is read after Init. The checks below require a player's value to be
            // left as it was and require no value to be left set when the player gave none.
            const char* logFile = std::getenv("ALSOFT_LOGFILE");
            std::string logFileAfter = logFile != nullptr ? logFile : "";
            sound.GetSound("wind.wav", false)->Play(false);
            sound.Release();
            // All C streams are flushed before Text restores fd 2, so nothing buffered escapes the
            // capture.
            std::fflush(nullptr);
            std::string said = errors.Text();
            std::string log = LogText();
            if (!sound.Silent)
                return "a sound output was opened on a card that does not exist";
            if (!said.empty())
                return "standard error holds: " + said;
            if (log.find("No sound device: sound and music stay silent\n") == std::string::npos)
                return "the missing device is not logged: " + log;
            if (log.find("ALSA lib ") == std::string::npos)
                return "ALSA's messages are not in the log: " + log;
            // With the player's log file, OpenAL's "AL lib: " lines must be in that file and not
            // in the game's log. Without it, they must be in the game's log.
            if (ownLogFile) {
                if (logFileAfter != "openal.log")
                    return "the player's ALSOFT_LOGFILE became \"" + logFileAfter + "\"";
                if (FileText("openal.log").find("AL lib: ") == std::string::npos)
                    return "OpenAL's messages are not in the player's log file";
                if (log.find("AL lib: ") != std::string::npos)
                    return "OpenAL's messages went to the game's log as well: " + log;
            } else {
                if (!logFileAfter.empty())
                    return "ALSOFT_LOGFILE stays set for child processes: " + logFileAfter;
                if (log.find("AL lib: ") == std::string::npos)
                    return "OpenAL's messages are not in the log: " + log;
            }
            return "";
        });
        EXPECT_EQ(message, "") << (ownLogFile ? "with ALSOFT_LOGFILE" : "without ALSOFT_LOGFILE");
    }
}

// What this process has read through read calls so far, from any file.
std::uint64_t BytesRead()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    // The file is read as key/value pairs until rchar: is found.
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    return 0;
}

TEST(SoundOutput, ALostOutputIsSaidOnceAndTheMusicIsNotDecodedAgain)
{
    if (!Mp3Encoder::Available())
        GTEST_SKIP() << "this build cannot encode MP3";
    std::string folder = Scratch("lost");
    std::vector<float> tone;
    // 11025 samples at 22050 Hz is half a second of mono, encoded at 32 kbps.
    for (int i = 0; i < 11025; ++i)
        tone.push_back(0.5f * std::sin(float(i) * 0.12f));
    const std::vector<std::uint8_t> mp3 = Mp3Encoder::Encode(WaveWriter::ToPcm16(tone), 1, 22050, 32);
    ASSERT_TRUE(WriteBytes(folder + "/sounds/menu.mp3", std::string(mp3.begin(), mp3.end())));
    ASSERT_TRUE(SoundFiles::WriteWave(folder + "/sounds/wind.wav", SoundFiles::WaveShape()));
    std::string message = SoundFiles::RunInChild([&]() -> std::string {
        std::string capturePath = EnterWithCapture(folder);
        SoundSystem sound;
        sound.Init(nullptr);
        if (sound.Silent)
            return "no OpenAL output on the wave driver";
        Sound* wind = sound.GetSound("wind.wav", true);
        sound.PlayMusic("sounds\\menu.mp3");
        if (sound.MusicDuration <= 0)
            return "the music does not play: " + LogText();
        // The output must first run until the capture holds 88200 bytes, which is 22050 frames of
        // 16-bit stereo.
        if (!SoundFiles::WaitUntil([&] { sound.UpdateMusic(); return SoundFiles::CaptureBytes(capturePath) >= 88200; }))
            return "the output does not run";
        // From here on the capture cannot grow by more than a few blocks: the "wave" driver's write fails, and
        // OpenAL takes the output as lost, as it does when the sound server ends.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        // The soft limit is the current capture size plus 16384 bytes, and the hard limit is left
        // unlimited.
        limit.rlim_cur = static_cast<rlim_t>(SoundFiles::CaptureBytes(capturePath) + 16384);
        limit.rlim_max = RLIM_INFINITY;
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return "the file size limit cannot be set";
        // The log is restarted here, so the lost-output line is counted only from the moment the
        // limit is set.
        LogRestart();
        Log("");
        // Music updates continue while the device is polled until it reports the output as lost.
        if (!SoundFiles::WaitUntil([&] { sound.UpdateMusic(); return sound.Device->OutputLost(); }))
            return "the output was never lost";
        // A second and a half of frames with effects, the menu's music started again, music off and on.
        const std::uint64_t readBefore = BytesRead();
        for (int frame = 0; frame < 150; ++frame) {
            sound.UpdateMusic();
            // Every tenth frame, 15 times in all, plays the wind once and starts a looping 3D
            // copy.
            if (frame % 10 == 0) {
                wind->Play(false);
                wind->Play3D(Vector(2.0f, 0.0f, 2.0f), true);
            }
            // At frame 100 the menu music is requested again and music is switched off and on.
            // MusicOn must still be true at the end.
            if (frame == 100) {
                sound.PlayMusic("sounds\\menu.mp3");
                sound.SetMusicEnabled(false);
                sound.SetMusicEnabled(true);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        const std::uint64_t read = BytesRead() - readBefore;
        const bool musicOn = sound.MusicOn;
        // The log and MusicOn are read before Release, so they reflect the frames above.
        const std::string log = LogText();
        sound.Release();
        const std::string lost = "Sound device lost: sound and music stay silent until the next start\n";
        std::string problems;
        const int said = SoundFiles::CountOf(log, lost);
        // The lost-output line must appear exactly once in the log.
        if (said != 1)
            problems += "the lost output is said " + std::to_string(said) + " times; ";
        const int loops = SoundFiles::CountOf(log, "MP3 Ende");
        // At most one "MP3 Ende" line is allowed after the output was lost.
        if (loops > 1)
            problems += "the music looped " + std::to_string(loops) + " times after the output was lost; ";
        if (read >= mp3.size())
            problems += "the music file of " + std::to_string(mp3.size()) + " bytes was read again after the " +
                        "output was lost (" + std::to_string(read) + " bytes read); ";
        if (!musicOn)
            problems += "the player's choice of music was changed";
        return problems;
    });
    EXPECT_EQ(message, "");
}

} // namespace
