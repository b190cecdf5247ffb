// Bounded little-endian reading of a ".3do" model file: every read is checked against the bytes left, so a
// count or length from the file can be tested before anything is made from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

class ModelFileReader {
public:
    // Reads from an open file, from its current position to its end (a file of up to 256 MB is read into
    // memory at once, a larger one as it goes). The file stays the caller's.
    explicit ModelFileReader(std::FILE* file);

    // Each read returns false (and marks the reader failed, filling the target with zero bytes) when the
    // file has fewer bytes left than asked for or cannot be read.
    bool ReadBytes(void* target, std::size_t count);
    bool ReadI32(std::int32_t* value);
    bool ReadU32(std::uint32_t* value);
    bool ReadF32(float* value);
    bool ReadFloats(float* values, int count);

    // Reads a fixed name field of size bytes into target (which holds size bytes) and forces a zero byte
    // inside the field, so a name that fills its field is cut by one character. False as ReadBytes.
    bool ReadName(char* target, std::size_t size);

    // Passes over count bytes; false when fewer are left.
    bool Skip(std::size_t count);

    // Bytes between the read position and the end of the file.
    std::uint64_t BytesLeft() const { return Left; }

    // True when count records of recordSize bytes each can still be in the file.
    bool Fits(std::uint64_t count, std::uint64_t recordSize) const;

    // True after any read that could not be done.
    bool Failed() const { return HasFailed; }

private:
    std::FILE* File;
    std::uint64_t Left;
    bool HasFailed;
    std::vector<unsigned char> Buffer;  // the rest of the file when it was read at once
    std::size_t Position = 0;           // the read position in Buffer
    bool Buffered = false;
};
