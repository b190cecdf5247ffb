// Samples: the WAV file read chunk by chunk, the data copied into buffer 0 and shared by seven duplicates,
// 2D plays in the first idle buffer and 3D plays placed in the listener's mirrored space (x and z exchanged).
#include "engine/Sound.h"

#include "engine/Log.h"
#include "engine/SoundSystem.h"
#include "platform/BoundedText.h"
#include "platform/FileSystem.h"
#include "platform/LittleEndian.h"
#include "platform/RiffFile.h"
#include "platform/SafeRelease.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace {

// Kept squared so that Play3D can compare it with DistanceSquared without a square root. For
// example, a sound 30 units off in x and 40 in z from the listener gives 900 + 1600 = 2500, which
// is not greater, so it still plays.
const float kAudibleRangeSquared = 2500.0f;  // 50 units
// Create sets this as the minimum distance on the 3D side of each of buffers 1 to 7.
const float kMinDistance = 10.0f;

// The extensible format's extension: valid bits (2 bytes), channel mask (4), sub-format (16).
const std::uint32_t kExtensionSize = 22;
// The sub-format follows the 2 valid-bits bytes and the 4 channel-mask bytes, so it starts at 2 +
// 4 = 6 within the extension.
const std::uint32_t kSubFormatAt = 6;
const unsigned char kPcmSubFormat[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                         0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// The path and the problem are logged one after the other, so a line reads like the path followed
// by " not found!".
void LogLine(const std::string& path, const char* problem)
{
    Log(path.c_str());
    Log(problem);
}

} // namespace

// The device is taken from the system once, here. A null system leaves Device null, so Create
// fails through its DSERR_UNINITIALIZED branch and Play3D returns at once.
Sound::Sound(SoundSystem* system) : Device(system != nullptr ? system->Device : nullptr), System(system)
{
    Name[0] = '\0';
    for (int i = 0; i < kBufferCount; ++i) {
        Buffers[i] = nullptr;
        Buffers3D[i] = nullptr;
    }
}

Sound::~Sound()
{
    for (int i = 0; i < kBufferCount; ++i)
        if (Buffers[i] != nullptr)
            Buffers[i]->Release();
}

bool Sound::LoadWave(const char* name, WaveFormat* format, std::uint32_t* size, std::unique_ptr<std::uint8_t[]>* data)
{
    // A null name counts as an empty one, so the lookup is for the bare "sounds\" prefix.
    std::string path = std::string("sounds\\") + (name != nullptr ? name : "");
    std::string found = FileSystem::FindFile(path.c_str());
    if (found.empty()) {
        LogLine(path, " not found!\n");
        return false;
    }
    RiffFile file;
    if (!file.Open(found)) {
        LogLine(path, " could not be opened!\n");
        return false;
    }
    // The format: the first 18 bytes of the "fmt " chunk (a 16-byte chunk has no extra-size field), and the
    // extension of an extensible one.
    RiffChunk riff, chunk;
    // Both the RIFF form and the "fmt " chunk must be found; either failure is reported as the
    // same problem.
    if (!file.DescendRiff("WAVE", &riff) || !file.DescendChunk(riff, "fmt ", &chunk)) {
        LogLine(path, " is no RIFF WAVE file!\n");
        return false;
    }
    unsigned char raw[18] = {};
    // At most 18 bytes are read. A 16-byte chunk reads 16 and gets ExtraSize 0, while a 40-byte
    // chunk reads 18 and leaves the file just after the extra-size field, where the extension read
    // below begins.
    std::size_t want = chunk.Size < 18 ? chunk.Size : 18;
    if (chunk.Size < 16 || file.Read(raw, want) != want) {
        LogLine(path, " has a damaged format chunk!\n");
        return false;
    }
    format->FormatTag = ReadLe16(raw);
    format->Channels = ReadLe16(raw + 2);
    format->SamplesPerSec = ReadLe32(raw + 4);
    format->AvgBytesPerSec = ReadLe32(raw + 8);
    format->BlockAlign = ReadLe16(raw + 12);
    format->BitsPerSample = ReadLe16(raw + 14);
    format->ExtraSize = want == 18 ? ReadLe16(raw + 16) : 0;
    // An extensible header whose sub-format is plain PCM is the PCM it names; others stay as they are (and
    // no device takes them). Its extension must be all there: stated, and within the chunk.
    if (format->FormatTag == WAVE_FORMAT_EXTENSIBLE) {
        unsigned char extension[kExtensionSize];
        // The want < 18 test comes first, so chunk.Size is at least 18 when chunk.Size - 18 is
        // computed and the unsigned subtraction cannot wrap. For example, a 40-byte chunk with
        // ExtraSize 22 gives 40 - 18 = 22, which passes.
        if (want < 18 || format->ExtraSize < kExtensionSize || chunk.Size - 18 < format->ExtraSize ||
            file.Read(extension, kExtensionSize) != kExtensionSize) {
            LogLine(path, " has a damaged format chunk!\n");
            return false;
        }
        // The sub-format is compared byte for byte with the table; any other sub-format keeps the
        // extensible tag.
        if (std::memcmp(extension + kSubFormatAt, kPcmSubFormat, sizeof kPcmSubFormat) == 0) {
            format->FormatTag = WAVE_FORMAT_PCM;
            format->ExtraSize = 0;
        }
    }
    // The data: the whole "data" chunk, which must lie within the file.
    if (!file.Rewind() || !file.DescendRiff("WAVE", &riff) || !file.DescendChunk(riff, "data", &chunk)) {
        LogLine(path, " has no data chunk!\n");
        return false;
    }
    // Checked before allocating, so a chunk that states more bytes than remain makes no allocation
    // at all.
    if (chunk.Size > file.Remaining()) {
        LogLine(path, " states more data than it holds!\n");
        return false;
    }
    // An empty data chunk still allocates one byte, so the null test below reports only a real
    // allocation failure; the size handed back stays 0.
    std::unique_ptr<std::uint8_t[]> bytes(new (std::nothrow) std::uint8_t[chunk.Size > 0 ? chunk.Size : 1]);
    if (!bytes) {
        LogLine(path, " does not fit in memory!\n");
        return false;
    }
    if (file.Read(bytes.get(), chunk.Size) != chunk.Size) {
        LogLine(path, " could not be read!\n");
        return false;
    }
    file.Close();
    *size = chunk.Size;
    *data = std::move(bytes);
    // The name stays on the open log line; Create then appends the rate, bits and channels to it.
    Log(name);
    Log(" ");
    return true;
}

