// The bookkeeping every audio backend shares: argument checks, shared PCM data, play state, 3D settings and
// the listener, kept as DirectSound keeps them.
#include "platform/AudioDeviceBase.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace {

// Compares exactly, so only a true zero vector is refused; a tiny nonzero vector passes.
bool IsZero(float x, float y, float z) { return x == 0.0f && y == 0.0f && z == 0.0f; }

// Also rejects NaN and infinities, which would otherwise be stored in the position.
bool IsFinite(float x, float y, float z) { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }

// *out = value for a getter; DSERR_INVALIDPARAM for a null out.
template <class Out, class Value>
SoundResult HandOut(Out* out, const Value& value)
{
    // A null out pointer gives DSERR_INVALIDPARAM and leaves the stored value untouched.
    if (out == nullptr)
        return DSERR_INVALIDPARAM;
    *out = value;
    return DS_OK;
}

} // namespace

// ---- secondary buffers ----

SoundBufferBase::SoundBufferBase(std::uint32_t flags, std::shared_ptr<SoundData> data)
    : flags_(flags), data_(std::move(data))
{
}

// Bytes per second of the buffer's data. For example, 22050 Hz with BlockAlign 2 gives 44100.
std::uint32_t SoundBufferBase::ByteRate() const
{
    return data_->Format.SamplesPerSec * data_->Format.BlockAlign;
}

// The backend is polled first. A buffer marked playing whose output has ended (it played once to
// the end) is moved by Finished to stopped at position 0 before the status is reported.
SoundResult SoundBufferBase::GetStatus(std::uint32_t* status)
{
    if (status == nullptr)
        return DSERR_INVALIDPARAM;
    std::uint32_t position = 0;
    if (playing_ && !OutputPlaying(&position))
        Finished();
    *status = 0;
    if (playing_)
        *status = DSBSTATUS_PLAYING | (looping_ ? DSBSTATUS_LOOPING : 0);
    return DS_OK;
}

// The same poll runs first, so a buffer that ended on its own is restarted from 0 and not treated
// as still playing.
SoundResult SoundBufferBase::Play(std::uint32_t flags)
{
    std::uint32_t position = 0;
    if (playing_ && !OutputPlaying(&position))
        Finished();
    bool loop = (flags & DSBPLAY_LOOPING) != 0;
    if (playing_) {
        // A playing buffer goes on from where it is, taking the new looping flag.
        if (loop != looping_) {
            looping_ = loop;
            LoopingChanged();
        }
        return DS_OK;
    }
    looping_ = loop;
    // Starts from stoppedAt_, which is where Stop left it, or 0 after Finished. playing_ becomes
    // true only if the backend started.
    SoundResult result = StartOutput(stoppedAt_);
    if (SoundFailed(result))
        return result;
    playing_ = true;
    return DS_OK;
}

// If the output is still running, its position is kept for the next Play. If it had already ended,
// Finished resets the position to 0.
SoundResult SoundBufferBase::Stop()
{
    if (!playing_)
        return DS_OK;
    std::uint32_t position = 0;
    if (OutputPlaying(&position)) {
        stoppedAt_ = position;
        StopOutput();
        playing_ = false;
    } else {
        Finished();
    }
    return DS_OK;
}

SoundResult SoundBufferBase::SetCurrentPosition(std::uint32_t bytes)
{
    // A position equal to Size() is allowed.
    if (bytes > Size())
        return DSERR_INVALIDPARAM;
    // Rounds down to a whole sample frame. For example, with 16-bit stereo (BlockAlign 4), 1003
    // becomes 1000.
    std::uint32_t align = data_->Format.BlockAlign;
    if (align > 1)
        bytes -= bytes % align;
    std::uint32_t position = 0;
    if (playing_ && !OutputPlaying(&position))
        Finished();
    if (playing_)
        SeekOutput(bytes);
    else
        stoppedAt_ = bytes;
    return DS_OK;
}

