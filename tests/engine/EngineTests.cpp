// Tests of the engine base class on the null backends: start-up order and its failure box, the start-up
// picture per language, first-run defaults, the frame pass order and what ends the loop, the frame-time
// factor, and the settings written back by the destructor.
#include "engine/Engine.h"

#include "engine/GameClock.h"
#include "engine/Input.h"
#include "engine/Language.h"
#include "engine/Level.h"
#include "engine/Log.h"
#include "engine/Mission.h"
#include "engine/Particle.h"
#include "engine/Renderer.h"
#include "engine/Settings.h"
#include "engine/SoundSystem.h"
#include "platform/SystemClock.h"
#include "platform/SystemInfo.h"
#include "platform/null/NullBackends.h"
#include "tests/support/FileText.h"
#include "tests/support/ImageFiles.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

void WriteFile(const char* name, const std::string& text)
{
    std::ofstream file(name, std::ios::binary | std::ios::trunc);
    file << text;
}

// A 24-bit BMP of one colour in the textures folder.
void WriteBmp(const char* name, int width, int height)
{
    const std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width * height), 0xFFC08040u);
    ImageFiles::WriteFile(std::string("textures/") + name, ImageFiles::Bmp24(width, height, pixels));
}

// Where a line appears in the text, or npos.
std::size_t Find(const std::string& text, const char* line) { return text.find(line); }

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SystemClock::UseFake(100000);
        SystemInfo::OverrideUserDefaultLangId(0x0409);
        WriteBmp("startup.bmp", 16, 8);    // the German picture
        WriteBmp("startup_e.bmp", 8, 4);   // the English one
    }
    void TearDown() override
    {
        engine.reset();
        SystemInfo::OverrideUserDefaultLangId(-1);
        SystemClock::UseReal();
    }

    Engine& Start()
    {
        engine = std::make_unique<Engine>(&backends);
        EXPECT_TRUE(engine->Init());
        return *engine;
    }

    // The width of every texture the device made, in order.
    std::vector<UINT> TextureWidths() const
    {
        std::vector<UINT> widths;
        for (const TextureRecord& t : backends.Device()->Log().Textures)
            widths.push_back(t.Desc.Width);
        return widths;
    }

    ScratchFolder folder;
    NullBackends backends;
    std::unique_ptr<Engine> engine;
};

