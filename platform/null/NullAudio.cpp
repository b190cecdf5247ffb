// The silent audio backend: buffers keep their play position by the system clock, so a test that moves the
// fake clock sees single plays end; every play, stop and placement is recorded. A lost output ends every play.
#include "platform/null/NullAudio.h"

#include "platform/AudioDeviceBase.h"
#include "platform/SystemClock.h"

#include <algorithm>
#include <utility>

// A buffer that plays nothing. Its play position is worked out from the system clock: the start
// byte, plus the milliseconds since the start times ByteRate() / 1000. A test that moves the fake
// clock therefore moves the position.
class NullSoundBuffer : public SoundBufferBase {
public:
    // Serials come from the owner's NextSerial++, so the first buffer is 1. Joining LiveBuffers
    // lets PlayingBuffers find the buffer; the destructor takes it out again.
    NullSoundBuffer(NullAudio* owner, std::uint32_t flags, std::shared_ptr<SoundData> data)
        : SoundBufferBase(flags, std::move(data)), owner_(owner), serial_(owner->NextSerial++)
    {
        owner_->LiveBuffers.push_back(this);
    }

    // Reads the playing flag through GetStatus, as a caller of the buffer would.
    bool PlayingNow()
    {
        std::uint32_t status = 0;
        GetStatus(&status);
        return (status & DSBSTATUS_PLAYING) != 0;
    }

protected:
    // The owner must still live here, because its list is edited.
    ~NullSoundBuffer() override
    {
        auto& live = owner_->LiveBuffers;
        live.erase(std::remove(live.begin(), live.end(), this), live.end());
    }

    // Rebases the clock count at fromByte and now, then notes a Play event with the serial, the
    // looping flag and the 3D position.
    SoundResult StartOutput(std::uint32_t fromByte) override
    {
        startByte_ = fromByte;
        startTick_ = SystemClock::Ticks();
        NullAudioEvent event;
        event.Type = NullAudioEvent::Play;
        event.Buffer = serial_;
        event.Looping = Looping();
        event.Byte = fromByte;
        event.Where = Position3D();
        owner_->Note(event);
        return DS_OK;
    }

    // The Stop event records the byte the clock says the output had reached.
    void StopOutput() override
    {
        NullAudioEvent event;
        event.Type = NullAudioEvent::Stop;
        event.Buffer = serial_;
        event.Byte = ClockPosition(nullptr);
        owner_->Note(event);
    }

    // A lost output ends every play at once. Otherwise the play lasts until the clock runs a
    // single play past the end.
    bool OutputPlaying(std::uint32_t* position) override
    {
        if (owner_->Disconnected)
            return false;
        bool ended = false;
        std::uint32_t at = ClockPosition(&ended);
        if (position != nullptr)
            *position = at;
        return !ended;
    }

    // A seek restarts the clock count from the new byte.
    void SeekOutput(std::uint32_t byte) override
    {
        startByte_ = byte;
        startTick_ = SystemClock::Ticks();
    }

    // Rebases at the current position. Otherwise a looping play that turned single would reckon
    // its full elapsed time against the size and could end at once.
    void LoopingChanged() override
    {
        startByte_ = ClockPosition(nullptr);
        startTick_ = SystemClock::Ticks();
    }

    void SettingsChanged() override
    {
        NullAudioEvent event;
        event.Type = NullAudioEvent::Position3D;
        event.Buffer = serial_;
        event.Where = Position3D();
        owner_->Note(event);
    }

private:
    // The byte the clock says the output has reached; ended is set when a single play has run out.
    std::uint32_t ClockPosition(bool* ended)
    {
        // The tick difference is taken in 32 bits, so it stays right across a tick wrap. The
        // product is taken in 64 bits so it cannot overflow. For example, a ByteRate of 176400 and
        // 1000 ms gives 176400 bytes; with a size of 100000 a looping play is at 76400, and a
        // single play has ended and returns 0.
        std::uint64_t elapsed = static_cast<std::uint32_t>(SystemClock::Ticks() - startTick_);
        std::uint64_t byte = startByte_ + elapsed * ByteRate() / 1000;
        std::uint64_t size = Size();
        // A BlockAlign of 0 counts as 1, so the rounding below never divides by zero.
        std::uint32_t align = Data()->Format.BlockAlign > 0 ? Data()->Format.BlockAlign : 1;
        if (ended != nullptr)
            *ended = false;
        if (Looping()) {
            byte %= size;
        } else if (byte >= size) {
            if (ended != nullptr)
                *ended = true;
            return 0;
        }
        // Rounds down to a whole block: byte 88203 with an align of 4 gives 88200.
        return static_cast<std::uint32_t>(byte - byte % align);
    }

