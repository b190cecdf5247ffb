// Tests of materials on the null recording device: the quality level a card gets, the states and additive
// blend a record sets, layers that are never bound, the applied-material cache with its shader constants,
// and shaders assembled from the record's text (or left out when there is none or it does not assemble).
#include "engine/Material.h"

#include "engine/Model.h"
#include "engine/ModelInstance.h"
#include "engine/Renderer.h"
#include "engine/Texture.h"
#include "platform/D3DX.h"
#include "tests/support/ModelFixtures.h"
#include "tests/support/RendererHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

namespace {

using Options = RendererHarness::Options;

// A vs_1_1 shader that multiplies the position by the matrix in c0..c3 and passes v2 through as
// the texture coordinate, so any material using it depends on the constants that Apply uploads.
const char* const kVertexShader =
    "vs_1_1\n"
    "dcl_position v0\n"
    "dcl_texcoord v2\n"
    "m4x4 oPos, v0, c0\n"
    "mov oT0, v2\n";
// A ps_2_0 shader that samples stage 0 at t0; the shader test assembles this text again on its own
// to compare token streams with what the device received.
const char* const kPixelShader =
    "ps_2_0\n"
    "dcl t0\n"
    "dcl_2d s0\n"
    "texld r0, t0, s0\n"
    "mov oC0, r0\n";

Options WithPixelShader(UINT major, UINT minor)
{
    Options options;
    options.Profile = NullProfile::WithShaders(2, 0, major, minor);
    return options;
}

// A model of one triangle whose only material set is the given one; loaded through the renderer.
MaterialSet* LoadSet(RendererHarness& h, const ModelWriterMaterialSet& set, const char* name)
{
    ModelWriter source = ModelFixtures::Triangle();
    source.MaterialSets[0] = set;
    ModelFixtures::WriteObject(source, name);
    // The returned instance is deleted at once, but the model stays in the renderer's Models list
    // with the newest last, so the set is read from there. A model without materials yields null.
    delete h.Render->GetModel(name, 1.0f);
    Model* model = h.Render->Models[h.Render->ModelCount - 1];
    return model->Materials != nullptr ? model->Materials->Item : nullptr;
}

TEST(MaterialSet, CardsGetTheBestValidLevelTheirShaderLevelAllows)
{
    // Valid materials at levels 0 and 2, told apart by their z function.
    ModelWriterMaterialSet set = ModelWriter::PlainMaterialSet("levels");
    // LESS marks level 0's pass 0 and GREATER marks level 2's pass 0, so the z function written by
    // Apply shows which level was chosen.
    set.Materials[0][0].ZFunc = D3DCMP_LESS;
    set.Materials[2][0].Valid = 1;
    set.Materials[2][0].ZFunc = D3DCMP_GREATER;
    // Pass 1 of level 2 gets its own z function, to show that the pass index picks a different
    // record within the same level.
    set.Materials[2][1].ZFunc = D3DCMP_NOTEQUAL;
    const struct {
        UINT major, minor;
        int shaderLevel, chosen;
        DWORD zfunc;
    } cases[] = {
        {0, 0, 0, 0, D3DCMP_LESS},     {1, 1, 1, 0, D3DCMP_LESS},    {1, 4, 2, 2, D3DCMP_GREATER},
        {2, 0, 3, 2, D3DCMP_GREATER},  {3, 0, 4, 2, D3DCMP_GREATER},
    };
    // Each case takes the highest valid level not above the shader level. With ShaderLevel 1,
    // level 1 is not valid, so level 0 is chosen; with 3 or 4, no level above 2 exists, so 2 is
    // chosen.
    for (const auto& c : cases) {
        SCOPED_TRACE("pixel shader " + std::to_string(c.major) + "." + std::to_string(c.minor));
        RendererHarness h(WithPixelShader(c.major, c.minor));
        ASSERT_EQ(h.Render->ShaderLevel, c.shaderLevel);
        MaterialSet* loaded = LoadSet(h, set, "levels.3do");
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->ChosenLevel(), c.chosen);
        // The applied-material cache is reset before each Apply so that the states are sent again
        // and LastRenderState reflects this call.
        Material::ResetCache();
        loaded->Apply(0);
        EXPECT_EQ(h.Calls().LastRenderState(D3DRS_ZFUNC), c.zfunc);
        if (c.chosen == 2) {
            Material::ResetCache();
            loaded->Apply(1);  // another pass of the same level
            EXPECT_EQ(h.Calls().LastRenderState(D3DRS_ZFUNC), static_cast<DWORD>(D3DCMP_NOTEQUAL));
        }
        // Passes outside 0..2 apply nothing.
        Material::ResetCache();
        h.Calls().ClearCalls();
        // Both a pass past the end (3) and a negative one are checked, since only passes 0..2
        // index the level's records.
        loaded->Apply(3);
        loaded->Apply(-1);
        EXPECT_EQ(h.Calls().Count(DeviceCall::SetMaterial), 0);
    }
}

