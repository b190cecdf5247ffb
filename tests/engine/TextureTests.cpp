// Textures on the null recording device: the image and alpha-map lookup (.bmp, .grf, "_a"), the log lines,
// the formats chosen, the bind cache with the dummy texture, and names that cannot be files.
#include "engine/Texture.h"

#include "engine/BitmapFile.h"
#include "engine/Log.h"
#include "engine/Renderer.h"
#include "tests/support/ImageFiles.h"
#include "tests/support/RendererHarness.h"

#include <gtest/gtest.h>

#include <string>

namespace {

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Takes the bytes by value so ScrambleGrf can rewrite this copy in place. The scrambled image goes
// under textures/, the folder GetTexture searches.
void WriteGrf(const std::string& name, std::vector<std::uint8_t> bmp)
{
    ScrambleGrf(bmp.data(), bmp.size());
    ImageFiles::WriteFile("textures/" + name, bmp);
}

// Pixels are pushed row by row from y 0, so the expected value at index y * width + x is
// Pattern(x, y), as the upload checks assume.
std::vector<std::uint8_t> PatternBmp(int width, int height)
{
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.push_back(TestImages::Pattern(x, y));
    return ImageFiles::Bmp24(width, height, pixels);
}

// Builds an 8-bit indexed BMP whose index per pixel is AlphaPattern(x, y). The alpha test expects
// that raw index as the alpha byte, not a palette colour.
std::vector<std::uint8_t> AlphaBmp(int width, int height)
{
    std::vector<std::uint8_t> indices;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            indices.push_back(TestImages::AlphaPattern(x, y));
    return ImageFiles::Bmp8(width, height, indices);
}

class TextureTest : public ::testing::Test {
protected:
    // Each test starts with an empty log. Tests that compare whole log texts restart it again
    // right before GetTexture, so only that load's lines are compared.
    void SetUp() override { LogRestart(); }

    // The pixels of the texture's last upload, as the device has them.
    std::vector<DWORD> Uploaded(const Texture* texture)
    {
        // Returns an empty vector when no device texture exists, so a size assertion fails instead
        // of a null dereference.
        return texture->DeviceTexture != nullptr ? texture->DeviceTexture->ReadPixels() : std::vector<DWORD>();
    }

    // Log lines put this directory before the name, so expected texts are built from it rather
    // than from a fixed path.
    std::string Dir() const { return h.Render->TextureDirectory; }

    RendererHarness h;
};

TEST_F(TextureTest, ColourImageWithoutAlphaIsOpaqueAndTopRowFirst)
{
    // The 3-pixel width gives rows of 9 bytes padded to 12, so the loader has to skip 3 padding
    // bytes per row.
    TestImages::WritePattern("plain.bmp", 3, 5);  // rows of 9 bytes padded to 12
    LogRestart();
    Texture* t = h.Render->GetTexture("plain.bmp", false, true);
    ASSERT_NE(t->DeviceTexture, nullptr);
    EXPECT_EQ(t->Width, 3);
    EXPECT_EQ(t->Height, 5);
    const std::vector<DWORD> pixels = Uploaded(t);
    ASSERT_EQ(pixels.size(), 15u);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 3; ++x) {
            // Both the device copy and t->Pixels hold row y at offset y * 3. For example, pixel
            // (2, 4) is at index 14.
            EXPECT_EQ(pixels[std::size_t(y * 3 + x)], TestImages::Pattern(x, y));
            EXPECT_EQ(t->Pixels[y * 3 + x], TestImages::Pattern(x, y));
        }
    // A clean load writes exactly one line, with no error suffix.
    EXPECT_EQ(ImageFiles::LogText(), "Loading 2D Texture :" + Dir() + "plain.bmp\n");
    // One automatic mip generation with a linear filter, on a managed texture created with the
    // autogen-mipmap usage.
    EXPECT_EQ(t->DeviceTexture->MipGenerations, 1u);
    EXPECT_EQ(t->DeviceTexture->AutoGenFilter, D3DTEXF_LINEAR);
    D3DSURFACE_DESC desc;
    t->DeviceTexture->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Usage, D3DUSAGE_AUTOGENMIPMAP);
    EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
}