    NullAudio* owner_;
    int serial_;
    std::uint32_t startByte_ = 0;
    std::uint32_t startTick_ = 0;
};

namespace {

// The listener of a device. Each change is noted only against the values last noted.
class NullPrimaryBuffer : public PrimaryBufferBase {
public:
    NullPrimaryBuffer(AudioDeviceBase* device, NullAudio* owner, std::uint32_t flags)
        : PrimaryBufferBase(device, flags), owner_(owner)
    {
    }

protected:
    void ListenerChanged() override
    {
        // One event per kind of change, so a test reads what the last call set.
        SoundVector front = ListenerFront(), top = ListenerTop();
        if (!Same(ListenerPosition(), lastPosition_)) {
            NullAudioEvent event;
            event.Type = NullAudioEvent::ListenerPosition;
            event.Where = lastPosition_ = ListenerPosition();
            owner_->Note(event);
        }
        if (!Same(front, lastFront_) || !Same(top, lastTop_)) {
            NullAudioEvent event;
            event.Type = NullAudioEvent::ListenerOrientation;
            event.Where = lastFront_ = front;
            event.Top = lastTop_ = top;
            owner_->Note(event);
        }
        if (RolloffFactor() != lastRolloff_) {
            NullAudioEvent event;
            event.Type = NullAudioEvent::Rolloff;
            event.Value = lastRolloff_ = RolloffFactor();
            owner_->Note(event);
        }
    }

private:
    // An exact comparison: any difference in a component counts as a change.
    static bool Same(const SoundVector& a, const SoundVector& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

    NullAudio* owner_;
    SoundVector lastPosition_;
    // The starting front and top. A call that sets exactly these values notes no orientation
    // event.
    SoundVector lastFront_{0.0f, 0.0f, 1.0f};
    SoundVector lastTop_{0.0f, 1.0f, 0.0f};
    float lastRolloff_ = DS3D_DEFAULTROLLOFFFACTOR;
};

// The device hands out NullSoundBuffer and NullPrimaryBuffer objects tied to the same backend, and
// reports the backend's Caps.
class NullAudioDevice : public AudioDeviceBase {
public:
    explicit NullAudioDevice(NullAudio* owner) : owner_(owner) {}

    SoundResult GetCaps(SoundCaps* caps) override
    {
        if (caps == nullptr)
            return DSERR_INVALIDPARAM;
        *caps = owner_->Caps;
        return DS_OK;
    }

    void Release() override { delete this; }

protected:
    // Read on every call, so setting Disconnected at any time takes effect at once.
    bool OutputDisconnected() override { return owner_->Disconnected; }

    SoundBufferBase* MakeBuffer(std::uint32_t flags, std::shared_ptr<SoundData> data) override
    {
        return new NullSoundBuffer(owner_, flags, std::move(data));
    }

