// Tests of the application object on the null backends: start-up with its switches, warning box and shared
// resources, the settings its destructor writes, the mission start, one mission of the campaign loop, the
// per-frame keys with the pause and the quit question, the fading messages and the master's speech.
#include "game/MyEngine.h"

#include "engine/Font.h"
#include "engine/GameClock.h"
#include "engine/Input.h"
#include "engine/Language.h"
#include "engine/Level.h"
#include "engine/Renderer.h"
#include "engine/Settings.h"
#include "engine/Sound.h"
#include "engine/SoundSystem.h"
#include "engine/Texture.h"
#include "game/Menu.h"
#include "game/Mission.h"
#include "game/SaveGame.h"
#include "platform/FileSystem.h"
#include "platform/InputDevice.h"
#include "platform/SystemClock.h"
#include "platform/SystemInfo.h"
#include "tests/support/AppHarness.h"
#include "tests/support/DataSet.h"
#include "tests/support/ImageFiles.h"
#include "tests/support/PolledInput.h"
#include "tests/support/RendererHarness.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/SoundFiles.h"
#include "world/Building.h"
#include "world/GameGround.h"
#include "world/GameLevel.h"
#include "world/InterfaceText.h"
#include "world/Player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <vector>

namespace {

std::string ReadText(const char* name) {
    std::ifstream file(name, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

void WriteText(const char* name, const char* text) {
    std::ofstream file(name, std::ios::binary);
    file << text;
}

class AppTest : public ::testing::Test {
protected:
    void TearDown() override { SetLanguage(0); }

    AppHarness Harness;
    MyEngine& App() { return *Harness.App; }
    ScriptedInput& Script() { return Harness.Backends.Script(); }
};

TEST_F(AppTest, InitReadsTheSwitchesLoadsTheSharedResourcesAndMakesThePlayer) {
    WriteText("settings.cfg", "DrawGras=TRUE;\nDrawShadow=TRUE;\n");
    ASSERT_TRUE(Harness.Start());
    EXPECT_TRUE(App().DrawGras);
    EXPECT_TRUE(App().DrawShadow);
    // A card with vertex shaders gets no warning.
    EXPECT_TRUE(Harness.Backends.Window.Boxes().empty());

    ASSERT_NE(App().Player, nullptr);
    EXPECT_EQ(App().Player->App, &App());
    EXPECT_NE(App().CrosshairTexture, nullptr);
    EXPECT_NE(App().FaeryIconTexture, nullptr);
    for (Texture* icon : App().ItemIcons)
        EXPECT_NE(icon, nullptr);
    EXPECT_NE(App().LogoTexture, nullptr);
    EXPECT_NE(App().MapBackTexture, nullptr);

    // The engine started first, then the textures in table order, the item icons, arrow, logo and map.
    const std::string log = ImageFiles::LogText();
    const std::size_t direct3D = log.find("Init Direct3D 9");
    const std::size_t crosshair = log.find("fadenkr.bmp");
    const std::size_t glow = log.find("HUDGlow.bmp");
    const std::size_t star = log.find("hudstar.bmp");
    const std::size_t back = log.find("mapback.bmp");
    ASSERT_NE(direct3D, std::string::npos);
    ASSERT_NE(crosshair, std::string::npos);
    EXPECT_LT(direct3D, crosshair);
    EXPECT_LT(crosshair, glow);
    EXPECT_LT(glow, star);
    EXPECT_LT(star, back);
    // Nothing of the game is in the log when Init is not reached.
    EXPECT_EQ(log.find("Release MyEngine"), std::string::npos);
}

// The shared resources of the start-up table, in its order.
const char* const kSharedTextures[] = {
    "fadenkr.bmp",  "welle.bmp",    "magewave.bmp", "hudmage.bmp",    "flamme.bmp",     "heart.bmp",
    "mapsheep.bmp", "HUDGlow.bmp",  "mapgold.bmp",  "mapfrog.bmp",    "compassneu.bmp", "cneedle.bmp",
    "zsglass.bmp",  "bar02.bmp",    "bar01.bmp",    "bar04.bmp",      "page_hud.bmp",   "chickenhud.bmp",
    "mapfee.bmp",   "hudegg.bmp",   "hudjuwel.bmp", "hudpilz.bmp",    "hudpulver.bmp",  "hudowl.bmp",
    "hudstar.bmp",  "arrow.bmp",    "logo.bmp",     "mapback.bmp",
};
const char* const kSharedSounds[] = {
    "WindLoop Stereo.WAV", "explo.wav",         "explo01.wav",       "owl.wav",
    "GrollenVulkanLevel Loop.WAV", "MagicItem Activate.WAV", "MagicDenial01.WAV", "Besen KickIn EQ.WAV",
    "Frosch02.WAV",        "game.wav",
};

bool SameNoCase(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

// With the generated data set: all textures of the table in its order, then the models (whose pictures the
// renderer registers as they load), then all sounds in the table's order.
TEST(AppStartTest, TheSharedResourcesLoadTexturesModelsAndSoundsInTheTablesOrder) {
    std::string failure;
    const std::string data = DataSet::Folder(&failure);
    ASSERT_TRUE(failure.empty()) << failure;
    AppHarness harness;
    DataSet::LinkInto(data);
    WriteText("settings.cfg", "Language=1;\n");
    ASSERT_TRUE(harness.Start());
    MyEngine& app = *harness.App;
    for (Texture* texture : {app.CrosshairTexture, app.WaveTexture, app.MageWaveTexture, app.MapBackTexture})
        ASSERT_NE(texture, nullptr);
    for (ModelInstance* model : {app.RavenModel, app.OwlModel, app.CannonballModel, app.BigCannonballModel})
        ASSERT_NE(model, nullptr);

    // The texture registry: the table's entries one after the other, in its order.
    const Renderer& renderer = *app.Renderer;
    std::vector<std::string> registered;
    for (int i = 0; i < renderer.TextureCount; ++i)
        registered.push_back(renderer.Textures[i]->Name);
    const auto at = [&](const char* name) {
        return std::find_if(registered.begin(), registered.end(),
                            [&](const std::string& entry) { return SameNoCase(entry.c_str(), name); }) -
               registered.begin();
    };
    const std::ptrdiff_t first = at(kSharedTextures[0]);
    ASSERT_LT(first, static_cast<std::ptrdiff_t>(registered.size()));
    for (std::size_t i = 0; i < sizeof(kSharedTextures) / sizeof(kSharedTextures[0]); ++i)
        EXPECT_EQ(at(kSharedTextures[i]), first + static_cast<std::ptrdiff_t>(i))
            << kSharedTextures[i] << " is not entry " << i << " of the table's run in the registry";
    // The models' own pictures come after the table's textures.
    const std::ptrdiff_t last =
        first + static_cast<std::ptrdiff_t>(sizeof(kSharedTextures) / sizeof(kSharedTextures[0]));
    EXPECT_GT(static_cast<std::ptrdiff_t>(registered.size()), last) << "the models registered no pictures";
    ASSERT_GE(renderer.ModelCount, 3);

    // The sound cache holds the table's sounds in its order, and nothing before them.
    const SoundSystem& sound = *app.Sound;
    ASSERT_GE(sound.SampleCount, 10);
    for (std::size_t i = 0; i < sizeof(kSharedSounds) / sizeof(kSharedSounds[0]); ++i)
        EXPECT_TRUE(SameNoCase(sound.Samples[i]->Name, kSharedSounds[i]))
            << "sample " << i << " is " << sound.Samples[i]->Name << ", the table has " << kSharedSounds[i];

    // The log shows the same: the table's textures are read one after the other in its order, the models'
    // pictures after them.
    std::vector<std::string> read;
    const std::string log = ImageFiles::LogText();
    const std::string reading = "Loading 2D Texture :";
    for (std::size_t at = log.find(reading); at != std::string::npos; at = log.find(reading, at + 1)) {
        const std::string line = log.substr(at + reading.size(), log.find('\n', at) - at - reading.size());
        const std::string name = line.substr(line.find_last_of('\\') + 1);
        read.push_back(name.substr(0, name.find(" - ")));
    }
    std::size_t firstRead = 0;
    while (firstRead < read.size() && !SameNoCase(read[firstRead].c_str(), kSharedTextures[0]))
        ++firstRead;
    const std::size_t tableSize = sizeof(kSharedTextures) / sizeof(kSharedTextures[0]);
    ASSERT_GT(read.size(), firstRead + tableSize)
        << "the table's textures were not all read, or nothing after them";
    for (std::size_t i = 0; i < tableSize; ++i)
        EXPECT_TRUE(SameNoCase(read[firstRead + i].c_str(), kSharedTextures[i]))
            << "read " << read[firstRead + i] << " where the table has " << kSharedTextures[i];
}

TEST_F(AppTest, MissingSwitchesLeaveGrassAndShadowsOff) {
    // The constructor has them on; Init switches them off unless the settings say otherwise.
    EXPECT_TRUE(App().DrawGras);
    ASSERT_TRUE(Harness.Start());
    EXPECT_FALSE(App().DrawGras);
    EXPECT_FALSE(App().DrawShadow);
}

TEST(AppStartTest, CardWithoutVertexShadersGetsTheWarningAndGoesOn) {
    AppHarness harness(NullProfile::WithShaders(0, 0, 2, 0));
    ASSERT_TRUE(harness.Start());
    const auto& boxes = harness.Backends.Window.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "No shaders supported on this graphic adapter!");
    EXPECT_EQ(boxes[0].caption, "Error");
    EXPECT_EQ(boxes[0].icon, MessageBoxIcon::Error);
    EXPECT_EQ(boxes[0].owner, harness.App->Window);
    // Start-up goes on: resources and the player are there.
    EXPECT_NE(harness.App->Player, nullptr);
    EXPECT_NE(harness.App->LogoTexture, nullptr);

    // Vertex shaders are what counts: a card with pixel shaders only is still warned about, one with vertex
    // shaders only is not.
    AppHarness vertexOnly(NullProfile::WithShaders(1, 1, 0, 0));
    ASSERT_TRUE(vertexOnly.Start());
    EXPECT_TRUE(vertexOnly.Backends.Window.Boxes().empty());
}

TEST(AppStartTest, FailedEngineStartEndsInitAtOnce) {
    AppHarness harness;
    harness.Backends.Graphics().FailCreateDevice = true;
    EXPECT_FALSE(harness.Start());
    EXPECT_EQ(harness.App->Player, nullptr);
    EXPECT_EQ(harness.App->CrosshairTexture, nullptr);
}

TEST(AppStartTest, FailedStartOfTheProgramLeavesTheSettingsFileAsItWas) {
    AppHarness harness;
    mkdir("TEXTURES", 0755);  // a data set is there: the start itself fails
    const char* settings = "DrawGras=FALSE;\nDrawShadow=FALSE;\nVSync=FALSE;\nLanguage=1;\n";
    WriteText("settings.cfg", settings);
    harness.Backends.Graphics().FailCreateDevice = true;
    EXPECT_EQ(MyEngine::RunProgram(harness.App.get()), 1) << "a failed 3D start is a failure of the program";
    // The box of the failed start is the engine's, as it was.
    const auto& boxes = harness.Backends.Window.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "3D Umgebung konnte nicht initialisiert werden!\nProgramm wird beendet!");
    EXPECT_EQ(ReadText("settings.cfg"), settings);
    EXPECT_EQ(ImageFiles::LogText().find("Release MyEngine\n"), std::string::npos);
}

// Removes a file or an empty folder of the working folder, whatever its letter case.
void RemoveNoCase(const char* name) {
    for (std::string found = FileSystem::FindFile(name); !found.empty(); found = FileSystem::FindFile(name))
        if (std::remove(found.c_str()) != 0) {
            ADD_FAILURE() << "cannot remove " << found;
            return;
        }
}

TEST(AppStartTest, WithoutADataSetThePlayerIsToldWhereAndHowToMakeItAndNothingIsWritten) {
    SystemInfo::OverrideUserDefaultLangId(0x0409);
    AppHarness harness;
    RemoveNoCase("mission01.lvl");
    RemoveNoCase("TEXTURES");
    ASSERT_FALSE(MyEngine::DataSetPresent());
    testing::internal::CaptureStderr();
    const int result = MyEngine::RunProgram(harness.App.get());
    const std::string said = testing::internal::GetCapturedStderr();
    SystemInfo::OverrideUserDefaultLangId(-1);
    EXPECT_EQ(result, 1) << "the program ends with a failure";

    const std::string folder = FileSystem::WorkingFolder();
    const auto& boxes = harness.Backends.Window.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "No game data");
    EXPECT_EQ(boxes[0].icon, MessageBoxIcon::Error);
    for (const std::string& text : {boxes[0].text, said}) {
        SCOPED_TRACE(text);
        EXPECT_NE(text.find("No game data found in the folder\n" + folder + "\n"), std::string::npos)
            << "the folder searched, on a line of its own";
        EXPECT_NE(text.find("scripts/play"), std::string::npos);
        EXPECT_NE(text.find("build/makedata DIR and start the game in DIR"), std::string::npos);
    }
    // Nothing was started, so nothing was written into the folder.
    EXPECT_EQ(harness.App->Renderer, nullptr);
    EXPECT_EQ(harness.App->Player, nullptr);
    EXPECT_FALSE(FileSystem::Exists("settings.cfg"));
}

// The lines of a text.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Every line of the box without a data set fits a small screen (a box of 1024 pixels holds about 110
// characters of its font), except the folder's own line, which holds the folder and nothing else.
TEST(AppStartTest, TheBoxWithoutADataSetIsBrokenIntoLinesThatFitASmallScreen) {
    constexpr std::size_t kLongestLine = 72;
    for (const int userLanguage : {0x0409, 0x0407}) {
        SCOPED_TRACE(userLanguage);
        SystemInfo::OverrideUserDefaultLangId(userLanguage);
        AppHarness harness;
        RemoveNoCase("mission01.lvl");
        RemoveNoCase("TEXTURES");
        testing::internal::CaptureStderr();
        EXPECT_EQ(MyEngine::RunProgram(harness.App.get()), 1);
        testing::internal::GetCapturedStderr();
        SystemInfo::OverrideUserDefaultLangId(-1);
        const auto& boxes = harness.Backends.Window.Boxes();
        ASSERT_EQ(boxes.size(), 1u);
        const std::string folder = FileSystem::WorkingFolder();
        const std::vector<std::string> lines = Lines(boxes[0].text);
        EXPECT_GE(lines.size(), 5u);
        int folderLines = 0;
        for (const std::string& line : lines) {
            if (line == folder) {
                ++folderLines;
                continue;
            }
            EXPECT_LE(line.size(), kLongestLine) << "\"" << line << "\"";
        }
        EXPECT_EQ(folderLines, 1) << boxes[0].text;
    }
}

TEST(AppStartTest, ADataSetIsTheFirstLevelFileOrTheTexturesFolderInAnyLetterCase) {
    AppHarness harness;
    struct Case {
        const char* make;
        bool folder;
        bool present;
    };
    const Case cases[] = {
        {nullptr, false, false}, {"mission01.lvl", false, true}, {"MISSION01.LVL", false, true},
        {"TEXTURES", true, true}, {"textures", true, true},      {"mission02.lvl", false, false},
        {"OBJECTS", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.make != nullptr ? c.make : "nothing");
        for (const char* name : {"mission01.lvl", "mission02.lvl", "TEXTURES", "OBJECTS"})
            RemoveNoCase(name);
        if (c.make != nullptr && c.folder)
            mkdir(c.make, 0755);
        else if (c.make != nullptr)
            WriteText(c.make, "");
        EXPECT_EQ(MyEngine::DataSetPresent(), c.present);
    }
    for (const char* name : {"mission01.lvl", "mission02.lvl", "TEXTURES", "OBJECTS"})
        RemoveNoCase(name);
}

TEST(AppStartTest, ALanguageTheTablesDoNotHaveGivesThePlayersOwnWithItsTextsAndIsWrittenBackAsIt) {
    struct Case {
        const char* file;
        int userLanguage;  // the system's language id
        int language;
    };
    for (const Case& c : {Case{"Language=7;\n", 0x0409, 1}, Case{"Language=7;\n", 0x0407, 0},
                          Case{"Language=-3;\n", 0x0409, 1}}) {
        SCOPED_TRACE(c.file);
        SCOPED_TRACE(c.userLanguage);
        SystemInfo::OverrideUserDefaultLangId(c.userLanguage);
        {
            AppHarness harness;
            WriteText("settings.cfg", c.file);
            ASSERT_TRUE(harness.Start());
            EXPECT_EQ(GetLanguage(), c.language);
            // The menus, the slot rows and the quit question have their words.
            EXPECT_STRNE(UiText(UiQuitMission), "");
            EXPECT_STRNE(UiText(UiNewGame), "");
            SaveSlot slot(harness.App.get(), 0);
            EXPECT_STRNE(slot.DateText(), "");
            harness.Finish();
            const std::string saved = ReadText("settings.cfg");
            EXPECT_NE(saved.find("Language=" + std::to_string(c.language) + ";"), std::string::npos) << saved;
        }
        SystemInfo::OverrideUserDefaultLangId(-1);
    }
    SetLanguage(0);
}

TEST_F(AppTest, DestructorWritesItsSettingsFirstThenTheEngineReleases) {
    ASSERT_TRUE(Harness.Start());
    App().DrawShadow = true;
    App().DrawGras = false;
    SetLanguage(1);
    Harness.Finish();
    const std::string saved = ReadText("settings.cfg");
    EXPECT_EQ(saved.rfind("DrawShadow=TRUE;\nDrawGras=FALSE;\nLanguage=1;\nTextureCompression=", 0), 0u) << saved;
    const std::string log = ImageFiles::LogText();
    const std::size_t mine = log.find("Release MyEngine\n");
    ASSERT_NE(mine, std::string::npos);
    EXPECT_LT(mine, log.find("Engine Release!\n"));
}

TEST_F(AppTest, StartLevelMakesTheLevelAndMissionAndPlacesThePlayer) {
    ASSERT_TRUE(Harness.Start());
    EXPECT_FLOAT_EQ(App().DifficultyFactor, 1.0f);
    App().Player->Placement.position.Set(1.0f, 2.0f, 3.0f);
    SetLanguage(1);
    App().StartLevel(2);

    EXPECT_FLOAT_EQ(App().DifficultyFactor, 1.2f);
    ASSERT_NE(App().CurrentLevel, nullptr);
    EXPECT_EQ(static_cast<Level*>(App().CurrentLevel), App().World);
    EXPECT_EQ(App().Terrain, App().CurrentLevel->Terrain);
    ASSERT_NE(App().Mission, nullptr);
    ASSERT_NE(App().AlliesObjective, nullptr);

    // The player is in play at the mission's start point.
    bool listed = false;
    for (int i = 0; i < App().World->ObjectCount; ++i)
        listed = listed || App().World->Objects[i] == App().Player;
    EXPECT_TRUE(listed);
    const CampaignMission* mission = static_cast<CampaignMission*>(App().Mission);
    EXPECT_FLOAT_EQ(App().Player->RespawnPoint.x, mission->StartPoint.x);
    EXPECT_FLOAT_EQ(App().Player->Placement.position.x, mission->StartPoint.x);
    EXPECT_FLOAT_EQ(App().Player->Placement.position.y, mission->StartPoint.y);
    EXPECT_FLOAT_EQ(App().Player->Placement.position.z, mission->StartPoint.z);
    EXPECT_EQ(App().CurrentLevel->RainOn, mission->Rain);
    EXPECT_EQ(App().CurrentLevel->StormOn, mission->Storm);

    // The English loading picture and the mission's level file were asked for.
    const std::string log = ImageFiles::LogText();
    EXPECT_NE(log.find("load02_e.bmp"), std::string::npos) << log;
    EXPECT_EQ(log.find("load02.bmp"), std::string::npos);
}

TEST_F(AppTest, LoadingPictureIsDrawnOverTheWholeScreenThenReleased) {
    TestImages::WritePattern("load05.bmp", 4, 4);
    ASSERT_TRUE(Harness.Start());
    DeviceLog& calls = Harness.Device()->Log();
    calls.KeepVertices = true;
    calls.ClearCalls();
    const int presents = calls.Count(DeviceCall::Present);
    SetLanguage(0);
    App().StartLevel(5);
    EXPECT_FLOAT_EQ(App().DifficultyFactor, 1.5f);
    ASSERT_GE(calls.DrawCount(), 1);
    const DrawRecord& picture = calls.Draws[0];
    EXPECT_EQ(picture.State.RenderState(D3DRS_ALPHABLENDENABLE), 0u);
    EXPECT_FLOAT_EQ(picture.VertexFloat(0, 0), -1.0f);
    EXPECT_FLOAT_EQ(picture.VertexFloat(0, 4), 1.0f);
    EXPECT_FLOAT_EQ(picture.VertexFloat(2, 0), 1.0f);
    EXPECT_FLOAT_EQ(picture.VertexFloat(2, 4), -1.0f);
    // The picture, the logo, then one present; no clear first.
    ASSERT_GE(calls.DrawCount(), 2);
    EXPECT_EQ(calls.Draws[1].State.RenderState(D3DRS_DESTBLEND), static_cast<DWORD>(D3DBLEND_ONE));
    EXPECT_FLOAT_EQ(calls.Draws[1].VertexFloat(0, 0), -0.9f);
    EXPECT_EQ(calls.Count(DeviceCall::Present) - presents, 1);
    EXPECT_EQ(calls.Count(DeviceCall::Clear), 0);
    // The picture is not kept in the registry.
    for (int i = 0; i < App().Renderer->TextureCount; ++i)
        EXPECT_STRNE(App().Renderer->Textures[i]->Name, "load05.bmp");
    EXPECT_NE(picture.State.TextureId(0), 0u);
}

class CampaignTest : public AppTest {
protected:
    void SetUp() override {
        SoundFiles::MakeFolder("sounds");
        SoundFiles::WriteWave("sounds/game.wav", SoundFiles::WaveShape());
        SoundFiles::WriteWave("sounds/WindLoop Stereo.WAV", SoundFiles::WaveShape());
        ASSERT_TRUE(Harness.Start());
        App().Menu = new Menu(&App());
    }
    GameMission* Script() { return static_cast<GameMission*>(App().Mission); }
    ScriptedInput& Keys() { return Harness.Backends.Script(); }
};

TEST_F(CampaignTest, QuittingAMissionReturnsWithoutAdvancing) {
    App().Player->Mission = 5;
    SaveSlot slot(&App(), 4);
    App().ActiveSaveSlot = &slot;
    bool inMission = false;
    bool musicPlaying = false;
    Keys().Frame().Do([&] {
        inMission = App().InMission;
        musicPlaying = App().GameMusic != nullptr;
    });
    // Escape asks the question; Return answers yes.
    Keys().Frame().Tap(DIK_ESCAPE).Tap(DIK_RETURN);
    App().PlayMission();
    App().ActiveSaveSlot = nullptr;
    EXPECT_FALSE(std::ifstream(SaveSlot::FileName(4)).good());   // nothing saved
    EXPECT_TRUE(inMission);
    EXPECT_TRUE(musicPlaying);
    EXPECT_EQ(App().Player->Mission, 5);
    EXPECT_FALSE(App().ContinueCampaign);
    EXPECT_FALSE(App().QuitFlag);
    EXPECT_FALSE(App().InMission);
    EXPECT_EQ(App().GameMusic, nullptr);
    EXPECT_EQ(App().Mission, nullptr);
    EXPECT_EQ(App().World, nullptr);
    EXPECT_EQ(App().CurrentLevel, nullptr);
}

TEST_F(CampaignTest, WonMissionAdvancesAndGoesOn) {
    App().Player->Mission = 1;
    SaveSlot slot(&App(), 3);
    App().ActiveSaveSlot = &slot;
    Keys().Frame().Do([&] {
        Script()->AccomplishedFirst = true;
        App().EndTime = GameClock::Now() + 5000;
    });
    Keys().Frame().Advance(6000);
    App().PlayMission();
    App().ActiveSaveSlot = nullptr;
    EXPECT_EQ(App().Player->Mission, 2);
    EXPECT_TRUE(App().ContinueCampaign);
    // The progress went to the active slot's file.
    EXPECT_TRUE(slot.InUse);
    EXPECT_EQ(slot.Record.Mission, 2);
    SaveSlot readBack(&App(), 3);
    ASSERT_TRUE(readBack.Read());
    EXPECT_EQ(readBack.Record.Mission, 2);
    EXPECT_EQ(App().Mission, nullptr);
    EXPECT_EQ(App().World, nullptr);
}

TEST_F(CampaignTest, LostMissionEndsSevenSecondsAfterTheLastLife) {
    App().Player->Mission = 3;
    std::uint32_t deadAt = 0;
    Keys().Frame().Do([&] {
        App().Player->Health = 0.0f;
        App().Player->Lives = 0;
        deadAt = GameClock::Now();
    });
    Keys().Frame().Do([&] { EXPECT_EQ(App().EndTime, deadAt + 7000); });
    Keys().Frame().Advance(6999);
    Keys().Frame().Do([&] { EXPECT_EQ(App().EndTime, deadAt + 7000); }).Advance(2);
    App().PlayMission();
    EXPECT_EQ(App().Player->Mission, 3);
    EXPECT_FALSE(App().ContinueCampaign);
}

TEST_F(CampaignTest, TheAlliesObjectiveLastsTheWholeMissionAndGoesWithItsLevel) {
    App().Player->Mission = 2;
    std::vector<const AlliesUnhurtObjective*> seen;
    for (int i = 0; i < 3; ++i)
        Keys().Frame().Do([&] { seen.push_back(App().AlliesObjective); });
    Keys().Frame().Tap(DIK_ESCAPE).Tap(DIK_RETURN);
    App().PlayMission();
    ASSERT_EQ(seen.size(), 3u);
    ASSERT_NE(seen[0], nullptr);
    EXPECT_EQ(seen[1], seen[0]);
    EXPECT_EQ(seen[2], seen[0]);
    // Its level is gone: so is the objective that counted its allies.
    EXPECT_EQ(App().World, nullptr);
    EXPECT_EQ(App().AlliesObjective, nullptr);
}

TEST_F(CampaignTest, AlliesTheHudCountsHurtSlowThePlayersManaUntilTheMissionEnds) {
    App().Player->Mission = 2;
    Building* allies[3] = {};
    int counted = -1;
    int worldCount = -1;
    float regen = -1.0f;
    Keys().Frame().Do([&] {
        // Three buildings of the player's side, two of them badly hurt.
        for (Building*& ally : allies) {
            ally = new Building(&App());
            App().CurrentLevel->Adopt(ally);
            App().CurrentLevel->AddObject(ally);
        }
        allies[0]->Health = 0.5f * allies[0]->MaxHealth;
        allies[1]->Health = 0.5f * allies[1]->MaxHealth;
    });
    // That frame's HUD counts them; the next frame's player update reads the count.
    Keys().Frame();
    Keys().Frame().Do([&] {
        counted = App().AlliesObjective->HurtCount;
        worldCount = App().AlliesHurtCount;
        regen = App().Player->ManaRegen;
    });
    Keys().Frame().Tap(DIK_ESCAPE).Tap(DIK_RETURN);
    App().PlayMission();
    EXPECT_EQ(counted, 2);
    EXPECT_EQ(worldCount, 2);
    EXPECT_NEAR(regen, 0.01f * 0.9f * 0.9f, 1e-7f);
    // The objective went with its level: nobody counts as hurt any more.
    EXPECT_EQ(App().AlliesHurtCount, 0);
}

TEST_F(CampaignTest, WinningTheFifthShowsTheEndScreenAndCreditsThenStops) {
    App().Player->Mission = 5;
    SaveSlot slot(&App(), 0);
    App().ActiveSaveSlot = &slot;
    int savedBeforeEndScreen = 0;
    Keys().Frame().Do([&] {
        Script()->AccomplishedFirst = true;
        App().EndTime = GameClock::Now() + 10;
    });
    Keys().Frame().Advance(20);
    // The end picture and the credits each wait for Return; mission 6 is saved before they run.
    Keys().Frame().Do([&] {
        SaveSlot readBack(&App(), 0);
        savedBeforeEndScreen = readBack.Read() ? readBack.Record.Mission : -1;
    });
    Keys().Tap(DIK_RETURN).Frame().Tap(DIK_RETURN);
    App().PlayMission();
    App().ActiveSaveSlot = nullptr;
    EXPECT_EQ(savedBeforeEndScreen, 6);
    EXPECT_EQ(App().Player->Mission, 6);
    EXPECT_FALSE(App().ContinueCampaign);
    EXPECT_LE(Keys().FramesLeft(), 1);
}

TEST_F(CampaignTest, ClosedWindowEndsTheMissionWithoutTheQuestionAndTheCampaign) {
    App().Player->Mission = 1;
    Keys().Frame().Do([&] { Harness.Backends.Window.RequestClose(App().Window); });
    App().PlayMission();
    EXPECT_TRUE(App().WindowDestroyed);
    EXPECT_EQ(App().World, nullptr);
    // The campaign loop and the main menu end at once as well.
    App().RunCampaign();
    EXPECT_EQ(App().World, nullptr);
}

TEST_F(CampaignTest, WindowClosedDuringTheMainMenuEndsTheCampaign) {
    Keys().Frame().Do([&] { Harness.Backends.Window.RequestClose(App().Window); });
    App().RunCampaign();
    EXPECT_TRUE(App().WindowDestroyed);
    EXPECT_EQ(App().World, nullptr);
}

TEST_F(CampaignTest, LeavingTheMainMenuEndsTheCampaign) {
    Keys().Frame().Tap(DIK_ESCAPE).Tap(DIK_RETURN);
    App().RunCampaign();
    EXPECT_EQ(App().World, nullptr);
    EXPECT_EQ(App().Mission, nullptr);
}

class KeysTest : public AppTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(Harness.Start());
        App().Menu = new Menu(&App());
    }
    ScriptedInput& Keys() { return Harness.Backends.Script(); }
    // One run of the per-frame key handling (one poll).
    void Frame() { App().Update(); }
};