TEST_F(EngineTest, InitStartsEverythingInOrderAndShowsTheEnglishPicture)
{
    Engine& e = Start();
    const std::string log = LogText();
    const std::size_t renderer = Find(log, "Init Direct3D 9...");
    const std::size_t input = Find(log, "Initiate DirectInput8");
    const std::size_t sound = Find(log, "Init Sound \n");
    ASSERT_NE(renderer, std::string::npos) << log;
    ASSERT_NE(input, std::string::npos) << log;
    ASSERT_NE(sound, std::string::npos) << log;
    EXPECT_LT(renderer, input);
    EXPECT_LT(input, sound);
    EXPECT_EQ(Find(log, "Displaymode"), std::string::npos);

    // The first run: an 800 x 600 window at 32 bits with vsync, music on, full particles.
    EXPECT_EQ(e.Renderer->Width, 800);
    EXPECT_EQ(e.Renderer->Height, 600);
    EXPECT_EQ(e.Renderer->BitDepth, 32);
    EXPECT_FALSE(e.Renderer->FullScreen);
    EXPECT_TRUE(e.Renderer->VSync);
    EXPECT_EQ(e.ParticleDetail, 100);
    EXPECT_TRUE(e.Sound->MusicOn);
    EXPECT_EQ(e.Input->Sensitivity, 50);  // not 0: the mouse must move on a first run
    EXPECT_EQ(GetLanguage(), 1);

    // One window of the configured size, the cursor hidden.
    ASSERT_NE(e.Window, nullptr);
    EXPECT_EQ(e.Window->ClassName, "Ondrel Engine Class");
    EXPECT_EQ(e.Window->Caption, "Brumwick");
    EXPECT_EQ(e.Window->Width, 800);
    EXPECT_EQ(e.Window->Height, 600);
    EXPECT_TRUE(e.Window->Visible);
    EXPECT_LT(backends.Window.CursorCount(), 0);
    EXPECT_TRUE(backends.Window.Boxes().empty());

    // The start-up picture: cleared black, drawn, released and presented.
    const DeviceLog& calls = backends.Device()->Log();
    ASSERT_FALSE(calls.Clears.empty());
    EXPECT_EQ(calls.Clears[0].Flags, static_cast<DWORD>(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER));
    const std::vector<UINT> widths = TextureWidths();
    const bool english = std::find(widths.begin(), widths.end(), 8u) != widths.end();
    const bool german = std::find(widths.begin(), widths.end(), 16u) != widths.end();
    EXPECT_TRUE(english);
    EXPECT_FALSE(german);
    EXPECT_GE(calls.Count(DeviceCall::Present), 1);
    EXPECT_GE(calls.DrawCount(), 1);

    // Two pools of 4096, emptied by the reset at the end of start-up.
    EXPECT_EQ(e.PoolCount, 2);
    EXPECT_EQ(e.FlarePool, 0);
    EXPECT_EQ(e.FlamePool, 1);
    EXPECT_EQ(e.PoolCapacity[e.FlarePool], 4096);
    EXPECT_EQ(e.PoolCapacity[e.FlamePool], 4096);
    EXPECT_EQ(e.PoolLive[e.FlarePool], 0);
    EXPECT_FLOAT_EQ(e.FrameFactor, 0.01f);
    EXPECT_EQ(e.ParticlePools[e.FlarePool][0]->Texture, e.FlareTexture);
    EXPECT_EQ(e.ParticlePools[e.FlamePool][4095]->Texture, e.FlameTexture);
}

TEST_F(EngineTest, GermanShowsTheGermanPicture)
{
    SystemInfo::OverrideUserDefaultLangId(0x0407);  // no "Language" entry: the user's language decides
    Start();
    EXPECT_EQ(GetLanguage(), 0);
    const std::vector<UINT> widths = TextureWidths();
    EXPECT_NE(std::find(widths.begin(), widths.end(), 16u), widths.end());
    EXPECT_EQ(std::find(widths.begin(), widths.end(), 8u), widths.end());
}

TEST_F(EngineTest, SettingsFileDecides)
{
    SystemInfo::OverrideUserDefaultLangId(0x0407);
    WriteFile("settings.cfg", "Language=1;\nWindowWidth=1024;\nWindowHeight=768;\nBitDepth=16;\n"
                              "FullScreen=TRUE;\nVSync=FALSE;\nParticleDetail=50;\nPlayMusic=FALSE;\n"
                              "InvertMouse=TRUE;\nMouseSensitivity=7;\n");
    Engine& e = Start();
    EXPECT_EQ(GetLanguage(), 1);
    EXPECT_EQ(e.Renderer->Width, 1024);
    EXPECT_EQ(e.Renderer->Height, 768);
    EXPECT_EQ(e.Renderer->BitDepth, 16);
    EXPECT_TRUE(e.Renderer->FullScreen);
    EXPECT_FALSE(e.Renderer->VSync);
    EXPECT_EQ(e.ParticleDetail, 50);
    EXPECT_FALSE(e.Sound->MusicOn);
    EXPECT_TRUE(e.Input->Invert);
    EXPECT_EQ(e.Input->Sensitivity, 7);  // a file that holds the key is taken as it is

    // Full screen switches the display mode first.
    const auto& requests = backends.Window.DisplayRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].hasMode);
    EXPECT_EQ(requests[0].mode.Size, 148u);
    EXPECT_EQ(requests[0].mode.Fields, DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT);
    EXPECT_EQ(requests[0].mode.BitsPerPel, 16u);
    EXPECT_EQ(requests[0].mode.PelsWidth, 1024u);
    EXPECT_EQ(requests[0].mode.PelsHeight, 768u);
    EXPECT_EQ(requests[0].flags, CDS_FULLSCREEN);
}

