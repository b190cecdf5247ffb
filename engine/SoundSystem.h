// The sound system: the sound device with its primary buffer and 3D listener, the cache of samples handed out
// by name, and one music file that loops. Without a sound device, or once its output is lost, it runs silently.
#pragma once

#include "engine/Orientation.h"
#include "engine/Sound.h"
#include "platform/AudioDevice.h"
#include "platform/Window.h"

#include <cstdint>

class SoundSystem {
public:
    static constexpr int kMaxSamples = 1025;
    static constexpr int kMusicFileSize = 1024;

    // On the default backend (OpenAL, or what a test chose) or on the given one, which must outlive the system.
    SoundSystem();
    explicit SoundSystem(AudioBackend* backend);
    ~SoundSystem();
    SoundSystem(const SoundSystem&) = delete;
    SoundSystem& operator=(const SoundSystem&) = delete;

    // Opens the device, primary buffer and listener, and the music player. When the backend opens no device,
    // the system goes on silently on the null backend (logged). What the sound libraries reported while the
    // device was opened, and by the release, goes to the log. False when a step fails.
    bool Init(WindowHandle window);
    // A new music player in Graph; false when the backend has none.
    bool CreateGraph();
    // The cached sample of this name (any letter case) or a newly loaded one; never null. A sample that failed
    // to load, and every sample asked for once the cache is full, plays nothing.
    Sound* GetSound(const char* name, bool is3D);
    // Places the listener at the frame (the camera).
    void SetListener(Orientation frame);
    // Starts the music file (null: the current one) from its beginning; a missing file keeps the music playing.
    void PlayMusic(const char* path);
    void StopMusic();
    void SetMusicEnabled(bool on);
    // Once per frame: starts the music again when it has reached its end.
    void UpdateMusic();
    // True once the device's output is lost (the sound server ended, the card was taken out). The first time,
    // says so in the log and ends the music for good; the samples play on silently and MusicOn keeps the
    // player's choice. Asked by UpdateMusic and PlayMusic.
    bool OutputLost();
    void ReleaseGraph();
    // Releases the samples' buffers, the primary buffer, the device and the music player.
    void Release();

    AudioDevice* Device;
    SoundBuffer* Primary;
    SoundListener* Listener;
    Orientation ListenerFrame;
    char MusicFile[kMusicFileSize];
    bool MusicOn;
    std::int64_t MusicDuration;  // of the current music, in 100 ns units
    MusicPlayer* Graph;
    int SampleCount;
    Sound* Samples[kMaxSamples];

    AudioBackend* Backend;  // what makes the device and the music player
    bool Silent;            // running on the null backend because no device could be opened
    bool Lost;              // the device's output went away during the run: no music until the next start
    Sound* SilentSample;    // handed out once the cache is full
};
