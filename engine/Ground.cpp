// The ground: the terrain block reader and writer, normals, the height, normal and ray queries, the light
// painting, and the drawing of the chunks with their projected shadows and of the grass shells.
#include "engine/Ground.h"

#include "engine/GroundChunk.h"
#include "engine/Level.h"
#include "engine/Log.h"
#include "engine/Renderer.h"
#include "engine/SceneObject.h"
#include "engine/Texture.h"
#include "platform/D3DX.h"
#include "platform/GraphicsDevice.h"
#include "platform/LittleEndian.h"
#include "platform/TextureAddressing.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

// Cubes its argument; NormalAt uses it to sharpen its corner weights, so 0.5 gives 0.125 and 2
// gives 8.
float Cube(float x) { return x * x * x; }

float Sqr(float x) { return x * x; }

namespace {

// Bytes from the current position to the end of the file, or -1 when the file cannot tell.
long BytesLeft(std::FILE* file)
{
    // Measures by seeking to the end and back to the saved position, so the caller's read position
    // is unchanged on success. Load treats -1 as unknown and then skips its size checks.
    long here = std::ftell(file);
    if (here < 0 || std::fseek(file, 0, SEEK_END) != 0)
        return -1;
    long end = std::ftell(file);
    if (std::fseek(file, here, SEEK_SET) != 0 || end < here)
        return -1;
    return end - here;
}

bool ReadExact(std::FILE* file, void* buffer, std::size_t size)
{
    // A zero size succeeds without calling fread. A short read returns false, and the caller then
    // abandons the block.
    return size == 0 || std::fread(buffer, 1, size, file) == size;
}

bool ReadInt32(std::FILE* file, std::int32_t* value)
{
    unsigned char bytes[4];
    // The four bytes are taken as little-endian whatever the host order, matching WriteInt32.
    if (!ReadExact(file, bytes, 4))
        return false;
    *value = ReadLeI32(bytes);
    return true;
}

// A 512-byte name field into a buffer one byte longer, so that a name filling the whole field keeps all its
// characters and is still terminated; Save writes the field back as it was read.
bool ReadName(std::FILE* file, char* name)
{
    if (!ReadExact(file, name, Ground::NameField))
        return false;
    name[Ground::NameField] = '\0';
    return true;
}

bool WriteExact(std::FILE* file, const void* buffer, std::size_t size)
{
    return size == 0 || std::fwrite(buffer, 1, size, file) == size;
}

bool WriteInt32(std::FILE* file, std::int32_t value)
{
    unsigned char bytes[4];
    WriteLeI32(bytes, value);
    return WriteExact(file, bytes, 4);
}

bool Refuse(const char* reason)
{
    // Logs the reason and returns false, so a caller can write return Refuse(...) in one step.
    // Init calls it only for the log.
    Log("Ground: terrain block refused: ");
    Log(reason);
    Log("\n");
    return false;
}

// N = 32k + 1 with 1 <= k <= 64.
bool ValidGridSize(std::int32_t n)
{
    // Example: 129 gives 128 % 32 == 0 and 4 chunks per side, while 128 or 31 fail. The upper end
    // is 32 * MaxChunksPerSide + 1, so (n - 1) / 32 never exceeds the Chunks array's side.
    return n >= 33 && n <= 32 * Ground::MaxChunksPerSide + 1 && (n - 1) % 32 == 0;
}

std::uint8_t AddSaturated(std::uint32_t byte, float amount)
{
    // The amount is truncated to a whole number before adding, and callers pass non-negative
    // amounts. Example: byte 200 plus 70.9 gives 270, stored as 255.
    std::uint32_t sum = byte + std::uint32_t(amount);
    return std::uint8_t(sum > 255 ? 255 : sum);
}

// Frees the ground's per-vertex arrays, strip indices, colour map and intensity map, leaving null pointers.
void FreeGridData(Ground* ground)
{
    // delete[] on a null pointer does nothing, so this is also safe to call for a ground that
    // never read a block.
    delete[] ground->Heights;
    delete[] ground->Normals;
    delete[] ground->Colours;
    delete[] ground->BaseColours;
    delete[] ground->StripIndices;
    delete[] ground->ColourMap;
    delete[] ground->IntensityMap;
    ground->Heights = nullptr;
    ground->Normals = nullptr;
    ground->Colours = nullptr;
    ground->BaseColours = nullptr;
    ground->StripIndices = nullptr;
    ground->ColourMap = nullptr;
    ground->IntensityMap = nullptr;
}

} // namespace

