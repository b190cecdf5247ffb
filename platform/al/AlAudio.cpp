// DirectSound-shaped buffers over OpenAL Soft. A buffer holds an OpenAL source only while it plays, taken from
// a pool; 2D buffers play head-relative, 3D buffers under the inverse-distance-clamped law with the minimum
// distance as reference distance and the listener's rolloff factor. Positions come in DirectSound's
// left-handed space and are turned into OpenAL's right-handed one by negating z, which keeps left and right.
#include "platform/al/AlAudio.h"

#include "platform/AudioDeviceBase.h"
#include "platform/al/AlContext.h"
#include "platform/al/AlLibraryLog.h"
#include "platform/al/AlMusic.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

class AlSoundBuffer;

// The PCM data with its OpenAL buffer, shared by a buffer and its duplicates.
struct AlSoundData : SoundData {
    explicit AlSoundData(std::shared_ptr<AlContext> context) : Context(std::move(context)) {}
    ~AlSoundData() override
    {
        if (Name != 0)
            alDeleteBuffers(1, &Name);
    }

    // Hands the data to OpenAL when it changed and no source plays it; false when OpenAL refuses it.
    bool Upload()
    {
        if (Name != 0 && (!Changed || Users > 0))
            return true;
        if (Name == 0) {
            alGetError();
            alGenBuffers(1, &Name);
            if (alGetError() != AL_NO_ERROR) {
                Name = 0;
                return false;
            }
        }
        ALenum format = Format.Channels == 1 ? (Format.BitsPerSample == 8 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16)
                                             : (Format.BitsPerSample == 8 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16);
        std::size_t whole = Bytes.size() - Bytes.size() % Format.BlockAlign;
        alGetError();
        alBufferData(Name, format, Bytes.data(), static_cast<ALsizei>(whole), static_cast<ALsizei>(Format.SamplesPerSec));
        if (alGetError() != AL_NO_ERROR)
            return false;
        Changed = false;
        return true;
    }

    std::shared_ptr<AlContext> Context;
    ALuint Name = 0;
    int Users = 0;  // sources playing it
};

// The OpenAL sources of a device: a buffer takes one when it starts and gives it back when it stops.
struct AlSourcePool {
    explicit AlSourcePool(std::shared_ptr<AlContext> context) : Context(std::move(context))
    {
        // Leave a few voices for the music stream.
        Limit = std::max(8, std::min(256, Context->MonoSources()) - 4);
    }
    ~AlSourcePool()
    {
        for (ALuint source : Free)
            alDeleteSources(1, &source);
    }

    ALuint Acquire(AlSoundBuffer* owner);
    void Give(ALuint source);
    // Gives back the sources of buffers whose single play has ended.
    void ReclaimFinished();
    // Ends every play (the device goes away).
    void StopAll();
    void ApplyRolloff();

    std::shared_ptr<AlContext> Context;
    std::vector<ALuint> Free;
    std::vector<std::pair<ALuint, AlSoundBuffer*>> Busy;
    int Made = 0;
    int Limit = 8;
    float Rolloff = DS3D_DEFAULTROLLOFFFACTOR;
};

class AlSoundBuffer : public SoundBufferBase {
public:
    AlSoundBuffer(std::shared_ptr<AlSourcePool> pool, std::uint32_t flags, std::shared_ptr<SoundData> data)
        : SoundBufferBase(flags, std::move(data)), pool_(std::move(pool))
    {
    }

