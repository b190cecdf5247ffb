// The engine's base class: start-up in a fixed order, the main window and its message pump, the timed frame
// loop, the frame's drawing passes, and the settings written back when the engine ends.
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
#include "engine/Texture.h"
#include "platform/GraphicsDevice.h"
#include "platform/Random.h"

#include <string>

namespace {
const char* const kClassName = "Ondrel Engine Class";
const char* const kCaption = "Brumwick";

// A first run without "settings.cfg" starts in an 800 x 600 window at 32 bits with vsync on.
const int kFirstRunBitDepth = 32;
const int kFirstRunParticleDetail = 100;

// The picture sizes "settings.cfg" may ask for. At least the options' smallest, 640 x 480: the menus' and the
// HUD's text is drawn at 2 to 2.5 % of the picture's height, about ten rows there. At most 8192 a side (a larger
// back buffer is refused by much of the hardware that runs OpenGL 2.1) and 4096 x 4096 pixels in all (4K and 5K
// screens fit): a back buffer of 128 MB with its depth, nearly nine times the options' largest to fill.
const int kMinPictureWidth = 640;
const int kMinPictureHeight = 480;
const int kMaxPictureSide = 8192;
const long long kMaxPicturePixels = 4096LL * 4096LL;

bool PictureSizeAllowed(int width, int height)
{
    return width >= kMinPictureWidth && height >= kMinPictureHeight && width <= kMaxPictureSide &&
           height <= kMaxPictureSide && static_cast<long long>(width) * height <= kMaxPicturePixels;
}

// The engine whose window procedure handles the messages of its window.
Engine* windowOwner = nullptr;

// Replaces a value read from "settings.cfg" that lies outside [low, high] with the given one, with one log line.
void ReplaceOutside(const char* key, int* value, int low, int high, int replacement)
{
    if (*value >= low && *value <= high)
        return;
    Log(key);
    Log(" ");
    LogInt(*value);
    Log(" in settings.cfg is out of range, using ");
    LogInt(replacement);
    Log("\n");
    *value = replacement;
}

// Holds a value read from "settings.cfg" within [low, high]; a value outside gets one log line.
void HoldWithin(const char* key, int* value, int low, int high)
{
    ReplaceOutside(key, value, low, high, *value < low ? low : high);
}
} // namespace

Engine::Engine(PlatformBackends* backends, void* instance)
    : Mission(nullptr), World(nullptr), Renderer(nullptr), Input(nullptr), Sound(nullptr), LightCount(0),
      ParticleDetail(100), ParticlesDrawn(0), FlareTexture(nullptr), FlameTexture(nullptr), ParticlePools(),
      PoolCount(0), PoolLive(), PoolCapacity(), FlarePool(-1), FlamePool(-1), MessagesOn(true), Messages(),
      MessageCount(0), MessageLogEcho(false), Window(nullptr), Settings(nullptr), WindowRect(), Player(nullptr),
      QuitFlag(false), EndTime(0), Instance(instance), FrameFactor(0.0f), Fps(0.0f), FirstFrame(true),
      FpsStart(0), FrameCount(0), FactorStart(0), WindowDestroyed(false), Backends(backends),
      OwnBackends()
{
    if (Backends == nullptr) {
        OwnBackends = CreateRealBackends();
        Backends = OwnBackends.get();
    }
    GameClock::Start();
    Settings = new ::Settings(nullptr);
}

Engine::~Engine()
{
    if (Renderer != nullptr) {
        Settings->SetBool("TextureCompression", Renderer->TextureCompression);
        Settings->SetBool("VSync", Renderer->VSync);
        Settings->SetBool("Fullscreen", Renderer->FullScreen);
        Settings->SetInt("BitDepth", Renderer->BitDepth);
        Settings->SetInt("WindowWidth", Renderer->Width);
        Settings->SetInt("WindowHeight", Renderer->Height);
    }
    Settings->SetInt("ParticleDetail", ParticleDetail);
    if (Sound != nullptr)
        Settings->SetBool("PlayMusic", Sound->MusicOn);
    if (Input != nullptr) {
        Settings->SetBool("InvertMouse", Input->Invert);
        Settings->SetInt("MouseSensitivity", Input->Sensitivity);
    }
    std::string reason;
    if (!Settings->Save(&reason))
        Log((std::string(Settings->FileName) + " cannot be written: " + reason + "\n").c_str());
    Log("Engine Release!\n");

    // A level still held lets go of its sky, terrain, sounds and objects first: they are released through the
    // renderer and the sound system, which must still exist.
    ReleaseWorld();
    if (Renderer != nullptr) {
        Renderer->Release();
        delete Renderer;
        Renderer = nullptr;
    }
    delete Input;
    Input = nullptr;
    if (Sound != nullptr) {
        Sound->Release();
        delete Sound;
        Sound = nullptr;
    }
    // The engine's own pools and the settings go with it (the engine lives for the whole run).
    FreeParticlePool(FlarePool);
    FreeParticlePool(FlamePool);
    delete Settings;
    Settings = nullptr;
    if (Window != nullptr)
        Backends->Windows().DestroyWindow(Window);
    if (windowOwner == this)
        windowOwner = nullptr;
}