bool Sound::Create(const char* name, bool is3D)
{
    Log("Loading Wave File ");
    // LoadWave gets the cut copy, so a name longer than 255 characters loads the file of its first
    // 255.
    CopyCut(Name, kNameSize, name);
    WaveFormat format;
    std::uint32_t size = 0;
    std::unique_ptr<std::uint8_t[]> data;
    if (!LoadWave(Name, &format, &size, &data))
        return false;
    // Whole kilohertz by integer division: 22050 / 1000 logs "22kHz".
    LogInt(static_cast<int>(format.SamplesPerSec / 1000));
    Log("kHz ");
    LogInt(format.BitsPerSample);
    Log("bit ");
    Log(format.Channels == 1 ? "mono" : "stereo");
    Log(" - ");
    // Checked after loading, because the channel count comes from the file; no buffer exists yet
    // when this fails.
    if (is3D && format.Channels > 1) {
        Log("3D ounds have to be mono!\n");
        return false;
    }

    SoundBufferDesc desc;
    desc.Flags = is3D ? DSBCAPS_CTRL3D : 0;
    desc.BufferBytes = size;
    desc.Format = &format;
    SoundResult result = Device != nullptr ? Device->CreateSoundBuffer(&desc, &Buffers[0]) : DSERR_UNINITIALIZED;
    if (SoundFailed(result)) {
        Buffers[0] = nullptr;
        Log("Could not create DSoundBuffer :");
        LogSoundError(result);
        Log("\n");
        return false;
    }
    void* part1 = nullptr;
    void* part2 = nullptr;
    std::uint32_t bytes1 = 0, bytes2 = 0;
    // The whole buffer is locked, and only the first region, bytes1 bytes long, is filled from the
    // loaded data.
    if (SoundFailed(Buffers[0]->Lock(0, size, &part1, &bytes1, &part2, &bytes2, DSBLOCK_ENTIREBUFFER))) {
        Log("Could not Lock buffer!\n");
        return false;
    }
    std::memcpy(part1, data.get(), bytes1);
    if (SoundFailed(Buffers[0]->Unlock(part1, bytes1, part2, bytes2))) {
        Log("Could not Unlock buffer!\n");
        return false;
    }

    // The duplicates 1 to 7 share buffer 0's data. Buffer 0 is never asked for its 3D side, so
    // Buffers3D[0] stays null.
    for (int slot = 1; slot < kBufferCount; ++slot) {
        result = Device->DuplicateSoundBuffer(Buffers[0], &Buffers[slot]);
        if (SoundFailed(result)) {
            Buffers[slot] = nullptr;
            Log("DirectSound DuplicateSoundBuffer Error(IID_IDirectSoundBuffer) Slot(");
            LogInt(slot);
            Log("):");
            LogSoundError(result);
            Log("\n");
            return false;
        }
        if (is3D) {
            if (SoundFailed(Buffers[slot]->Query3DBuffer(&Buffers3D[slot]))) {
                Buffers3D[slot] = nullptr;
                Log("DirectSound SecondaryBuffer Queryinterface Error(IID_IDirectSound3DBuffer)\n");
                Log("\n");
                return false;
            }
            // A failed minimum distance is only logged; the slot stays in use.
            if (SoundFailed(Buffers3D[slot]->SetMinDistance(kMinDistance, DS3D_IMMEDIATE)))
                Log("Could not set minimum distance!\n");
        }
    }
    Log(" succesfull!\n");
    return true;
}

