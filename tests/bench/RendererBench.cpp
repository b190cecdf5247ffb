// Renderer throughput: one frame of 1,000 2D quads and 2,000 glyphs (40 lines of 50 characters), on the null
// recording device (with and without its call log) and, when a display is there, on OpenGL at 800 x 600.
#include "engine/Font.h"
#include "engine/Log.h"
#include "engine/Renderer.h"
#include "engine/Texture.h"
#include "platform/gl/GlDirect3D.h"
#include "platform/gl/PresentPacer.h"
#include "platform/null/NullDevice.h"
#include "platform/sdl/SdlWindow.h"

#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

const int kQuads = 1000;
const int kLines = 40;
// The line must stay exactly 50 characters, since the glyph counter assumes 50 per line.
const char kLine[] = "The quick brown fox jumps over the lazy dog 012345";  // 50 glyphs
// sizeof counts the terminating null, so 51 means 50 glyphs.
static_assert(sizeof kLine == 51, "50 glyphs a line");

// Writes v little-endian: 0x12345678 is stored as 78 56 34 12.
void Put32(std::vector<unsigned char>& out, std::size_t at, unsigned v)
{
    for (int i = 0; i < 4; ++i)
        out[at + std::size_t(i)] = static_cast<unsigned char>(v >> (8 * i));
}

// A BMP of one value per pixel (24-bit grey or 8-bit index) with a grey palette for 8-bit files.
void WriteBmp(const char* path, int width, int height, int bits, unsigned char value)
{
    // Rows are padded to a multiple of 4 bytes: 2 pixels at 24 bits is 6 bytes, padded to 8.
    const std::size_t row = (std::size_t(width) * std::size_t(bits / 8) + 3) / 4 * 4;
    // 54 bytes cover the 14-byte file header and 40-byte info header; 8-bit files add 256 palette
    // entries of 4 bytes each.
    const std::size_t offset = 54 + (bits == 8 ? 1024 : 0);
    std::vector<unsigned char> out(offset + row * std::size_t(height), value);
    // The vector is first filled with the pixel value throughout, so only the header and palette
    // area is zeroed here.
    std::fill(out.begin(), out.begin() + long(offset), 0);
    out[0] = 'B';
    out[1] = 'M';
    // Total size at byte 2, pixel offset at 10, info header size at 14, width at 18, height at 22,
    // planes at 26, bits per pixel at 28.
    Put32(out, 2, unsigned(out.size()));
    Put32(out, 10, unsigned(offset));
    Put32(out, 14, 40);
    Put32(out, 18, unsigned(width));
    Put32(out, 22, unsigned(height));
    out[26] = 1;
    out[28] = static_cast<unsigned char>(bits);
    if (bits == 8)
        for (unsigned i = 0; i < 256; ++i)
            Put32(out, 54 + i * 4, i * 0x010101u);
    // A file that cannot be opened is skipped without an error.
    if (std::FILE* file = std::fopen(path, "wb")) {
        std::fwrite(out.data(), 1, out.size(), file);
        std::fclose(file);
    }
}

// A scratch folder with the dummy texture, a quad texture and an opaque font.
void PrepareFolder()
{
    // Runs once per process, so later benchmarks reuse the folder and stay in it as the working
    // folder.
    static bool done = false;
    if (done)
        return;
    done = true;
    // The process id keeps concurrent processes from sharing a folder.
    const std::string folder = "/tmp/brumwick-renderer-bench-" + std::to_string(::getpid());
    ::mkdir(folder.c_str(), 0755);
    if (::chdir(folder.c_str()) != 0)
        std::abort();
    ::mkdir("textures", 0755);
    WriteBmp("textures/dummy.bmp", 2, 2, 24, 0x80);
    WriteBmp("textures/quad.bmp", 64, 64, 24, 0xC0);
    WriteBmp("textures/font.bmp", 256, 256, 24, 0xFF);
    WriteBmp("textures/font_a.bmp", 256, 256, 8, 0xFF);
    LogRestart();
}

