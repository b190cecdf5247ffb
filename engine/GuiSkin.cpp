// The dialog skin: the skin bitmap and its alpha map cut into five textures on a grid of eighths of the image
// width, and the cursor drawn from them with the engine's flare glows.
#include "engine/GuiSkin.h"

#include "engine/Engine.h"
#include "engine/GameClock.h"
#include "engine/Log.h"
#include "engine/Renderer.h"
#include "engine/Texture.h"
#include "platform/FileSystem.h"

#include <cstddef>
#include <string>

namespace {

const char* const kAlphaFile = "textures//std_gui_a.bmp";
constexpr std::uint32_t kWhite = 0xFFFFFFFFu;

// True when the renderer's registry holds the texture.
bool Registered(const Renderer* renderer, const Texture* texture)
{
    // A linear scan of the first TextureCount registry entries.
    for (int i = 0; i < renderer->TextureCount; ++i)
        if (renderer->Textures[i] == texture)
            return true;
    return false;
}

} // namespace

// Font may read the Renderer member here because Renderer is declared, and so initialised, before
// it.
GuiSkin::GuiSkin(::Engine* engine)
    : Engine(engine),
      Input(engine != nullptr ? engine->Input : nullptr),
      Renderer(engine != nullptr ? engine->Renderer : nullptr),
      Font(Renderer != nullptr ? Renderer->Font : nullptr),
      ButtonWidth(0.2f),
      ButtonHeight(0.1f),
      CheckSize(0.1f),
      ImageWidth(0),
      CursorTexture(nullptr),
      ButtonTexture(nullptr),
      PressedButtonTexture(nullptr),
      CheckOffTexture(nullptr),
      CheckOnTexture(nullptr),
      OwnsSlice{}
{
}

GuiSkin::~GuiSkin()
{
    ReleaseSlices();
}

void GuiSkin::Load(const char* file)
{
    // An earlier skin is dropped first, so a failed load ends with no pictures and ImageWidth 0
    // rather than the old ones.
    ReleaseSlices();
    SkinImage.Free();
    AlphaImage.Free();
    ImageWidth = 0;

    const std::string path = FileSystem::FindFile(file);
    // A missing skin image ends the load; a missing alpha map does not, it only leaves every
    // picture opaque.
    if (path.empty() || !SkinImage.LoadBmp(path.c_str()))
        return;
    const std::string alphaPath = FileSystem::FindFile(kAlphaFile);
    if (!alphaPath.empty())
        AlphaImage.LoadBmp(alphaPath.c_str());

    ImageWidth = SkinImage.Width;
    // The cut grid is an eighth of the width: a 256-wide image gives t = 32, so the cursor is 32 x
    // 32 at (0, 0), the buttons 64 x 32 at rows 32 and 64, and the check boxes 32 x 32 side by
    // side at row 96; widths below 8 give t = 0 and are refused.
    const int t = ImageWidth >> 3;
    if (t <= 0) {
        Log("GUI skin too small to cut: ");
        Log(file);
        Log("\n");
        return;
    }
    if (Renderer == nullptr || Renderer->Device == nullptr)
        return;
    CursorTexture = MakeSlice(t, t, 0, 0, &OwnsSlice[0]);
    ButtonTexture = MakeSlice(2 * t, t, 0, t, &OwnsSlice[1]);
    PressedButtonTexture = MakeSlice(2 * t, t, 0, 2 * t, &OwnsSlice[2]);
    CheckOffTexture = MakeSlice(t, t, 0, 3 * t, &OwnsSlice[3]);
    CheckOnTexture = MakeSlice(t, t, t, 3 * t, &OwnsSlice[4]);
}

Texture* GuiSkin::MakeSlice(int w, int h, int x, int y, bool* owned)
{
    Texture* texture = new Texture(Renderer);
    texture->AllocatePixels(w, h);
    if (texture->Pixels != nullptr)
        CopyRegion(texture->Pixels, w, h, x, y);
    texture->Create(D3DFORMAT(0));
    texture->Upload();
    Renderer->AddTexture(texture);
    *owned = !Registered(Renderer, texture);
    return texture;
}

