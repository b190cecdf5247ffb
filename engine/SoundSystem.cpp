// The sound system: start-up of the device, primary buffer and listener (or silence when there is no device),
// the sample cache, the listener placed at the camera, the music that loops when its position has reached
// its duration, and silence once the device's output is lost.
#include "engine/SoundSystem.h"

#include "engine/Log.h"
#include "platform/BoundedText.h"
#include "platform/FileSystem.h"
#include "platform/SafeRelease.h"
#include "platform/null/NullAudio.h"

#include <string>
#include <strings.h>

namespace {

// The backend a system falls back on when no device can be opened: silent, without music, recording nothing.
NullAudio& SilentBackend()
{
    static NullAudio* backend = [] {
        NullAudio* made = new NullAudio();
        made->HasMusic = false;
        made->Record = false;
        return made;
    }();
    return *backend;
}

// What the sound libraries reported (a missing sound card, say), as they wrote it.
void LogLibraryMessages(AudioBackend& backend)
{
    std::string messages = backend.TakeLibraryMessages();
    if (!messages.empty())
        Log(messages.c_str());
}

} // namespace

SoundSystem::SoundSystem() : SoundSystem(&DefaultAudioBackend()) {}

SoundSystem::SoundSystem(AudioBackend* backend)
    : Device(nullptr),
      Primary(nullptr),
      Listener(nullptr),
      MusicOn(true),
      MusicDuration(0),
      Graph(nullptr),
      SampleCount(0),
      Backend(backend != nullptr ? backend : &DefaultAudioBackend()),
      Silent(false),
      Lost(false),
      SilentSample(nullptr)
{
    MusicFile[0] = '\0';
    for (int i = 0; i < kMaxSamples; ++i)
        Samples[i] = nullptr;
}

SoundSystem::~SoundSystem()
{
    // Whatever Release did not free yet (the buffers before the device).
    for (int i = 0; i < SampleCount; ++i)
        delete Samples[i];
    delete SilentSample;
    SafeRelease(Primary);
    SafeRelease(Device);
    delete Graph;
}

bool SoundSystem::Init(WindowHandle window)
{
    Log("Init Sound \n");
    CreateGraph();
    SoundResult result = Backend->CreateDevice(&Device);
    if (SoundFailed(result)) {
        Device = nullptr;
        Log("Error: DirectSound Create\n");
        if (Backend == &SilentBackend())
            return false;
        Log("No sound device: sound and music stay silent\n");
        LogLibraryMessages(*Backend);
        ReleaseGraph();
        Backend = &SilentBackend();
        Silent = true;
        CreateGraph();
        if (SoundFailed(Backend->CreateDevice(&Device))) {
            Device = nullptr;
            return false;
        }
    } else {
        LogLibraryMessages(*Backend);
    }
    if (SoundFailed(Device->SetCooperativeLevel(window, DSSCL_EXCLUSIVE))) {
        Log("Error: DirectSound SetCooperative \n");
        return false;
    }
    SoundCaps caps;
    if (!SoundFailed(Device->GetCaps(&caps))) {
        Log("Current SoundDriver Caps:\n");
        if ((caps.Flags & DSCAPS_EMULDRIVER) != 0)
            Log(" -Software Emulation\n");
        Log(" -Max Hardware Mixing Buffers: ");
        LogInt(static_cast<int>(caps.FreeHwMixingAllBuffers));
        Log("\n");
        Log(" -Max 3D Hardware Buffers: ");
        LogInt(static_cast<int>(caps.FreeHw3DAllBuffers));
        Log("\n");
        Log(" -Sound Memory: ");
        LogInt(static_cast<int>(caps.FreeHwMemBytes));
        Log(" Bytes \n");
    } else {
        Log("Error: Reading Caps!\n");
    }

    SoundBufferDesc desc;
    desc.Flags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D;
    if (SoundFailed(Device->CreateSoundBuffer(&desc, &Primary))) {
        Primary = nullptr;
        Log("Error: DirectSound CreatePrimaryBuffer()\n");
        return false;
    }
    WaveFormat format;
    format.FormatTag = WAVE_FORMAT_PCM;
    format.Channels = 2;
    format.SamplesPerSec = 22050;
    format.BitsPerSample = 16;
    format.BlockAlign = 4;
    format.AvgBytesPerSec = 22050 * 4;
    if (SoundFailed(Primary->SetFormat(&format)))
        Log("PrimaryBuffer SetFormat Error\n");
    WaveFormat mixing;
    if (!SoundFailed(Primary->GetFormat(&mixing))) {
        Log(" -Channels: ");
        LogInt(mixing.Channels);
        Log("\n");
        Log(" -Frequency: ");
        LogInt(static_cast<int>(mixing.SamplesPerSec / 1000));
        Log("kHz\n");
        Log(" -Bit: ");
        LogInt(mixing.BitsPerSample);
        Log("\n");
    } else {
        Log("Error: PrimaryBuffer GetFormat \n");
    }
    if (SoundFailed(Primary->QueryListener(&Listener))) {
        Listener = nullptr;
        Log("DirectSound PrimaryBuffer Queryinterface Error(IID_IDirectSound3DListener8)\n");
        return false;
    }
    Listener->SetRolloffFactor(2.0f, DS3D_IMMEDIATE);
    // Without a sound device the silent stand-in runs: the log says so, not that sound works.
    Log(Silent ? "Sound runs silently without a device \n\n" : "Sound successfully initiated \n\n");
    return true;
}