void DrawFrame(Renderer& renderer, Texture* quad)
{
    IDirect3DDevice9* device = renderer.Device;
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    device->BeginScene();
    for (int i = 0; i < kQuads; ++i) {
        // 40 quads a row: i = 41 lands at x = -0.95, y = 0.92.
        const float x = -1.0f + float(i % 40) * 0.05f, y = 1.0f - float(i / 40) * 0.08f;
        renderer.Draw2DQuad(x, y, x + 0.04f, y - 0.06f, quad, 0xFFFFFFFFu);
    }
    for (int line = 0; line < kLines; ++line)
        renderer.Font->DrawText(-0.95f, 0.95f - float(line) * 0.045f, kLine, 0.04f, 0xFFFFFF00u, 0, false);
    device->EndScene();
    renderer.Present(nullptr);
}

void RunFrames(benchmark::State& state, Renderer& renderer, NullDevice* recorder)
{
    // The quad texture is fetched once, before timing starts.
    Texture* quad = renderer.GetTexture("quad.bmp", false, true);
    for (auto _ : state) {
        DrawFrame(renderer, quad);
        // Unlike the level benchmark, clearing the log happens inside the timed loop.
        if (recorder != nullptr)
            recorder->Log().ClearCalls();
    }
    state.counters["quads"] = kQuads;
    // 40 lines of 50 glyphs each give 2,000.
    state.counters["glyphs"] = kLines * 50;
}

void BM_NullDeviceRecording(benchmark::State& state)
{
    PrepareFolder();
    NullGraphics graphics;
    Renderer renderer;
    renderer.Width = 800;
    renderer.Height = 600;
    if (!renderer.Init(nullptr, nullptr)) {
        state.SkipWithError("no null device");
        return;
    }
    RunFrames(state, renderer, graphics.Device());
    renderer.Release();
}
BENCHMARK(BM_NullDeviceRecording)->Unit(benchmark::kMillisecond);

void BM_NullDeviceWithoutLog(benchmark::State& state)
{
    PrepareFolder();
    NullGraphics graphics;
    Renderer renderer;
    renderer.Width = 800;
    renderer.Height = 600;
    if (!renderer.Init(nullptr, nullptr)) {
        state.SkipWithError("no null device");
        return;
    }
    // With the log detached there is nothing to clear, hence the null recorder.
    graphics.Device()->SetLog(nullptr);
    RunFrames(state, renderer, nullptr);
    renderer.Release();
}
BENCHMARK(BM_NullDeviceWithoutLog)->Unit(benchmark::kMillisecond);

// Answers every window message with 0.
long Procedure(WindowHandle, unsigned, std::uintptr_t, std::intptr_t)
{
    return 0;
}

void BM_OpenGl800x600(benchmark::State& state)
{
    const char* display = std::getenv("DISPLAY");
    // An unset or empty DISPLAY skips the run instead of attempting to open a window.
    if (display == nullptr || display[0] == '\0') {
        state.SkipWithError("DISPLAY is unset (run under xvfb-run)");
        return;
    }
    PrepareFolder();
    // The frames are measured as the device gives them, not held to the display's refresh.
    PresentPacer::SetWaitingAllowed(false);
    // One window and one OpenGL renderer for every run of the benchmark (SDL video starts once).
    static SdlWindow* windows = nullptr;
    static Renderer* renderer = nullptr;
    // Setup is tried only while no window object exists; if the window or renderer fails, renderer
    // stays null and later runs skip without trying again.
    if (windows == nullptr) {
        windows = new SdlWindow();
        windows->SetMessageBoxesToStderr(true);
        windows->RegisterClass({"Ondrel Engine Class", &Procedure});
        WindowHandle window = windows->CreateWindow("Ondrel Engine Class", "Brumwick", 0, 0, 800, 600);
        if (window != nullptr) {
            windows->ShowWindow(window);
            InstallGlDirect3D();
            renderer = new Renderer();
            renderer->Width = 800;
            renderer->Height = 600;
            if (!renderer->Init(window->Native, nullptr)) {
                delete renderer;
                renderer = nullptr;
            }
        }
    }
    if (renderer == nullptr) {
        state.SkipWithError("no OpenGL device");
        return;
    }
    RunFrames(state, *renderer, nullptr);
}
BENCHMARK(BM_OpenGl800x600)->Unit(benchmark::kMillisecond);

} // namespace
