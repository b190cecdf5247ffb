// Bounded little-endian reading of a ".3do" model file: every read is checked against the bytes left.
// Numbers are assembled from bytes, so the reader does not depend on the machine's byte order.
#include "engine/ModelFileReader.h"

#include "platform/LittleEndian.h"

#include <cstring>

ModelFileReader::ModelFileReader(std::FILE* file) : File(file), Left(0), HasFailed(file == nullptr)
{
    if (File == nullptr)
        return;
    long start = std::ftell(File);
    if (start < 0 || std::fseek(File, 0, SEEK_END) != 0) {
        HasFailed = true;
        return;
    }
    long end = std::ftell(File);
    if (end < start || std::fseek(File, start, SEEK_SET) != 0) {
        HasFailed = true;
        return;
    }
    Left = static_cast<std::uint64_t>(end - start);
    // One read instead of one per number.
    const std::uint64_t limit = std::uint64_t(256) << 20;
    if (Left <= limit) {
        Buffer.resize(static_cast<std::size_t>(Left));
        if (Left > 0 && std::fread(Buffer.data(), 1, Buffer.size(), File) != Buffer.size()) {
            HasFailed = true;
            return;
        }
        Buffered = true;
    }
}

bool ModelFileReader::ReadBytes(void* target, std::size_t count)
{
    if (HasFailed || count > Left) {
        HasFailed = true;
        std::memset(target, 0, count);
        return false;
    }
    if (count == 0)
        return true;
    if (Buffered) {
        std::memcpy(target, Buffer.data() + Position, count);
        Position += count;
    } else if (std::fread(target, 1, count, File) != count) {
        HasFailed = true;
        std::memset(target, 0, count);
        return false;
    }
    Left -= count;
    return true;
}

bool ModelFileReader::ReadU32(std::uint32_t* value)
{
    unsigned char bytes[4];
    bool ok = ReadBytes(bytes, 4);
    *value = ReadLe32(bytes);
    return ok;
}

bool ModelFileReader::ReadI32(std::int32_t* value)
{
    std::uint32_t bits = 0;
    bool ok = ReadU32(&bits);
    std::memcpy(value, &bits, 4);
    return ok;
}

bool ModelFileReader::ReadF32(float* value)
{
    std::uint32_t bits = 0;
    bool ok = ReadU32(&bits);
    std::memcpy(value, &bits, 4);
    return ok;
}

bool ModelFileReader::ReadFloats(float* values, int count)
{
    // Sixteen at a time while the file holds them; what is left at a short end goes number by number, so a
    // cut file gives the same values and failures as single reads.
    unsigned char bytes[64];
    bool ok = true;
    int done = 0;
    while (count - done >= 16 && !HasFailed && Left >= 64) {
        ok = ReadBytes(bytes, 64) && ok;
        for (int i = 0; i < 16; ++i) {
            const std::uint32_t bits = ReadLe32(bytes + 4 * i);
            std::memcpy(&values[done + i], &bits, 4);
        }
        done += 16;
    }
    for (; done < count; ++done)
        ok = ReadF32(&values[done]) && ok;
    return ok;
}

bool ModelFileReader::ReadName(char* target, std::size_t size)
{
    if (size == 0)
        return true;
    bool ok = ReadBytes(target, size);
    target[size - 1] = '\0';
    return ok;
}

bool ModelFileReader::Skip(std::size_t count)
{
    if (HasFailed || count > Left) {
        HasFailed = true;
        return false;
    }
    if (count == 0)
        return true;
    if (Buffered)
        Position += count;
    else if (std::fseek(File, static_cast<long>(count), SEEK_CUR) != 0) {
        HasFailed = true;
        return false;
    }
    Left -= count;
    return true;
}

bool ModelFileReader::Fits(std::uint64_t count, std::uint64_t recordSize) const
{
    if (recordSize == 0)
        return true;
    return count <= Left / recordSize;
}