TEST_F(EngineTest, BadValuesInTheFileAreMended)
{
    WriteFile("settings.cfg", "WindowWidth=-5;\nWindowHeight=abc;\nParticleDetail=-40;\n");
    Engine& e = Start();
    EXPECT_EQ(e.Renderer->Width, 800);
    EXPECT_EQ(e.Renderer->Height, 600);
    EXPECT_EQ(e.ParticleDetail, 0);
    EXPECT_NE(Find(LogText(), "Bad window size"), std::string::npos);
}

// The picture's size from "settings.cfg": one the game can show and the device can draw is taken and written
// back as it was; one too small to read, too large to draw at a usable cost (a side beyond 8192, more pixels than
// 4096 x 4096) or that is no size at all gives 800 x 600 with the one line "Bad window size"; one beyond the
// device's largest back buffer (here a device whose largest texture is 2048 or 8192 a side) gives 800 x 600 with a
// line that says so. The replacement is what the device is made with and what is written back.
TEST_F(EngineTest, APictureSizeTheGameCannotShowOrTheDeviceCannotDrawIsReplacedWithALogLine)
{
    const char* const bad = "Bad window size in settings.cfg, using 800x600\n";
    struct Case {
        int width, height;
        DWORD deviceLimit;  // the device's largest texture side
        int usedWidth, usedHeight;
        const char* line;   // the log line, or null for none
    };
    const Case cases[] = {
        {16000, 10, 8192, 800, 600, bad},
        {16384, 16384, 16384, 800, 600, bad},
        {10, 10, 8192, 800, 600, bad},
        {0, 0, 8192, 800, 600, bad},
        {-640, 480, 8192, 800, 600, bad},
        {1024, 768, 8192, 1024, 768, nullptr},
        {1600, 1200, 2048, 1600, 1200, nullptr},
        {1920, 1080, 8192, 1920, 1080, nullptr},
        {640, 480, 8192, 640, 480, nullptr},      // the smallest
        {639, 480, 8192, 800, 600, bad},
        {640, 479, 8192, 800, 600, bad},
        {640, 1000, 8192, 640, 1000, nullptr},
        {3840, 2160, 8192, 3840, 2160, nullptr},
        {4096, 4096, 8192, 4096, 4096, nullptr},  // the most pixels
        {4097, 4096, 8192, 800, 600, bad},
        {4096, 4097, 8192, 800, 600, bad},
        {8192, 2048, 8192, 8192, 2048, nullptr},  // the longest side
        {8193, 480, 16384, 800, 600, bad},
        {640, 8193, 16384, 800, 600, bad},
        {2048, 1536, 2048, 2048, 1536, nullptr},  // as large as the device draws
        {2049, 1536, 2048, 800, 600, "Window size 2049x1536 is larger than the graphics device can draw (2048x2048), "
                                     "using 800x600\n"},
        {3840, 2160, 2048, 800, 600, "Window size 3840x2160 is larger than the graphics device can draw (2048x2048), "
                                     "using 800x600\n"},
        {8192, 2048, 4096, 800, 600, "Window size 8192x2048 is larger than the graphics device can draw (4096x4096), "
                                     "using 800x600\n"},
    };
    for (const Case& c : cases) {
        const std::string asked = std::to_string(c.width) + "x" + std::to_string(c.height);
        SCOPED_TRACE(asked + " on a device of " + std::to_string(c.deviceLimit) + " a side");
        WriteFile("settings.cfg", "WindowWidth=" + std::to_string(c.width) + ";\nWindowHeight=" +
                                      std::to_string(c.height) + ";\n");
        backends.Graphics().Profile.Caps.MaxTextureWidth = c.deviceLimit;
        backends.Graphics().Profile.Caps.MaxTextureHeight = c.deviceLimit;
        LogRestart();
        engine.reset();
        Engine& e = Start();
        EXPECT_EQ(e.Renderer->Width, c.usedWidth);
        EXPECT_EQ(e.Renderer->Height, c.usedHeight);
        ASSERT_NE(e.Renderer->Device, nullptr);
        ASSERT_NE(backends.Device(), nullptr);
        EXPECT_EQ(backends.Device()->PresentParameters().BackBufferWidth, static_cast<UINT>(c.usedWidth));
        EXPECT_EQ(backends.Device()->PresentParameters().BackBufferHeight, static_cast<UINT>(c.usedHeight));
        const std::string log = LogText();
        if (c.line != nullptr) {
            EXPECT_NE(log.find(c.line), std::string::npos) << log;
        }
        const bool replaced = log.find("Bad window size") != std::string::npos;
        EXPECT_EQ(replaced, c.line == bad) << log;
        const bool beyondTheDevice = log.find("than the graphics device can draw") != std::string::npos;
        EXPECT_EQ(beyondTheDevice, c.line != nullptr && c.line != bad) << log;
        engine.reset();
        const std::string saved = FileText("settings.cfg");
        const std::string written = "WindowWidth=" + std::to_string(c.usedWidth) + ";\nWindowHeight=" +
                                    std::to_string(c.usedHeight) + ";\n";
        EXPECT_EQ(saved.compare(0, written.size(), written), 0) << saved;
    }
}

