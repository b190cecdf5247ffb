// The bookkeeping every audio backend shares: argument checks, shared PCM data, play state, 3D settings and
// the listener. A backend adds only the output (a mixer's voices, or nothing and a record for tests).
#pragma once

#include "platform/AudioDevice.h"

#include <cstdint>
#include <memory>
#include <vector>

class AudioDeviceBase;

// The PCM data of a buffer, shared by the buffer and its duplicates.
struct SoundData {
    virtual ~SoundData() = default;
    WaveFormat Format;
    std::vector<std::uint8_t> Bytes;
    bool Changed = true;  // written (Unlock) since the backend last took the data
};

class SoundBufferBase : public SoundBuffer, public SoundBuffer3D {
public:
    SoundResult GetStatus(std::uint32_t* status) override;
    SoundResult Play(std::uint32_t flags) override;
    SoundResult Stop() override;
    SoundResult SetCurrentPosition(std::uint32_t bytes) override;
    SoundResult GetCurrentPosition(std::uint32_t* play, std::uint32_t* write) override;
    SoundResult Lock(std::uint32_t offset, std::uint32_t bytes, void** part1, std::uint32_t* bytes1, void** part2,
                     std::uint32_t* bytes2, std::uint32_t flags) override;
    SoundResult Unlock(void* part1, std::uint32_t bytes1, void* part2, std::uint32_t bytes2) override;
    SoundResult SetFormat(const WaveFormat* format) override;
    SoundResult GetFormat(WaveFormat* format) override;
    SoundResult Query3DBuffer(SoundBuffer3D** buffer3D) override;
    SoundResult QueryListener(SoundListener** listener) override;
    void Release() override;

    SoundResult SetPosition(float x, float y, float z, std::uint32_t apply) override;
    SoundResult GetPosition(SoundVector* position) override;
    SoundResult SetMinDistance(float distance, std::uint32_t apply) override;
    SoundResult GetMinDistance(float* distance) override;
    SoundResult SetMaxDistance(float distance, std::uint32_t apply) override;
    SoundResult GetMaxDistance(float* distance) override;
    SoundResult SetMode(std::uint32_t mode, std::uint32_t apply) override;
    SoundResult GetMode(std::uint32_t* mode) override;

    std::uint32_t Flags() const { return flags_; }
    bool Is3D() const { return (flags_ & DSBCAPS_CTRL3D) != 0; }
    bool Looping() const { return looping_; }
    const std::shared_ptr<SoundData>& Data() const { return data_; }
    std::uint32_t Size() const { return static_cast<std::uint32_t>(data_->Bytes.size()); }
    // Bytes per second of the data's format.
    std::uint32_t ByteRate() const;
    const SoundVector& Position3D() const { return position_; }
    float MinDistance() const { return minDistance_; }
    float MaxDistance() const { return maxDistance_; }
    std::uint32_t Mode() const { return mode_; }

protected:
    SoundBufferBase(std::uint32_t flags, std::shared_ptr<SoundData> data);
    ~SoundBufferBase() override = default;

    // Starts the output at this byte, looping as Looping() says; a failure result leaves the buffer stopped.
    virtual SoundResult StartOutput(std::uint32_t fromByte) = 0;
    // Silences the output and frees what it holds.
    virtual void StopOutput() = 0;
    // True while the output sounds, with its byte position; false once a single play has reached its end.
    virtual bool OutputPlaying(std::uint32_t* position) = 0;
    virtual void SeekOutput(std::uint32_t byte) = 0;
    virtual void LoopingChanged() = 0;
    // Called after a 3D setting changed.
    virtual void SettingsChanged() = 0;

    // The output reached its end by itself: the buffer stops and its next play starts at 0.
    void Finished();
    bool playing() const { return playing_; }

private:
    std::uint32_t flags_;
    std::shared_ptr<SoundData> data_;
    bool playing_ = false;
    bool looping_ = false;
    std::uint32_t stoppedAt_ = 0;  // the play position while stopped
    bool locked_ = false;
    void* lockedPart1_ = nullptr;
    void* lockedPart2_ = nullptr;
    SoundVector position_;
    float minDistance_ = DS3D_DEFAULTMINDISTANCE;
    float maxDistance_ = DS3D_DEFAULTMAXDISTANCE;
    std::uint32_t mode_ = DS3DMODE_NORMAL;
};