TEST(MaterialSet, WithoutAnyValidLevelNothingIsApplied)
{
    RendererHarness h;
    ModelWriterMaterialSet set = ModelWriter::PlainMaterialSet("none");
    set.Materials[0][0].Valid = 0;
    MaterialSet* loaded = LoadSet(h, set, "none.3do");
    ASSERT_NE(loaded, nullptr);
    // -1 means no level is valid; after that, Apply sends no device call of any kind, not even
    // shader resets.
    EXPECT_EQ(loaded->ChosenLevel(), -1);
    h.Calls().ClearCalls();
    loaded->Apply(0);
    EXPECT_TRUE(h.Calls().Calls.empty()) << h.Calls().Describe();
}

TEST(Material, RecordSetsItsStatesColoursAndAnAdditiveBlend)
{
    RendererHarness h;
    ModelWriterMaterialSet set = ModelWriter::PlainMaterialSet("glow");
    ModelWriterMaterial& m = set.Materials[0][0];
    // AlphaBlend 1 is expected to come out as an additive blend, ONE for both source and
    // destination, rather than the record carrying blend factors of its own.
    m.AlphaBlend = 1;
    m.CullMode = D3DCULL_NONE;
    m.ZEnable = 0;
    m.ZWrite = 0;
    m.ZFunc = D3DCMP_ALWAYS;
    const float ambient[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    const float diffuse[4] = {0.5f, 0.6f, 0.7f, 0.8f};
    for (int i = 0; i < 4; ++i) {
        m.Ambient[i] = ambient[i];
        m.Diffuse[i] = diffuse[i];
        m.Emissive[i] = 0.9f;
    }
    m.Power = 12;
    MaterialSet* loaded = LoadSet(h, set, "glow.3do");
    ASSERT_NE(loaded, nullptr);
    Material::ResetCache();
    h.Calls().ClearCalls();
    loaded->Apply(0);
    const DeviceLog& log = h.Calls();
    EXPECT_EQ(log.LastRenderState(D3DRS_ALPHABLENDENABLE), 1u);
    EXPECT_EQ(log.LastRenderState(D3DRS_SRCBLEND), static_cast<DWORD>(D3DBLEND_ONE));
    EXPECT_EQ(log.LastRenderState(D3DRS_DESTBLEND), static_cast<DWORD>(D3DBLEND_ONE));
    EXPECT_EQ(log.LastRenderState(D3DRS_CULLMODE), static_cast<DWORD>(D3DCULL_NONE));
    EXPECT_EQ(log.LastRenderState(D3DRS_ZENABLE), 0u);
    EXPECT_EQ(log.LastRenderState(D3DRS_ZWRITEENABLE), 0u);
    EXPECT_EQ(log.LastRenderState(D3DRS_ZFUNC), static_cast<DWORD>(D3DCMP_ALWAYS));
    // Exactly one SetMaterial call holds the record's colours, with each of the four channels
    // copied field by field; g and a are sampled below.
    ASSERT_EQ(log.Materials.size(), 1u);
    const D3DMATERIAL9& sent = log.Materials[0];
    EXPECT_FLOAT_EQ(sent.Ambient.g, 0.2f);
    EXPECT_FLOAT_EQ(sent.Diffuse.g, 0.6f);
    EXPECT_FLOAT_EQ(sent.Emissive.a, 0.9f);
    EXPECT_FLOAT_EQ(sent.Power, 12);
    // No shader is on: no constants, and the device gets no shader.
    EXPECT_EQ(log.Count(DeviceCall::SetVertexShaderConstantF), 0);
    // A is the shader argument of the call; 0 means the device was handed no shader.
    EXPECT_EQ(log.Last(DeviceCall::SetVertexShader)->A, 0u);
    EXPECT_EQ(log.Last(DeviceCall::SetPixelShader)->A, 0u);
}

TEST(Material, LayersAboveSevenAreReadButNeverLoadedOrBound)
{
    RendererHarness h;
    TestImages::WritePattern("base.bmp", 4, 4);
    TestImages::WritePattern("detail.bmp", 4, 4);
    ModelWriterMaterialSet set = ModelWriter::PlainMaterialSet("layers", "base.bmp");
    // Layer 9 is enabled and named, but it lies above layer seven. Its name is kept and its
    // texture is never loaded.
    set.Materials[0][0].Layers[9].Name = "detail.bmp";
    set.Materials[0][0].Layers[9].Enabled = 1;
    // Layer 3 has a name but is not enabled, so it also gets no texture.
    set.Materials[0][0].Layers[3].Name = "detail.bmp";  // not enabled: not loaded
    MaterialSet* loaded = LoadSet(h, set, "layers.3do");
    ASSERT_NE(loaded, nullptr);
    const Material* material = loaded->Materials[0][0];
    ASSERT_NE(material->Layers[0].Texture, nullptr);
    EXPECT_NE(material->Layers[0].Texture->DeviceTexture, nullptr);
    EXPECT_STREQ(material->Layers[9].Name, "detail.bmp");
    EXPECT_EQ(material->Layers[9].Texture, nullptr);
    EXPECT_EQ(material->Layers[3].Texture, nullptr);
    // Empties the renderer's record of bound textures, so the bind of layer 0 is not left out as
    // already done; the test then expects exactly one SetTexture, on stage 0.
    for (int stage = 0; stage < 16; ++stage)
        h.Render->BoundTextures[stage] = nullptr;
    Material::ResetCache();
    h.Calls().ClearCalls();
    loaded->Apply(0);
    EXPECT_EQ(h.Calls().Count(DeviceCall::SetTexture, 0), 1);
    EXPECT_EQ(h.Calls().Count(DeviceCall::SetTexture, 9), 0);
    EXPECT_EQ(h.Calls().Count(DeviceCall::SetTexture), 1);
}

TEST(Material, ApplyingTheSameMaterialTwiceSetsStatesOnceAndConstantsTwice)
{
    RendererHarness h;
    ModelWriterMaterialSet set = ModelWriter::PlainMaterialSet("shaded");
    set.Materials[0][0].VertexShaderOn = 1;
    set.Materials[0][0].VertexShaderText = kVertexShader;
    MaterialSet* loaded = LoadSet(h, set, "shaded.3do");
    ASSERT_NE(loaded, nullptr);
    D3DMATRIX view;
    D3DXMatrixTranslation(&view, 1, 2, 3);
    // The view is set on the device before Apply, so the uploaded constants must combine this
    // translation with the renderer's projection.
    h.Render->Device->SetTransform(D3DTS_VIEW, &view);

    Material::ResetCache();
    h.Calls().ClearCalls();
    loaded->Apply(0);
    loaded->Apply(0);
    const DeviceLog& log = h.Calls();
    // The constants c0..c3 go up on both applies because they follow the current transforms, while
    // the material, its states and its shader go out once, since the second Apply finds the same
    // material cached.
    EXPECT_EQ(log.Count(DeviceCall::SetVertexShaderConstantF, 0, 4), 2);
    EXPECT_EQ(log.Count(DeviceCall::SetMaterial), 1);
    EXPECT_EQ(log.Count(DeviceCall::SetRenderState, D3DRS_ZFUNC), 1);
    EXPECT_EQ(log.Count(DeviceCall::SetVertexShader), 1);
    EXPECT_EQ(Material::Current, loaded->Materials[0][0]);

    // c0..c3 hold the transposed view x projection, rows in c0..c3.
    D3DMATRIX projection;
    std::memcpy(&projection, h.Render->Projection.m, sizeof(projection));
    D3DMATRIX expected;
    D3DXMatrixMultiply(&expected, &view, &projection);
    const float* constants = log.ConstantsOf(*log.Last(DeviceCall::SetVertexShaderConstantF));
    ASSERT_NE(constants, nullptr);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(constants[r * 4 + c], expected.m[c][r], 1e-5f) << r << "," << c;

    // After the cache is forgotten everything is set again.
    Material::ResetCache();
    loaded->Apply(0);
    // The log was not cleared after the first two applies, so a count of 2 proves that the reset
    // made the third Apply send the material again.
    EXPECT_EQ(log.Count(DeviceCall::SetMaterial), 2);
}

TEST(Material, ShadersAreAssembledFromTheRecordText)
{
    RendererHarness h;
    ModelWriterMaterialSet set = ModelWriter::PlainMaterialSet("shaded");
    set.Materials[0][0].VertexShaderOn = 1;
    set.Materials[0][0].VertexShaderText = kVertexShader;
    set.Materials[0][0].PixelShaderOn = 1;
    set.Materials[0][0].PixelShaderText = kPixelShader;
    MaterialSet* loaded = LoadSet(h, set, "shaded.3do");
    ASSERT_NE(loaded, nullptr);
    const Material* material = loaded->Materials[0][0];
    ASSERT_NE(material->VertexShader, nullptr);
    ASSERT_NE(material->PixelShader, nullptr);
    ID3DXBuffer* tokens = nullptr;
    // The pixel shader text is assembled here on its own, giving the token stream the device
    // should have received for the material's shader.
    ASSERT_EQ(D3DXAssembleShader(kPixelShader, static_cast<UINT>(std::strlen(kPixelShader)), nullptr, nullptr, 0,
                                 &tokens, nullptr),
              D3D_OK);
    const ShaderRecord* record = h.Calls().FindShader(material->PixelShader->Id);
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->Pixel);
    // Tokens holds 4-byte words, so four times its size must equal the byte size of the assembled
    // buffer.
    ASSERT_EQ(record->Tokens.size() * 4, tokens->GetBufferSize());
    EXPECT_EQ(std::memcmp(record->Tokens.data(), tokens->GetBufferPointer(), tokens->GetBufferSize()), 0);
    tokens->Release();
}

