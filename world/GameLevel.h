// The game's level: the engine's level container with the terrain, sky box, fog, rain, lightning and
// ambient sounds of a mission, the level-file reader and writer, and the factories that make placed
// objects by type id, items by kind and shots by type.
#pragma once
#include "engine/Level.h"
#include <cstdint>
#include <cstdio>

class Ground;
class GameWorld;
class Pickup;
class Projectile;
class Rain;
class SceneObject;
class SkyBox;
class Sound;

// The layout of a level file.
namespace LevelFile {
constexpr int HeaderSize = 1024;          // reserved, zero bytes
constexpr int SkyFaceCount = 5;
constexpr int SkyNameSize = 256;
constexpr int RecordSize = 1572;          // one placed object
constexpr int RecordReservedSize = 1012;  // the record's tail after its health
constexpr std::uint32_t FlagStatic = 1;   // static, invulnerable scenery
}  // namespace LevelFile

class GameLevel : public Level {
public:
    // Type ids of the object factory (0, 1, 2 are the engine's own kinds).
    static constexpr int TypeTower = 4097;
    static constexpr int TypeStartPoint = 4098;
    static constexpr int TypeWindmill = 4099;
    static constexpr int TypePumpkin = 4100;
    static constexpr int TypeFirePlace = 4101;
    static constexpr int TypeFarmAnimal = 4102;
    static constexpr int TypeInvulnerableTower = 4103;
    static constexpr int TypeSkull = 4104;
    static constexpr int TypeGhost = 4105;
    static constexpr int TypeFlyingGoblin = 4106;
    static constexpr int TypeGoblinTurret = 4107;
    static constexpr int TypeMasterMage = 4108;

    static constexpr int AmbientSoundCount = 4;
    static constexpr std::uint32_t DefaultFogColour = 0xFF000042u;
    static constexpr float DefaultFogStart = 60.5f;
    static constexpr float DefaultFogEnd = 110.0f;
    static constexpr float DefaultFogDensity = 0.015f;
    static constexpr std::uint32_t DefaultFogTableMode = 2;  // exponential squared

    // An empty level with rain, terrain and sky made, the default fog, no weather.
    explicit GameLevel(GameWorld* app);
    ~GameLevel() override;

    void PreRender() override;                            // slot 0: clear, sky, fog
    void Render() override;                               // slot 1: terrain, objects, grass
    void PostRender() override;                           // slot 2: rain, lightning
    void LoadResources() override;                        // slot 3: thunder and ambient sounds
    // Slot 5: the placed object of the type id, not added to the level but freed with it; null for an
    // unknown id.
    SceneObject* CreateObject(int typeId) override;
    void Update() override;                               // slot 6: Level::Update, ambient sounds
    void Load(const char* fileName) override;             // slot 7: reads a level file
    void Save(const char* fileName) override;             // slot 8: writes a level file
    void Release() override;                              // slot 9: frees sky and terrain
    // Slot 10: the shot of the type (0..12), owned by the caller (SpawnProjectile hands it to the level);
    // null for 7 and unknown types.
    Projectile* CreateProjectile(int shotType) override;

    // The fog render states from the fog fields.
    void ApplyFog();
    // The lightning schedule, thunder and flash; once per drawn frame while the storm is on.
    void UpdateLightning();
    // k of the flash chance in the last second before the thunder, one frame in k: 10 / frameFactor + 1, cut
    // to whole numbers, and kept finite (MaxFlashChanceDivisor) for a zero, negative or broken factor.
    static int FlashChanceDivisor(float frameFactor);
    static constexpr int MaxFlashChanceDivisor = 100000;
    // The item of the kind with its radius, model and clip, not placed or added but freed with the level;
    // null for an unknown kind.
    Pickup* SpawnPickup(int kind);
    // Terrain block, fog and sky names; false when the stream ends early or holds bad values.
    bool LoadEnvironment(std::FILE* file);
    bool SaveEnvironment(std::FILE* file);
    // Object count and records; false when the stream ends early or holds bad values.
    bool LoadObjects(std::FILE* file);
    bool SaveObjects(std::FILE* file);

    GameWorld* App;                                  // the application object
    SkyBox* Sky;                                    // owned
    ::Rain* RainEffect;                             // owned
    std::uint32_t FlashTime;                        // game-clock start of the current flash
    std::uint32_t NextThunderTime;                  // game-clock time of the next thunder
    ::Sound* ThunderSound;                          // "donner01.wav"
    bool ThunderPending;                            // the coming cycle's thunder has not sounded
    bool StormOn;                                   // lightning and thunder run
    bool RainOn;                                    // rain is drawn
    std::uint32_t FogColour;                        // fog and clear colour, ARGB
    float FogStart;
    float FogEnd;
    float FogDensity;
    std::uint32_t FogTableMode;
    std::uint32_t NextAmbientTime;                  // game-clock time of the next ambient sound
    ::Sound* AmbientSounds[AmbientSoundCount];      // "ambient01.wav" .. "ambient04.wav"
    Ground* Terrain;                                // owned
};
