// The engine's base class: owns the window, renderer, input, sound, settings, particle pools, the dynamic
// light list and the on-screen messages; starts them all, runs the timed frame loop, saves the settings.
#pragma once

#include "engine/PointLight.h"
#include "engine/ScreenMessage.h"
#include "engine/Vector.h"
#include "platform/Backends.h"
#include "platform/GraphicsTypes.h"
#include "platform/Window.h"

#include <cstdint>
#include <memory>

class Input;
class Level;
class Mission;
class Particle;
class Player;
class Renderer;
class Settings;
class SoundSystem;
class Texture;
struct LocalText;
struct Orientation;

class Engine {
public:
    static constexpr int kMaxLights = 1024;
    static constexpr int kMaxPools = 1024;
    static constexpr int kMaxMessages = 10;
    static constexpr int kEnginePoolSize = 4096;   // particles in each of the engine's two pools
    static constexpr int kMaxParticleDetail = 1000;  // percent; higher settings are taken as this
    static constexpr int kMaxLanguage = 2;            // German 0, English 1, the third (empty) column 2;
                                                      // other settings values give the default language

    // The backends are not owned and must outlive the engine; null gives the real SDL, GL and OpenAL ones.
    explicit Engine(PlatformBackends* backends = nullptr, void* instance = nullptr);
    virtual ~Engine();

    // Slot 0: start-up; false means the program must end (the graphics device could not be made).
    virtual bool Init();
    // Slot 1: once per frame after the message pump: polls input; Escape sets the quit flag.
    virtual void Update();
    // Slot 2: draws one frame with the given camera (null keeps the renderer's).
    virtual void RenderFrame(Orientation* camera);
    // Slot 3: the level's pre-render pass.
    virtual void RenderWorld();
    // Slot 4: the level's post-render pass.
    virtual void RenderOverlay();
    // Slot 5: prepares a new run of the frame loop: no end time, empty pools, timing restarted.
    virtual void Reset();
    // Slot 6: draws the on-screen messages at the top left, dropping the expired ones.
    virtual void DrawMessages();

    // Creates the main window; on failure shows "Window Registration Failed!" and leaves Window null.
    void CreateMainWindow();
    // The window procedure: WM_DESTROY posts the quit message; the rest goes to the default handling.
    long WindowProc(WindowHandle window, unsigned message, std::uintptr_t wParam, std::intptr_t lParam);
    // Handles at most one window message; WM_QUIT sets the quit flag.
    void PumpMessage();
    // Updates the frame-time factor (every 4 frames) and the frame rate (every 50).
    void UpdateTiming();
    // Runs frames until the quit flag is set; needs a level in World. Returns at once once the window is gone.
    void FrameLoop();
    // One pass of the frame loop: timing, music, the level's and the mission's updates, the frame drawn and
    // presented, one window message and the per-frame keys (the end-time check is the loop's).
    void Frame();
    void Run();

    // On-screen messages: appended (and echoed to the log when the echo is on); the eleventh message within
    // ten seconds is logged but not shown.
    void AddMessage(const char* text, std::uint32_t argbColour);
    void AddLocalMessage(const LocalText* text, std::uint32_t argbColour);

    // Point lights: appended to this frame's list (dropped once 1024 are listed).
    void AddLight(Vector position, float range, std::uint32_t argbColour);
    // Switches on, as device lights 1 to 7, the first seven lights in list order whose range reaches the
    // position.
    void SelectLights(Vector position);
    // The lights SelectLights would use for the position, in list order (at most 7); returns their count.
    int ChooseLights(const Vector& position, int chosen[7]) const;
    // Empties the list and switches device lights 1 to 7 off.
    void ClearLights();

    // Particle pools: the index of the new (empty) pool, or -1 when 1024 pools exist.
    int AddParticlePool(Particle** particles, int capacity);
    // Deletes the particles and the array of a pool made with new and leaves the pool empty; nothing for an
    // index that is no pool.
    void FreeParticlePool(int pool);
    // The first dead particle of the pool, reset and placed at the position; null for a bad pool index, a
    // full pool or a position beyond the view distance.
    Particle* SpawnParticle(Vector position, int pool);
    // How many particles an effect emitting perSecond particles spawns this frame.
    int ParticlesThisFrame(float perSecond);
    void UpdateParticles();
    void DrawParticles();

    // The platform backends the engine runs on (the application's message boxes go through its windows).
    PlatformBackends& Platform() const { return *Backends; }

    ::Mission* Mission;             // the current per-frame script; its Update runs once per frame
    Level* World;                   // the current level; null when none is loaded
    ::Renderer* Renderer;
    ::Input* Input;
    SoundSystem* Sound;
    PointLight Lights[kMaxLights];
    int LightCount;
    int ParticleDetail;             // particle density in percent
    int ParticlesDrawn;             // live particles drawn in the last frame
    Texture* FlareTexture;          // "flare01.bmp"
    Texture* FlameTexture;          // "flame.bmp"
    Particle** ParticlePools[kMaxPools];
    int PoolCount;
    int PoolLive[kMaxPools];
    int PoolCapacity[kMaxPools];
    int FlarePool;
    int FlamePool;
    bool MessagesOn;                // the message overlay is drawn
    ScreenMessage Messages[kMaxMessages];  // oldest first
    int MessageCount;
    bool MessageLogEcho;            // every added message is also logged (switched on by the application)
    WindowHandle Window;            // the main window; null when it could not be made
    ::Settings* Settings;
    RECT WindowRect;                // position and size of the main window
    ::Player* Player;               // the application's player; written only by the application
    bool QuitFlag;
    std::uint32_t EndTime;          // game-clock time at which the frame loop ends; 0 = none
    void* Instance;
    float FrameFactor;              // 1.0 at 60 frames per second
    float Fps;                      // measured over 50 frames
    bool FirstFrame;                // the next timing update restarts both timers
    std::uint32_t FpsStart;
    int FrameCount;                 // frames since construction; never reset
    std::uint32_t FactorStart;
    bool WindowDestroyed;           // the window is gone: every run of the frame loop ends at once

protected:
    // Releases and frees the level held in World, when there is one.
    void ReleaseWorld();

    PlatformBackends* Backends;
    std::unique_ptr<PlatformBackends> OwnBackends;  // the real backends when none were given
};