TEST_F(TextureTest, AlphaMapGivesEachPixelItsRawValue)
{
    // substr(0, 4) gives the stems "leaf" and "fern". The colour image is leaf.bmp, and its alpha
    // map is found by adding "_a" to the stem, as .bmp or as .grf.
    for (const char* alphaName : {"leaf_a.bmp", "fern_a.grf"}) {
        SCOPED_TRACE(alphaName);
        const std::string name = std::string(alphaName).substr(0, 4) + ".bmp";
        TestImages::WritePattern(name, 5, 4);
        if (std::string(alphaName).find(".grf") != std::string::npos)
            WriteGrf(alphaName, AlphaBmp(5, 4));
        else
            ImageFiles::WriteFile(std::string("textures/") + alphaName, AlphaBmp(5, 4));
        Texture* t = h.Render->GetTexture(name.c_str(), false, true);
        const std::vector<DWORD> pixels = Uploaded(t);
        ASSERT_EQ(pixels.size(), 20u);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 5; ++x)
                EXPECT_EQ(pixels[std::size_t(y * 5 + x)], (TestImages::Pattern(x, y) & 0x00FFFFFFu) |
                                                              (DWORD(TestImages::AlphaPattern(x, y)) << 24));
    }
}

TEST_F(TextureTest, GrfIsFoundWhenTheBmpIsMissing)
{
    WriteGrf("secret.grf", PatternBmp(4, 2));
    LogRestart();
    // The request is "Secret.bmp" while the file is secret.grf. The log shows the requested stem
    // with the .grf extension.
    Texture* t = h.Render->GetTexture("Secret.bmp", false, true);
    ASSERT_NE(t->DeviceTexture, nullptr);
    // With a width of 4, index 5 is row 1, column 1.
    EXPECT_EQ(Uploaded(t)[5], TestImages::Pattern(1, 1));
    EXPECT_EQ(ImageFiles::LogText(), "Loading 2D Texture :" + Dir() + "Secret.grf\n");

    // With both present, the BMP wins.
    TestImages::WritePattern("both.bmp", 2, 2);
    WriteGrf("both.grf", PatternBmp(4, 4));
    // A width of 2 shows the 2x2 BMP was loaded, not the 4x4 GRF.
    EXPECT_EQ(h.Render->GetTexture("both.bmp", false, true)->Width, 2);
}

TEST_F(TextureTest, AlphaMapOfAnotherSizeOrDepthIsRefused)
{
    struct Case {
        const char* name;
        std::vector<std::uint8_t> alpha;
        bool grf;
    };
    // The colour image is always 4x4. The maps are off by one in width, off by one in height,
    // 24-bit instead of 8-bit, or a GRF off in width.
    const Case cases[] = {
        {"wide", AlphaBmp(5, 4), false},
        {"tall", AlphaBmp(4, 5), false},
        {"deep", PatternBmp(4, 4), false},  // a 24-bit alpha map
        {"grfwide", AlphaBmp(3, 4), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = c.name;
        TestImages::WritePattern(name + ".bmp", 4, 4);
        if (c.grf)
            WriteGrf(name + "_a.grf", c.alpha);
        else
            ImageFiles::WriteFile("textures/" + name + "_a.bmp", c.alpha);
        LogRestart();
        Texture* t = h.Render->GetTexture((name + ".bmp").c_str(), false, true);
        EXPECT_EQ(t->DeviceTexture, nullptr);
        // The expected line has the directory and name twice with no separator between them, then
        // the error text.
        EXPECT_EQ(ImageFiles::LogText(), "Loading 2D Texture :" + Dir() + name + ".bmp" + Dir() + name +
                                             ".bmp: Alpha Error! (Illegal Format/Wrong Size)-\n");
        // It stays registered and draws as the dummy.
        t->Bind(3);
        EXPECT_EQ(h.Render->BoundTextures[3], h.Render->DummyTexture);
    }
}

TEST_F(TextureTest, NamesThatCannotBeFilesAreNotFound)
{
    struct Case {
        std::string name;
        std::string shown;  // the path in the log line
    };
    // 1100 characters are more than the name storage holds, so the name is stored empty and the
    // log shows only the directory.
    const std::string longName = std::string(1100, 'n') + ".bmp";
    const Case cases[] = {
        {"abc", Dir() + "abc"},
        {".bm", Dir() + ".bm"},
        {"", Dir()},
        {"missing.bmp", Dir() + "missing.bmp"},
        {"..\\..\\secret.bmp", Dir() + "..\\..\\secret.bmp"},
        {longName, Dir()},  // too long for the name: stored empty
    };
    // This file lies outside textures/, and the request with "..\\" parts is still expected to
    // report Not Found.
    ImageFiles::WriteFile("secret.bmp", PatternBmp(2, 2));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.substr(0, 20));
        LogRestart();
        Texture* t = h.Render->GetTexture(c.name.c_str(), true, true);
        EXPECT_EQ(t->DeviceTexture, nullptr);
        EXPECT_EQ(t->Pixels, nullptr);
        EXPECT_EQ(ImageFiles::LogText(), "Loading 2D Texture :" + c.shown + " - Not Found!\n");
    }
}

