// What the fuzz targets share: a work folder of the process's own with the log sent nowhere, input files,
// checks that stop the run, the generated data set laid in, and one started application on the null backends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class Model;
class MyEngine;
class Renderer;
class Texture;

namespace Fuzz {

using Bytes = std::vector<std::uint8_t>;

// Once per process (later calls do nothing): mutes the log, seeds the C generator, switches to the fake clock,
// sends OpenAL to its silent output, and enters a new work folder (below /dev/shm when there is one, so that
// the many small writes stay in memory), which is removed when the process ends.
void Begin();
// The work folder, absolute.
const std::string& WorkFolder();

// The generated data set named by BRUMWICK_FUZZ_DATA; "" when the variable is unset or names no data set.
std::string DataFolder();
// Lays the data set into the work folder once: its folders made here and every file linked into them, so
// that files a target writes stay in the work folder. False when there is no data set.
bool LinkData();

// Writes the bytes to the data name (folders matched without regard to case, missing ones made; an existing
// file or link of the name removed first). False when it cannot be written.
bool WriteFile(const std::string& name, const std::uint8_t* data, std::size_t size);
bool WriteFile(const std::string& name, const Bytes& bytes);
// Removes the file of the data name (nothing when there is none).
void RemoveFile(const std::string& name);
// The whole file, empty when it cannot be read.
Bytes ReadFile(const std::string& path);

// A promise a loader broke (a round trip that differs, a result outside the working folder): passed to the
// failure handler, which by default prints it and aborts, so the fuzzer keeps the input.
void Check(bool ok, const std::string& what);
// Another handler (the replay tests report a failure and go on); null restores the default.
void SetFailureHandler(std::function<void(const std::string&)> handler);

// Takes an input apart: bytes and little-endian words from the front, then the rest. Past the end it gives
// zeros and empty pieces.
class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t Byte();
    std::uint32_t Word();
    float Float();
    // The next count bytes (fewer at the end).
    Bytes Take(std::size_t count);
    Bytes Rest();
    std::size_t Left() const { return size_ - at_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// A piece, as the seed writers put it before a Reader takes it back: a 32-bit length and the bytes.
void AppendPiece(Bytes* out, const Bytes& piece);
// A length read from the input, held to what is left.
Bytes TakePiece(Reader& in);

// The application started on the null backends (MyEngine::Init, with the data set laid in when there is
// one) that the targets needing a renderer, a level or the player share. Made on first use and kept for the
// whole process; the device keeps no call log and the silent sound keeps no record, so nothing grows.
MyEngine& App();

// Runs frames of the engine's frame loop, the clock moving 16 ms before each; stops early when the quit flag
// is set (and clears it, as the campaign does after a mission).
void RunFrames(MyEngine& app, int frames);

// The renderer's texture and model registries as they stand, so that what one input adds can be taken out
// again: a file texture stays registered forever, and fuzzed names would fill the registry.
class RegistryMark {
public:
    explicit RegistryMark(Renderer* renderer);
    // Releases every texture and model registered since the mark. With keepLoaded, textures that loaded from
    // a file and models that hold vertices stay (the data set's, a bounded set that later inputs reuse).
    void Trim(bool keepLoaded);

private:
    Renderer* renderer_;
    std::vector<Texture*> textures_;
    std::vector<Model*> models_;
};

} // namespace Fuzz