TEST_F(KeysTest, TogglesAndHeldKeys) {
    const bool grass = App().DrawGras;
    const bool shadow = App().DrawShadow;
    Keys().Frame().Tap(DIK_M);           // frames 1, 2
    Keys().Frame().Tap(DIK_G);           // 3, 4
    Keys().Frame().Tap(DIK_H);           // 5, 6
    Keys().Frame().Down(DIK_TAB);        // 7
    Keys().Frame().Up(DIK_TAB);          // 8
    Keys().Frame().Tap(DIK_M);           // 9, 10
    Frame();
    EXPECT_FALSE(App().HudVisible);
    EXPECT_FALSE(App().MessagesOn);
    Frame();
    EXPECT_FALSE(App().HudVisible);     // a held key toggles once
    Frame();
    Frame();
    EXPECT_NE(App().DrawGras, grass);
    Frame();
    Frame();
    EXPECT_NE(App().DrawShadow, shadow);
    Frame();
    EXPECT_TRUE(App().MapScreen);
    Frame();
    EXPECT_FALSE(App().MapScreen);
    Frame();
    EXPECT_TRUE(App().HudVisible);
    EXPECT_TRUE(App().MessagesOn);
    EXPECT_FALSE(App().QuitFlag);
}

TEST_F(KeysTest, TheGamesTerrainFollowsTheShadowSwitch) {
    GameLevel level(&App());
    GameGround ground(&level, &App());
    App().DrawShadow = false;
    EXPECT_FALSE(ground.ShadowsOn());
    Keys().Frame().Tap(DIK_H);
    Frame();
    EXPECT_TRUE(ground.ShadowsOn());
    Frame();
    EXPECT_TRUE(ground.ShadowsOn());
    // Without an application there are no shadows.
    GameGround alone(&level, nullptr);
    EXPECT_FALSE(alone.ShadowsOn());
    level.Release();
}

