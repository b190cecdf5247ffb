// The fuzz targets: one entry point per loader, fed with one input each time. libFuzzer calls them from the
// clang build, the replay tests of the ordinary build feed them the inputs kept as fixtures and the seeds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace FuzzTargets {

// Each returns 0. A broken promise of the loader goes through Fuzz::Check; a memory fault is the sanitizers'.
int FuzzBmp(const std::uint8_t* data, std::size_t size);         // BitmapFile::LoadBmp
int FuzzGrf(const std::uint8_t* data, std::size_t size);         // BitmapFile::LoadGrf
int FuzzTexture(const std::uint8_t* data, std::size_t size);     // Renderer::GetTexture: image, alpha map, DXT5
int FuzzGuiSkin(const std::uint8_t* data, std::size_t size);     // GuiSkin::Load and the controls drawn with it
int FuzzModel(const std::uint8_t* data, std::size_t size);       // ".3do": pose, normals, draw, ray pick
int FuzzTerrain(const std::uint8_t* data, std::size_t size);     // the terrain block: queries, a frame, Save
int FuzzLevel(const std::uint8_t* data, std::size_t size);       // GameLevel::Load
int FuzzStartLevel(const std::uint8_t* data, std::size_t size);  // MyEngine::StartLevel and a few frames
int FuzzWav(const std::uint8_t* data, std::size_t size);         // SoundSystem::GetSound, 2D and 3D plays
int FuzzMp3(const std::uint8_t* data, std::size_t size);         // SoundSystem::PlayMusic and its loop
int FuzzSaveSlot(const std::uint8_t* data, std::size_t size);    // SaveSlot::Read, Write and texts
int FuzzSettings(const std::uint8_t* data, std::size_t size);    // "settings.cfg": Load, Save, Load
int FuzzEngineInit(const std::uint8_t* data, std::size_t size);  // "settings.cfg" through Engine::Init
int FuzzShader(const std::uint8_t* data, std::size_t size);      // assembly text: assembler, listing, ARB text
int FuzzDataPath(const std::uint8_t* data, std::size_t size);    // data names looked up below the working folder
int FuzzFont(const std::uint8_t* data, std::size_t size);        // text with colour codes: widths, draws, messages

struct Target {
    const char* Name;  // as scripts/fuzz and the fixture folders name it
    int (*Run)(const std::uint8_t* data, std::size_t size);
};

// Every target, in a fixed order.
const std::vector<Target>& All();
// The target of the name, or null.
const Target* Find(const char* name);

} // namespace FuzzTargets
