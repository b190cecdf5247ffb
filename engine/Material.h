// Materials and material sets: the device colours, up to sixteen texture layers, the render states and
// the optional assembled shaders of one group of model faces, in five quality levels of three passes.
#pragma once

#include "platform/GraphicsDevice.h"

#include <cstddef>

class ModelFileReader;
class Renderer;
class Texture;

struct TextureLayer {
    static constexpr int NameSize = 256;
    char Name[NameSize];   // file name below the texture folder, with its extension
    ::Texture* Texture;     // null until loaded
    bool Enabled;
};

class Material {
public:
    static constexpr int LayerCount = 16;
    static constexpr int LoadedLayers = 8;  // layers 8..15 are read and kept but never loaded
    // A material record in the file without its two shader texts.
    static constexpr std::size_t RecordSize = 4268;

    ::Renderer* Renderer;
    int Valid;                      // the material exists in the file
    D3DMATERIAL9 D3DMaterial;
    TextureLayer Layers[LayerCount];
    bool ZEnable;
    bool ZWrite;
    bool AlphaBlend;                // always additive: source and destination ONE
    int CullMode;                   // D3DCULL
    int ZFunc;                      // D3DCMPFUNC
    char* VertexShaderText;         // owned, zero-terminated
    char* PixelShaderText;
    IDirect3DVertexShader9* VertexShader;
    int VertexShaderOn;
    IDirect3DPixelShader9* PixelShader;
    int PixelShaderOn;

    static Material* Current;       // the material applied last; null at start

    explicit Material(::Renderer* renderer);
    ~Material();
    Material(const Material&) = delete;
    Material& operator=(const Material&) = delete;

    // Reads one record, then Create. False (the record only partly read) when the file ends inside it or a
    // shader text is longer than what is left of the file; null does nothing and gives false.
    bool Read(ModelFileReader* in);

    // Passes over one record without keeping it; false when the file ends inside it.
    static bool Skip(ModelFileReader* in);

    // Loads the textures of enabled layers 0..7 and assembles the shaders; a shader that cannot be
    // assembled or created is left out. Without a renderer (or its device) nothing is loaded.
    void Create();

    // Sets the shader constants (when a shader is on), then, unless this is the material applied last,
    // the textures, the device material, the shaders and the render states.
    void Apply();

    // The z, cull and additive blend states.
    void ApplyRenderStates();

    // Vertex shader constants c0..c3: the transposed view-projection matrix.
    void SetShaderConstants();

    // Forgets the material applied last.
    static void ResetCache();
};

class MaterialSet {
public:
    static constexpr int Levels = 5;
    static constexpr int Passes = 3;
    static constexpr int NameSize = 256;
    // The smallest material set record: the name and fifteen records without shader texts.
    static constexpr std::size_t MinRecordSize = NameSize + Levels * Passes * Material::RecordSize;

    char Name[NameSize];
    ::Renderer* Renderer;
    int Index;                               // position in its model's material list
    Material* Materials[Levels][Passes];

    explicit MaterialSet(::Renderer* renderer);
    ~MaterialSet();
    MaterialSet(const MaterialSet&) = delete;
    MaterialSet& operator=(const MaterialSet&) = delete;

    // Reads the name and fifteen material records, level by level, pass by pass. False when the file ends
    // inside them.
    bool Read(ModelFileReader& in);

    // Passes over one set record; false when the file ends inside it.
    static bool Skip(ModelFileReader& in);

    // Applies the given pass (0..2; any other value does nothing) of the best level up to
    // Renderer::ShaderLevel whose pass-0 material is valid; nothing when no level is.
    void Apply(int pass);

    // The level Apply would use; -1 when none.
    int ChosenLevel() const;
};