// Every pointer starts null and Ready false, so the queries return their failure values until Init
// or Load succeeds. Without a renderer, no textures and no shadow target are created.
Ground::Ground(::Level* level)
    : Renderer(level != nullptr ? level->Renderer : nullptr),
      Level(level),
      Heights(nullptr),
      Colours(nullptr),
      BaseColours(nullptr),
      Normals(nullptr),
      Width(0),
      Depth(0),
      VertexCount(0),
      ChunkCells(32),
      ChunksPerSide(0),
      Chunks(),
      DetailTexture(nullptr),
      GrassTexture(nullptr),
      Ready(false),
      ColourMapSize(0),
      ColourMap(nullptr),
      IntensityMap(nullptr),
      StripIndices(nullptr),
      StripTriangles(0),
      ShadowSpan(45),
      ShadowTarget(nullptr)
{
    std::memset(HeightName, 0, sizeof HeightName);
    std::memset(ColourName, 0, sizeof ColourName);
    std::memset(TextureName, 0, sizeof TextureName);
    std::memset(IntensityName, 0, sizeof IntensityName);
    // The light frame starts axis-aligned and is then rolled and yawed by 45 degrees each.
    // RenderShadowMap places and aims its camera along this frame.
    LightFrame.right.Set(1.0f, 0.0f, 0.0f);
    LightFrame.up.Set(0.0f, 0.0f, 1.0f);
    LightFrame.forward.Set(0.0f, -1.0f, 0.0f);
    LightFrame.Roll(-45.0f);
    LightFrame.Yaw(45.0f);
    if (Renderer == nullptr)
        return;
    GrassTexture = Renderer->GetTexture("gras.bmp", true, true);
    // The 1024 by 1024 render target is registered with the renderer, and Release hands it back
    // through ReleaseTexture.
    ShadowTarget = new Texture(Renderer);
    ShadowTarget->SetFilters(D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_NONE);
    ShadowTarget->AllocatePixels(1024, 1024);
    ShadowTarget->CreateRenderTarget();
    Renderer->AddTexture(ShadowTarget);
}

Ground::~Ground()
{
    // Frees the chunks and the grid arrays; the shadow target is given back only through Release.
    ReleaseChunks();
    FreeGridData(this);
}

bool Ground::Load(std::FILE* file)
{
    if (file == nullptr)
        return Refuse("no file");
    // Measured once before reading; each size check below compares it with the bytes a block of
    // that size needs. The fixed 2056 is four 512-byte names plus two 4-byte sizes.
    const long left = BytesLeft(file);
    // Everything is read into locals first, so a refused block leaves the ground's current
    // terrain, names and maps untouched.
    char heightName[NameField + 1];
    char colourName[NameField + 1];
    char intensityName[NameField + 1];
    char textureName[NameField + 1];
    std::int32_t n = 0;
    if (!ReadName(file, heightName) || !ReadInt32(file, &n))
        return Refuse("the file ends before the grid size");
    if (!ValidGridSize(n))
        return Refuse("the grid size is not 32k + 1 with 1 <= k <= 64");
    // Example: n = 129 needs 16641 height bytes and 16641 alpha bytes, so at least 2056 + 33282
    // bytes.
    const long vertices = long(n) * n;
    if (left >= 0 && left < 2056 + 2 * vertices)
        return Refuse("the grid does not fit the file");
    std::unique_ptr<std::uint8_t[]> heightBytes(new std::uint8_t[std::size_t(vertices)]);
    std::unique_ptr<std::uint8_t[]> alphaBytes(new std::uint8_t[std::size_t(vertices)]);
    std::int32_t m = 0;
    if (!ReadExact(file, heightBytes.get(), std::size_t(vertices)) ||
        !ReadExact(file, alphaBytes.get(), std::size_t(vertices)) || !ReadName(file, colourName) ||
        !ReadInt32(file, &m))
        return Refuse("the file ends inside the grid");
    // The colour map needs at least one texel per chunk along each side, because
    // BuildChunkTextures gives each chunk m / chunks texels per side.
    const std::int32_t chunks = (n - 1) / 32;
    if (m < chunks || m > MaxColourMapSize)
        return Refuse("the colour map size is below the chunks per side or too large");
    // Each texel has four colour bytes and one intensity byte, hence 5 * texels. For example, m =
    // 256 adds 327680 bytes.
    const long texels = long(m) * m;
    if (left >= 0 && left < 2056 + 2 * vertices + 5 * texels)
        return Refuse("the colour map does not fit the file");
    std::unique_ptr<std::uint8_t[]> colourMap(new std::uint8_t[std::size_t(texels) * 4]);
    std::unique_ptr<std::uint8_t[]> intensityMap(new std::uint8_t[std::size_t(texels)]);
    if (!ReadExact(file, colourMap.get(), std::size_t(texels) * 4) || !ReadName(file, intensityName) ||
        !ReadExact(file, intensityMap.get(), std::size_t(texels)) || !ReadName(file, textureName))
        return Refuse("the file ends inside the colour map");

    // The block is sound: it replaces whatever this ground held.
    ReleaseChunks();
    FreeGridData(this);
    Ready = false;

    std::memcpy(HeightName, heightName, sizeof HeightName);
    std::memcpy(ColourName, colourName, sizeof ColourName);
    std::memcpy(IntensityName, intensityName, sizeof IntensityName);
    std::memcpy(TextureName, textureName, sizeof TextureName);
    ColourMapSize = m;
    ColourMap = colourMap.release();
    IntensityMap = intensityMap.release();
    if (Renderer != nullptr)
        DetailTexture = Renderer->GetTexture(TextureName, true, true);
    // Init allocates zeroed arrays and sets Ready. The heights are therefore filled after it, and
    // then the normals, chunks and chunk textures are built on top of them, in that order.
    Init(n);
    for (long i = 0; i < vertices; ++i)
        Heights[i] = float(heightBytes[std::size_t(i)]) * 0.1f;
    ComputeNormals();
    CreateChunks();
    BuildChunkTextures();
    // Each alpha byte goes to the top byte of its base colour with zero RGB. The light colours
    // start black, so AddLight paints onto zero.
    for (long i = 0; i < vertices; ++i) {
        BaseColours[i] = std::uint32_t(alphaBytes[std::size_t(i)]) << 24;
        Colours[i] = 0;
    }
    return true;
}