SoundResult SoundBufferBase::GetCurrentPosition(std::uint32_t* play, std::uint32_t* write)
{
    // A stopped buffer reports stoppedAt_. The play and write cursors are always the same value.
    std::uint32_t position = stoppedAt_;
    if (playing_ && !OutputPlaying(&position)) {
        Finished();
        position = 0;
    }
    if (play != nullptr)
        *play = position;
    if (write != nullptr)
        *write = position;
    return DS_OK;
}

// Locks at most the whole buffer, starting at offset and wrapping to the start. For example, with
// size 1000, offset 800 and 300 bytes, part1 is bytes 800..999 (200 bytes) and part2 is 0..99 (100
// bytes).
SoundResult SoundBufferBase::Lock(std::uint32_t offset, std::uint32_t bytes, void** part1, std::uint32_t* bytes1,
                                  void** part2, std::uint32_t* bytes2, std::uint32_t flags)
{
    if (part1 == nullptr || bytes1 == nullptr)
        return DSERR_INVALIDPARAM;
    if (locked_)
        return DSERR_INVALIDCALL;
    std::uint32_t size = Size();
    // The write cursor replaces the offset that was passed in; the buffer must not already be
    // locked, which was checked above.
    if ((flags & DSBLOCK_FROMWRITECURSOR) != 0)
        GetCurrentPosition(nullptr, &offset);
    // An entire-buffer lock ignores the byte count and always starts at the offset, wrapping if
    // that offset is not 0.
    if ((flags & DSBLOCK_ENTIREBUFFER) != 0)
        bytes = size;
    if (bytes == 0 || bytes > size || offset >= size)
        return DSERR_INVALIDPARAM;
    std::uint32_t first = size - offset < bytes ? size - offset : bytes;
    std::uint32_t second = bytes - first;
    // The second pointer is needed only when the range wraps.
    if (second > 0 && (part2 == nullptr || bytes2 == nullptr))
        return DSERR_INVALIDPARAM;
    *part1 = data_->Bytes.data() + offset;
    *bytes1 = first;
    if (part2 != nullptr)
        *part2 = second > 0 ? data_->Bytes.data() : nullptr;
    if (bytes2 != nullptr)
        *bytes2 = second;
    locked_ = true;
    lockedPart1_ = *part1;
    // The pointers are remembered so that Unlock can refuse pointers that Lock did not hand out.
    lockedPart2_ = second > 0 ? data_->Bytes.data() : nullptr;
    return DS_OK;
}

// The byte counts are ignored. A null part2 is accepted even when the lock wrapped.
SoundResult SoundBufferBase::Unlock(void* part1, std::uint32_t, void* part2, std::uint32_t)
{
    if (!locked_ || part1 != lockedPart1_ || (part2 != nullptr && part2 != lockedPart2_))
        return DSERR_INVALIDPARAM;
    locked_ = false;
    lockedPart1_ = lockedPart2_ = nullptr;
    // The flag is set on the shared data, so every duplicate sharing it sees the change.
    data_->Changed = true;
    return DS_OK;
}

SoundResult SoundBufferBase::SetFormat(const WaveFormat*)
{
    return DSERR_INVALIDCALL;
}

SoundResult SoundBufferBase::GetFormat(WaveFormat* format)
{
    return HandOut(format, data_->Format);
}

SoundResult SoundBufferBase::Query3DBuffer(SoundBuffer3D** buffer3D)
{
    if (buffer3D == nullptr)
        return DSERR_INVALIDPARAM;
    *buffer3D = Is3D() ? this : nullptr;
    return Is3D() ? DS_OK : DSERR_NOINTERFACE;
}

SoundResult SoundBufferBase::QueryListener(SoundListener** listener)
{
    if (listener != nullptr)
        *listener = nullptr;
    return DSERR_NOINTERFACE;
}

// Output is stopped before the object deletes itself, and the caller's pointer is invalid
// afterwards. The shared data lives on while any duplicate still holds it.
void SoundBufferBase::Release()
{
    if (playing_)
        StopOutput();
    playing_ = false;
    delete this;
}