TEST_F(TextureTest, BadImageIsLoggedAndDrawnAsTheDummy)
{
    std::vector<std::uint8_t> bytes = PatternBmp(4, 4);
    // Cutting 10 bytes leaves the header pointing past the end of the file. Only the log prefix is
    // checked here because the loader's detail follows it.
    bytes.resize(bytes.size() - 10);
    ImageFiles::WriteFile("textures/cut.bmp", bytes);
    LogRestart();
    Texture* t = h.Render->GetTexture("cut.bmp", true, true);
    EXPECT_EQ(t->DeviceTexture, nullptr);
    EXPECT_TRUE(Contains(ImageFiles::LogText(), "Loading 2D Texture :" + Dir() + "cut.bmp\nBad image "));
    t->Bind(0);
    EXPECT_EQ(h.Render->BoundTextures[0], h.Render->DummyTexture);
    // Besides the renderer's record, the device itself holds the dummy's device texture on stage
    // 0.
    EXPECT_EQ(h.Device()->BoundTexture(0), h.Render->DummyTexture->DeviceTexture);
}

// The log is written in UTF-8, and a damaged image's lines name it twice: by the name the game asked for, in
// Windows-1252 ("gr\xFC" "n.bmp"), and by the file found on disk, whose name is UTF-8 already; both read
// "gr\xC3\xBC" "n.bmp", neither is converted twice.
TEST_F(TextureTest, ADamagedImageIsNamedInTheLogInUtf8)
{
    std::vector<std::uint8_t> bytes = PatternBmp(4, 4);
    bytes.resize(bytes.size() - 10);
    ImageFiles::WriteFile("textures/gr\xC3\xBC" "n.bmp", bytes);
    LogRestart();
    Texture* t = h.Render->GetTexture("gr\xFC" "n.bmp", true, true);
    EXPECT_EQ(t->DeviceTexture, nullptr);
    const std::string log = ImageFiles::LogText();
    EXPECT_TRUE(Contains(log, "Loading 2D Texture :" + Dir() + "gr\xC3\xBC" "n.bmp\nBad image ")) << log;
    EXPECT_TRUE(Contains(log, "Bad image textures/gr\xC3\xBC" "n.bmp: pixel data lies outside the file\n")) << log;
    // Neither the raw Windows-1252 byte nor a second UTF-8 encoding of the first byte may appear.
    EXPECT_FALSE(Contains(log, "\xFC")) << log;
    EXPECT_FALSE(Contains(log, "\xC3\x83")) << log;
}

TEST_F(TextureTest, FormatFollowsCompressionSettingAndRequest)
{
    TestImages::WritePattern("c1.bmp", 8, 8);
    TestImages::WritePattern("c2.bmp", 8, 8);
    TestImages::WritePattern("c3.bmp", 8, 8);
    D3DSURFACE_DESC desc;
    // With compression on, only the request whose second argument is true gets DXT5. With
    // compression off, that same request gets A8R8G8B8.
    h.Render->TextureCompression = true;
    h.Render->GetTexture("c1.bmp", true, true)->DeviceTexture->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Format, D3DFMT_DXT5);
    h.Render->GetTexture("c2.bmp", false, true)->DeviceTexture->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
    h.Render->TextureCompression = false;
    h.Render->GetTexture("c3.bmp", true, true)->DeviceTexture->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
}

TEST_F(TextureTest, BindingTwiceReachesTheDeviceOnce)
{
    TestImages::WritePattern("a.bmp", 2, 2);
    TestImages::WritePattern("b.bmp", 2, 2);
    Texture* a = h.Render->GetTexture("a.bmp", false, true);
    Texture* b = h.Render->GetTexture("b.bmp", false, true);
    // Calls from loading are dropped so the counts below cover only the binds.
    h.Calls().ClearCalls();
    a->SetFilters(D3DTEXF_POINT, D3DTEXF_LINEAR, D3DTEXF_NONE);
    a->Bind(1);
    a->Bind(1);
    // The second bind of the same texture on the same stage reaches the device with nothing. The
    // first bind sent one SetTexture and three sampler states: mag, min and mip.
    EXPECT_EQ(h.Calls().Count(DeviceCall::SetTexture, 1), 1);
    EXPECT_EQ(h.Calls().Count(DeviceCall::SetSamplerState, 1), 3);
    EXPECT_EQ(h.Device()->State().SamplerState(1, D3DSAMP_MAGFILTER), DWORD(D3DTEXF_POINT));
    EXPECT_EQ(h.Device()->State().SamplerState(1, D3DSAMP_MINFILTER), DWORD(D3DTEXF_LINEAR));
    EXPECT_EQ(h.Device()->State().SamplerState(1, D3DSAMP_MIPFILTER), DWORD(D3DTEXF_NONE));
    // Changed filters show at the next real bind only.
    a->SetFilters(D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_LINEAR);
    // Same texture on the same stage, so the cache skips the bind and the magnification filter
    // stays at point.
    a->Bind(1);
    EXPECT_EQ(h.Device()->State().SamplerState(1, D3DSAMP_MAGFILTER), DWORD(D3DTEXF_POINT));
    b->Bind(1);
    a->Bind(1);
    // The SetTexture calls are a, b, a. The last one is a real bind, so the new linear filters
    // reach the device.
    EXPECT_EQ(h.Calls().Count(DeviceCall::SetTexture, 1), 3);
    EXPECT_EQ(h.Device()->State().SamplerState(1, D3DSAMP_MAGFILTER), DWORD(D3DTEXF_LINEAR));
    // Stages are cached separately; stages outside 0..15 are ignored.
    a->Bind(2);
    EXPECT_EQ(h.Calls().Count(DeviceCall::SetTexture, 2), 1);
    const std::size_t calls = h.Calls().Calls.size();
    a->Bind(16);
    a->Bind(-1);
    // Stages 16 and -1 add no calls at all.
    EXPECT_EQ(h.Calls().Calls.size(), calls);
}

