// DXT5 (BC3) block compression of 32-bit ARGB pixels and its decompression: 4x4 pixel blocks of 16 bytes,
// eight bytes of interpolated alpha followed by eight bytes of two RGB565 end colours and 2-bit indices.
#pragma once

#include "platform/GraphicsTypes.h"

#include <cstddef>

namespace Dxt5 {

// Blocks across and down for an image of width x height pixels (partial blocks count whole).
inline UINT BlocksAcross(UINT width) { return (width + 3) / 4; }
inline UINT BlocksDown(UINT height) { return (height + 3) / 4; }
// Bytes of the compressed image.
inline std::size_t CompressedSize(UINT width, UINT height)
{
    return std::size_t(BlocksAcross(width)) * BlocksDown(height) * 16;
}

// Compresses one block of 16 ARGB words (row by row) into 16 bytes.
void CompressBlock(const DWORD pixels[16], BYTE block[16]);
// Decompresses one block into 16 ARGB words (row by row).
void DecompressBlock(const BYTE block[16], DWORD pixels[16]);

// Compresses width x height ARGB words (srcPitch bytes from one row to the next, top row first) into rows of
// blocks, destPitch bytes from one block row to the next. Pixels beyond the image edge repeat the last row or
// column.
void Compress(const void* src, UINT srcPitch, UINT width, UINT height, void* dest, UINT destPitch);
// The reverse: blocks to width x height ARGB words, destPitch bytes a row.
void Decompress(const void* src, UINT srcPitch, UINT width, UINT height, void* dest, UINT destPitch);

} // namespace Dxt5