TEST_F(KeysTest, HoldingDPutsTheCameraBehindThePlayer) {
    App().CameraOrbit.Turn(40.0f, Vector(0.0f, 1.0f, 0.0f));
    App().CameraOrbit.position.Set(3.0f, 4.0f, 5.0f);
    Keys().Frame().Down(DIK_D);
    Frame();
    EXPECT_FLOAT_EQ(App().CameraOrbit.forward.z, 1.0f);
    EXPECT_FLOAT_EQ(App().CameraOrbit.right.x, 1.0f);
    EXPECT_FLOAT_EQ(App().CameraOrbit.position.x, 0.0f);
}

TEST_F(KeysTest, PauseStopsTheGameClockUntilPComesAgain) {
    const std::uint32_t before = GameClock::Now();
    // P pressed; three polls in the pause with time passing; Escape pressed and let go during the pause;
    // then P again.
    Keys().Frame().Down(DIK_P);
    Keys().Frame().Up(DIK_P).Advance(1000);
    Keys().Frame().Down(DIK_ESCAPE).Advance(1000);
    Keys().Frame().Up(DIK_ESCAPE).Advance(1000);
    Keys().Frame().Down(DIK_P).Advance(500);
    Frame();
    EXPECT_EQ(Keys().FramesLeft(), 0);
    EXPECT_EQ(GameClock::Now(), before);
    // Escape let go during the pause is not seen afterwards.
    Keys().Frame().Up(DIK_P);
    Frame();
    EXPECT_FALSE(App().QuitFlag);
}

