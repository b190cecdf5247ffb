// Terrain blocks of the level file made in memory for tests: the fields of a block, its bytes, and a temporary
// file holding them behind a 1024-byte header as the level file reader finds them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct TerrainBlock {
    std::string HeightName = "heights.raw";
    std::int32_t N = 33;
    std::vector<std::uint8_t> Heights;  // N x N tenths; empty means all zero
    std::vector<std::uint8_t> Alpha;    // N x N; empty means all zero
    std::string ColourName = "colours.raw";
    std::int32_t M = 32;
    std::vector<std::uint8_t> ColourMap;  // M x M x 4; empty means all zero
    std::string IntensityName = "intensity.raw";
    std::vector<std::uint8_t> Intensity;  // M x M; empty means all 255
    std::string TextureName = "grass01.bmp";

    // A flat block of n x n vertices at the height in tenths with an m x m colour map.
    static TerrainBlock Flat(std::int32_t n, std::int32_t m, std::uint8_t tenths);

    // The bytes of the block as the level file holds them (names in 512-byte fields; a name of 512 bytes or
    // more fills its field with no terminator). Grids or maps above 32 MB are left out.
    std::vector<std::uint8_t> Bytes() const;
};

// A temporary file with a 1024-byte zero header, the bytes and a trailer of four bytes 0xAB, positioned at
// offset 1024; closed with std::fclose.
std::FILE* TerrainFile(const std::vector<std::uint8_t>& bytes);

// Everything a file holds, from offset 0.
std::vector<std::uint8_t> FileBytes(std::FILE* file);