bool Ground::Save(std::FILE* file)
{
    // Nothing is written for a ground without a grid.
    if (!Ready || file == nullptr)
        return false;
    const std::size_t vertices = std::size_t(VertexCount);
    std::unique_ptr<std::uint8_t[]> bytes(new std::uint8_t[vertices]);
    // The layout mirrors Load: name, size, heights, alpha, colour name, map size, colour map,
    // intensity name, intensity map, texture name. The writes are chained with &&, so after the
    // first failure the rest are skipped and false is returned.
    bool written = WriteExact(file, HeightName, NameField) && WriteInt32(file, Width);
    for (std::size_t i = 0; i < vertices; ++i) {
        // Heights go back to tenths, rounded and clamped to 0..255: 12.34 becomes 123, -1 becomes
        // 0, and 30 becomes 255.
        float tenths = std::round(Heights[i] * 10.0f);
        bytes[i] = std::uint8_t(tenths >= 255.0f ? 255 : (tenths > 0.0f ? int(tenths) : 0));
    }
    written = written && WriteExact(file, bytes.get(), vertices);
    for (std::size_t i = 0; i < vertices; ++i)
        bytes[i] = std::uint8_t(BaseColours[i] >> 24);
    const std::size_t texels = std::size_t(ColourMapSize) * std::size_t(ColourMapSize);
    written = written && WriteExact(file, bytes.get(), vertices) && WriteExact(file, ColourName, NameField) &&
              WriteInt32(file, ColourMapSize) && WriteExact(file, ColourMap, texels * 4) &&
              WriteExact(file, IntensityName, NameField) && WriteExact(file, IntensityMap, texels) &&
              WriteExact(file, TextureName, NameField);
    // After writing, the detail texture is looked up again by the stored texture name.
    if (Renderer != nullptr)
        DetailTexture = Renderer->GetTexture(TextureName, true, true);
    return written;
}

void Ground::Init(int size)
{
    Log("Init Ground\n");
    // An invalid size is logged and the ground is left as it was, Ready included.
    if (!ValidGridSize(size)) {
        Refuse("the grid size is not 32k + 1 with 1 <= k <= 64");
        return;
    }
    Width = size;
    Depth = size;
    VertexCount = size * size;
    // Only the four per-vertex arrays are replaced here. The strip indices are rebuilt by
    // BuildIndexList below; the colour and intensity maps are left to Load.
    delete[] Heights;
    delete[] Normals;
    delete[] Colours;
    delete[] BaseColours;
    // The () value-initialises, so heights and colours start at zero. Normals keep Vector's
    // default construction until ComputeNormals runs.
    Heights = new float[std::size_t(VertexCount)]();
    Normals = new Vector[std::size_t(VertexCount)];
    Colours = new std::uint32_t[std::size_t(VertexCount)]();
    BaseColours = new std::uint32_t[std::size_t(VertexCount)]();
    if (Renderer != nullptr)
        DetailTexture = Renderer->GetTexture("ground02.bmp", true, true);
    // Example: size 129 gives 4 chunks per side, each 32 cells wide.
    ChunksPerSide = (size - 1) / 32;
    BuildIndexList();
    Log(" -GeoData Width:");
    LogInt(size);
    Log("\n");
    Log(" -Chunks:");
    LogInt(ChunksPerSide);
    Log("\n");
    Ready = true;
}