TEST_F(KeysTest, AWindowClosedDuringThePauseEndsItAndTheMission) {
    const std::uint32_t before = GameClock::Now();
    std::uint32_t firstPass = 0;
    std::uint32_t atClose = 0;
    Keys().Frame().Down(DIK_P);
    Keys().Frame().Up(DIK_P).Do([&] { firstPass = SystemClock::Ticks(); });
    Keys().Frame();
    Keys().Frame().Do([&] {
        atClose = SystemClock::Ticks();
        Harness.Backends.Window.RequestClose(App().Window);
    });
    // No P comes again: the pause must end through the window, not through the keys.
    Frame();
    EXPECT_TRUE(App().WindowDestroyed);
    EXPECT_TRUE(App().QuitFlag);
    EXPECT_EQ(GameClock::Now(), before);
    // The two passes before the close each waited a few milliseconds (on the fake clock) instead of spinning.
    EXPECT_GE(atClose - firstPass, 2u);
    EXPECT_LE(atClose - firstPass, 100u);
}

TEST_F(KeysTest, OptionsDialogRunsWithTheClockPaused) {
    const std::uint32_t before = GameClock::Now();
    Keys().Frame().Down(DIK_O);
    Keys().Frame().Up(DIK_O).Advance(1000);
    Keys().Frame().Down(DIK_ESCAPE).Advance(1000);   // leaves the dialog once it is let go
    Keys().Frame().Advance(1000);
    Keys().Frame().Up(DIK_ESCAPE).Advance(1000);
    Frame();
    EXPECT_EQ(GameClock::Now(), before);
    // The Escape that closed the dialog does not also ask to quit the mission.
    EXPECT_FALSE(App().QuitFlag);
}

