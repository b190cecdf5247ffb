// Fuzz targets of the image readers: BMP and GRF files read by BitmapFile (each checked against the other
// form of the same bytes), textures made by Renderer::GetTexture with alpha maps and DXT5, and the GUI skin.
#include "tests/fuzz/FuzzTargets.h"

#include "engine/BitmapFile.h"
#include "engine/Dialog.h"
#include "engine/GuiSkin.h"
#include "engine/Renderer.h"
#include "engine/Texture.h"
#include "engine/Widget.h"
#include "game/MyEngine.h"
#include "platform/FileSystem.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstring>
#include <string>

namespace {

// The same image read from its BMP and its GRF bytes must come out the same.
void CheckSameImage(const BitmapFile& a, bool readA, const BitmapFile& b, bool readB)
{
    Fuzz::Check(readA == readB, "a BMP and its GRF form are not both read or both refused");
    if (!readA || !readB)
        return;
    Fuzz::Check(a.Width == b.Width && a.Height == b.Height, "a BMP and its GRF form differ in size");
    const std::size_t count = std::size_t(a.Width) * std::size_t(a.Height);
    Fuzz::Check(std::memcmp(a.Pixels, b.Pixels, count * sizeof(std::uint32_t)) == 0,
                "a BMP and its GRF form differ in their pixels");
}

void CheckImage(const BitmapFile& image, bool read)
{
    if (!read) {
        Fuzz::Check(image.Pixels == nullptr && image.Width == 0 && image.Height == 0,
                    "a refused image keeps pixels or a size");
        return;
    }
    Fuzz::Check(image.Pixels != nullptr && image.Width > 0 && image.Height > 0 && image.Width <= MaxImageSide &&
                    image.Height <= MaxImageSide,
                "a read image has no pixels or a size out of range");
    // Every word is touched, so a buffer shorter than its size shows; every pixel is opaque.
    std::uint32_t all = 0xFFFFFFFFu;
    std::uint32_t any = 0;
    const std::size_t count = std::size_t(image.Width) * std::size_t(image.Height);
    for (std::size_t i = 0; i < count; ++i) {
        all &= image.Pixels[i];
        any |= image.Pixels[i];
    }
    Fuzz::Check((all >> 24) == 0xFFu, "a pixel of a read image is not opaque");
    if (image.BitsPerPixel() == 8)
        Fuzz::Check((any & 0x00FFFF00u) == 0, "an 8-bit image has bytes beyond its index");
}

// Reads the bytes as given (GRF when grf) and in the other form.
void ReadImage(const std::uint8_t* data, std::size_t size, bool grf)
{
    Fuzz::Begin();
    Fuzz::Bytes other(data, data + size);
    ScrambleGrf(other.data(), other.size());
    if (!Fuzz::WriteFile(grf ? "fuzz.grf" : "fuzz.bmp", data, size) ||
        !Fuzz::WriteFile(grf ? "fuzz.bmp" : "fuzz.grf", other))
        return;
    BitmapFile asBmp;
    BitmapFile asGrf;
    const bool readBmp = asBmp.LoadBmp("fuzz.bmp");
    const bool readGrf = asGrf.LoadGrf("fuzz.grf");
    CheckImage(grf ? asGrf : asBmp, grf ? readGrf : readBmp);
    CheckSameImage(asBmp, readBmp, asGrf, readGrf);
}

const char* const kTextureFiles[] = {"textures/fuzz.bmp", "textures/fuzz.grf", "textures/fuzz_a.bmp",
                                     "textures/fuzz_a.grf"};

} // namespace

