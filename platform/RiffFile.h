// Reading RIFF files chunk by chunk (WAV samples), in the place of the Windows multimedia file functions:
// descend into the RIFF chunk of a form type, then find chunks by their four-character code inside it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

struct RiffChunk {
    char Id[4] = {0, 0, 0, 0};
    std::uint32_t Size = 0;           // bytes of the chunk's data as its header states (form type included)
    char FormType[4] = {0, 0, 0, 0};  // RIFF and LIST chunks only
    std::uint64_t DataOffset = 0;     // file offset of the chunk's data (of the form type for RIFF)
};

class RiffFile {
public:
    RiffFile() = default;
    ~RiffFile();
    RiffFile(const RiffFile&) = delete;
    RiffFile& operator=(const RiffFile&) = delete;

    // Opens a file on disk for reading; false when it cannot be opened.
    bool Open(const std::string& path);
    void Close();

    // From the current position, finds the first top-level RIFF chunk of the form type and stands at its first
    // sub-chunk; false when there is none.
    bool DescendRiff(const char formType[4], RiffChunk* chunk);
    // From the current position, finds the first chunk with the code inside parent and stands at its data;
    // false when there is none before the parent's end (or the file's, when that comes first).
    bool DescendChunk(const RiffChunk& parent, const char id[4], RiffChunk* chunk);
    // Reads up to bytes from the current position; returns how many were read.
    std::size_t Read(void* data, std::size_t bytes);
    // Back to the start of the file; false when the file is not open.
    bool Rewind();

    std::uint64_t FileSize() const { return size_; }
    // Bytes from the current position to the end of the file.
    std::uint64_t Remaining();

private:
    bool ReadHeader(RiffChunk* chunk);
    bool SeekTo(std::uint64_t offset);

    std::FILE* file_ = nullptr;
    std::uint64_t size_ = 0;
};