bool SoundSystem::CreateGraph()
{
    ReleaseGraph();
    Graph = Backend->CreateMusicPlayer();
    return Graph != nullptr;
}

Sound* SoundSystem::GetSound(const char* name, bool is3D)
{
    char wanted[Sound::kNameSize];
    CopyCut(wanted, sizeof wanted, name);
    for (int i = 0; i < SampleCount; ++i)
        if (::strcasecmp(Samples[i]->Name, wanted) == 0)
            return Samples[i];
    if (SampleCount >= kMaxSamples) {
        Log("Sound cache full, no room for ");
        Log(wanted);
        Log("\n");
        if (SilentSample == nullptr)
            SilentSample = new Sound(this);
        return SilentSample;
    }
    Sound* sample = new Sound(this);
    CopyCut(sample->Name, Sound::kNameSize, wanted);
    sample->Create(wanted, is3D);
    Samples[SampleCount++] = sample;
    return sample;
}

void SoundSystem::SetListener(Orientation frame)
{
    ListenerFrame.CopyFrom(&frame);
    if (Listener == nullptr)
        return;
    const Vector& p = frame.position;
    if (SoundFailed(Listener->SetPosition(p.z, p.y, p.x, DS3D_IMMEDIATE)))
        Log("Error: Listener->SetPosition()\n");
    const Vector& f = frame.forward;
    const Vector& u = frame.up;
    if (SoundFailed(Listener->SetOrientation(-f.z, -f.y, -f.x, u.z, u.y, u.x, DS3D_IMMEDIATE)))
        Log("Error: Listener->SetOrientation()\n");
}

void SoundSystem::PlayMusic(const char* path)
{
    if (path != nullptr && path != MusicFile)
        CopyCut(MusicFile, sizeof MusicFile, path);
    std::string found = FileSystem::FindFile(MusicFile);
    if (found.empty()) {
        Log(MusicFile);
        Log(" not found!\n");
        return;
    }
    ReleaseGraph();
    if (!MusicOn || OutputLost())
        return;
    CreateGraph();
    MusicDuration = 0;
    if (Graph == nullptr)
        return;
    // A file the player refuses (a WAV named ".mp3", say) is said once; it never plays, so it never loops.
    if (!Graph->RenderFile(found.c_str())) {
        Log(MusicFile);
        Log(" holds no music that can be played!\n");
        return;
    }
    Graph->Run();
    std::int64_t duration = 0;
    if (Graph->GetDuration(&duration))
        MusicDuration = duration;
}

void SoundSystem::StopMusic()
{
    if (Graph != nullptr)
        Graph->Stop();
}

void SoundSystem::SetMusicEnabled(bool on)
{
    MusicOn = on;
    if (!on)
        StopMusic();
    else
        PlayMusic(nullptr);
}

void SoundSystem::UpdateMusic()
{
    if (OutputLost() || !MusicOn || Graph == nullptr)
        return;
    // Only a position and a length that could both be read tell that the end is reached.
    std::int64_t position = 0;
    if (!Graph->GetCurrentPosition(&position) || MusicDuration <= 0)
        return;
    if (position >= MusicDuration) {
        Log("MP3 Ende \n");
        Graph->SetCurrentPosition(0);
    }
}

bool SoundSystem::OutputLost()
{
    if (Lost)
        return true;
    if (Device == nullptr || !Device->OutputLost())
        return false;
    // A lost output takes every play as ended at once: music left to loop would be decoded from its start
    // again and again. The player's settings stay; sound comes back with the next start.
    Lost = true;
    Log("Sound device lost: sound and music stay silent until the next start\n");
    LogLibraryMessages(*Backend);
    ReleaseGraph();
    return true;
}

void SoundSystem::ReleaseGraph()
{
    if (Graph == nullptr)
        return;
    Graph->Stop();
    delete Graph;
    Graph = nullptr;
}

void SoundSystem::Release()
{
    Log("Releasing Soundsystem\n");
    for (int i = 0; i < SampleCount; ++i)
        Samples[i]->Release();
    SafeRelease(Primary);
    Listener = nullptr;
    SafeRelease(Device);
    ReleaseGraph();
    LogLibraryMessages(*Backend);
}
