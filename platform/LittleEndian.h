// Little-endian numbers in file bytes: read and written byte by byte, so the result is the same on every
// host whatever its own byte order.
#pragma once

#include <cstdint>
#include <cstring>

// The 16-bit unsigned number in bytes[0..1].
inline std::uint16_t ReadLe16(const unsigned char* bytes)
{
    return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

// The 32-bit unsigned number in bytes[0..3].
inline std::uint32_t ReadLe32(const unsigned char* bytes)
{
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// The 32-bit two's complement number in bytes[0..3].
inline std::int32_t ReadLeI32(const unsigned char* bytes)
{
    const std::uint32_t bits = ReadLe32(bytes);
    std::int32_t value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The 32-bit IEEE float in bytes[0..3].
inline float ReadLeF32(const unsigned char* bytes)
{
    const std::uint32_t bits = ReadLe32(bytes);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Stores value in bytes[0..3], lowest byte first.
inline void WriteLe32(unsigned char* bytes, std::uint32_t value)
{
    bytes[0] = static_cast<unsigned char>(value & 0xFF);
    bytes[1] = static_cast<unsigned char>((value >> 8) & 0xFF);
    bytes[2] = static_cast<unsigned char>((value >> 16) & 0xFF);
    bytes[3] = static_cast<unsigned char>((value >> 24) & 0xFF);
}

// Stores the two's complement value in bytes[0..3], lowest byte first.
inline void WriteLeI32(unsigned char* bytes, std::int32_t value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    WriteLe32(bytes, bits);
}

// Stores the float's IEEE bits in bytes[0..3], lowest byte first.
inline void WriteLeF32(unsigned char* bytes, float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    WriteLe32(bytes, bits);
}