TEST_F(EngineTest, ValuesNoOneCouldMeanAreHeldOrGiveTheDefaultLanguageAndTheMouseSensitivityIsTakenAsItIs)
{
    // A language the tables do not have gives the user's own language, and the particle detail is held at its
    // ends, with one log line each. The mouse sensitivity has no bounds: 0 stands the mouse still, a negative
    // value turns it the other way, and whatever the file holds is written back as it was.
    struct Case {
        const char* file;
        int userLanguage;  // the system's language id
        int sensitivity, language, particles;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {"MouseSensitivity=-1000;\nLanguage=7;\nParticleDetail=5000;\n", 0x0409, -1000, 1, 1000,
         {"Language 7 in settings.cfg is out of range, using 1\n",
          "ParticleDetail 5000 in settings.cfg is out of range, using 1000\n"}},
        {"MouseSensitivity=-1;\nLanguage=3;\nParticleDetail=-40;\n", 0x0407, -1, 0, 0,
         {"Language 3 in settings.cfg is out of range, using 0\n",
          "ParticleDetail -40 in settings.cfg is out of range, using 0\n"}},
        {"Language=-1;\n", 0x0407, 50, 0, 100, {"Language -1 in settings.cfg is out of range, using 0\n"}},
        {"Language=-1;\n", 0x0409, 50, 1, 100, {"Language -1 in settings.cfg is out of range, using 1\n"}},
        {"MouseSensitivity=501;\nLanguage=2;\nParticleDetail=1000;\n", 0x0409, 501, 2, 1000, {}},
        {"MouseSensitivity=-50;\n", 0x0409, -50, 1, 100, {}},
        // The ends of what the file can hold: the movement maths neither overflows nor wraps.
        {"MouseSensitivity=-2147483648;\n", 0x0409, INT_MIN, 1, 100, {}},
        {"MouseSensitivity=2147483647;\n", 0x0409, INT_MAX, 1, 100, {}},
        // The language's and the particles' ends and the usual sensitivities, without a word in the log.
        {"MouseSensitivity=0;\nLanguage=0;\nParticleDetail=0;\n", 0x0409, 0, 0, 0, {}},
        {"MouseSensitivity=1;\nLanguage=1;\nParticleDetail=175;\n", 0x0407, 1, 1, 175, {}},
        {"MouseSensitivity=500;\nLanguage=2;\n", 0x0407, 500, 2, 100, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        SCOPED_TRACE(c.userLanguage);
        WriteFile("settings.cfg", c.file);
        SystemInfo::OverrideUserDefaultLangId(c.userLanguage);
        LogRestart();
        engine.reset();
        Engine& e = Start();
        EXPECT_EQ(e.Input->Sensitivity, c.sensitivity);
        EXPECT_EQ(GetLanguage(), c.language);
        EXPECT_EQ(e.ParticleDetail, c.particles);
        const std::string log = LogText();
        std::size_t held = 0;
        for (std::size_t at = log.find("out of range"); at != std::string::npos; at = log.find("out of range", at + 1))
            ++held;
        EXPECT_EQ(held, c.lines.size()) << log;
        for (const std::string& line : c.lines)
            EXPECT_NE(log.find(line), std::string::npos) << line << log;
        EXPECT_EQ(log.find("MouseSensitivity"), std::string::npos) << log;
        // The mouse moved right and forward steers by what the sensitivity gives: right for a positive one, left
        // for a negative one, not at all at 0; the cursor moves the same way, up to its bounds.
        backends.InputScript().Frame().Move(10, -4);
        e.Update();
        const double factor = c.sensitivity / 50.0;
        EXPECT_FLOAT_EQ(e.Input->DeltaX, static_cast<float>(10 * factor));
        EXPECT_FLOAT_EQ(e.Input->SmoothY, static_cast<float>(-4 * factor));
        EXPECT_FLOAT_EQ(e.Input->MouseX, static_cast<float>(std::clamp(10 * factor, -250.0, 250.0)));
        EXPECT_FLOAT_EQ(e.Input->MouseY, static_cast<float>(std::clamp(4 * factor, -250.0, 250.0)));
        EXPECT_EQ(e.Input->SmoothX > 0.0f, c.sensitivity > 0);
        EXPECT_EQ(e.Input->SmoothX < 0.0f, c.sensitivity < 0);
        EXPECT_EQ(e.Input->MouseX < 0.0f, c.sensitivity < 0);
        // What is written back at the end is the value in use, the one read.
        engine.reset();
        const std::string saved = FileText("settings.cfg");
        EXPECT_NE(saved.find("MouseSensitivity=" + std::to_string(c.sensitivity) + ";"), std::string::npos) << saved;
    }
}

TEST_F(EngineTest, FailedDisplayModeIsOnlyLogged)
{
    WriteFile("settings.cfg", "FullScreen=TRUE;\n");
    backends.Window.SetDisplayChangeSucceeds(false);
    Start();
    EXPECT_NE(Find(LogText(), "Error while Setting new Displaymode!\n"), std::string::npos);
}

// The settings written at the end that cannot be written: the file is left as it was, and the log says so
// with the reason, before the engine's release.
TEST_F(EngineTest, SettingsThatCannotBeWrittenAtTheEndAreLoggedWithTheReason)
{
    struct Case {
        const char* what;
        void (*make)();
        const char* line;
    };
    const Case cases[] = {
        {"a read-only file",
         [] {
             WriteFile("settings.cfg", "WindowWidth=640;\nWindowHeight=480;\n");
             ASSERT_EQ(::chmod("settings.cfg", 0444), 0);
         },
         "settings.cfg cannot be written: Permission denied\n"},
        {"a folder of the name", [] { ASSERT_EQ(::mkdir("settings.cfg", 0755), 0); },
         "settings.cfg cannot be written: Is a directory\n"},
        {"a file that can be written", [] { WriteFile("settings.cfg", "WindowWidth=640;\n"); }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        LogRestart();
        Engine& e = Start();
        e.Renderer->Width = 1024;
        engine.reset();
        const std::string log = LogText();
        const std::size_t release = Find(log, "Engine Release!\n");
        ASSERT_NE(release, std::string::npos) << log;
        if (c.line != nullptr) {
            EXPECT_LT(Find(log, c.line), release) << log;
        } else {
            EXPECT_EQ(Find(log, "cannot be written"), std::string::npos) << log;
            EXPECT_NE(FileText("settings.cfg").find("WindowWidth=1024;"), std::string::npos);
        }
        std::filesystem::permissions("settings.cfg", std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add);
        if (c.line != nullptr && std::filesystem::is_regular_file("settings.cfg")) {
            EXPECT_EQ(FileText("settings.cfg"), "WindowWidth=640;\nWindowHeight=480;\n");
        }
        std::filesystem::remove_all("settings.cfg");
    }
}

TEST_F(EngineTest, RendererFailureShowsTheGermanBoxAndEndsStartUp)
{
    backends.Graphics().FailCreateDevice = true;
    engine = std::make_unique<Engine>(&backends);
    EXPECT_FALSE(engine->Init());
    const auto& boxes = backends.Window.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "3D Umgebung konnte nicht initialisiert werden!\nProgramm wird beendet!");
    EXPECT_EQ(boxes[0].caption, "Schwerer Fehler");
    EXPECT_EQ(boxes[0].icon, MessageBoxIcon::Error);
    EXPECT_EQ(boxes[0].owner, engine->Window);
    EXPECT_EQ(backends.Window.CursorCount(), 0);  // shown again
    EXPECT_EQ(engine->Input, nullptr);
    EXPECT_EQ(engine->Sound, nullptr);
}

TEST_F(EngineTest, WindowRegistrationFailureShowsItsBoxAndGoesOn)
{
    backends.Window.SetCanCreateWindows(false);
    engine = std::make_unique<Engine>(&backends);
    engine->Init();
    const auto& boxes = backends.Window.Boxes();
    ASSERT_GE(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Window Registration Failed!");
    EXPECT_EQ(boxes[0].caption, "Error!");
    EXPECT_EQ(boxes[0].icon, MessageBoxIcon::Exclamation);
    EXPECT_EQ(boxes[0].owner, nullptr);
    EXPECT_EQ(engine->Window, nullptr);
}

// Records the passes of the frame loop as they happen.
std::vector<std::string>* passes = nullptr;

class RecordingLevel : public Level {
public:
    explicit RecordingLevel(::Engine* engine) : Level(engine) {}
    void Update() override
    {
        std::string music;
        if (Engine->Sound->MusicOn && Null->Sound.Music != nullptr) {
            std::int64_t position = -1;
            Null->Sound.Music->GetCurrentPosition(&position);
            music = position == 0 ? ", music restarted" : ", music playing";
        }
        passes->push_back("level update " + std::to_string(Engine->FrameCount) + music);
        SystemClock::AdvanceFake(Step);
    }
    void PreRender() override { passes->push_back("pre-render"); }
    void Render() override
    {
        passes->push_back("render");
        Level::Render();
    }
    void PostRender() override { passes->push_back("post-render"); }
    void Release() override
    {
        passes->push_back("release");
        Level::Release();
    }
    std::uint32_t Step = 16;
    NullBackends* Null = nullptr;
};

class RecordingMission : public Mission {
public:
    void Update() override { passes->push_back("mission"); }
};

class RecordingEngine : public Engine {
public:
    explicit RecordingEngine(PlatformBackends* backends, NullBackends* null) : Engine(backends), Null(null) {}
    void Update() override
    {
        passes->push_back("update, presents " + std::to_string(Null->Device()->Log().Count(DeviceCall::Present)) +
                          ", queued " + std::to_string(Null->Window.QueuedMessages()));
        Engine::Update();
    }
    void RenderFrame(Orientation* camera) override
    {
        passes->push_back("frame");
        Engine::RenderFrame(camera);
    }
    NullBackends* Null;
};

class FrameLoopTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        passes = &recorded;
        recording = new RecordingEngine(&backends, &backends);
        engine.reset(recording);
        ASSERT_TRUE(engine->Init());
        level = new RecordingLevel(engine.get());
        level->Null = &backends;
        engine->World = level;
        engine->Mission = &mission;
        engine->Reset();
    }
    void TearDown() override
    {
        EngineTest::TearDown();
        passes = nullptr;
    }
    std::vector<std::string> recorded;
    RecordingEngine* recording = nullptr;
    RecordingLevel* level = nullptr;
    RecordingMission mission;
};