// The primary buffer: the mixing format and, with DSBCAPS_CTRL3D, the listener.
class PrimaryBufferBase : public SoundBuffer, public SoundListener {
public:
    SoundResult GetStatus(std::uint32_t* status) override;
    SoundResult Play(std::uint32_t flags) override;
    SoundResult Stop() override;
    SoundResult SetCurrentPosition(std::uint32_t bytes) override;
    SoundResult GetCurrentPosition(std::uint32_t* play, std::uint32_t* write) override;
    SoundResult Lock(std::uint32_t offset, std::uint32_t bytes, void** part1, std::uint32_t* bytes1, void** part2,
                     std::uint32_t* bytes2, std::uint32_t flags) override;
    SoundResult Unlock(void* part1, std::uint32_t bytes1, void* part2, std::uint32_t bytes2) override;
    SoundResult SetFormat(const WaveFormat* format) override;
    SoundResult GetFormat(WaveFormat* format) override;
    SoundResult Query3DBuffer(SoundBuffer3D** buffer3D) override;
    SoundResult QueryListener(SoundListener** listener) override;
    void Release() override;

    SoundResult SetPosition(float x, float y, float z, std::uint32_t apply) override;
    SoundResult GetPosition(SoundVector* position) override;
    SoundResult SetOrientation(float frontX, float frontY, float frontZ, float topX, float topY, float topZ,
                               std::uint32_t apply) override;
    SoundResult GetOrientation(SoundVector* front, SoundVector* top) override;
    SoundResult SetRolloffFactor(float factor, std::uint32_t apply) override;
    SoundResult GetRolloffFactor(float* factor) override;

    const SoundVector& ListenerPosition() const { return position_; }
    const SoundVector& ListenerFront() const { return front_; }
    const SoundVector& ListenerTop() const { return top_; }
    float RolloffFactor() const { return rolloff_; }

protected:
    PrimaryBufferBase(AudioDeviceBase* device, std::uint32_t flags);
    ~PrimaryBufferBase() override;

    // Called after a listener setting changed.
    virtual void ListenerChanged() = 0;

private:
    AudioDeviceBase* device_;
    std::uint32_t flags_;
    WaveFormat format_;
    SoundVector position_;
    SoundVector front_{0.0f, 0.0f, 1.0f};
    SoundVector top_{0.0f, 1.0f, 0.0f};
    float rolloff_ = DS3D_DEFAULTROLLOFFFACTOR;
};

class AudioDeviceBase : public AudioDevice {
public:
    SoundResult SetCooperativeLevel(void* window, std::uint32_t level) override;
    SoundResult CreateSoundBuffer(const SoundBufferDesc* desc, SoundBuffer** buffer) override;
    SoundResult DuplicateSoundBuffer(SoundBuffer* original, SoundBuffer** duplicate) override;
    // Asks the backend (OutputDisconnected) until it says the output is gone, then stays lost.
    bool OutputLost() override;

    std::uint32_t CooperativeLevel() const { return cooperativeLevel_; }
    // The primary buffer while it lives, else null.
    PrimaryBufferBase* Primary() const { return primary_; }

protected:
    ~AudioDeviceBase() override = default;

    virtual std::shared_ptr<SoundData> MakeData();
    virtual SoundBufferBase* MakeBuffer(std::uint32_t flags, std::shared_ptr<SoundData> data) = 0;
    virtual PrimaryBufferBase* MakePrimary(std::uint32_t flags) = 0;
    // Whether the output is gone now; false for an output that cannot be lost.
    virtual bool OutputDisconnected() { return false; }

private:
    friend class PrimaryBufferBase;
    std::uint32_t cooperativeLevel_ = 0;
    PrimaryBufferBase* primary_ = nullptr;
    bool lost_ = false;
};