void Engine::ReleaseWorld()
{
    if (World == nullptr)
        return;
    World->Release();
    delete World;
    World = nullptr;
}

namespace {
// The window procedure of the engine's window class: hands the message to the engine that made the window.
long EngineWindowProc(WindowHandle window, unsigned message, std::uintptr_t wParam, std::intptr_t lParam)
{
    Engine* engine = window != nullptr ? static_cast<Engine*>(window->UserData) : nullptr;
    if (engine == nullptr)
        engine = windowOwner;
    if (engine == nullptr)
        return 0;
    return engine->WindowProc(window, message, wParam, lParam);
}

// The native window handed to the device, input and sound (the SDL window on the real backends).
void* NativeWindow(WindowHandle window)
{
    return window != nullptr ? window->Native : nullptr;
}
} // namespace

bool Engine::Init()
{
    WindowSystem& windows = Backends->Windows();
    Renderer = new ::Renderer();
    Settings->Load();
    SeedRandom(GameClock::Now());
    windows.ShowCursor(false);

    // A first run has no settings: an 800 x 600 window at 32 bits, windowed, vsync on, full particles.
    Settings->GetInt("WindowWidth", &Renderer->Width, ::Renderer::DefaultWidth);
    Settings->GetInt("WindowHeight", &Renderer->Height, ::Renderer::DefaultHeight);
    Settings->GetInt("BitDepth", &Renderer->BitDepth, kFirstRunBitDepth);
    if (!PictureSizeAllowed(Renderer->Width, Renderer->Height)) {
        Log("Bad window size in settings.cfg, using 800x600\n");
        Renderer->Width = ::Renderer::DefaultWidth;
        Renderer->Height = ::Renderer::DefaultHeight;
    }
    Renderer->FullScreen = false;
    Settings->GetBool("FullScreen", &Renderer->FullScreen);
    Renderer->VSync = true;
    Settings->GetInt("ParticleDetail", &ParticleDetail, kFirstRunParticleDetail);
    HoldWithin("ParticleDetail", &ParticleDetail, 0, kMaxParticleDetail);
    bool playMusic = true;
    Settings->GetBool("PlayMusic", &playMusic);
    // A language the text tables do not have is no nearer to the third column than to the others: it gives
    // the player's own language, as a missing key does.
    int language = 0;
    if (Settings->GetInt("Language", &language, 0))
        ReplaceOutside("Language", &language, 0, kMaxLanguage, DefaultLanguage());
    else
        language = DefaultLanguage();
    SetLanguage(language);

    WindowRect.left = 0;
    WindowRect.top = 0;
    WindowRect.right = Renderer->Width;
    WindowRect.bottom = Renderer->Height;
    if (Renderer->FullScreen) {
        DisplayMode mode = {};
        mode.Size = 148;
        mode.Fields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
        mode.BitsPerPel = static_cast<unsigned>(Renderer->BitDepth);
        mode.PelsWidth = static_cast<unsigned>(Renderer->Width);
        mode.PelsHeight = static_cast<unsigned>(Renderer->Height);
        if (windows.ChangeDisplaySettings(&mode, CDS_FULLSCREEN) == DISP_CHANGE_FAILED)
            Log("Error while Setting new Displaymode!\n");
    }

    CreateMainWindow();

    Backends->InstallGraphics();
    if (!Renderer->Init(NativeWindow(Window), Settings)) {
        windows.ShowCursor(true);
        windows.MessageBox(Window, "3D Umgebung konnte nicht initialisiert werden!\nProgramm wird beendet!",
                           "Schwerer Fehler", MessageBoxIcon::Error);
        return false;
    }

    Texture* startup = Renderer->GetTexture(GetLanguage() == 0 ? "startup.bmp" : "startup_e.bmp", false, true);
    Renderer->Device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, D3DCOLOR_ARGB(0, 0, 0, 0), 1.0f, 0);
    Renderer->Draw2DQuad(-1.0f, 1.0f, 1.0f, -1.0f, startup, 0xFFFFFFFFu);
    Renderer->ReleaseTexture(startup);
    Renderer->Present(nullptr);

    Input = new ::Input(Backends->CreateInputSystem());
    Input->Init(Instance, Window);
    Settings->GetBool("InvertMouse", &Input->Invert);
    // Without the key the input keeps its own sensitivity, so that the mouse moves on a first run. A value in
    // the file is taken as it is: 0 stands the mouse still, a negative one turns it the other way.
    Settings->GetInt("MouseSensitivity", &Input->Sensitivity, Input->Sensitivity);

    Sound = new SoundSystem(Backends->Audio());
    Sound->Init(Window);
    Sound->MusicOn = playMusic;

    FlareTexture = Renderer->GetTexture("flare01.bmp", true, true);
    FlameTexture = Renderer->GetTexture("flame.bmp", true, true);

    Particle** flares = new Particle*[kEnginePoolSize];
    for (int i = 0; i < kEnginePoolSize; ++i)
        flares[i] = new FlareParticle(this);
    FlarePool = AddParticlePool(flares, kEnginePoolSize);
    Particle** flames = new Particle*[kEnginePoolSize];
    for (int i = 0; i < kEnginePoolSize; ++i)
        flames[i] = new FlameParticle(this);
    FlamePool = AddParticlePool(flames, kEnginePoolSize);

    Reset();
    return true;
}