TEST_F(FrameLoopTest, PassesRunInOrderAndEscapeEndsTheLoopAfterThePass)
{
    backends.InputScript().Frame().Frame().KeyDown(DIK_ESCAPE);
    WindowMessage nothing = {engine->Window, 0x0400, 0, 0};
    backends.Window.PostMessage(nothing.window, nothing.message, 0, 0);
    backends.Window.PostMessage(nothing.window, nothing.message, 0, 0);
    backends.Window.PostMessage(nothing.window, nothing.message, 0, 0);
    // Music at its end: the first pass loops it before the level updates.
    WriteFile("music.mp3", "not decoded by the silent player");
    engine->Sound->PlayMusic("music.mp3");
    ASSERT_NE(backends.Sound.Music, nullptr);
    backends.Sound.Music->SetPosition(backends.Sound.Music->Duration);
    engine->FrameLoop();
    const std::vector<std::string> expected = {
        "level update 1, music restarted", "mission", "frame", "pre-render", "render", "post-render", "update, presents 2, queued 2",
        "level update 2, music playing", "mission", "frame", "pre-render", "render", "post-render", "update, presents 3, queued 1",
    };
    EXPECT_EQ(recorded, expected);
    EXPECT_TRUE(engine->QuitFlag);
}

TEST_F(FrameLoopTest, PassedEndTimeEndsTheLoop)
{
    level->Step = 1000;
    engine->EndTime = GameClock::Now() + 5000;
    engine->FrameLoop();
    // Frames read the clock at +1000, +2000, ...: the first reading above the end time is the sixth.
    EXPECT_EQ(engine->FrameCount, 6);

    // An end time of 0 never ends the loop; Escape does.
    engine->QuitFlag = false;
    engine->Reset();
    backends.InputScript().Frame().Frame().Frame().KeyDown(DIK_ESCAPE);
    engine->FrameLoop();
    EXPECT_EQ(engine->FrameCount, 6 + 3);  // the frame counter goes on across runs
}