void Ground::ComputeNormals()
{
    if (Heights == nullptr || Normals == nullptr)
        return;
    // The eight neighbours in order around the vertex, so each consecutive pair, including the
    // wrap from the last back to the first, forms one of eight fan triangles.
    static const int offsets[8][2] = {{0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}};
    const int n = Width;
    // Border vertices are skipped because they lack a full ring of neighbours; their normals stay
    // as constructed.
    for (int z = 1; z < n - 1; ++z) {
        for (int x = 1; x < n - 1; ++x) {
            const float h0 = Heights[x + z * n];
            float edges[8][3];
            for (int k = 0; k < 8; ++k) {
                const int dx = offsets[k][0];
                const int dz = offsets[k][1];
                edges[k][0] = float(dx);
                edges[k][1] = Heights[(x + dx) + (z + dz) * n] - h0;
                edges[k][2] = float(dz);
            }
            float sum[3] = {0.0f, 0.0f, 0.0f};
            for (int k = 0; k < 8; ++k) {
                const float* a = edges[k];
                const float* b = edges[(k + 1) % 8];
                // Cross product of edge k with edge k + 1. On flat ground a = (0,0,1) and b =
                // (1,0,1) give (0,1,0), so every term points up and the sum is straight up.
                float c[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
                const float length = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
                // Each face normal is scaled to unit length before summing, so every triangle
                // counts equally whatever its slope. A zero-length one is skipped.
                if (length > 0.0f)
                    for (int i = 0; i < 3; ++i)
                        sum[i] += c[i] / length;
            }
            Vector& normal = Normals[x + z * n];
            normal.Set(sum[0], sum[1], sum[2]);
            normal.Normalize();
        }
    }
}

float Ground::HeightAt(float x, float z) const
{
    if (!Ready)
        return -1.0f;
    // The upper bound is exclusive so that ix + 1 and iz + 1 stay inside the grid.
    const float limit = float(Width - 1);
    // Written so that a NaN coordinate fails the test too.
    if (!(x >= 0.0f && z >= 0.0f && x < limit && z < limit))
        return -1.0f;
    const int ix = int(x);
    const int iz = int(z);
    const float fx = x - float(ix);
    const float fz = z - float(iz);
    // These are the four corners h00, h10, h01 and h11 of the cell. The off-grid result -1 can
    // never be a loaded height, which lies in 0..25.5.
    const float* row = Heights + ix + iz * Width;
    const float h00 = row[0];
    const float h10 = row[1];
    const float h01 = row[Width];
    const float h11 = row[Width + 1];
    // The cell is split along its diagonal from (0,0) to (1,1). Below it (fz < fx) the plane
    // through h00, h10, h11 is used; otherwise the plane through h00, h01, h11. Example: fx = 0.5,
    // fz = 0.25 gives h10 + 0.5(h00 - h10) + 0.25(h11 - h10).
    if (fz < fx)
        return h10 + (1.0f - fx) * (h00 - h10) + fz * (h11 - h10);
    return h01 + fx * (h11 - h01) + (1.0f - fz) * (h00 - h01);
}

bool Ground::NormalAt(float x, float z, Vector* out) const
{
    if (!Ready || out == nullptr)
        return false;
    const float limit = float(Width - 1);
    if (!(x >= 0.0f && z >= 0.0f && x < limit && z < limit))
        return false;
    const int ix = int(x);
    const int iz = int(z);
    const float fx = x - float(ix);
    const float fz = z - float(iz);
    const Vector& n00 = Normals[ix + iz * Width];
    const Vector& n10 = Normals[ix + 1 + iz * Width];
    const Vector& n01 = Normals[ix + (iz + 1) * Width];
    const Vector& n11 = Normals[ix + 1 + (iz + 1) * Width];
    // Each corner's weight is the cube of its closeness summed over both axes. At fx = fz = 0 the
    // weights are 8, 1, 1 and 0, so n00 dominates but its two edge neighbours still contribute;
    // the blend is divided by the total.
    const float w00 = Cube((1.0f - fx) + (1.0f - fz));
    const float w10 = Cube((1.0f - fz) + fx);
    const float w01 = Cube((1.0f - fx) + fz);
    const float w11 = Cube(fx + fz);
    const float total = w00 + w10 + w01 + w11;
    out->Set((w00 * n00.x + w10 * n10.x + w01 * n01.x + w11 * n11.x) / total,
             (w00 * n00.y + w10 * n10.y + w01 * n01.y + w11 * n11.y) / total,
             (w00 * n00.z + w10 * n10.z + w01 * n01.z + w11 * n11.z) / total);
    return true;
}

bool Ground::TraceRay(Vector origin, Vector direction, Vector* hit) const
{
    if (!Ready || hit == nullptr)
        return false;
    if (!std::isfinite(origin.x) || !std::isfinite(origin.y) || !std::isfinite(origin.z) ||
        !std::isfinite(direction.x) || !std::isfinite(direction.y) || !std::isfinite(direction.z))
        return false;
    // Normalising makes each step of the march one unit long; a zero direction is refused.
    if (direction.Normalize() == 0.0f)
        return false;
    // Every point of the march up to a hit lies inside the box over the grid from y = 0 to the higher of the
    // origin and the highest possible ground (25.5); one step more than its diagonal ends a ray that misses.
    const float side = float(Width - 1);
    const float top = std::max(origin.y, 25.5f);
    const double diagonal = std::sqrt(2.0 * double(side) * double(side) + double(top) * double(top));
    // Example: Width 33 with an origin below 25.5 gives sqrt(2*32*32 + 25.5*25.5) = 51.9, so at
    // most 54 steps.
    const long maxSteps = long(std::ceil(diagonal)) + 2;
    Vector p = origin;
    float h = 0.0f;
    long steps = 0;
    // h starts at 0, so the first test only asks whether the origin is above y = 0. After that,
    // the march continues while the point is above both the ground and y = 0.
    while (p.y - h > 0.0f && p.y > 0.0f) {
        if (++steps > maxSteps)
            return false;
        p.Add(direction);
        h = HeightAt(p.x, p.z);
        // -1 means the step left the grid, which ends the ray as a miss.
        if (h == -1.0f)
            return false;
    }
    // The hit is the first stepped point at or under the ground, lifted onto the ground height at
    // its x and z. It can therefore lie up to one step past the true crossing.
    p.y = h;
    hit->Assign(p);
    return true;
}

void Ground::AddLight(Vector position, float radius, std::uint32_t argbColour)
{
    if (!Ready || !(radius > 0.0f) || !std::isfinite(radius) || !std::isfinite(position.x) ||
        !std::isfinite(position.y) || !std::isfinite(position.z))
        return;
    const float last = float(Width - 1);
    // The box spans the truncated centre plus and minus the truncated radius, clipped to the grid;
    // a box wholly off the grid returns early.
    const float px = std::trunc(position.x);
    const float pz = std::trunc(position.z);
    const float r = std::trunc(radius);
    float x0 = px - r;
    float x1 = px + r;
    float z0 = pz - r;
    float z1 = pz + r;
    if (x0 > last || z0 > last || x1 < 0.0f || z1 < 0.0f)
        return;
    x0 = std::max(x0, 0.0f);
    z0 = std::max(z0, 0.0f);
    x1 = std::min(x1, last);
    z1 = std::min(z1, last);
    const float blue = float(argbColour & 0xFF);
    const float green = float((argbColour >> 8) & 0xFF);
    const float red = float((argbColour >> 16) & 0xFF);
    const float radiusSquared = radius * radius;
    // The loops stop before x1 and z1, so every point passed to HeightAt and NormalAt lies inside
    // their accepted range.
    for (int z = int(z0); z < int(z1); ++z) {
        for (int x = int(x0); x < int(x1); ++x) {
            Vector d(position.x - float(x), position.y - HeightAt(float(x), float(z)), position.z - float(z));
            const float lengthSquared = d.Dot(d);
            if (!(lengthSquared < radiusSquared))
                continue;
            const float distance = std::sqrt(lengthSquared);
            d.Normalize();
            Vector normal;
            NormalAt(float(x), float(z), &normal);
            // Brightness falls linearly from 1 at the light to 0 at the radius and is multiplied
            // by the cosine between the surface normal and the direction to the light. Points
            // facing away give zero or less and are skipped.
            const float intensity = (1.0f - distance / radius) * d.Dot(normal);
            if (!(intensity > 0.0f))
                continue;
            std::uint32_t& colour = Colours[x + z * Width];
            // Example: red 255 at intensity 0.5 adds 127 to the red byte, saturating at 255. The
            // stored alpha byte is kept.
            const std::uint32_t b = AddSaturated(colour & 0xFF, blue * intensity);
            const std::uint32_t g = AddSaturated((colour >> 8) & 0xFF, green * intensity);
            const std::uint32_t rr = AddSaturated((colour >> 16) & 0xFF, red * intensity);
            colour = (colour & 0xFF000000u) | rr << 16 | g << 8 | b;
        }
    }
}

void Ground::Release()
{
    Log("Ground Release\n");
    // The maps and base colours are freed unconditionally. The heights, normals, light colours,
    // strip indices and chunks are freed only when Ready, after which Ready is false.
    delete[] ColourMap;
    delete[] IntensityMap;
    delete[] BaseColours;
    ColourMap = nullptr;
    IntensityMap = nullptr;
    BaseColours = nullptr;
    ColourMapSize = 0;
    if (Ready) {
        Ready = false;
        delete[] Heights;
        delete[] Normals;
        delete[] Colours;
        delete[] StripIndices;
        Heights = nullptr;
        Normals = nullptr;
        Colours = nullptr;
        StripIndices = nullptr;
        ReleaseChunks();
    }
    // The target is given back even when no block was read, so a level without terrain leaves none behind.
    if (ShadowTarget != nullptr && Renderer != nullptr)
        Renderer->ReleaseTexture(ShadowTarget);
    ShadowTarget = nullptr;
}

void Ground::CreateChunks()
{
    // Chunks are indexed [cx][cz], and the chunk at (cx, cz) starts at vertex (32 * cx, 32 * cz).
    ReleaseChunks();
    for (int cx = 0; cx < ChunksPerSide; ++cx) {
        for (int cz = 0; cz < ChunksPerSide; ++cz) {
            Chunks[cx][cz] = new GroundChunk(this, 32 * cx, 32 * cz);
            Chunks[cx][cz]->BuildVertices();
        }
    }
}

void Ground::BuildIndexList()
{
    // One strip covers a chunk's 32 by 32 cells and serves all chunks, since its indices are local
    // to a vertex block of row width GroundChunk::Side.
    delete[] StripIndices;
    StripIndices = new std::uint32_t[StripIndexCount];
    const std::uint32_t side = GroundChunk::Side;
    int count = 0;
    // Each pass handles two columns of cells: down the pair c, c+1 and back up the pair c+1, c+2.
    // Repeated indices at the turns make degenerate triangles that join the runs. Each pass adds
    // 66 + 2 + 66 + 2 = 136 indices, and 16 passes give 2176.
    for (std::uint32_t c = 0; c < 31; c += 2) {
        for (std::uint32_t j = 0; j <= 32; ++j) {
            StripIndices[count++] = (c + 1) + side * j;
            StripIndices[count++] = c + side * j;
        }
        StripIndices[count++] = (c + 1) + side * 32;
        StripIndices[count++] = (c + 1) + side * 32;
        for (std::uint32_t j = 33; j-- > 0;) {
            StripIndices[count++] = (c + 1) + side * j;
            StripIndices[count++] = (c + 2) + side * j;
        }
        StripIndices[count++] = c + 2;
        StripIndices[count++] = c + 3;
    }
    // The count includes the degenerate triangles: 2176 indices give 2174.
    StripTriangles = count - 2;
}

void Ground::BuildChunkTextures()
{
    if (Renderer == nullptr || ColourMap == nullptr || ChunksPerSide <= 0)
        return;
    const int m = ColourMapSize;
    // Each chunk takes a t by t block of the colour map; m = 256 over 4 chunks gives 64 texels per
    // side. Any remainder of m / ChunksPerSide is not read.
    const int t = m / ChunksPerSide;
    for (int cx = 0; cx < ChunksPerSide; ++cx) {
        for (int cz = 0; cz < ChunksPerSide; ++cz) {
            GroundChunk* chunk = Chunks[cx][cz];
            if (chunk == nullptr || !chunk->CreateTexture(t))
                continue;
            std::uint32_t* pixels = chunk->Texture->Pixels;
            if (pixels == nullptr)
                continue;
            for (int v = 0; v < t; ++v) {
                for (int u = 0; u < t; ++u) {
                    // Example: chunk (1, 2) with t = 64 and m = 256 reads map texel (64 + u, 128 +
                    // v).
                    const std::size_t k = std::size_t(cx * t + u) + std::size_t(cz * t + v) * std::size_t(m);
                    const std::uint32_t intensity = IntensityMap != nullptr ? IntensityMap[k] : 255;
                    const std::uint8_t* texel = ColourMap + k * 4;
                    // The first three bytes of each texel are blue, green and red, each scaled by
                    // intensity / 255, so 200 at intensity 128 gives 100. The fourth byte is not
                    // read, and alpha is forced opaque.
                    const std::uint32_t blue = texel[0] * intensity / 255;
                    const std::uint32_t green = texel[1] * intensity / 255;
                    const std::uint32_t red = texel[2] * intensity / 255;
                    pixels[u + v * t] = 0xFF000000u | red << 16 | green << 8 | blue;
                }
            }
            chunk->Texture->Upload();
        }
    }
}

GroundChunk* Ground::ChunkAt(int cx, int cz) const
{
    // Bounds are checked against the array size, not ChunksPerSide; slots past the built chunks
    // hold null.
    if (cx < 0 || cz < 0 || cx >= MaxChunksPerSide || cz >= MaxChunksPerSide)
        return nullptr;
    return Chunks[cx][cz];
}

void Ground::ReleaseChunks()
{
    for (auto& column : Chunks) {
        for (GroundChunk*& chunk : column) {
            delete chunk;
            chunk = nullptr;
        }
    }
}

// Render draws projected shadows only when this returns true.
bool Ground::ShadowsOn() const { return false; }

bool Ground::CameraChunk(int* cx, int* cz) const
{
    if (Renderer == nullptr || Renderer->Camera == nullptr)
        return false;
    // The chunk is the camera's x and z divided by the 32-cell chunk width and truncated, so x =
    // 100 gives chunk 3.
    const Vector& position = Renderer->Camera->position;
    if (!std::isfinite(position.x) || !std::isfinite(position.z))
        return false;
    // Far off the grid the window holds no chunk; clamping keeps the conversion defined.
    const float limit = 32.0f * float(MaxChunksPerSide + 8);
    *cx = int(std::max(-limit, std::min(limit, position.x)) / 32.0f);
    *cz = int(std::max(-limit, std::min(limit, position.z)) / 32.0f);
    return true;
}

bool Ground::IsChunkVisible(int cx, int cz, float* distance) const
{
    if (Renderer == nullptr || Renderer->Camera == nullptr)
        return false;
    const Orientation& camera = *Renderer->Camera;
    // Chunk centre: 32 * cx + 16 is the middle of its 32 cells, at height 12.5.
    const Vector centre(float(32 * cx + 16), 12.5f, float(32 * cz + 16));
    Vector toCentre;
    centre.Minus(&toCentre, camera.position);
    const float length = toCentre.Length();
    if (distance != nullptr)
        *distance = length;
    Vector back;
    // The cone's apex sits 100 times forward behind the camera, so chunks close beside the camera
    // can still pass the 0.86 cosine test, about 31 degrees.
    camera.forward.Scaled(&back, 100.0f);
    Vector apex;
    camera.position.Minus(&apex, back);
    Vector fromApex;
    centre.Minus(&fromApex, apex);
    fromApex.Normalize();
    const bool inCone = fromApex.Dot(camera.forward) > 0.86f;
    // The range adds 32 * 0.707, about 22.6, which is half a chunk's diagonal, so a chunk whose
    // centre lies just past the far clip can still be drawn.
    const bool inRange = length < Renderer->FarClip + 32.0f * 0.707f;
    Vector f = camera.forward;
    f.Normalize();
    // Accepts a centre no more than 32 units behind the camera along the normalised forward.
    const bool notBehind = centre.Dot(f) + 32.0f > camera.position.Dot(f);
    return inCone && inRange && notBehind;
}

void Ground::Render()
{
    if (!Ready || Renderer == nullptr || Renderer->Device == nullptr)
        return;
    int ccx = 0;
    int ccz = 0;
    if (!CameraChunk(&ccx, &ccz))
        return;
    IDirect3DDevice9* device = Renderer->Device;
    device->BeginScene();
    if (DetailTexture != nullptr)
        DetailTexture->Bind(1);
    // Stages 0 and 2 use clamp addressing while the chunks draw; the same stages go back to wrap
    // after the loop.
    for (DWORD stage : {0u, 2u}) {
        SetTextureAddressing(device, stage, D3DTADDRESS_CLAMP);
    }
    device->SetRenderState(D3DRS_LIGHTING, 0);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    const bool shadows = ShadowsOn();
    // Only the 9 by 9 window of chunks around the camera's chunk is considered, clipped to the
    // grid.
    for (int dx = -4; dx <= 4; ++dx) {
        for (int dz = -4; dz <= 4; ++dz) {
            const int cx = ccx + dx;
            const int cz = ccz + dz;
            if (cx < 0 || cz < 0 || cx >= ChunksPerSide || cz >= ChunksPerSide)
                continue;
            GroundChunk* chunk = Chunks[cx][cz];
            float distance = 0.0f;
            if (chunk == nullptr || !IsChunkVisible(cx, cz, &distance))
                continue;
            bool withShadow = false;
            // A shadow map is rendered for each chunk within 60 units, and only when some object
            // can cast onto it; otherwise the chunk draws without stage 2.
            if (shadows && distance < 60.0f && ShadowTarget != nullptr &&
                RenderShadowMap(32 * cx + 16, 32 * cz + 16)) {
                Renderer->BoundTextures[2] = nullptr;
                ShadowTarget->Bind(2);
                withShadow = true;
            }
            // Stage 0 adds its texture to the diffuse colour, and stage 1 multiplies the result by
            // its texture; the detail texture is bound to slot 1 above.
            device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_ADD);
            device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
            device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
            device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
            device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
            device->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
            chunk->Draw(float(32 * cx), float(32 * cz), withShadow);
        }
    }
    for (DWORD stage : {0u, 2u}) {
        SetTextureAddressing(device, stage, D3DTADDRESS_WRAP);
    }
    // Puts stage 0 back to modulate and turns stage 1 off after the chunks.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->EndScene();
}

