// Benchmarks of the ground: the height query per call on a 513 x 513 grid (the query every moving thing makes
// several times a frame), inside the grid and outside it.
#include "engine/Ground.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

void PutInt32(std::vector<std::uint8_t>& out, std::int32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(std::uint8_t(std::uint32_t(value) >> shift));
}

// A 513 x 513 ground of rolling heights with a 512 x 512 colour map, read from a terrain block.
std::unique_ptr<Ground> MakeGround()
{
    const int n = 513;
    const int m = 512;
    std::vector<std::uint8_t> block(512, 0);
    PutInt32(block, n);
    std::uint32_t seed = 1;
    for (int i = 0; i < n * n; ++i) {
        seed = seed * 1103515245u + 12345u;
        block.push_back(std::uint8_t(100 + (seed >> 16) % 50));
    }
    block.insert(block.end(), std::size_t(n) * n, 0x80);
    block.insert(block.end(), 512, 0);
    PutInt32(block, m);
    block.insert(block.end(), std::size_t(m) * m * 4, 0x60);
    block.insert(block.end(), 512, 0);
    block.insert(block.end(), std::size_t(m) * m, 255);
    block.insert(block.end(), 512, 0);
    std::FILE* file = std::tmpfile();
    std::fwrite(block.data(), 1, block.size(), file);
    std::fseek(file, 0, SEEK_SET);
    auto ground = std::make_unique<Ground>(nullptr);
    ground->Load(file);
    std::fclose(file);
    return ground;
}

std::vector<float> Positions(float low, float high)
{
    std::vector<float> out(8192);
    std::uint32_t seed = 7;
    for (float& p : out) {
        seed = seed * 1103515245u + 12345u;
        p = low + (high - low) * float((seed >> 8) & 0xFFFF) / 65536.0f;
    }
    return out;
}

void HeightAtInside(benchmark::State& state)
{
    std::unique_ptr<Ground> ground = MakeGround();
    const std::vector<float> p = Positions(0.0f, 511.9f);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ground->HeightAt(p[i], p[i + 1]));
        i = (i + 2) & 8191;
    }
}
BENCHMARK(HeightAtInside);

void HeightAtOutside(benchmark::State& state)
{
    std::unique_ptr<Ground> ground = MakeGround();
    const std::vector<float> p = Positions(-600.0f, -1.0f);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ground->HeightAt(p[i], p[i + 1]));
        i = (i + 2) & 8191;
    }
}
BENCHMARK(HeightAtOutside);

} // namespace
