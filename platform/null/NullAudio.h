// The silent audio backend: devices that play nothing, keep time by the system clock (fake in tests) and record
// what was played, stopped and placed, a music player with a settable length and position, and an output that a
// test can take away.
#pragma once

#include "platform/AudioDevice.h"

#include <cstdint>
#include <string>
#include <vector>

// One thing the silent devices were told to do.
struct NullAudioEvent {
    enum Kind { Play, Stop, Position3D, ListenerPosition, ListenerOrientation, Rolloff };
    Kind Type = Play;
    int Buffer = 0;              // serial number of the buffer (1, 2, ... in creation order); 0 for the listener
    bool Looping = false;        // Play
    std::uint32_t Byte = 0;      // Play: where it started; Stop: where it stopped
    SoundVector Where;           // Play of a 3D buffer and Position3D: its position; listener: position or front
    SoundVector Top;             // ListenerOrientation
    float Value = 0.0f;          // Rolloff
};

class NullMusicPlayer;
class NullSoundBuffer;

// The backend must outlive the devices, buffers and music players it made.
class NullAudio : public AudioBackend {
public:
    NullAudio();
    ~NullAudio() override;

    const char* Name() const override { return "null"; }
    // Fails with CreateResult when that is a failure code.
    SoundResult CreateDevice(AudioDevice** device) override;
    // Null when HasMusic is false.
    MusicPlayer* CreateMusicPlayer() override;

    // Settings, read when a device or player is made.
    SoundResult CreateResult = DS_OK;
    SoundCaps Caps;                          // what GetCaps reports
    bool HasMusic = true;
    bool MusicDecodes = true;                // false: RenderFile fails
    std::int64_t MusicDuration = 600000000;  // the length of every music file (100 ns units); 0: unknown
    bool Record = true;                      // false: Events stays empty (a long silent run keeps no record)
    // The output went away (set at any time): the devices report OutputLost, plays end at once, and running
    // music reaches its end at once, as a stream on a lost OpenAL output does whose every queued buffer counts
    // as played.
    bool Disconnected = false;

    // The record.
    std::vector<NullAudioEvent> Events;
    int CountEvents(NullAudioEvent::Kind kind) const;
    void Note(const NullAudioEvent& event);
    // Buffers playing now (by the clock).
    int PlayingBuffers();
    NullMusicPlayer* Music = nullptr;  // the player made last, while it lives
    int DevicesMade = 0;

    // Bookkeeping of the live buffers (used by the buffers themselves).
    std::vector<NullSoundBuffer*> LiveBuffers;
    int NextSerial = 1;
};

// A music player that plays nothing: its position runs with the system clock while it runs, up to the length.
class NullMusicPlayer : public MusicPlayer {
public:
    explicit NullMusicPlayer(NullAudio* owner);
    ~NullMusicPlayer() override;

    bool RenderFile(const char* path) override;
    bool Run() override;
    bool Stop() override;
    bool GetDuration(std::int64_t* duration) override;
    bool GetCurrentPosition(std::int64_t* position) override;
    bool SetCurrentPosition(std::int64_t position) override;

    // Moves the position as a test wishes (kept within 0..Duration).
    void SetPosition(std::int64_t position);

    std::string Path;  // the file given to RenderFile ("" before)
    bool Open = false;
    bool Running = false;
    std::int64_t Duration = 0;
    int Runs = 0;
    int Stops = 0;
    int Seeks = 0;

private:
    void Advance();
    NullAudio* owner_;
    std::int64_t position_ = 0;
    std::uint32_t lastTick_ = 0;
};
