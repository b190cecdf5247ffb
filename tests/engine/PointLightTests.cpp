// Tests of the dynamic point-light list: the first seven lights in range in list order win, the range test
// is strict, the list is bounded, and clearing it leaves only the sun.
#include "engine/PointLight.h"

#include "engine/Engine.h"
#include "platform/null/NullBackends.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class PointLightTest : public ::testing::Test {
protected:
    ScratchFolder folder;
    NullBackends backends;
    std::unique_ptr<Engine> engine = std::make_unique<Engine>(&backends);
};

TEST_F(PointLightTest, FirstSevenInListOrderWinRegardlessOfDistance)
{
    // Ten lights in range, the farthest first: the first seven added are used, not the nearest.
    for (int i = 0; i < 10; ++i)
        engine->AddLight(Vector(9.0f - static_cast<float>(i), 0, 0), 20.0f, 0xFF000000u + static_cast<unsigned>(i));
    int chosen[7];
    ASSERT_EQ(engine->ChooseLights(Vector(0, 0, 0), chosen), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(chosen[i], i);
}

TEST_F(PointLightTest, RangeTestIsStrictAndSkipsLightsOutOfReach)
{
    engine->AddLight(Vector(5, 0, 0), 5.0f, 0);    // exactly at its range: not used
    engine->AddLight(Vector(0, 3, 4), 5.01f, 0);   // just inside
    engine->AddLight(Vector(0, 0, 100), 50.0f, 0); // out of reach
    engine->AddLight(Vector(1, 1, 1), 2.0f, 0);    // inside
    int chosen[7];
    ASSERT_EQ(engine->ChooseLights(Vector(0, 0, 0), chosen), 2);
    EXPECT_EQ(chosen[0], 1);
    EXPECT_EQ(chosen[1], 3);
}

TEST_F(PointLightTest, ListHoldsAtMost1024AndClearEmptiesIt)
{
    for (int i = 0; i < 1100; ++i)
        engine->AddLight(Vector(0, 0, 0), 1.0f, static_cast<unsigned>(i));
    EXPECT_EQ(engine->LightCount, 1024);
    EXPECT_EQ(engine->Lights[1023].Colour, 1023u);  // the extra ones were dropped, not written over the last
    engine->ClearLights();
    EXPECT_EQ(engine->LightCount, 0);
    int chosen[7];
    EXPECT_EQ(engine->ChooseLights(Vector(0, 0, 0), chosen), 0);
}

TEST(PointLightDeviceTest, SelectSwitchesOnWhitePointLightsFromOne)
{
    ScratchFolder folder;
    NullBackends backends;
    Engine engine(&backends);
    ASSERT_TRUE(engine.Init());
    DeviceLog& calls = backends.Device()->Log();
    calls.ClearCalls();
    calls.Lights.clear();

    engine.AddLight(Vector(1, 0, 0), 5.0f, 0xFFFF0000u);  // red, but the device light is white
    engine.AddLight(Vector(100, 0, 0), 5.0f, 0);          // out of reach
    engine.AddLight(Vector(0, 2, 0), 3.0f, 0);
    engine.SelectLights(Vector(0, 0, 0));

    for (DWORD i = 1; i <= 7; ++i)
        EXPECT_EQ(calls.Count(DeviceCall::LightEnable, i, 0), 1) << "light " << i;
    EXPECT_EQ(calls.Count(DeviceCall::LightEnable, 0), 0);  // the sun is not touched
    ASSERT_EQ(calls.Lights.size(), 2u);
    const D3DLIGHT9& first = calls.Lights[0];
    EXPECT_EQ(first.Type, D3DLIGHT_POINT);
    EXPECT_FLOAT_EQ(first.Diffuse.r, 1.0f);
    EXPECT_FLOAT_EQ(first.Diffuse.g, 1.0f);
    EXPECT_FLOAT_EQ(first.Specular.b, 1.0f);
    EXPECT_FLOAT_EQ(first.Ambient.a, 1.0f);
    EXPECT_FLOAT_EQ(first.Position.x, 1.0f);
    EXPECT_FLOAT_EQ(first.Range, 5.0f);
    EXPECT_FLOAT_EQ(first.Attenuation0, 1.0f);
    EXPECT_FLOAT_EQ(first.Attenuation1, 1.0f);
    EXPECT_FLOAT_EQ(first.Attenuation2, 0.0f);
    EXPECT_FLOAT_EQ(calls.Lights[1].Position.y, 2.0f);
    EXPECT_EQ(calls.Count(DeviceCall::SetLight, 1), 1);
    EXPECT_EQ(calls.Count(DeviceCall::SetLight, 2), 1);
    EXPECT_EQ(calls.Count(DeviceCall::LightEnable, 1, 1), 1);
    EXPECT_EQ(calls.Count(DeviceCall::LightEnable, 2, 1), 1);
    EXPECT_EQ(calls.Count(DeviceCall::LightEnable, 3, 1), 0);

    // After clearing, an object drawn without new lights has only the sun.
    engine.ClearLights();
    calls.ClearCalls();
    engine.SelectLights(Vector(0, 0, 0));
    EXPECT_EQ(calls.Count(DeviceCall::LightEnable, DeviceLog::Any, 1), 0);
    EXPECT_EQ(calls.Count(DeviceCall::SetLight), 0);
}

} // namespace