// Used whenever the output is found to have ended. Resetting stoppedAt_ to 0 makes the next Play
// start at the beginning.
void SoundBufferBase::Finished()
{
    StopOutput();
    playing_ = false;
    stoppedAt_ = 0;
}

// The apply argument is ignored at each 3D setter, so deferred settings take effect at once. Each
// accepted change calls SettingsChanged.
SoundResult SoundBufferBase::SetPosition(float x, float y, float z, std::uint32_t)
{
    if (!IsFinite(x, y, z))
        return DSERR_INVALIDPARAM;
    position_ = SoundVector{x, y, z};
    SettingsChanged();
    return DS_OK;
}

SoundResult SoundBufferBase::GetPosition(SoundVector* position)
{
    return HandOut(position, position_);
}

SoundResult SoundBufferBase::SetMinDistance(float distance, std::uint32_t)
{
    // Written as a negation so that NaN is refused too. No check ties the minimum distance to the
    // maximum distance.
    if (!(distance > 0.0f) || !std::isfinite(distance))
        return DSERR_INVALIDPARAM;
    minDistance_ = distance;
    SettingsChanged();
    return DS_OK;
}

SoundResult SoundBufferBase::GetMinDistance(float* distance)
{
    return HandOut(distance, minDistance_);
}

SoundResult SoundBufferBase::SetMaxDistance(float distance, std::uint32_t)
{
    if (!(distance > 0.0f) || !std::isfinite(distance))
        return DSERR_INVALIDPARAM;
    maxDistance_ = distance;
    SettingsChanged();
    return DS_OK;
}

SoundResult SoundBufferBase::GetMaxDistance(float* distance)
{
    return HandOut(distance, maxDistance_);
}

SoundResult SoundBufferBase::SetMode(std::uint32_t mode, std::uint32_t)
{
    // Only the three modes 0..2 are accepted.
    if (mode > DS3DMODE_DISABLE)
        return DSERR_INVALIDPARAM;
    mode_ = mode;
    SettingsChanged();
    return DS_OK;
}

SoundResult SoundBufferBase::GetMode(std::uint32_t* mode)
{
    return HandOut(mode, mode_);
}

// ---- the primary buffer and the listener ----

PrimaryBufferBase::PrimaryBufferBase(AudioDeviceBase* device, std::uint32_t flags) : device_(device), flags_(flags)
{
    // A new primary buffer mixes 22050 Hz, 8 bit stereo until its format is set.
    format_.FormatTag = WAVE_FORMAT_PCM;
    // BlockAlign 2 is 2 channels times 8 bits divided by 8, which keeps this default a format that
    // IsPlayableFormat accepts.
    format_.Channels = 2;
    format_.SamplesPerSec = 22050;
    format_.BitsPerSample = 8;
    format_.BlockAlign = 2;
    format_.AvgBytesPerSec = 22050 * 2;
    // Registering with the device is what makes CreateSoundBuffer refuse a second primary buffer
    // until this one is destroyed.
    device_->primary_ = this;
}

PrimaryBufferBase::~PrimaryBufferBase()
{
    // Clears the device's pointer only when it still points at this buffer.
    if (device_->primary_ == this)
        device_->primary_ = nullptr;
}

SoundResult PrimaryBufferBase::GetStatus(std::uint32_t* status)
{
    return HandOut(status, 0u);
}

// The primary buffer has no data of its own, so play, position and lock calls are refused or do
// nothing.
SoundResult PrimaryBufferBase::Play(std::uint32_t) { return DSERR_INVALIDCALL; }
SoundResult PrimaryBufferBase::Stop() { return DS_OK; }
SoundResult PrimaryBufferBase::SetCurrentPosition(std::uint32_t) { return DSERR_INVALIDCALL; }

SoundResult PrimaryBufferBase::GetCurrentPosition(std::uint32_t* play, std::uint32_t* write)
{
    if (play != nullptr)
        *play = 0;
    if (write != nullptr)
        *write = 0;
    return DS_OK;
}

