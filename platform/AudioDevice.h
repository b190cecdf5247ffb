// Sound devices shaped like the DirectSound 8 ones the engine was written for: a device, a primary buffer with
// its 3D listener, secondary buffers of PCM data (duplicates share one copy), 3D buffers, and a music player.
#pragma once

#include <cstdint>
#include <string>

// Result codes in the shape of HRESULTs: negative values are failures.
using SoundResult = std::int32_t;

constexpr SoundResult DS_OK = 0;
constexpr SoundResult DS_NO_VIRTUALIZATION = 0x0878000A;
constexpr SoundResult DSERR_ALLOCATED = static_cast<SoundResult>(0x8878000Au);
constexpr SoundResult DSERR_CONTROLUNAVAIL = static_cast<SoundResult>(0x8878001Eu);
constexpr SoundResult DSERR_INVALIDPARAM = static_cast<SoundResult>(0x80070057u);
constexpr SoundResult DSERR_INVALIDCALL = static_cast<SoundResult>(0x88780032u);
constexpr SoundResult DSERR_GENERIC = static_cast<SoundResult>(0x80004005u);
constexpr SoundResult DSERR_PRIOLEVELNEEDED = static_cast<SoundResult>(0x88780046u);
constexpr SoundResult DSERR_OUTOFMEMORY = static_cast<SoundResult>(0x8007000Eu);
constexpr SoundResult DSERR_BADFORMAT = static_cast<SoundResult>(0x88780064u);
constexpr SoundResult DSERR_UNSUPPORTED = static_cast<SoundResult>(0x80004001u);
constexpr SoundResult DSERR_NODRIVER = static_cast<SoundResult>(0x88780078u);
constexpr SoundResult DSERR_ALREADYINITIALIZED = static_cast<SoundResult>(0x88780082u);
constexpr SoundResult DSERR_NOAGGREGATION = static_cast<SoundResult>(0x80040110u);
constexpr SoundResult DSERR_BUFFERLOST = static_cast<SoundResult>(0x88780096u);
constexpr SoundResult DSERR_OTHERAPPHASPRIO = static_cast<SoundResult>(0x887800A0u);
constexpr SoundResult DSERR_UNINITIALIZED = static_cast<SoundResult>(0x887800AAu);
constexpr SoundResult DSERR_NOINTERFACE = static_cast<SoundResult>(0x80004002u);
constexpr SoundResult DSERR_ACCESSDENIED = static_cast<SoundResult>(0x80070005u);
constexpr SoundResult DSERR_BUFFERTOOSMALL = static_cast<SoundResult>(0x887800B4u);
constexpr SoundResult DSERR_DS8_REQUIRED = static_cast<SoundResult>(0x887800BEu);
constexpr SoundResult DSERR_SENDLOOP = static_cast<SoundResult>(0x887800C8u);
constexpr SoundResult DSERR_BADSENDBUFFERGUID = static_cast<SoundResult>(0x887800D2u);
constexpr SoundResult DSERR_OBJECTNOTFOUND = static_cast<SoundResult>(0x88781161u);

inline bool SoundFailed(SoundResult result) { return result < 0; }

// Cooperative levels.
constexpr std::uint32_t DSSCL_NORMAL = 1;
constexpr std::uint32_t DSSCL_PRIORITY = 2;
constexpr std::uint32_t DSSCL_EXCLUSIVE = 3;
constexpr std::uint32_t DSSCL_WRITEPRIMARY = 4;

// Device capability flags.
constexpr std::uint32_t DSCAPS_EMULDRIVER = 0x20;

// Buffer creation flags.
constexpr std::uint32_t DSBCAPS_PRIMARYBUFFER = 0x1;
constexpr std::uint32_t DSBCAPS_STATIC = 0x2;
constexpr std::uint32_t DSBCAPS_CTRL3D = 0x10;
constexpr std::uint32_t DSBCAPS_CTRLFREQUENCY = 0x20;
constexpr std::uint32_t DSBCAPS_CTRLPAN = 0x40;
constexpr std::uint32_t DSBCAPS_CTRLVOLUME = 0x80;

// Play flags, status bits and lock flags.
constexpr std::uint32_t DSBPLAY_LOOPING = 0x1;
constexpr std::uint32_t DSBSTATUS_PLAYING = 0x1;
constexpr std::uint32_t DSBSTATUS_BUFFERLOST = 0x2;
constexpr std::uint32_t DSBSTATUS_LOOPING = 0x4;
constexpr std::uint32_t DSBLOCK_FROMWRITECURSOR = 0x1;
constexpr std::uint32_t DSBLOCK_ENTIREBUFFER = 0x2;

// Secondary buffer sizes and rates a device accepts.
constexpr std::uint32_t DSBSIZE_MIN = 4;
constexpr std::uint32_t DSBSIZE_MAX = 0x0FFFFFFF;
constexpr std::uint32_t DSBFREQUENCY_MIN = 100;
constexpr std::uint32_t DSBFREQUENCY_MAX = 200000;

