// The ground chunk: its vertices built once from the heights, its colours refreshed before every draw and its
// baked colour texture.
#include "engine/GroundChunk.h"

#include "engine/Ground.h"
#include "engine/Renderer.h"
#include "engine/Texture.h"

#include <cstring>

// Cells falls back to 32 without a ground; nothing is allocated until BuildVertices runs.
GroundChunk::GroundChunk(::Ground* ground, int startX, int startZ)
    : Vertices(nullptr),
      FloatsPerVertex(FloatsPerVertexCount),
      Cells(ground != nullptr ? ground->ChunkCells : 32),
      StartX(startX),
      StartZ(startZ),
      VerticesPerSide(Side),
      HasGrass(true),
      Renderer(ground != nullptr ? ground->Renderer : nullptr),
      Ground(ground),
      Texture(nullptr)
{
}

GroundChunk::~GroundChunk() { Release(); }

void GroundChunk::BuildVertices()
{
    // All Side x Side grid vertices must exist: in a 65-wide grid a chunk starting at x = 32 ends
    // on column 64 and passes, while one starting at 33 is refused.
    if (Ground == nullptr || Ground->Heights == nullptr || StartX < 0 || StartZ < 0 ||
        StartX + Side > Ground->Width || StartZ + Side > Ground->Depth)
        return;
    FloatsPerVertex = FloatsPerVertexCount;
    delete[] Vertices;
    Vertices = new float[Side * Side * FloatsPerVertexCount];
    Orientation& light = Ground->LightFrame;
    // The light frame's position becomes the chunk's middle at height 12.5 minus 50 units along
    // forward, in chunk-local units, so every chunk writes the same position while forward is
    // unchanged.
    Vector centre(16.0f, 12.5f, 16.0f);
    Vector back;
    light.forward.Scaled(&back, 50.0f);
    centre.Minus(&light.position, back);
    const float span = float(Ground->ShadowSpan);
    for (int j = 0; j < Side; ++j) {
        for (int i = 0; i < Side; ++i) {
            float* v = Vertices + (i + Side * j) * FloatsPerVertexCount;
            const int gridX = StartX + i;
            const int gridZ = StartZ + j;
            // Positions are chunk-local, 0 to 32, and Draw moves them into place; slot 3 waits for
            // the colour word from UpdateColours.
            v[0] = float(i);
            v[1] = Ground->Heights[Ground->GridIndex(gridX, gridZ)];
            v[2] = float(j);
            v[3] = 0.0f;
            // The first pair spans the chunk texture once (i = 32 gives 1.0); the second follows
            // the grid position, so it runs on across chunk borders.
            v[4] = float(i) / 32.0f;
            v[5] = float(j) / 32.0f;
            v[6] = float(gridX) * 0.13f;
            v[7] = float(gridZ) * 0.13f;
            Vector relative(v[0] - light.position.x, v[1] - light.position.y, v[2] - light.position.z);
            // The offset on the light's right and up axes is divided by ShadowSpan and centred:
            // the light position maps to (0.5, 0.5), and half a span along right maps to u = 1.0;
            // v is flipped because texture rows grow downward.
            v[8] = relative.Dot(light.right) / span + 0.5f;
            v[9] = 0.5f - relative.Dot(light.up) / span;
        }
    }
}

void GroundChunk::UpdateColours()
{
    if (Vertices == nullptr || Ground == nullptr || Ground->Colours == nullptr || Ground->BaseColours == nullptr)
        return;
    const std::uint32_t* colours = Ground->Colours;
    for (int j = 0; j < Side; ++j) {
        for (int i = 0; i < Side; ++i) {
            float* v = Vertices + (i + Side * j) * FloatsPerVertexCount;
            const std::uint32_t word = colours[Ground->GridIndex(StartX + i, StartZ + j)];
            static_assert(sizeof(float) == sizeof(std::uint32_t), "the colour word shares a float's slot");
            // The colour's bits are copied unchanged into the float slot the diffuse colour is
            // read from; an assignment would convert the number instead.
            std::memcpy(&v[3], &word, sizeof word);
        }
    }
    // Resetting from the base colours makes light from AddLight last one draw; only the Cells x
    // Cells block is reset here, not the far row and column.
    for (int z = StartZ; z < StartZ + Cells; ++z) {
        const int row = Ground->GridIndex(StartX, z);
        for (int x = 0; x < Cells; ++x)
            Ground->Colours[row + x] = Ground->BaseColours[row + x];
    }
}

bool GroundChunk::CreateTexture(int size)
{
    if (Renderer == nullptr || size <= 0)
        return false;
    if (Texture != nullptr && Texture->Width == size)
        return true;
    if (Texture != nullptr)
        Renderer->ReleaseTexture(Texture);
    Texture = new ::Texture(Renderer);
    Texture->AllocatePixels(size, size);
    Texture->Create(D3DFORMAT(0));
    Renderer->AddTexture(Texture);
    return Texture->Pixels != nullptr;
}

namespace {

bool StripReady(const ::Ground* ground, const ::Renderer* renderer, const float* vertices)
{
    return vertices != nullptr && ground != nullptr && ground->StripIndices != nullptr &&
           ground->StripTriangles > 0 && renderer != nullptr && renderer->Device != nullptr;
}

void DrawStrip(const ::Ground* ground, IDirect3DDevice9* device, const float* vertices)
{
    // Side x Side vertices are passed from memory with StripTriangles triangles of the shared
    // 32-bit index list, and the stride covers all ten floats whatever the format reads.
    device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLESTRIP, 0, GroundChunk::Side * GroundChunk::Side,
                                   UINT(ground->StripTriangles), ground->StripIndices, D3DFMT_INDEX32, vertices,
                                   GroundChunk::FloatsPerVertexCount * sizeof(float));
}

} // namespace

void GroundChunk::Draw(float x, float z, bool withShadow)
{
    if (!StripReady(Ground, Renderer, Vertices))
        return;
    IDirect3DDevice9* device = Renderer->Device;
    if (Texture != nullptr)
        Texture->Bind(0);
    else if (Renderer->DummyTexture != nullptr)
        Renderer->DummyTexture->Bind(0);
    UpdateColours();
    if (withShadow) {
        // Stage 2 multiplies its texture into the colour so far; TEX3 lets it read the third pair
        // (slots 8 and 9), while TEX2 reads only the first two.
        device->SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_MODULATE);
        device->SetTextureStageState(2, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device->SetTextureStageState(2, D3DTSS_COLORARG2, D3DTA_CURRENT);
        device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX3);
    } else {
        device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX2);
    }
    // Pushing, moving and popping places the chunk at (x, 0, z) and leaves the view as it was for
    // the next chunk.
    Renderer->PushTransform(D3DTS_VIEW);
    Renderer->TranslateView(x, 0.0f, z, D3DTS_VIEW);
    DrawStrip(Ground, device, Vertices);
    Renderer->PopTransform(D3DTS_VIEW);
    // Switched off after every draw, so later draws are not multiplied by the stage 2 texture.
    device->SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_DISABLE);
}

void GroundChunk::DrawGeometry()
{
    if (!StripReady(Ground, Renderer, Vertices))
        return;
    Renderer->Device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    DrawStrip(Ground, Renderer->Device, Vertices);
}

void GroundChunk::Release()
{
    delete[] Vertices;
    Vertices = nullptr;
    if (Texture != nullptr && Renderer != nullptr)
        Renderer->ReleaseTexture(Texture);
    else
        delete Texture;
    Texture = nullptr;
}