TEST_F(KeysTest, QuitQuestionAnsweredNoGoesOnWithoutLosingTime) {
    const std::uint32_t before = GameClock::Now();
    Keys().Frame().Down(DIK_ESCAPE);
    Keys().Frame().Up(DIK_ESCAPE).Advance(3000);
    Keys().Frame().Down(DIK_ESCAPE).Advance(3000);   // Escape in the question answers no
    Frame();
    EXPECT_EQ(Keys().FramesLeft(), 0);
    EXPECT_FALSE(App().QuitFlag);
    EXPECT_EQ(GameClock::Now(), before);

    Keys().Frame().Up(DIK_ESCAPE);
    Keys().Frame().Down(DIK_ESCAPE);
    Keys().Frame().Up(DIK_ESCAPE).Down(DIK_RETURN);  // yes
    Frame();
    Frame();
    EXPECT_TRUE(App().QuitFlag);
}

TEST_F(KeysTest, ReturnRevivesADeadPlayerWithLivesLeft) {
    App().Player->Health = 0.0f;
    App().Player->Lives = 2;
    Keys().Frame().Frame().Down(DIK_RETURN);
    Frame();
    EXPECT_FLOAT_EQ(App().Player->Health, 0.0f);    // not without Return
    EXPECT_EQ(App().EndTime, 0u);                   // lives left: no end
    Frame();
    EXPECT_GT(App().Player->Health, 0.0f);
    EXPECT_EQ(App().Player->Lives, 1);
    EXPECT_EQ(App().EndTime, 0u);
}