SoundResult PrimaryBufferBase::Lock(std::uint32_t, std::uint32_t, void**, std::uint32_t*, void**, std::uint32_t*,
                                    std::uint32_t)
{
    return DSERR_PRIOLEVELNEEDED;
}

SoundResult PrimaryBufferBase::Unlock(void*, std::uint32_t, void*, std::uint32_t) { return DSERR_INVALIDCALL; }

SoundResult PrimaryBufferBase::SetFormat(const WaveFormat* format)
{
    if (format == nullptr)
        return DSERR_INVALIDPARAM;
    if (!IsPlayableFormat(*format))
        return DSERR_BADFORMAT;
    // Derived fields are recomputed rather than trusted. For example, 44100 Hz 16-bit stereo has
    // BlockAlign 4 and becomes AvgBytesPerSec 176400, with any extra size dropped.
    format_ = *format;
    format_.AvgBytesPerSec = format_.SamplesPerSec * format_.BlockAlign;
    format_.ExtraSize = 0;
    return DS_OK;
}

SoundResult PrimaryBufferBase::GetFormat(WaveFormat* format)
{
    return HandOut(format, format_);
}

SoundResult PrimaryBufferBase::Query3DBuffer(SoundBuffer3D** buffer3D)
{
    if (buffer3D != nullptr)
        *buffer3D = nullptr;
    return DSERR_NOINTERFACE;
}

SoundResult PrimaryBufferBase::QueryListener(SoundListener** listener)
{
    if (listener == nullptr)
        return DSERR_INVALIDPARAM;
    // Only a primary buffer created with DSBCAPS_CTRL3D gives out the listener, which is this same
    // object.
    bool has = (flags_ & DSBCAPS_CTRL3D) != 0;
    *listener = has ? this : nullptr;
    return has ? DS_OK : DSERR_NOINTERFACE;
}

void PrimaryBufferBase::Release()
{
    delete this;
}

SoundResult PrimaryBufferBase::SetPosition(float x, float y, float z, std::uint32_t)
{
    if (!IsFinite(x, y, z))
        return DSERR_INVALIDPARAM;
    position_ = SoundVector{x, y, z};
    ListenerChanged();
    return DS_OK;
}

SoundResult PrimaryBufferBase::GetPosition(SoundVector* position)
{
    return HandOut(position, position_);
}

SoundResult PrimaryBufferBase::SetOrientation(float frontX, float frontY, float frontZ, float topX, float topY,
                                              float topZ, std::uint32_t)
{
    // Front and top are only checked for finite, nonzero values; they are stored as given, without
    // normalising or checking that they are at right angles.
    if (!IsFinite(frontX, frontY, frontZ) || !IsFinite(topX, topY, topZ) || IsZero(frontX, frontY, frontZ) ||
        IsZero(topX, topY, topZ))
        return DSERR_INVALIDPARAM;
    front_ = SoundVector{frontX, frontY, frontZ};
    top_ = SoundVector{topX, topY, topZ};
    ListenerChanged();
    return DS_OK;
}

SoundResult PrimaryBufferBase::GetOrientation(SoundVector* front, SoundVector* top)
{
    if (front == nullptr || top == nullptr)
        return DSERR_INVALIDPARAM;
    *front = front_;
    *top = top_;
    return DS_OK;
}

SoundResult PrimaryBufferBase::SetRolloffFactor(float factor, std::uint32_t)
{
    // The negated range test also refuses NaN. Both limits are inclusive.
    if (!(factor >= DS3D_MINROLLOFFFACTOR && factor <= DS3D_MAXROLLOFFFACTOR))
        return DSERR_INVALIDPARAM;
    rolloff_ = factor;
    ListenerChanged();
    return DS_OK;
}

SoundResult PrimaryBufferBase::GetRolloffFactor(float* factor)
{
    return HandOut(factor, rolloff_);
}

// ---- the device ----