void GuiSkin::ReleaseSlices()
{
    Texture** slices[SliceCount] = {&CursorTexture, &ButtonTexture, &PressedButtonTexture, &CheckOffTexture,
                                    &CheckOnTexture};
    for (int i = 0; i < SliceCount; ++i) {
        Texture*& slice = *slices[i];
        if (slice == nullptr)
            continue;
        // An owned slice is first cleared from every bound slot, so none keeps a pointer to the
        // deleted texture.
        if (OwnsSlice[i]) {
            for (Texture*& bound : Renderer->BoundTextures)
                if (bound == slice)
                    bound = nullptr;
            delete slice;
        } else if (Renderer != nullptr && Registered(Renderer, slice)) {
            // A slice no longer registered went with the renderer's release.
            Renderer->ReleaseTexture(slice);
        }
        slice = nullptr;
        OwnsSlice[i] = false;
    }
}

void GuiSkin::SetButtonSize(float width, float height)
{
    ButtonWidth = width;
    ButtonHeight = height;
}

void GuiSkin::CopyRegion(std::uint32_t* out, int w, int h, int x, int y) const
{
    if (out == nullptr || w <= 0 || h <= 0)
        return;
    // alphaCount bounds the shared index: with a 256 x 256 skin and a 256 x 128 alpha map, rows
    // from 128 down come out opaque.
    const std::size_t alphaCount = AlphaImage.Pixels != nullptr
                                       ? std::size_t(AlphaImage.Width) * std::size_t(AlphaImage.Height)
                                       : 0;
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i) {
            const long long px = static_cast<long long>(x) + i;
            const long long py = static_cast<long long>(y) + j;
            std::uint32_t pixel = 0;
            if (SkinImage.Pixels != nullptr && px >= 0 && px < SkinImage.Width && py >= 0 &&
                py < SkinImage.Height) {
                const std::size_t index = std::size_t(py) * std::size_t(SkinImage.Width) + std::size_t(px);
                // Byte 0 of the alpha pixel becomes the top byte over the skin's low three bytes:
                // skin 0xAA112233 with alpha pixel 0x00000080 gives 0x80112233.
                const std::uint32_t alpha = index < alphaCount ? (AlphaImage.Pixels[index] & 0xFFu) : 0xFFu;
                pixel = (SkinImage.Pixels[index] & 0x00FFFFFFu) | (alpha << 24);
            }
            out[std::size_t(j) * std::size_t(w) + std::size_t(i)] = pixel;
        }
    }
}

void GuiSkin::DrawCursor(float x, float y, float size)
{
    if (Renderer == nullptr || Renderer->Device == nullptr)
        return;
    IDirect3DDevice9* device = Renderer->Device;
    // Only the blend enable is read here and put back at the end; the source and destination
    // factors keep the values set below.
    DWORD blending = 0;
    device->GetRenderState(D3DRS_ALPHABLENDENABLE, &blending);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    if (CursorTexture != nullptr)
        Renderer->Draw2DQuad(x - size, y + size * 4.0f / 3.0f, x + size, y - size * 4.0f / 3.0f, CursorTexture,
                             kWhite);

    // With source alpha and destination one, the glows add their colour, scaled by their alpha, to
    // what is already drawn.
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    Texture* flare = Engine != nullptr ? Engine->FlareTexture : nullptr;
    if (flare != nullptr) {
        // The first glow stays still; the other two turn in opposite directions at different
        // rates.
        const float now = float(GameClock::Now());
        Renderer->DrawSprite2D(x, y, 0.17f, flare, 0x3FFFFFFFu, 0.0f);
        Renderer->DrawSprite2D(x, y, 0.07f, flare, 0xAFFFFFFFu, now * 0.01f);
        Renderer->DrawSprite2D(x, y, 0.09f, flare, 0xAF0000FFu, now * -0.015f);
    }
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, blending);
}