TEST_F(KeysTest, DeadPlayerWithoutLivesSchedulesTheEndOnce) {
    App().Player->Health = 0.0f;
    App().Player->Lives = 0;
    Keys().Frame().Frame().Advance(2000).Down(DIK_RETURN);
    const std::uint32_t now = GameClock::Now();
    Frame();
    EXPECT_EQ(App().EndTime, now + 7000);
    Frame();
    EXPECT_EQ(App().EndTime, now + 7000);
    EXPECT_FLOAT_EQ(App().Player->Health, 0.0f);   // Return does nothing without lives
}

// Mission 1 of the generated data set in the real frame loop, the player holding W, TAB and the left button;
// the window loses the focus and the keys and the button are let go in the other window, where the game never
// hears of it, while the mission goes on.
TEST(UnfocusedMissionTest, WhatWasHeldWhenTheFocusWentIsLetGoWhileTheMissionGoesOn) {
    ScratchFolder folder;
    ASSERT_NO_FATAL_FAILURE(DataSet::LinkHere());
    WriteText("settings.cfg", "Language=1;\n");
    SystemClock::UseFake(100000);
    PolledBackends backends;
    auto app = std::make_unique<MyEngine>(&backends);
    ASSERT_TRUE(app->Init());
    backends.Device()->Log().Paused = true;
    app->StartLevel(1);
    app->Reset();
    ::Player* hero = app->Player;
    hero->Invulnerable = true;

    constexpr int kFocusLostAt = 60;
    constexpr int kLastFrame = 120;
    struct Seen {
        bool wHeld = false;
        bool flying = false;      // the throttle forward
        bool map = false;
        int casts = 0;            // frames in which a spell was cast
    };
    Seen focused;
    Seen unfocused;
    int frame = 0;
    std::uint32_t lastShotTime = hero->NextShotTime;
    PolledInput& input = backends.Input();
    input.OnPoll = [&] {
        SystemClock::AdvanceFake(16);
        // What the last frame did with the input of the poll before it.
        if (frame > 1) {
            Seen& seen = frame <= kFocusLostAt ? focused : unfocused;
            // The first frame without the focus still acts on the last poll with it.
            if (frame != kFocusLostAt + 1) {
                seen.wHeld = seen.wHeld || app->Input->KeyDown(DIK_W);
                seen.flying = seen.flying || hero->Throttle > 0.0f;
                seen.map = seen.map || app->MapScreen;
                seen.casts += hero->NextShotTime != lastShotTime ? 1 : 0;
            }
        }
        lastShotTime = hero->NextShotTime;
        hero->Mana = hero->MaxMana;
        ++frame;
        if (frame == 1) {
            input.SetKey(DIK_W, true);
            input.SetKey(DIK_TAB, true);
            input.SetButton(0, true);
        } else if (frame == kFocusLostAt) {
            input.SetFocus(false);
        } else if (frame == kLastFrame) {
            app->QuitFlag = true;
        }
    };
    app->Run();

    EXPECT_EQ(frame, kLastFrame) << "the mission goes on";
    EXPECT_TRUE(focused.wHeld);
    EXPECT_TRUE(focused.flying);
    EXPECT_TRUE(focused.map);
    EXPECT_GT(focused.casts, 1);
    EXPECT_FALSE(unfocused.wHeld) << "W reads as let go without the focus";
    EXPECT_FALSE(unfocused.flying) << "the avatar flies on";
    EXPECT_FALSE(unfocused.map) << "the map stays up";
    EXPECT_EQ(unfocused.casts, 0) << "the left button keeps casting";
    EXPECT_EQ(hero->FlightState, ::Player::FlightHovering);
    FreeApplication(app);
    SystemClock::UseReal();
}

