// The landscape of a level: a square grid of heights one unit apart with normals and vertex colours, read from
// and written to the level file's terrain block; height, normal and ray queries, light painting and drawing.
#pragma once

#include "engine/Orientation.h"
#include "engine/Vector.h"

#include <cstdint>
#include <cstdio>

class GroundChunk;
class Level;
class Renderer;
class Texture;

// x x x x x.
float Cube(float x);
// x x x.
float Sqr(float x);

class Ground {
public:
    static constexpr int NameField = 512;          // bytes of each name field in the block
    static constexpr int MaxChunksPerSide = 64;
    static constexpr int MaxColourMapSize = 4096;  // largest side of the colour and intensity maps
    static constexpr int StripIndexCount = 2176;   // indices of the shared chunk strip

    // Takes the level's renderer (none for a null level: no textures are made then), loads the grass texture
    // and makes the shadow render target. The ground is not ready until Load has run.
    explicit Ground(::Level* level);
    virtual ~Ground();
    Ground(const Ground&) = delete;
    Ground& operator=(const Ground&) = delete;

    // Reads the terrain block at the file's current position and builds the ground. False, with a log line,
    // when the block is refused (N not 32k + 1 with 1 <= k <= 64, M below the chunks per side or above
    // MaxColourMapSize, sizes beyond the end of the file, a short read): the ground is then left as it was
    // (not ready for a new ground) and the file position is somewhere inside the block.
    bool Load(std::FILE* file);
    // Writes the block at the file's current position. False when the ground is not ready (nothing is written)
    // or a write fails.
    bool Save(std::FILE* file);
    // A step of Load: allocates the per-vertex arrays for size x size vertices and the strip index list. A size
    // that is not 32k + 1 with 1 <= k <= 64 is logged and leaves the ground as it was.
    void Init(int size);
    // A step of Load: the vertex normals from the heights; the border keeps (0, 0, 0).
    void ComputeNormals();

    // The ground height at (x, z), or -1.0 outside the grid, for a ground that is not ready and for a NaN or
    // infinite coordinate.
    float HeightAt(float x, float z) const;
    // The blended vertex normal at (x, z); false (out unchanged) where HeightAt answers -1.0.
    bool NormalAt(float x, float z, Vector* out) const;
    // Marches along the ray in steps of one unit to the first point at or below the ground and returns it
    // lifted onto the ground. False when the ray leaves the grid, the direction is zero, the origin is not
    // finite, the ground is not ready, or the march passes the diagonal of the box over the grid from y = 0 up
    // to the origin (at least 25.5, the highest ground).
    bool TraceRay(Vector origin, Vector direction, Vector* hit) const;
    // Adds a coloured light to the current vertex colours of the square around the position, until the
    // chunk is next drawn. Nothing for a radius of 0 or below or a light wholly outside the grid.
    void AddLight(Vector position, float radius, std::uint32_t argbColour);
    // Frees everything; the ground is not ready afterwards.
    void Release();

    // Steps of Load and Init: the chunks with their vertices, the shared strip index list, the chunk colour
    // textures baked from the colour and intensity maps (none without a renderer).
    void CreateChunks();
    void BuildIndexList();
    void BuildChunkTextures();

    // The application's shadow switch ("DrawShadow"): the engine knows no game, so the ground has it off and
    // the game's ground answers the application's flag.
    virtual bool ShadowsOn() const;
    // Writes the distance from the camera to the chunk's centre (at height 12.5) and returns whether the chunk
    // passes the view cone, range and behind tests (the chunk need not lie in the grid); false without a camera.
    bool IsChunkVisible(int cx, int cz, float* distance) const;
    // Draws the visible chunks within four chunks of the camera, each with its projected shadow when the
    // switch is on and it lies nearer than 60 units. Nothing when the ground is not ready or has no device.
    void Render();
    // Renders the shadows of the level's objects around (x, z) into the shadow target; false (nothing drawn)
    // when no object with a model stands in the square, there is no target or no level.
    bool RenderShadowMap(int x, int z);
    // Draws the grass shells over the near chunks: 8 at the camera, none from 100 units on. Nothing when the
    // ground is not ready or has no device.
    void RenderGrass();

    // The chunk at (cx, cz), or null outside the table or where none was made.
    GroundChunk* ChunkAt(int cx, int cz) const;

    std::int32_t GridIndex(int x, int z) const { return x + z * Width; }

    ::Renderer* Renderer;
    ::Level* Level;
    float* Heights;
    std::uint32_t* Colours;
    std::uint32_t* BaseColours;
    Vector* Normals;
    std::int32_t Width;
    std::int32_t Depth;
    std::int32_t VertexCount;
    std::int32_t ChunkCells;
    std::int32_t ChunksPerSide;
    char HeightName[NameField + 1];
    char ColourName[NameField + 1];
    char TextureName[NameField + 1];
    char IntensityName[NameField + 1];
    GroundChunk* Chunks[MaxChunksPerSide][MaxChunksPerSide];  // [chunk x][chunk z]
    Texture* DetailTexture;
    Texture* GrassTexture;
    bool Ready;
    std::int32_t ColourMapSize;
    std::uint8_t* ColourMap;     // M x M texels of blue, green, red and a byte kept as read
    std::uint8_t* IntensityMap;  // M x M
    std::uint32_t* StripIndices;
    std::int32_t StripTriangles;
    std::int32_t ShadowSpan;
    Orientation LightFrame;
    Texture* ShadowTarget;

private:
    void ReleaseChunks();
    // The camera's chunk (truncated toward zero); false for a camera that is missing or not finite.
    bool CameraChunk(int* cx, int* cz) const;
};