bool Ground::RenderShadowMap(int x, int z)
{
    if (ShadowTarget == nullptr || ShadowTarget->Surface == nullptr || Level == nullptr || Renderer == nullptr ||
        Renderer->Device == nullptr)
        return false;
    // The light camera sits 50 units back along the light frame's forward from the point over the
    // chunk centre, and looks at that point.
    const Vector centre(float(x), 12.5f, float(z));
    Vector back;
    LightFrame.forward.Scaled(&back, 50.0f);
    centre.Minus(&LightFrame.position, back);
    const Vector& light = LightFrame.position;
    // Integer half of the span: 45 / 2 is 22.
    const float half = float(ShadowSpan / 2);
    auto isCaster = [&](const SceneObject* object) {
        if (object == nullptr || object->Model == nullptr)
            return false;
        Vector relative;
        object->Placement.position.Minus(&relative, light);
        const float a = relative.Dot(LightFrame.up);
        const float b = relative.Dot(LightFrame.right);
        // An object counts as a caster when its offset from the light, measured along the frame's
        // up and right, lies within half the span plus its radius on both axes.
        return std::fabs(a) < half + object->Radius && std::fabs(b) < half + object->Radius;
    };
    // Capping at the list size keeps a larger ObjectCount from indexing past Objects.
    const int count = std::min(Level->ObjectCount, std::int32_t(::Level::ListSize));
    bool anyCaster = false;
    // This first scan stops at the first caster. With none, the target is left untouched and false
    // makes the chunk draw unshadowed.
    for (int i = 0; i < count && !anyCaster; ++i)
        anyCaster = isCaster(Level->Objects[i]);
    if (!anyCaster)
        return false;

    IDirect3DDevice9* device = Renderer->Device;
    device->SetRenderTarget(0, ShadowTarget->Surface);
    // Cleared to opaque white wherever nothing casts.
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFFu, 1.0f, 0);
    // Projection and view are pushed here and popped in reverse order, and the back buffer is set
    // again at the end, so the main pass resumes with its own camera.
    Renderer->PushTransform(D3DTS_PROJECTION);
    Renderer->PushTransform(D3DTS_VIEW);
    D3DXMATRIX projection;
    // The 45 by 45 orthographic box matches the initial ShadowSpan used by the caster test.
    D3DXMatrixOrthoLH(&projection, 45.0f, 45.0f, 0.1f, 120.0f);
    device->SetTransform(D3DTS_PROJECTION, &projection);
    const D3DXVECTOR3 eye = {light.x, light.y, light.z};
    const D3DXVECTOR3 at = {centre.x, centre.y, centre.z};
    const D3DXVECTOR3 up = {LightFrame.up.x, LightFrame.up.y, LightFrame.up.z};
    D3DXMATRIX view;
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    device->SetTransform(D3DTS_VIEW, &view);
    // Depth testing and writing are off while the shadows draw into the target, and back on
    // afterwards.
    device->SetRenderState(D3DRS_ZENABLE, 0);
    device->SetRenderState(D3DRS_ZWRITEENABLE, 0);
    for (int i = 0; i < count; ++i) {
        SceneObject* object = Level->Objects[i];
        if (isCaster(object) && object->Visible)
            object->DrawShadow();
    }
    device->SetRenderState(D3DRS_ZENABLE, 1);
    device->SetRenderState(D3DRS_ZWRITEENABLE, 1);
    Renderer->PopTransform(D3DTS_VIEW);
    Renderer->PopTransform(D3DTS_PROJECTION);
    device->SetRenderTarget(0, Renderer->BackBuffer);
    return true;
}