TEST_F(TextureTest, MissingTextureBindsTheDummyAndNothingWithoutOne)
{
    Texture* missing = h.Render->GetTexture("nothing.bmp", true, true);
    h.Calls().ClearCalls();
    missing->Bind(4);
    // The missing texture binds the dummy once; the repeat bind is cached like any other.
    EXPECT_EQ(h.Calls().Count(DeviceCall::SetTexture, 4, DeviceTextureId(h.Render->DummyTexture)), 1);
    missing->Bind(4);
    EXPECT_EQ(h.Calls().Count(DeviceCall::SetTexture), 1);

    Texture* dummy = h.Render->DummyTexture;
    // Releasing the dummy clears DummyTexture, and after that a missing texture binds nothing.
    h.Render->ReleaseTexture(dummy);
    EXPECT_EQ(h.Render->DummyTexture, nullptr);
    h.Calls().ClearCalls();
    missing->Bind(5);
    EXPECT_EQ(h.Calls().Count(DeviceCall::SetTexture), 0);
}

TEST_F(TextureTest, CodeMadeTexturesAndRenderTargets)
{
    // An empty name with the last argument false makes a texture with no file. Load fails, and
    // Upload fails until pixels exist.
    Texture* t = h.Render->GetTexture("", false, false);
    EXPECT_FALSE(t->Load());
    EXPECT_FALSE(t->Upload());  // no pixels yet
    t->AllocatePixels(3, 2);
    for (int i = 0; i < 6; ++i)
        t->Pixels[i] = 0xFF000000u | DWORD(i);
    ASSERT_TRUE(t->Create(D3DFORMAT(0)));
    ASSERT_TRUE(t->Upload());
    // Upload sends the six pixels as written, in index order.
    EXPECT_EQ(Uploaded(t), (std::vector<DWORD>{0xFF000000u, 0xFF000001u, 0xFF000002u, 0xFF000003u, 0xFF000004u,
                                               0xFF000005u}));
    // A zero dimension leaves no pixel buffer and a width of 0.
    t->AllocatePixels(0, 5);
    EXPECT_EQ(t->Pixels, nullptr);
    EXPECT_EQ(t->Width, 0);

    Texture target(h.Render);
    target.AllocatePixels(16, 16);
    ASSERT_TRUE(target.CreateRenderTarget());
    EXPECT_TRUE(target.IsRenderTarget);
    D3DSURFACE_DESC desc;
    target.DeviceTexture->GetLevelDesc(0, &desc);
    // Render targets live in the default pool as A8R8G8B8, unlike the managed textures loaded from
    // files.
    EXPECT_EQ(desc.Pool, D3DPOOL_DEFAULT);
    EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
}

TEST_F(TextureTest, DeviceRefusalsAreLogged)
{
    LogRestart();
    // The argument of 2 makes both the next two creations fail. The two log lines differ in form:
    // one has a leading newline and space, the other a leading dash.
    h.Device()->FailTextureCreation(2);
    Texture t(h.Render);
    t.AllocatePixels(4, 4);
    EXPECT_FALSE(t.Create(D3DFORMAT(0)));
    EXPECT_FALSE(t.CreateRenderTarget());
    const std::string text = Renderer::ErrorText(D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(ImageFiles::LogText(), "\n Error while creating Texture:" + text + "\n" +
                                         "-Error while creating rendertarget:" + text + "\n");
    EXPECT_EQ(t.DeviceTexture, nullptr);
}

} // namespace