    // The pool takes the source of a play that has ended.
    void Reclaim() { Finished(); }
    void ApplySettings()
    {
        if (source_ != 0)
            Apply(source_);
    }

protected:
    SoundResult StartOutput(std::uint32_t fromByte) override
    {
        // Without an output the play ends at once, as OpenAL would end it, without taking a source.
        if (!pool_->Context->Connected())
            return DS_OK;
        AlSoundData& data = static_cast<AlSoundData&>(*Data());
        if (!data.Upload())
            return DSERR_GENERIC;
        ALuint source = pool_->Acquire(this);
        if (source == 0)
            return DSERR_ALLOCATED;
        alGetError();
        alSourcei(source, AL_BUFFER, static_cast<ALint>(data.Name));
        alSourcei(source, AL_LOOPING, Looping() ? AL_TRUE : AL_FALSE);
        Apply(source);
        alSourcei(source, AL_BYTE_OFFSET, static_cast<ALint>(fromByte));
        alSourcePlay(source);
        if (alGetError() != AL_NO_ERROR) {
            alSourceStop(source);
            alSourcei(source, AL_BUFFER, 0);
            pool_->Give(source);
            return DSERR_GENERIC;
        }
        source_ = source;
        ++data.Users;
        return DS_OK;
    }

    void StopOutput() override
    {
        if (source_ == 0)
            return;
        alSourceStop(source_);
        alSourcei(source_, AL_BUFFER, 0);
        pool_->Give(source_);
        source_ = 0;
        --static_cast<AlSoundData&>(*Data()).Users;
    }

    bool OutputPlaying(std::uint32_t* position) override
    {
        if (source_ == 0)
            return false;
        ALint state = AL_STOPPED;
        alGetSourcei(source_, AL_SOURCE_STATE, &state);
        if (state == AL_STOPPED)
            return false;
        ALint offset = 0;
        alGetSourcei(source_, AL_BYTE_OFFSET, &offset);
        std::uint32_t align = Data()->Format.BlockAlign;
        std::uint32_t at = offset > 0 ? static_cast<std::uint32_t>(offset) : 0;
        if (position != nullptr)
            *position = at - at % align;
        return true;
    }

    void SeekOutput(std::uint32_t byte) override
    {
        if (source_ != 0)
            alSourcei(source_, AL_BYTE_OFFSET, static_cast<ALint>(byte));
    }

    void LoopingChanged() override
    {
        if (source_ != 0)
            alSourcei(source_, AL_LOOPING, Looping() ? AL_TRUE : AL_FALSE);
    }

    void SettingsChanged() override { ApplySettings(); }

private:
    void Apply(ALuint source)
    {
        bool placed = Is3D() && Mode() != DS3DMODE_DISABLE;
        if (!placed) {
            // Flat: at the listener, whatever the distance settings say.
            alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
            alSource3f(source, AL_POSITION, 0.0f, 0.0f, 0.0f);
            alSourcef(source, AL_ROLLOFF_FACTOR, 0.0f);
            return;
        }
        const SoundVector& p = Position3D();
        alSourcei(source, AL_SOURCE_RELATIVE, Mode() == DS3DMODE_HEADRELATIVE ? AL_TRUE : AL_FALSE);
        alSource3f(source, AL_POSITION, p.x, p.y, -p.z);
        alSourcef(source, AL_REFERENCE_DISTANCE, MinDistance());
        alSourcef(source, AL_MAX_DISTANCE, MaxDistance());
        alSourcef(source, AL_ROLLOFF_FACTOR, pool_->Rolloff);
    }

    std::shared_ptr<AlSourcePool> pool_;
    ALuint source_ = 0;
};

ALuint AlSourcePool::Acquire(AlSoundBuffer* owner)
{
    if (Free.empty())
        ReclaimFinished();
    if (Free.empty() && Made < Limit) {
        ALuint source = 0;
        alGetError();
        alGenSources(1, &source);
        if (alGetError() == AL_NO_ERROR && source != 0) {
            ++Made;
            Free.push_back(source);
        }
    }
    if (Free.empty())
        return 0;
    ALuint source = Free.back();
    Free.pop_back();
    Busy.emplace_back(source, owner);
    return source;
}

void AlSourcePool::Give(ALuint source)
{
    auto found = std::find_if(Busy.begin(), Busy.end(),
                              [source](const std::pair<ALuint, AlSoundBuffer*>& entry) { return entry.first == source; });
    if (found != Busy.end())
        Busy.erase(found);
    Free.push_back(source);
}