// 3D settings: when they apply, the buffer modes and the defaults of a new buffer and listener.
constexpr std::uint32_t DS3D_IMMEDIATE = 0;
constexpr std::uint32_t DS3D_DEFERRED = 1;
constexpr std::uint32_t DS3DMODE_NORMAL = 0;
constexpr std::uint32_t DS3DMODE_HEADRELATIVE = 1;
constexpr std::uint32_t DS3DMODE_DISABLE = 2;
constexpr float DS3D_DEFAULTMINDISTANCE = 1.0f;
constexpr float DS3D_DEFAULTMAXDISTANCE = 1000000000.0f;
constexpr float DS3D_DEFAULTROLLOFFFACTOR = 1.0f;
constexpr float DS3D_MINROLLOFFFACTOR = 0.0f;
constexpr float DS3D_MAXROLLOFFFACTOR = 10.0f;

constexpr std::uint16_t WAVE_FORMAT_PCM = 1;
// A format record followed by an extension naming the sub-format (at least 22 extra bytes).
constexpr std::uint16_t WAVE_FORMAT_EXTENSIBLE = 0xFFFE;

// The wave format record (18 bytes in a file: the last field is the size of extra format bytes).
struct WaveFormat {
    std::uint16_t FormatTag = 0;
    std::uint16_t Channels = 0;
    std::uint32_t SamplesPerSec = 0;
    std::uint32_t AvgBytesPerSec = 0;
    std::uint16_t BlockAlign = 0;
    std::uint16_t BitsPerSample = 0;
    std::uint16_t ExtraSize = 0;
};

struct SoundBufferDesc {
    std::uint32_t Flags = 0;
    std::uint32_t BufferBytes = 0;         // 0 for the primary buffer
    const WaveFormat* Format = nullptr;    // null for the primary buffer
};

struct SoundCaps {
    std::uint32_t Flags = 0;
    std::uint32_t FreeHwMixingAllBuffers = 0;
    std::uint32_t FreeHw3DAllBuffers = 0;
    std::uint32_t FreeHwMemBytes = 0;
};

