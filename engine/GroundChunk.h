// One 32 x 32 cell piece of the ground: its own 33 x 33 vertices (position, colour, three texture coordinate
// pairs) and its own colour texture baked from the level's colour map; all chunks share one strip index list.
#pragma once

#include <cstdint>

class Ground;
class Renderer;
class Texture;

class GroundChunk {
public:
    static constexpr int FloatsPerVertexCount = 10;
    static constexpr int Side = 33;  // vertices per side

    // No vertices and no texture yet; grass on.
    GroundChunk(::Ground* ground, int startX, int startZ);
    ~GroundChunk();
    GroundChunk(const GroundChunk&) = delete;
    GroundChunk& operator=(const GroundChunk&) = delete;

    // Fills the vertices from the ground's heights; sets the ground's light frame position for the shadow
    // coordinates. Nothing when the chunk does not lie inside the grid.
    void BuildVertices();
    // Copies the ground's current colours into the vertices, then resets the chunk's 32 x 32 block of them
    // from the base colours.
    void UpdateColours();
    // Makes (or keeps, when it already has this width) the chunk's size x size colour texture; false when
    // there is no renderer or the texture cannot be made.
    bool CreateTexture(int size);
    // Binds the chunk texture (the dummy without one), refreshes the colours and draws the chunk moved to
    // (x, 0, z), with the shadow map's coordinates as a third stage when asked. Nothing without vertices
    // or a device.
    void Draw(float x, float z, bool withShadow);
    // The same strip with the first texture coordinates only, no binding and no move (the grass shells).
    void DrawGeometry();
    // Frees the vertices and gives the texture back to the renderer.
    void Release();

    float* Vertices;  // Side x Side vertices of FloatsPerVertex floats; vertex (i, j) is element i + Side j
    std::int32_t FloatsPerVertex;
    std::int32_t Cells;
    std::int32_t StartX;
    std::int32_t StartZ;
    std::int32_t VerticesPerSide;
    bool HasGrass;
    ::Renderer* Renderer;
    ::Ground* Ground;
    ::Texture* Texture;
};
