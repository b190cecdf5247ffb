// Fuzz targets of the sound files: a WAV sample asked for through the sound system (2D and 3D, on the silent
// backend and on OpenAL's silent output) and played, and MP3 music started, looped and switched off and on.
#include "tests/fuzz/FuzzTargets.h"

#include "engine/Orientation.h"
#include "engine/Sound.h"
#include "engine/SoundSystem.h"
#include "platform/SystemClock.h"
#include "platform/null/NullAudio.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

// A sound system on OpenAL that lives for the whole process, so that the output stays open between inputs.
SoundSystem& OpenAlSystem()
{
    static SoundSystem* system = nullptr;
    if (system == nullptr) {
        Fuzz::Begin();
        system = new SoundSystem();
        system->Init(nullptr);
    }
    return *system;
}

void PlaySamples(SoundSystem& system)
{
    Sound* flat = system.GetSound("fuzz.wav", false);
    for (int i = 0; i < 9; ++i)
        flat->Play(i == 0);
    Sound* placed = system.GetSound("fuzz3d.wav", true);
    Orientation listener;
    listener.position.Set(10.0f, 2.0f, 10.0f);
    system.SetListener(listener);
    placed->Play3D(Vector(12.0f, 2.0f, 13.0f), false);
    placed->Play3D(Vector(10.0f, 52.0f, 10.0f), true);
    placed->Play3D(Vector(70.0f, 2.0f, 10.0f), false);
    SystemClock::AdvanceFake(50);
    flat->Play(false);
    system.Release();
}

} // namespace

namespace FuzzTargets {

int FuzzWav(const std::uint8_t* data, std::size_t size)
{
    SoundSystem& keepOpen = OpenAlSystem();
    (void)keepOpen;
    if (!Fuzz::WriteFile("sounds/fuzz.wav", data, size) || !Fuzz::WriteFile("sounds/fuzz3d.wav", data, size))
        return 0;
    NullAudio silent;
    silent.Record = false;
    {
        SoundSystem system(&silent);
        system.Init(nullptr);
        PlaySamples(system);
    }
    {
        SoundSystem system;
        system.Init(nullptr);
        PlaySamples(system);
    }
    return 0;
}

int FuzzMp3(const std::uint8_t* data, std::size_t size)
{
    SoundSystem& system = OpenAlSystem();
    if (!Fuzz::WriteFile("sounds/fuzz.mp3", data, size))
        return 0;
    system.MusicOn = true;
    system.PlayMusic("sounds\\fuzz.mp3");
    system.UpdateMusic();
    if (system.Graph != nullptr) {
        std::int64_t position = 0;
        system.Graph->GetCurrentPosition(&position);
        Fuzz::Check(position >= 0 && (system.MusicDuration <= 0 || position <= system.MusicDuration),
                    "the music position is outside the music");
        system.Graph->SetCurrentPosition(system.MusicDuration > 0 ? system.MusicDuration : 10000000);
    }
    system.UpdateMusic();
    system.SetMusicEnabled(false);
    system.SetMusicEnabled(true);
    system.UpdateMusic();
    system.ReleaseGraph();
    return 0;
}

} // namespace FuzzTargets