// A position or direction in the device's left-handed space (x right, y up, z forward).
struct SoundVector {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

// The 3D side of a secondary buffer made with DSBCAPS_CTRL3D; valid while its buffer lives. Deferred settings
// take effect at once, as immediate ones do.
class SoundBuffer3D {
public:
    virtual SoundResult SetPosition(float x, float y, float z, std::uint32_t apply) = 0;
    virtual SoundResult GetPosition(SoundVector* position) = 0;
    // DSERR_INVALIDPARAM for a distance that is not positive.
    virtual SoundResult SetMinDistance(float distance, std::uint32_t apply) = 0;
    virtual SoundResult GetMinDistance(float* distance) = 0;
    virtual SoundResult SetMaxDistance(float distance, std::uint32_t apply) = 0;
    virtual SoundResult GetMaxDistance(float* distance) = 0;
    // DSERR_INVALIDPARAM for an unknown mode.
    virtual SoundResult SetMode(std::uint32_t mode, std::uint32_t apply) = 0;
    virtual SoundResult GetMode(std::uint32_t* mode) = 0;

protected:
    virtual ~SoundBuffer3D() = default;
};

// The one listener of a device, reached through its primary buffer; valid while that buffer lives.
class SoundListener {
public:
    virtual SoundResult SetPosition(float x, float y, float z, std::uint32_t apply) = 0;
    virtual SoundResult GetPosition(SoundVector* position) = 0;
    // DSERR_INVALIDPARAM when front or top is a zero vector.
    virtual SoundResult SetOrientation(float frontX, float frontY, float frontZ, float topX, float topY, float topZ,
                                       std::uint32_t apply) = 0;
    virtual SoundResult GetOrientation(SoundVector* front, SoundVector* top) = 0;
    // DSERR_INVALIDPARAM outside DS3D_MINROLLOFFFACTOR..DS3D_MAXROLLOFFFACTOR.
    virtual SoundResult SetRolloffFactor(float factor, std::uint32_t apply) = 0;
    virtual SoundResult GetRolloffFactor(float* factor) = 0;

protected:
    virtual ~SoundListener() = default;
};

// A primary or secondary sound buffer. Stop keeps the play position; a buffer that plays once to its end
// stops and starts again from 0 on its next Play.
class SoundBuffer {
public:
    // DSBSTATUS_PLAYING (and DSBSTATUS_LOOPING) while it plays.
    virtual SoundResult GetStatus(std::uint32_t* status) = 0;
    // DSBPLAY_LOOPING loops; DSERR_INVALIDCALL for the primary buffer and a buffer without data.
    virtual SoundResult Play(std::uint32_t flags) = 0;
    virtual SoundResult Stop() = 0;
    // DSERR_INVALIDPARAM for a position past the end.
    virtual SoundResult SetCurrentPosition(std::uint32_t bytes) = 0;
    virtual SoundResult GetCurrentPosition(std::uint32_t* play, std::uint32_t* write) = 0;
    // Write access to the PCM data (shared with the duplicates). The part past the end wraps to the start
    // in the second pointer. DSERR_INVALIDPARAM for a range that does not fit, DSERR_INVALIDCALL when locked.
    virtual SoundResult Lock(std::uint32_t offset, std::uint32_t bytes, void** part1, std::uint32_t* bytes1,
                             void** part2, std::uint32_t* bytes2, std::uint32_t flags) = 0;
    // Hands the written data to the device; DSERR_INVALIDPARAM for pointers that Lock did not give.
    virtual SoundResult Unlock(void* part1, std::uint32_t bytes1, void* part2, std::uint32_t bytes2) = 0;
    // The mixing format of the primary buffer; DSERR_INVALIDCALL for a secondary buffer's SetFormat,
    // DSERR_BADFORMAT for a format the device cannot mix.
    virtual SoundResult SetFormat(const WaveFormat* format) = 0;
    virtual SoundResult GetFormat(WaveFormat* format) = 0;
    // The 3D interface of a secondary buffer made with DSBCAPS_CTRL3D; DSERR_NOINTERFACE otherwise.
    virtual SoundResult Query3DBuffer(SoundBuffer3D** buffer3D) = 0;
    // The listener of a primary buffer made with DSBCAPS_CTRL3D; DSERR_NOINTERFACE otherwise.
    virtual SoundResult QueryListener(SoundListener** listener) = 0;
    // Stops the buffer and frees it (the PCM data when no duplicate uses it any more).
    virtual void Release() = 0;

protected:
    virtual ~SoundBuffer() = default;
};

// A sound device. Buffers must be released before their device.
class AudioDevice {
public:
    virtual SoundResult SetCooperativeLevel(void* window, std::uint32_t level) = 0;
    virtual SoundResult GetCaps(SoundCaps* caps) = 0;
    // A primary buffer (DSBCAPS_PRIMARYBUFFER, one per device) or a secondary buffer of the given PCM format
    // and size, filled with silence. DSERR_BADFORMAT for a format other than 8 or 16 bit PCM with one or two
    // channels, DSERR_INVALIDPARAM for a size outside DSBSIZE_MIN..DSBSIZE_MAX; *buffer is null on failure.
    virtual SoundResult CreateSoundBuffer(const SoundBufferDesc* desc, SoundBuffer** buffer) = 0;
    // A new buffer sharing the original's data, stopped at position 0, with its own 3D settings.
    // DSERR_INVALIDCALL for a primary buffer.
    virtual SoundResult DuplicateSoundBuffer(SoundBuffer* original, SoundBuffer** duplicate) = 0;
    // True once the output has gone away for good (the sound server ended, the sound card was taken out); it
    // stays true until the device is released. Nothing is heard from then on: buffers still take every call,
    // a play ends at once, and music players on the same output stop. Cheap enough to ask once a frame.
    virtual bool OutputLost() = 0;
    virtual void Release() = 0;

protected:
    virtual ~AudioDevice() = default;
};

// Plays one compressed music file, in the place of a DirectShow filter graph. Times are in 100 ns units.
// At the end of the file the player stays running at position = duration until it is moved.
class MusicPlayer {
public:
    virtual ~MusicPlayer() = default;
    // Opens the file (a path on disk) for playing; false when it cannot be opened or decoded, or holds no
    // real stream of the player's format.
    virtual bool RenderFile(const char* path) = 0;
    // False when no file is open.
    virtual bool Run() = 0;
    virtual bool Stop() = 0;
    // False when no file is open or its length is not known.
    virtual bool GetDuration(std::int64_t* duration) = 0;
    virtual bool GetCurrentPosition(std::int64_t* position) = 0;
    // Moves to an absolute position (0 restarts); false when no file is open.
    virtual bool SetCurrentPosition(std::int64_t position) = 0;
};

// What makes devices and music players: a real backend or the silent one.
class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    virtual const char* Name() const = 0;
    // A device on the default output; DSERR_NODRIVER (and null) when none can be opened.
    virtual SoundResult CreateDevice(AudioDevice** device) = 0;
    // A new music player; null when this backend has none.
    virtual MusicPlayer* CreateMusicPlayer() = 0;
    // What the libraries under the backend reported since the last call, for the log: lines ending in "\n",
    // "" when there are none (and for a backend without such libraries).
    virtual std::string TakeLibraryMessages() { return std::string(); }
};

// The backend a SoundSystem uses when it is given none: OpenAL, unless another was set (tests set the silent one).
AudioBackend& DefaultAudioBackend();
// Null goes back to OpenAL. The backend must outlive the sound systems made with it.
void SetDefaultAudioBackend(AudioBackend* backend);

// True for a format the devices mix: PCM, 8 or 16 bits, 1 or 2 channels, a rate within
// DSBFREQUENCY_MIN..DSBFREQUENCY_MAX and a block align of channels x bits / 8.
bool IsPlayableFormat(const WaveFormat& format);
