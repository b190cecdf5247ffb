// A loaded WAV sample with eight playback buffers (the loaded one and seven duplicates sharing its data), so
// that up to eight plays of it overlap; 3D samples play placed around the listener within 50 units.
#pragma once

#include "engine/Vector.h"
#include "platform/AudioDevice.h"

#include <cstdint>
#include <memory>

class SoundSystem;

class Sound {
public:
    static constexpr int kBufferCount = 8;
    static constexpr int kNameSize = 256;

    explicit Sound(SoundSystem* system);
    ~Sound();
    Sound(const Sound&) = delete;
    Sound& operator=(const Sound&) = delete;

    // Reads "sounds\" + name: the format, the data size and the data; an extensible format whose sub-format is
    // PCM comes back as PCM. False (with a log line) when the file is missing, is no RIFF WAVE file, has a
    // format chunk too short for what it states, states more data than it holds, or cannot be read or held in
    // memory.
    bool LoadWave(const char* name, WaveFormat* format, std::uint32_t* size, std::unique_ptr<std::uint8_t[]>* data);
    // Loads the file and makes the eight buffers. False when loading fails, for a 3D sample with more than one
    // channel (no buffers then), and when a device call fails (the buffers made before it stay).
    bool Create(const char* name, bool is3D);
    // Plays the first idle buffer (looping when asked) and returns it; null when all eight play or none exists.
    SoundBuffer* Play(bool loop);
    // Plays the first idle positional buffer at the world position; nothing when it is more than 50 units
    // from the listener or all seven positional buffers play.
    void Play3D(Vector position, bool loop);
    // Releases the buffers (logged with the name).
    void Release();

    char Name[kNameSize];
    SoundBuffer* Buffers[kBufferCount];
    SoundBuffer3D* Buffers3D[kBufferCount];  // 3D samples: the 3D side of buffers 1 to 7; slot 0 stays null
    AudioDevice* Device;
    SoundSystem* System;
};

// Logs the description of a sound device result, without a line break; codes without a description log nothing.
void LogSoundError(SoundResult result);