namespace FuzzTargets {

int FuzzBmp(const std::uint8_t* data, std::size_t size)
{
    ReadImage(data, size, false);
    return 0;
}

int FuzzGrf(const std::uint8_t* data, std::size_t size)
{
    ReadImage(data, size, true);
    return 0;
}

// Input: a flags byte (1 compression on, 2 colour image as GRF, 4 alpha map as GRF, 8 no alpha map, 16 the
// name asked for in capitals), the colour image as a piece, then the alpha map.
int FuzzTexture(const std::uint8_t* data, std::size_t size)
{
    MyEngine& app = Fuzz::App();
    ::Renderer* renderer = app.Renderer;
    Fuzz::Reader in(data, size);
    const std::uint8_t flags = in.Byte();
    const Fuzz::Bytes colour = Fuzz::TakePiece(in);
    const Fuzz::Bytes alpha = in.Rest();
    for (const char* name : kTextureFiles)
        Fuzz::RemoveFile(name);
    if (!Fuzz::WriteFile((flags & 2) ? "textures/fuzz.grf" : "textures/fuzz.bmp", colour))
        return 0;
    if ((flags & 8) == 0 && !Fuzz::WriteFile((flags & 4) ? "textures/fuzz_a.grf" : "textures/fuzz_a.bmp", alpha))
        return 0;

    const bool compression = renderer->TextureCompression;
    renderer->TextureCompression = (flags & 1) != 0;
    Fuzz::RegistryMark mark(renderer);
    ::Texture* texture = renderer->GetTexture((flags & 16) ? "FUZZ.BMP" : "fuzz.bmp", true, true);
    if (texture->DeviceTexture != nullptr) {
        // The texture holds the colour image's bytes and the alpha map's index (or 255) as alpha.
        BitmapFile image;
        BitmapFile map;
        const std::string imageFile = FileSystem::FindFile((flags & 2) ? "textures/fuzz.grf" : "textures/fuzz.bmp");
        const std::string mapFile = FileSystem::FindFile((flags & 4) ? "textures/fuzz_a.grf" : "textures/fuzz_a.bmp");
        const bool read = (flags & 2) ? image.LoadGrf(imageFile.c_str()) : image.LoadBmp(imageFile.c_str());
        const bool hasMap = (flags & 8) == 0 &&
                            ((flags & 4) ? map.LoadGrf(mapFile.c_str()) : map.LoadBmp(mapFile.c_str()));
        Fuzz::Check(read && texture->Width == image.Width && texture->Height == image.Height &&
                        texture->Pixels != nullptr,
                    "a texture made from an image the reader refuses, or of another size");
        if (read && texture->Pixels != nullptr) {
            const std::size_t count = std::size_t(image.Width) * std::size_t(image.Height);
            bool same = true;
            for (std::size_t i = 0; i < count && same; ++i) {
                const std::uint32_t a = hasMap ? (map.Pixels[i] & 0xFFu) : 0xFFu;
                same = texture->Pixels[i] == ((image.Pixels[i] & 0x00FFFFFFu) | (a << 24));
            }
            Fuzz::Check(same, "a texture's pixels are not its image with the alpha map's alpha");
        }
    }
    texture->Bind(0);
    renderer->Draw2DQuad(-1.0f, 1.0f, 1.0f, -1.0f, texture, 0xFFFFFFFFu);
    renderer->DrawSprite2D(0.0f, 0.0f, 0.5f, texture, 0x80FFFFFFu, 30.0f);
    renderer->ReleaseTexture(texture);
    mark.Trim(false);
    renderer->TextureCompression = compression;
    return 0;
}

// Input: the skin image as a piece, then its alpha map ("textures//std_gui_a.bmp"; none when empty).
int FuzzGuiSkin(const std::uint8_t* data, std::size_t size)
{
    MyEngine& app = Fuzz::App();
    Fuzz::Reader in(data, size);
    const Fuzz::Bytes image = Fuzz::TakePiece(in);
    const Fuzz::Bytes alpha = in.Rest();
    if (!Fuzz::WriteFile("textures/skin.bmp", image))
        return 0;
    if (alpha.empty())
        Fuzz::RemoveFile("textures/std_gui_a.bmp");
    else if (!Fuzz::WriteFile("textures/std_gui_a.bmp", alpha))
        return 0;

    Fuzz::RegistryMark mark(app.Renderer);
    {
        ::GuiSkin skin(&app);
        skin.Load("textures\\skin.bmp");
        const int tile = skin.ImageWidth >> 3;
        if (skin.CursorTexture != nullptr)
            Fuzz::Check(tile > 0 && skin.CursorTexture->Width == tile && skin.ButtonTexture->Width == 2 * tile &&
                            skin.CheckOnTexture->Height == tile,
                        "the skin's pictures are not cut on its grid of eighths");
        Button button(&skin);
        button.SetText("Ok", 0.05f, 0xFFFFFFFFu);
        button.SetPosition(0.0f, 0.2f);
        button.SetDescription("~FF00FF00Ok");
        CheckBox box(&skin);
        box.SetText("Gras", 0.05f, 0xFFFFFF00u);
        box.SetPosition(-0.3f, -0.2f);
        Widget label(&skin);
        label.SetText("Optionen", 0.08f, 0xFFFFFFFFu);
        Dialog dialog(&skin);
        dialog.AddButton(&button);
        dialog.AddCheckBox(&box);
        dialog.AddLabel(&label);
        dialog.Draw();
        button.Press();
        box.Toggle();
        dialog.Draw();
        skin.DrawCursor(0.5f, -0.5f, 0.1f);
    }
    mark.Trim(false);
    return 0;
}

} // namespace FuzzTargets