TEST(Material, MissingOrBrokenShaderTextGivesNoShaderEvenWhenSwitchedOn)
{
    const struct {
        const char* what;
        const char* text;  // null: length 0 in the file
        // failCreation makes the device reject one shader creation, so the text assembles but no
        // shader object results.
        bool failCreation;
    } cases[] = {
        {"length 0", nullptr, false},
        {"text outside the dialect", "vs_1_1\nlit r0, v0\n", false},
        {"the device refuses it", kVertexShader, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RendererHarness h;
        if (c.failCreation)
            h.Device()->FailShaderCreation(1);
        ModelWriterMaterialSet set = ModelWriter::PlainMaterialSet("broken");
        set.Materials[0][0].VertexShaderOn = 1;
        set.Materials[0][0].VertexShaderText = c.text != nullptr ? c.text : "";
        // The pixel shader is switched on with no text in every case, which gives the "length 0"
        // path for pixel shaders too.
        set.Materials[0][0].PixelShaderOn = 1;
        MaterialSet* loaded = LoadSet(h, set, "broken.3do");
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->Materials[0][0]->VertexShader, nullptr);
        EXPECT_EQ(loaded->Materials[0][0]->PixelShader, nullptr);
        Material::ResetCache();
        // A shader call is issued before the log is cleared, so only Apply's own SetVertexShader
        // can satisfy the next check; that call must pass 0.
        h.Render->Device->SetVertexShader(nullptr);
        h.Calls().ClearCalls();
        loaded->Apply(0);
        ASSERT_NE(h.Calls().Last(DeviceCall::SetVertexShader), nullptr);
        EXPECT_EQ(h.Calls().Last(DeviceCall::SetVertexShader)->A, 0u);
        EXPECT_EQ(h.Calls().Last(DeviceCall::SetPixelShader)->A, 0u);
    }
}