void AlSourcePool::ReclaimFinished()
{
    std::vector<AlSoundBuffer*> ended;
    for (const auto& entry : Busy) {
        ALint state = AL_STOPPED;
        alGetSourcei(entry.first, AL_SOURCE_STATE, &state);
        if (state == AL_STOPPED)
            ended.push_back(entry.second);
    }
    for (AlSoundBuffer* owner : ended)
        owner->Reclaim();
}

void AlSourcePool::StopAll()
{
    std::vector<AlSoundBuffer*> owners;
    for (const auto& entry : Busy)
        owners.push_back(entry.second);
    for (AlSoundBuffer* owner : owners)
        owner->Reclaim();
}

void AlSourcePool::ApplyRolloff()
{
    for (const auto& entry : Busy)
        entry.second->ApplySettings();
}

class AlPrimaryBuffer : public PrimaryBufferBase {
public:
    AlPrimaryBuffer(AudioDeviceBase* device, std::shared_ptr<AlSourcePool> pool, std::uint32_t flags)
        : PrimaryBufferBase(device, flags), pool_(std::move(pool))
    {
        pool_->Rolloff = RolloffFactor();
        ListenerChanged();
    }

protected:
    void ListenerChanged() override
    {
        const SoundVector& p = ListenerPosition();
        const SoundVector& f = ListenerFront();
        const SoundVector& t = ListenerTop();
        alListener3f(AL_POSITION, p.x, p.y, -p.z);
        ALfloat orientation[6] = {f.x, f.y, -f.z, t.x, t.y, -t.z};
        alListenerfv(AL_ORIENTATION, orientation);
        if (pool_->Rolloff != RolloffFactor()) {
            pool_->Rolloff = RolloffFactor();
            pool_->ApplyRolloff();
        }
    }

private:
    std::shared_ptr<AlSourcePool> pool_;
};

class AlAudioDevice : public AudioDeviceBase {
public:
    explicit AlAudioDevice(std::shared_ptr<AlContext> context)
        : context_(context), pool_(std::make_shared<AlSourcePool>(std::move(context)))
    {
    }

    SoundResult GetCaps(SoundCaps* caps) override
    {
        if (caps == nullptr)
            return DSERR_INVALIDPARAM;
        // A software mixer: no hardware memory, as many voices as the source pool holds.
        *caps = SoundCaps();
        caps->FreeHwMixingAllBuffers = static_cast<std::uint32_t>(pool_->Limit - static_cast<int>(pool_->Busy.size()));
        caps->FreeHw3DAllBuffers = caps->FreeHwMixingAllBuffers;
        return DS_OK;
    }

    void Release() override
    {
        pool_->StopAll();
        delete this;
    }

protected:
    std::shared_ptr<SoundData> MakeData() override { return std::make_shared<AlSoundData>(context_); }

    SoundBufferBase* MakeBuffer(std::uint32_t flags, std::shared_ptr<SoundData> data) override
    {
        return new AlSoundBuffer(pool_, flags, std::move(data));
    }

    PrimaryBufferBase* MakePrimary(std::uint32_t flags) override { return new AlPrimaryBuffer(this, pool_, flags); }

    bool OutputDisconnected() override { return !context_->Connected(); }

private:
    std::shared_ptr<AlContext> context_;
    std::shared_ptr<AlSourcePool> pool_;
};

} // namespace

SoundResult AlAudio::CreateDevice(AudioDevice** device)
{
    if (device == nullptr)
        return DSERR_INVALIDPARAM;
    *device = nullptr;
    std::shared_ptr<AlContext> context = AlContext::Acquire();
    if (!context)
        return DSERR_NODRIVER;
    *device = new AlAudioDevice(std::move(context));
    return DS_OK;
}

MusicPlayer* AlAudio::CreateMusicPlayer()
{
    return new AlMusic();
}

std::string AlAudio::TakeLibraryMessages()
{
    return AlLibraryLog::Take();
}

AlAudio& OpenAlBackend()
{
    static AlAudio backend;
    return backend;
}