class MessagesTest : public AppTest {
protected:
    void SetUp() override {
        TestImages::WriteFont("font.bmp");
        ASSERT_TRUE(Harness.Start());
        calls = &Harness.Device()->Log();
        calls->KeepVertices = true;
    }
    // The lowest y and the colour of the first vertex of each text drawn since the log was cleared.
    struct Line {
        float y;
        std::uint32_t colour;
    };
    std::vector<Line> Lines() const {
        std::vector<Line> lines;
        int callBefore = -1;
        for (const DrawRecord& draw : calls->Draws) {
            // A shadowed text is two passes; each line's main pass is the second of two scene pairs. Keep the
            // first glyph of every pass and take every second pass.
            if (draw.CallIndex == callBefore + 1) {
                callBefore = draw.CallIndex;
                continue;
            }
            callBefore = draw.CallIndex;
            lines.push_back({draw.VertexFloat(0, 4), draw.VertexDword(0, 12)});
        }
        std::vector<Line> main;
        for (std::size_t i = 1; i < lines.size(); i += 2)
            main.push_back(lines[i]);
        return main;
    }
    DeviceLog* calls = nullptr;
};

TEST_F(MessagesTest, NewestAtTheBottomAndFadingInTheLastSecond) {
    App().AddMessage("A", 0xFF00FF00u);
    SystemClock::AdvanceFake(100);
    App().AddMessage("B", 0xFF00FF00u);
    SystemClock::AdvanceFake(100);
    App().AddMessage("C", 0xFF00FF00u);
    calls->ClearCalls();
    App().DrawMessages();
    std::vector<Line> lines = Lines();
    ASSERT_EQ(lines.size(), 3u);
    // Each glyph quad's lowest edge is the line's centre less half the size (0.025).
    EXPECT_NEAR(lines[0].y, -0.93f - 0.025f, 1e-5f);           // C, the newest
    EXPECT_NEAR(lines[2].y, -0.93f + 0.13f - 0.025f, 1e-5f);   // A, the oldest at -0.80
    EXPECT_EQ(lines[0].colour, 0xFF00FF00u);

    // A was added at t: at t + 9500 it is half transparent, B and C a little less.
    SystemClock::AdvanceFake(9300);
    calls->ClearCalls();
    App().DrawMessages();
    lines = Lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NEAR(static_cast<double>(lines[2].colour >> 24), 127.5, 1.0);
    EXPECT_EQ(lines[2].colour & 0xFFFFFFu, 0x00FF00u);

    // After t + 10000 A is dropped from the list; B moves to the top.
    SystemClock::AdvanceFake(501);
    calls->ClearCalls();
    App().DrawMessages();
    EXPECT_EQ(App().MessageCount, 2);
    EXPECT_STREQ(App().Messages[0].Text, "B");
    EXPECT_EQ(Lines().size(), 2u);

    // Hidden messages are neither drawn nor dropped.
    App().MessagesOn = false;
    SystemClock::AdvanceFake(5000);
    calls->ClearCalls();
    App().DrawMessages();
    EXPECT_EQ(calls->DrawCount(), 0);
    EXPECT_EQ(App().MessageCount, 2);
}