TEST(Material, DrawsOfAShadedModelUseTheAssembledShadersAndResetThemAfterwards)
{
    RendererHarness h;
    ModelWriter source = ModelFixtures::TwoBones();
    ModelWriterMaterial& m = source.MaterialSets[0].Materials[0][0];
    m.VertexShaderOn = 1;
    m.VertexShaderText = kVertexShader;
    m.PixelShaderOn = 1;
    m.PixelShaderText = kPixelShader;
    ModelFixtures::WriteObject(source, "shaded-bones.3do");
    // TwoBones is drawn through a full instance here, not through LoadSet, so the shaders go
    // through a real draw.
    std::unique_ptr<ModelInstance> instance(h.Render->GetModel("shaded-bones.3do", 1.0f));
    ASSERT_NE(instance, nullptr);
    const Material* material = instance->Materials[0]->Materials[0][0];
    ASSERT_NE(material->VertexShader, nullptr);
    Orientation placement;
    h.Calls().ClearCalls();
    instance->Draw(placement);
    const DeviceLog& log = h.Calls();
    ASSERT_EQ(log.DrawCount(), 1);
    EXPECT_EQ(log.Draws[0].State.VertexShaderId(), material->VertexShader->Id);
    EXPECT_EQ(log.Draws[0].State.PixelShaderId(), material->PixelShader->Id);
    // The first constant register is nonzero at draw time, showing that the matrix was uploaded
    // before the draw.
    EXPECT_NE(log.Draws[0].State.VertexConstant(0)[0], 0.0f);
    EXPECT_EQ(log.Last(DeviceCall::SetVertexShader)->A, 0u);
    EXPECT_EQ(log.Last(DeviceCall::SetPixelShader)->A, 0u);
    // The last pixel shader reset comes after the last EndScene, so the draw leaves the device
    // with no shaders once the scene ends.
    EXPECT_GT(log.IndexOf(log.Last(DeviceCall::SetPixelShader)), log.IndexOf(log.Last(DeviceCall::EndScene)));
    // After the draw no material is current, so the next Apply cannot be skipped as a repeat.
    EXPECT_EQ(Material::Current, nullptr);
}

} // namespace