void Ground::RenderGrass()
{
    if (!Ready || Renderer == nullptr || Renderer->Device == nullptr)
        return;
    int ccx = 0;
    int ccz = 0;
    if (!CameraChunk(&ccx, &ccz))
        return;
    IDirect3DDevice9* device = Renderer->Device;
    device->BeginScene();
    D3DMATRIX saved;
    // The current texture matrix is saved and restored at the end. Every entry of the copy is
    // multiplied by 4, which scales the generated coordinates by 4.
    device->GetTransform(D3DTS_TEXTURE0, &saved);
    D3DMATRIX scaled = saved;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            scaled.m[row][column] *= 4.0f;
    device->SetTransform(D3DTS_TEXTURE0, &scaled);
    device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_ADD);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    // Shells are alpha blended without writing depth, so each layer blends over those below it.
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetRenderState(D3DRS_ZWRITEENABLE, 0);
    device->SetRenderState(D3DRS_LIGHTING, 0);
    Renderer->BoundTextures[0] = nullptr;
    if (GrassTexture != nullptr)
        GrassTexture->Bind(0);
    // For a valid grid Width / 32 equals ChunksPerSide (129 / 32 = 4), and it is capped at the
    // array size.
    const int bound = std::min(Width / 32, int(MaxChunksPerSide));
    for (int dx = -4; dx <= 4; ++dx) {
        for (int dz = -4; dz <= 4; ++dz) {
            const int cx = ccx + dx;
            const int cz = ccz + dz;
            if (cx < 0 || cz < 0 || cx >= bound || cz >= bound)
                continue;
            GroundChunk* chunk = Chunks[cx][cz];
            float distance = 0.0f;
            if (chunk == nullptr || !chunk->HasGrass || !IsChunkVisible(cx, cz, &distance))
                continue;
            // The layer count falls with distance: 25 units gives 6 shells, and 100 or more gives
            // none.
            int layers = int(8.0f - (distance / 100.0f) * 8.0f);
            if (layers < 0)
                layers = 0;
            // The view is pushed per chunk and popped after its shells, so the lifts never carry
            // over to the next chunk.
            Renderer->PushTransform(D3DTS_VIEW);
            Renderer->TranslateView(float(chunk->StartX), 0.0f, float(chunk->StartZ), D3DTS_VIEW);
            for (int layer = 0; layer < layers; ++layer) {
                // Each layer lifts the view by 0.2 / layers on top of the previous lift, so the
                // top shell is always 0.2 above the chunk; with 6 layers each step is about 0.033.
                Renderer->TranslateView(0.0f, 0.2f / float(layers), 0.0f, D3DTS_VIEW);
                chunk->DrawGeometry();
            }
            Renderer->PopTransform(D3DTS_VIEW);
        }
    }
    // Restores the texture matrix, stage states, blending and depth writes that were changed for
    // the grass.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    device->SetTransform(D3DTS_TEXTURE0, &saved);
    device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, 1);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    device->EndScene();
}
