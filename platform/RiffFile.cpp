// Reading RIFF files chunk by chunk: headers are eight bytes (code, little-endian size), data is padded to an
// even length, and no stated size is followed past the end of the file.
#include "platform/RiffFile.h"

#include "platform/LittleEndian.h"

#include <cstring>

RiffFile::~RiffFile()
{
    Close();
}

// Any file already open is closed first. The size is found by seeking to the end and back; on any
// failure the file is closed again, leaving file_ null and size_ 0.
bool RiffFile::Open(const std::string& path)
{
    Close();
    file_ = std::fopen(path.c_str(), "rb");
    if (file_ == nullptr)
        return false;
    if (std::fseek(file_, 0, SEEK_END) != 0) {
        Close();
        return false;
    }
    long end = std::ftell(file_);
    if (end < 0 || std::fseek(file_, 0, SEEK_SET) != 0) {
        Close();
        return false;
    }
    // This size is the bound that SeekTo, Remaining and DescendChunk check stated sizes against.
    size_ = static_cast<std::uint64_t>(end);
    return true;
}

void RiffFile::Close()
{
    if (file_ != nullptr)
        std::fclose(file_);
    file_ = nullptr;
    size_ = 0;
}

bool RiffFile::SeekTo(std::uint64_t offset)
{
    // An offset equal to the size is allowed; it stands at the end, where the next header read
    // fails.
    if (file_ == nullptr || offset > size_)
        return false;
    return std::fseek(file_, static_cast<long>(offset), SEEK_SET) == 0;
}

std::uint64_t RiffFile::Remaining()
{
    if (file_ == nullptr)
        return 0;
    long at = std::ftell(file_);
    if (at < 0 || static_cast<std::uint64_t>(at) > size_)
        return 0;
    return size_ - static_cast<std::uint64_t>(at);
}

// DataOffset is the position just past the eight header bytes. FormType is cleared here, and only
// DescendRiff fills it.
bool RiffFile::ReadHeader(RiffChunk* chunk)
{
    unsigned char header[8];
    long at = std::ftell(file_);
    if (at < 0 || std::fread(header, 1, 8, file_) != 8)
        return false;
    std::memcpy(chunk->Id, header, 4);
    chunk->Size = ReadLe32(header + 4);
    chunk->DataOffset = static_cast<std::uint64_t>(at) + 8;
    std::memset(chunk->FormType, 0, 4);
    return true;
}

bool RiffFile::DescendRiff(const char formType[4], RiffChunk* chunk)
{
    if (file_ == nullptr || chunk == nullptr)
        return false;
    RiffChunk found;
    while (ReadHeader(&found)) {
        // A RIFF chunk needs at least four data bytes to hold its form type; a smaller one is
        // skipped like any other chunk.
        if (std::memcmp(found.Id, "RIFF", 4) == 0 && found.Size >= 4) {
            if (Read(found.FormType, 4) != 4)
                return false;
            if (std::memcmp(found.FormType, formType, 4) == 0) {
                *chunk = found;
                return true;
            }
        }
        // Odd sizes skip one pad byte: a chunk with data at 12 and size 5 is followed by the next
        // header at 18.
        std::uint64_t next = found.DataOffset + found.Size + (found.Size & 1);
        if (!SeekTo(next))
            return false;
    }
    return false;
}

bool RiffFile::DescendChunk(const RiffChunk& parent, const char id[4], RiffChunk* chunk)
{
    if (file_ == nullptr || chunk == nullptr)
        return false;
    // The search bound is clamped to the file's size, so a parent stating more than the file holds
    // cannot lead past its end.
    std::uint64_t end = parent.DataOffset + parent.Size;
    if (end > size_)
        end = size_;
    RiffChunk found;
    for (;;) {
        long at = std::ftell(file_);
        if (at < 0 || static_cast<std::uint64_t>(at) + 8 > end)
            return false;
        if (!ReadHeader(&found))
            return false;
        if (std::memcmp(found.Id, id, 4) == 0) {
            *chunk = found;
            return true;
        }
        std::uint64_t next = found.DataOffset + found.Size + (found.Size & 1);
        // A chunk whose padded data would run past the bound ends the search rather than being
        // skipped.
        if (next > end || !SeekTo(next))
            return false;
    }
}

std::size_t RiffFile::Read(void* data, std::size_t bytes)
{
    if (file_ == nullptr || data == nullptr)
        return 0;
    // Nothing here stops a read at the chunk's end; the caller limits bytes to the chunk's Size.
    return std::fread(data, 1, bytes, file_);
}

bool RiffFile::Rewind()
{
    return SeekTo(0);
}