SoundResult AudioDeviceBase::SetCooperativeLevel(void*, std::uint32_t level)
{
    // Only levels 1..4 are accepted and stored. The window is ignored.
    if (level < DSSCL_NORMAL || level > DSSCL_WRITEPRIMARY)
        return DSERR_INVALIDPARAM;
    cooperativeLevel_ = level;
    return DS_OK;
}

std::shared_ptr<SoundData> AudioDeviceBase::MakeData()
{
    return std::make_shared<SoundData>();
}

SoundResult AudioDeviceBase::CreateSoundBuffer(const SoundBufferDesc* desc, SoundBuffer** buffer)
{
    if (buffer == nullptr || desc == nullptr)
        return DSERR_INVALIDPARAM;
    *buffer = nullptr;
    if ((desc->Flags & DSBCAPS_PRIMARYBUFFER) != 0) {
        // A primary request must have no size and no format.
        if (desc->BufferBytes != 0 || desc->Format != nullptr)
            return DSERR_INVALIDPARAM;
        if (primary_ != nullptr)
            return DSERR_ALLOCATED;
        *buffer = MakePrimary(desc->Flags);
        return DS_OK;
    }
    if (desc->Format == nullptr)
        return DSERR_INVALIDPARAM;
    const WaveFormat& format = *desc->Format;
    if (!IsPlayableFormat(format))
        return DSERR_BADFORMAT;
    if (desc->BufferBytes < DSBSIZE_MIN || desc->BufferBytes > DSBSIZE_MAX)
        return DSERR_INVALIDPARAM;
    // Only mono formats may be 3D; a stereo 3D buffer is refused.
    if ((desc->Flags & DSBCAPS_CTRL3D) != 0 && format.Channels != 1)
        return DSERR_INVALIDPARAM;  // 3D buffers are mono
    std::shared_ptr<SoundData> data = MakeData();
    data->Format = format;
    data->Format.AvgBytesPerSec = format.SamplesPerSec * format.BlockAlign;
    data->Format.ExtraSize = 0;
    // The buffer is filled with silence: 0x80 is the midpoint of unsigned 8-bit samples, and 0 is
    // silence for signed 16-bit samples.
    data->Bytes.assign(desc->BufferBytes, format.BitsPerSample == 8 ? 0x80 : 0x00);
    *buffer = MakeBuffer(desc->Flags, std::move(data));
    return DS_OK;
}

SoundResult AudioDeviceBase::DuplicateSoundBuffer(SoundBuffer* original, SoundBuffer** duplicate)
{
    if (duplicate == nullptr || original == nullptr)
        return DSERR_INVALIDPARAM;
    *duplicate = nullptr;
    // Only buffers built on SoundBufferBase can be duplicated. The copy shares the PCM data but
    // starts with its own play state and 3D settings.
    SoundBufferBase* source = dynamic_cast<SoundBufferBase*>(original);
    if (source == nullptr)
        return DSERR_INVALIDCALL;
    *duplicate = MakeBuffer(source->Flags(), source->Data());
    return DS_OK;
}

bool AudioDeviceBase::OutputLost()
{
    // Once the backend reports a disconnect the result latches, so later calls return true without
    // asking again.
    if (!lost_ && OutputDisconnected())
        lost_ = true;
    return lost_;
}

// ---- shared helpers ----

bool IsPlayableFormat(const WaveFormat& format)
{
    if (format.FormatTag != WAVE_FORMAT_PCM)
        return false;
    if (format.Channels != 1 && format.Channels != 2)
        return false;
    if (format.BitsPerSample != 8 && format.BitsPerSample != 16)
        return false;
    if (format.SamplesPerSec < DSBFREQUENCY_MIN || format.SamplesPerSec > DSBFREQUENCY_MAX)
        return false;
    // For example, 16-bit stereo needs BlockAlign 2 × 16 / 8 = 4; any other value is refused.
    return format.BlockAlign == format.Channels * format.BitsPerSample / 8;
}