TEST_F(FrameLoopTest, ClosedWindowEndsThisRunAndEveryLaterOne)
{
    backends.Window.RequestClose(engine->Window);
    engine->FrameLoop();  // frame 1 takes WM_CLOSE (the window is destroyed), frame 2 WM_QUIT
    EXPECT_EQ(engine->FrameCount, 2);
    EXPECT_TRUE(engine->WindowDestroyed);
    EXPECT_TRUE(engine->Window->Destroyed);

    // The next mission's run ends at once instead of waiting for a window that is gone.
    engine->QuitFlag = false;
    engine->Reset();
    engine->FrameLoop();
    EXPECT_TRUE(engine->QuitFlag);
    EXPECT_EQ(engine->FrameCount, 2);

    // The normal shutdown still saves the settings.
    engine.reset();
    EXPECT_NE(FileText("settings.cfg").find("WindowWidth=800;"), std::string::npos);
}

TEST_F(FrameLoopTest, DestructorWritesTheSettingsInOrderThenReleases)
{
    engine->ParticleDetail = 75;
    engine->Input->Sensitivity = 33;
    engine.reset();
    EXPECT_EQ(FileText("settings.cfg"),
              "TextureCompression=TRUE;\nVSync=TRUE;\nFullscreen=FALSE;\nBitDepth=32;\nWindowWidth=800;\n"
              "WindowHeight=600;\nParticleDetail=75;\nPlayMusic=TRUE;\nInvertMouse=FALSE;\nMouseSensitivity=33;\n");
    const std::string log = LogText();
    const std::size_t release = Find(log, "Engine Release!\n");
    ASSERT_NE(release, std::string::npos);
    EXPECT_LT(release, Find(log, "Releasing Direct3D"));
    EXPECT_LT(release, Find(log, "Level Release\n"));
    // The level still held goes first: it lets go of what it holds through the renderer and the sound system.
    for (const char* device : {"Releasing Direct3D", "Releasing DirectInput", "Releasing Soundsystem"}) {
        ASSERT_NE(Find(log, device), std::string::npos) << device;
        EXPECT_LT(Find(log, "Level Release\n"), Find(log, device)) << device;
    }
    ASSERT_FALSE(recorded.empty());
    EXPECT_EQ(recorded.back(), "release");  // the level still held is released and freed
}