void Engine::CreateMainWindow()
{
    WindowSystem& windows = Backends->Windows();
    WindowClass windowClass = {kClassName, &EngineWindowProc};
    if (!windows.RegisterClass(windowClass)) {
        windows.MessageBox(nullptr, "Window Registration Failed!", "Error!", MessageBoxIcon::Exclamation);
        return;
    }
    windowOwner = this;
    Window = windows.CreateWindow(kClassName, kCaption, WindowRect.left, WindowRect.top,
                                  WindowRect.right - WindowRect.left, WindowRect.bottom - WindowRect.top);
    if (Window == nullptr)
        return;
    Window->UserData = this;
    windows.ShowWindow(Window);
    windows.UpdateWindow(Window);
}

long Engine::WindowProc(WindowHandle window, unsigned message, std::uintptr_t wParam, std::intptr_t lParam)
{
    if (message == WM_DESTROY) {
        // The window is gone: this run of the frame loop ends (WM_QUIT), and so does every later one.
        if (window == Window)
            WindowDestroyed = true;
        Backends->Windows().PostQuitMessage(0);
        return 0;
    }
    return Backends->Windows().DefWindowProc(window, message, wParam, lParam);
}

void Engine::PumpMessage()
{
    WindowSystem& windows = Backends->Windows();
    WindowMessage message;
    if (!windows.PeekMessage(&message))
        return;
    if (message.message == WM_QUIT)
        QuitFlag = true;
    windows.TranslateMessage(message);
    windows.DispatchMessage(message);
}

void Engine::UpdateTiming()
{
    const std::uint32_t now = GameClock::Now();
    if (FirstFrame) {
        FactorStart = now;
        FpsStart = now;
        FirstFrame = false;
    }
    ++FrameCount;
    if (FrameCount % 4 == 0) {
        std::uint32_t t = now - FactorStart;
        if (t == 0)
            t = 1;
        FrameFactor = (FrameFactor + 60.0f / (4000.0f / static_cast<float>(t))) * 0.5f;
        FactorStart = now;
    }
    if (FrameCount % 50 == 0) {
        std::uint32_t t = now - FpsStart;
        if (t == 0)
            t = 1;
        Fps = 50000.0f / static_cast<float>(t);
        FpsStart = now;
    }
}

void Engine::FrameLoop()
{
    // A destroyed window cannot come back: the program ends through its normal shutdown.
    if (WindowDestroyed)
        QuitFlag = true;
    while (!QuitFlag) {
        Frame();
        if (EndTime != 0 && GameClock::Now() > EndTime)
            QuitFlag = true;
    }
}

void Engine::Frame()
{
    UpdateTiming();
    if (Sound != nullptr)
        Sound->UpdateMusic();
    if (World != nullptr)
        World->Update();
    if (Mission != nullptr)
        Mission->Update();
    RenderFrame(nullptr);
    if (Renderer != nullptr)
        Renderer->Present(nullptr);
    PumpMessage();
    Update();
}

void Engine::Run()
{
    FrameLoop();
}

void Engine::Update()
{
    if (Input == nullptr)
        return;
    Input->Poll();
    if (Input->KeyPressed(DIK_ESCAPE))
        QuitFlag = true;
}

void Engine::RenderFrame(Orientation* camera)
{
    if (Renderer == nullptr || Renderer->Device == nullptr)
        return;
    if (camera != nullptr)
        Renderer->Camera = camera;
    Renderer->ApplyCamera();
    if (Sound != nullptr)
        Sound->SetListener(*Renderer->Camera);
    Renderer->Device->BeginScene();
    RenderWorld();
    if (World != nullptr)
        World->Render();
    DrawParticles();
    RenderOverlay();
    Renderer->Device->EndScene();
}

void Engine::RenderWorld()
{
    if (World != nullptr)
        World->PreRender();
}

void Engine::RenderOverlay()
{
    if (World != nullptr)
        World->PostRender();
}

void Engine::Reset()
{
    EndTime = 0;
    for (int pool = 0; pool < PoolCount; ++pool)
        PoolLive[pool] = 0;
    FirstFrame = true;
    FrameFactor = 0.01f;
}