    PrimaryBufferBase* MakePrimary(std::uint32_t flags) override
    {
        return new NullPrimaryBuffer(this, owner_, flags);
    }

private:
    NullAudio* owner_;
};

} // namespace

// ---- the backend ----

NullAudio::NullAudio()
{
    Caps.Flags = DSCAPS_EMULDRIVER;
}

NullAudio::~NullAudio() = default;

// The output is cleared before any failure return, so a failing call leaves null. DevicesMade
// counts only the devices actually made.
SoundResult NullAudio::CreateDevice(AudioDevice** device)
{
    if (device == nullptr)
        return DSERR_INVALIDPARAM;
    *device = nullptr;
    if (SoundFailed(CreateResult))
        return CreateResult;
    *device = new NullAudioDevice(this);
    ++DevicesMade;
    return DS_OK;
}

MusicPlayer* NullAudio::CreateMusicPlayer()
{
    if (!HasMusic)
        return nullptr;
    return new NullMusicPlayer(this);
}

// With Record false every event is dropped, so Events stays as it was.
void NullAudio::Note(const NullAudioEvent& event)
{
    if (Record)
        Events.push_back(event);
}

int NullAudio::CountEvents(NullAudioEvent::Kind kind) const
{
    return static_cast<int>(std::count_if(Events.begin(), Events.end(),
                                          [kind](const NullAudioEvent& event) { return event.Type == kind; }));
}

// Counts by PlayingNow, so a single play that the clock has run out is no longer counted.
int NullAudio::PlayingBuffers()
{
    int count = 0;
    std::vector<NullSoundBuffer*> live = LiveBuffers;
    for (NullSoundBuffer* buffer : live)
        if (buffer->PlayingNow())
            ++count;
    return count;
}

// ---- the music player ----

NullMusicPlayer::NullMusicPlayer(NullAudio* owner) : owner_(owner)
{
    // The newest player becomes Music. The destructor clears it only while it is still this
    // player, so destroying an older player leaves a newer one registered.
    owner_->Music = this;
}

NullMusicPlayer::~NullMusicPlayer()
{
    if (owner_->Music == this)
        owner_->Music = nullptr;
}

// The length is taken from MusicDuration when the file opens, so a later change affects only the
// next file. The position starts at 0.
bool NullMusicPlayer::RenderFile(const char* path)
{
    if (path == nullptr || !owner_->MusicDecodes)
        return false;
    Path = path;
    Open = true;
    Duration = owner_->MusicDuration;
    position_ = 0;
    return true;
}

// Advance runs first, so time that passed while stopped adds nothing, and the run counts from now.
bool NullMusicPlayer::Run()
{
    if (!Open)
        return false;
    Advance();
    Running = true;
    lastTick_ = SystemClock::Ticks();
    ++Runs;
    return true;
}

// Advances while still running, so the time up to the stop counts before the position freezes.
bool NullMusicPlayer::Stop()
{
    if (!Open)
        return false;
    Advance();
    Running = false;
    ++Stops;
    return true;
}

bool NullMusicPlayer::GetDuration(std::int64_t* duration)
{
    if (!Open || Duration <= 0 || duration == nullptr)
        return false;
    *duration = Duration;
    return true;
}

bool NullMusicPlayer::GetCurrentPosition(std::int64_t* position)
{
    if (!Open || position == nullptr)
        return false;
    Advance();
    *position = position_;
    return true;
}

bool NullMusicPlayer::SetCurrentPosition(std::int64_t position)
{
    if (!Open)
        return false;
    ++Seeks;
    SetPosition(position);
    return true;
}

// The position is clamped: a negative one becomes 0, and one past a known Duration becomes
// Duration.
void NullMusicPlayer::SetPosition(std::int64_t position)
{
    Advance();
    position_ = std::max<std::int64_t>(0, position);
    if (Duration > 0)
        position_ = std::min(position_, Duration);
    lastTick_ = SystemClock::Ticks();
}

// Milliseconds times 10000 gives 100 ns units: 250 ms adds 2500000. A running player on a lost
// output with a known length jumps to its end. lastTick_ moves on even when stopped.
void NullMusicPlayer::Advance()
{
    std::uint32_t now = SystemClock::Ticks();
    if (Running && owner_->Disconnected && Duration > 0) {
        position_ = Duration;
    } else if (Running) {
        position_ += static_cast<std::int64_t>(static_cast<std::uint32_t>(now - lastTick_)) * 10000;
        if (Duration > 0)
            position_ = std::min(position_, Duration);
    }
    lastTick_ = now;
}