TEST_F(FrameLoopTest, ExistingFullScreenKeyKeepsItsName)
{
    engine.reset();
    WriteFile("settings.cfg", "FullScreen=FALSE;\nUnknownKey=7;\n");
    LogRestart();
    engine = std::make_unique<Engine>(&backends);
    ASSERT_TRUE(engine->Init());
    engine.reset();
    const std::string saved = FileText("settings.cfg");
    EXPECT_EQ(saved.rfind("FullScreen=FALSE;\nUnknownKey=7;\nTextureCompression=TRUE;\n", 0), 0u) << saved;
    EXPECT_EQ(saved.find("Fullscreen"), std::string::npos);
}

class TimingTest : public ::testing::Test {
protected:
    ScratchFolder folder;
    void SetUp() override
    {
        SystemClock::UseFake(5000);
        engine = std::make_unique<Engine>(&backends);
        engine->Reset();
    }
    void TearDown() override
    {
        engine.reset();
        SystemClock::UseReal();
    }
    // Runs frames whose lengths repeat the given pattern (ms).
    void RunFrames(int frames, const std::vector<std::uint32_t>& pattern)
    {
        for (int i = 0; i < frames; ++i) {
            engine->UpdateTiming();
            SystemClock::AdvanceFake(pattern[static_cast<std::size_t>(i) % pattern.size()]);
        }
    }
    NullBackends backends;
    std::unique_ptr<Engine> engine;
};