SoundBuffer* Sound::Play(bool loop)
{
    // The scan starts with the loaded buffer 0, so the earliest slot that is not playing wins.
    for (int i = 0; i < kBufferCount; ++i) {
        if (Buffers[i] == nullptr)
            continue;
        std::uint32_t status = 0;
        Buffers[i]->GetStatus(&status);
        if ((status & DSBSTATUS_PLAYING) != 0)
            continue;
        Buffers[i]->Play(loop ? DSBPLAY_LOOPING : 0);
        return Buffers[i];
    }
    return nullptr;
}

void Sound::Play3D(Vector position, bool loop)
{
    // Positions beyond the audible range start nothing, and so does a sound made without a system.
    if (System == nullptr || DistanceSquared(position, System->ListenerFrame.position) > kAudibleRangeSquared)
        return;
    // The scan starts at 1 because slot 0 has no 3D side.
    for (int i = 1; i < kBufferCount; ++i) {
        if (Buffers[i] == nullptr || Buffers3D[i] == nullptr)
            continue;
        std::uint32_t status = 0;
        Buffers[i]->GetStatus(&status);
        if ((status & DSBSTATUS_PLAYING) != 0)
            continue;
        // The listener's space: x and z exchanged.
        if (SoundFailed(Buffers3D[i]->SetPosition(position.z, position.y, position.x, DS3D_IMMEDIATE)))
            Log("Error: DSound3DBuffer->SetPosition()");
        // A failed position is only logged, and the play is still started.
        if (SoundFailed(Buffers[i]->Play(loop ? DSBPLAY_LOOPING : 0)))
            Log("Error: DSoundBuffer->Play()");
        // At most one buffer is started per call, even when its device calls failed.
        return;
    }
}

// Only Buffers goes through SafeRelease; the Buffers3D entries are just set to null.
void Sound::Release()
{
    Log(" - Releasing Sound:");
    Log(Name);
    Log("\n");
    for (int i = 0; i < kBufferCount; ++i) {
        SafeRelease(Buffers[i]);
        Buffers3D[i] = nullptr;
    }
}

void LogSoundError(SoundResult result)
{
    struct Entry {
        SoundResult Code;
        const char* Text;
    };
    // The table is built once and then searched in order for each call.
    static const Entry kTexts[] = {
        {DS_OK, "The method succeeded."},
        {DS_NO_VIRTUALIZATION, "The buffer was created, but another 3D algorithm was substituted."},
        {DSERR_ALLOCATED,
         "The request failed because resources, such as a priority level, were already in use by another caller."},
        {DSERR_CONTROLUNAVAIL,
         "The buffer control (volume, pan, and so on) requested by the caller is not available. Controls must be "
         "specified when the buffer is created, using the dwFlags member of DSBUFFERDESC."},
        {DSERR_INVALIDPARAM, "An invalid parameter was passed to the returning function."},
        {DSERR_INVALIDCALL, "This function is not valid for the current state of this object."},
        {DSERR_GENERIC, "An undetermined error occurred inside the DirectSound subsystem."},
        {DSERR_PRIOLEVELNEEDED, "A cooperative level of DSSCL_PRIORITY or higher is required."},
        {DSERR_OUTOFMEMORY,
         "The DirectSound subsystem could not allocate sufficient memory to complete the caller's request."},
        {DSERR_BADFORMAT, "The specified wave format is not supported."},
        {DSERR_UNSUPPORTED, "The function called is not supported at this time."},
        {DSERR_NODRIVER,
         "No sound driver is available for use, or the given GUID is not a valid DirectSound device ID."},
        {DSERR_ALREADYINITIALIZED, "The object is already initialized."},
        {DSERR_NOAGGREGATION, "The object does not support aggregation."},
        {DSERR_BUFFERLOST, "The buffer memory has been lost and must be restored."},
        {DSERR_OTHERAPPHASPRIO,
         "Another application has a higher priority level, preventing this call from succeeding."},
        {DSERR_UNINITIALIZED,
         "The IDirectSound8::Initialize method has not been called or has not been called successfully before "
         "other methods were called."},
        {DSERR_NOINTERFACE, "The requested COM interface is not available."},
        {DSERR_ACCESSDENIED, "The request failed because access was denied."},
        {DSERR_BUFFERTOOSMALL, "The buffer size is not great enough to enable effects processing."},
        {DSERR_DS8_REQUIRED,
         "A DirectSound object of class CLSID_DirectSound8 or later is required for the requested functionality."},
        {DSERR_SENDLOOP, "A circular loop of send effects was detected."},
        {DSERR_BADSENDBUFFERGUID, "The GUID specified in an audiopath file does not match a valid mix-in buffer."},
        {DSERR_OBJECTNOTFOUND, "The requested object was not found."},
    };
    // The first entry whose code equals the result is logged, and the search ends there.
    for (const Entry& entry : kTexts) {
        if (entry.Code == result) {
            Log(entry.Text);
            return;
        }
    }
}