TEST_F(MessagesTest, MasterSpeechGoesToTheLastOrderAndTheMessages) {
    SetLanguage(1);
    App().ShowMasterMessage("Go to the mill!");
    EXPECT_STREQ(App().LastOrder, "Master:'Go to the mill!'");
    EXPECT_TRUE(App().NewOrders);
    ASSERT_EQ(App().MessageCount, 1);
    EXPECT_STREQ(App().Messages[0].Text, "Master:'Go to the mill!'");
    EXPECT_EQ(App().Messages[0].Colour, 0xFFFFFFFFu);
    EXPECT_NE(ImageFiles::LogText().find("Master:'Go to the mill!'"), std::string::npos);

    SetLanguage(0);
    const LocalText order = {"Zur Muehle!", "To the mill!", ""};
    App().ShowMasterText(order);
    EXPECT_STREQ(App().LastOrder, "Meister:'Zur Muehle!'");

    // A full list still keeps the order; a long one is cut to fit.
    for (int i = 0; i < Engine::kMaxMessages; ++i)
        App().AddMessage("filler", 0xFFFFFFFFu);
    App().NewOrders = false;
    std::string longText(3000, 'x');
    App().ShowMasterMessage(longText.c_str());
    EXPECT_TRUE(App().NewOrders);
    EXPECT_EQ(std::strlen(App().LastOrder), static_cast<std::size_t>(MyEngine::OrderSize - 1));
    EXPECT_EQ(std::string(App().LastOrder).rfind("Meister:'xxx", 0), 0u);
}

} // namespace