TEST_F(TimingTest, FactorSettlesAtTheFrameRate)
{
    RunFrames(200, {17, 17, 16});  // 60 frames per second
    EXPECT_NEAR(engine->FrameFactor, 1.0f, 0.03f);
    EXPECT_NEAR(engine->Fps, 60.0f, 1.5f);

    engine->Reset();
    EXPECT_FLOAT_EQ(engine->FrameFactor, 0.01f);
    RunFrames(200, {33, 34, 33});  // 30 frames per second
    EXPECT_NEAR(engine->FrameFactor, 2.0f, 0.05f);
    EXPECT_NEAR(engine->Fps, 30.0f, 1.0f);
    EXPECT_EQ(engine->FrameCount, 400);  // never reset
}

TEST_F(TimingTest, ResetFactorHoldsUntilTheNextFourthFrame)
{
    RunFrames(2, {16});
    engine->Reset();
    RunFrames(1, {16});  // frame 3
    EXPECT_FLOAT_EQ(engine->FrameFactor, 0.01f);
    engine->UpdateTiming();  // frame 4: the first sample spans only one frame since the reset
    EXPECT_FLOAT_EQ(engine->FrameFactor, (0.01f + 0.015f * 16.0f) * 0.5f);
}

TEST_F(TimingTest, ZeroSpanCountsAsOneMillisecond)
{
    RunFrames(4, {0});
    EXPECT_FLOAT_EQ(engine->FrameFactor, (0.01f + 0.015f) * 0.5f);
    RunFrames(46, {0});
    EXPECT_FLOAT_EQ(engine->Fps, 50000.0f);
}

} // namespace
