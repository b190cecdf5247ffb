// The level file of the game level (terrain block, fog, sky names, placed objects), read with every count
// checked against the bytes the file holds, and written; and the factory of placed objects by type id.
#include "world/GameLevel.h"

#include "engine/Actor.h"
#include "engine/Ground.h"
#include "engine/Log.h"
#include "engine/Renderer.h"
#include "engine/SkyBox.h"
#include "platform/BoundedText.h"
#include "platform/FileSystem.h"
#include "platform/LittleEndian.h"
#include "world/Building.h"
#include "world/Character.h"
#include "world/EnemyKinds.h"
#include "world/FarmAnimal.h"
#include "world/GameWorld.h"
#include "world/GoblinTurret.h"
#include "world/MasterMage.h"

#include <cstring>
#include <strings.h>

namespace {

// Offsets inside a placed object's record.
constexpr int OffsetType = 0;
// The position is three little-endian floats x, y and z at bytes 4, 8 and 12, so the model-file
// field starts right after it at 16 and runs 256 bytes up to the scale at 272.
constexpr int OffsetPosition = 4;
constexpr int OffsetModelFile = 16;
constexpr int OffsetScale = 272;
constexpr int OffsetRadius = 276;
constexpr int OffsetRoll = 280;
constexpr int OffsetPitch = 284;
constexpr int OffsetYaw = 288;
// The name field runs from 292 to the flags at 548, again 256 bytes.
constexpr int OffsetName = 292;
constexpr int OffsetFlags = 548;
constexpr int OffsetMaxHealth = 552;
constexpr int OffsetHealth = 556;
// 560 is the health offset 556 plus the four bytes of that float; LoadObjects reads only these
// bytes of each record and SaveObjects writes only these, stepping over the reserved tail with a
// seek.
constexpr int RecordDataSize = 560;  // the record up to its health field; the last record may end there
constexpr int FieldSize = SceneObject::NameSize;
// Five four-byte values: the table mode, start, end, density and colour, in that order.
constexpr int FogSize = 20;
constexpr int SkyNamesSize = LevelFile::SkyFaceCount * LevelFile::SkyNameSize;
// Keeps the read part and the reserved tail adding up to the stride between records, which the fit
// computation in LoadObjects relies on.
static_assert(RecordDataSize + LevelFile::RecordReservedSize == LevelFile::RecordSize, "record layout");

// Model-file prefixes of scenery that cannot be hurt.
const char* const InvulnerablePrefixes[] = {
    "fieldkin", "findl", "cwall", "gallowe", "gpagode", "grab", "gyard01", "lantern01", "lkegel", "ls", "rock",
    "well", "cart", "kfc", "mist", "tanne", "sthenge", "hgrab", "zaun", "hhauf", "lavastein", "trog01",
};

// Only the first strlen(prefix) characters are compared, case ignored, so "Rock02.3DO" matches
// "rock" and any model name beginning with "ls" counts as scenery that cannot be hurt.
bool StartsWithIgnoringCase(const char* text, const char* prefix) {
    return ::strncasecmp(text, prefix, std::strlen(prefix)) == 0;
}

// Copies a name field of the file into a buffer of the same size: up to the first NUL, never further than
// size - 1 characters, the rest zero.
void CopyName(char* out, const unsigned char* field, int size) {
    // Example with size 8 and a field "abcdefghij" holding no NUL: the scan stops at length 7,
    // seven bytes are copied and the one byte left is zeroed, so the result is always terminated
    // even when the file's field is not.
    int length = 0;
    while (length < size - 1 && field[length] != 0)
        ++length;
    std::memcpy(out, field, std::size_t(length));
    std::memset(out + length, 0, std::size_t(size - length));
}

// Writes a name into a field of the file: at most size - 1 characters, the rest zero.
void PutName(unsigned char* field, const char* name, int size) {
    // Zeroing first makes a null name an all-zero field and leaves no stale bytes after a short
    // name.
    std::memset(field, 0, std::size_t(size));
    if (name == nullptr)
        return;
    int length = 0;
    while (length < size - 1 && name[length] != '\0')
        ++length;
    std::memcpy(field, name, std::size_t(length));
}

// A short read counts as failure even when some bytes arrived; the stream position has moved by
// those bytes regardless.
bool ReadExact(std::FILE* file, void* buffer, std::size_t size) {
    return std::fread(buffer, 1, size, file) == size;
}

bool WriteExact(std::FILE* file, const void* buffer, std::size_t size) {
    return std::fwrite(buffer, 1, size, file) == size;
}

// Bytes from the current position to the end of the file; -1 when the stream cannot tell.
long BytesLeft(std::FILE* file) {
    // The size is measured by seeking to the end and back to where the read stood, so the caller's
    // position is kept; callers treat -1 as unknown and skip their size checks.
    const long here = std::ftell(file);
    if (here < 0 || std::fseek(file, 0, SEEK_END) != 0)
        return -1;
    const long end = std::ftell(file);
    if (std::fseek(file, here, SEEK_SET) != 0 || end < here)
        return -1;
    return end - here;
}

void LogFile(const char* fileName, const char* text) {
    Log("Level file ");
    Log(fileName);
    Log(text);
}

}  // namespace

// The base level's factory is asked first, so only type ids it does not know reach the switch
// below.
SceneObject* GameLevel::CreateObject(int typeId) {
    SceneObject* object = Level::CreateObject(typeId);
    if (object != nullptr)
        return object;

    switch (typeId) {
    case TypeTower:
    case TypeInvulnerableTower: {
        // Both tower ids build the same Building with a fixed name, model, scale 3 and radius 4;
        // only the second id adds the invulnerable flag.
        Building* tower = new Building(App);
        CopyCut(tower->Name, sizeof tower->Name, "Unnamed Object");
        CopyCut(tower->ModelFile, sizeof tower->ModelFile, "turm01.3do");
        tower->Scale = 3.0f;
        tower->Radius = 4.0f;
        if (typeId == TypeInvulnerableTower)
            tower->Invulnerable = true;
        object = tower;
        break;
    }
    case TypeStartPoint: object = new StartPoint(App); break;
    case TypeWindmill: object = new Windmill(App); break;
    case TypePumpkin: object = new Pumpkin(App); break;
    case TypeFirePlace:
        object = new FirePlace(App);
        // The fireplace's radius is set after construction and replaces whatever its constructor
        // chose.
        object->Radius = 1.0f;
        break;
    case TypeFarmAnimal: object = new FarmAnimal(App); break;
    case TypeSkull:
        object = new Skull(App);
        CopyCut(object->Name, sizeof object->Name, "Schlaumikopf des Grauens");
        break;
    case TypeGhost: object = new Ghost(App); break;
    case TypeFlyingGoblin: object = new FlyingGoblin(App); break;
    case TypeGoblinTurret: object = new GoblinTurret(App); break;
    case TypeMasterMage:
        object = new MasterMage(App);
        CopyCut(object->Name, sizeof object->Name, "Quorvin");
        break;
    // An unknown id returns before Kind and Adopt, so nothing is kept for it; LoadObjects logs the
    // record and moves on.
    default: return nullptr;
    }
    // Kind stores the id the object was made from, which SaveObjects writes back as the record's
    // type.
    object->Kind = typeId;
    Adopt(object);
    return object;
}

// The stages run in file order and the chain stops at the first that fails, so objects are read
// only after the terrain, fog and sky were all accepted.
void GameLevel::Load(const char* fileName) {
    if (fileName == nullptr)
        return;
    std::FILE* file = FileSystem::Open(fileName, "rb");
    if (file == nullptr)
        return;
    // When the stream cannot tell its size (-1) the header test is skipped and the seek below
    // alone decides.
    const long size = BytesLeft(file);
    // The header is never parsed; the read jumps straight past its HeaderSize bytes.
    if (size >= 0 && size < LevelFile::HeaderSize) {
        LogFile(fileName, " ends inside its header; nothing is read\n");
    } else if (std::fseek(file, LevelFile::HeaderSize, SEEK_SET) != 0) {
        LogFile(fileName, " cannot be read; nothing is read\n");
    } else if (!LoadEnvironment(file)) {
        LogFile(fileName, " is damaged in its terrain, fog or sky; the level stays without objects\n");
    } else if (!LoadObjects(file)) {
        LogFile(fileName, " is damaged in its objects; the level holds the objects read before the fault\n");
    }
    // Reached on every path after a successful open, so the file is closed whatever stage failed.
    std::fclose(file);
}

void GameLevel::Save(const char* fileName) {
    if (fileName == nullptr)
        return;
    // An empty path means no file name could be formed, and nothing is written.
    const std::string path = FileSystem::NewFilePath(fileName);
    if (path.empty())
        return;
    // A level that cannot be written whole (a terrain that never loaded) leaves the file as it was.
    const bool written = FileSystem::WriteReplacing(path, [this](std::FILE* file) {
        // The header is left as a hole of zero bytes.
        return std::fseek(file, LevelFile::HeaderSize, SEEK_SET) == 0 && SaveEnvironment(file) &&
               SaveObjects(file);
    });
    // written is false when the lambda returns false, that is when the seek, the environment or
    // any object record fails.
    if (!written)
        LogFile(fileName, " could not be written whole\n");
}

// The order here, terrain block, 20 fog bytes, then sky names, must match SaveEnvironment exactly,
// since nothing in the file marks where each part starts.
bool GameLevel::LoadEnvironment(std::FILE* file) {
    if (file == nullptr)
        return false;
    // A level without a terrain object refuses the file the same way a damaged terrain block does.
    if (Terrain == nullptr || !Terrain->Load(file)) {
        Log("Level file: the terrain block is refused\n");
        return false;
    }

    unsigned char fog[FogSize];
    if (!ReadExact(file, fog, sizeof fog)) {
        Log("Level file: the file ends inside the fog values\n");
        return false;
    }
    // Fog layout: the table mode as a 32-bit integer at 0, start, end and density as floats at 4,
    // 8 and 12, and the colour as a 32-bit integer at 16.
    FogTableMode = ReadLe32(fog);
    FogStart = ReadLeF32(fog + 4);
    FogEnd = ReadLeF32(fog + 8);
    FogDensity = ReadLeF32(fog + 12);
    FogColour = ReadLe32(fog + 16);

    unsigned char sky[SkyNamesSize];
    if (!ReadExact(file, sky, sizeof sky)) {
        Log("Level file: the file ends inside the sky names\n");
        return false;
    }
    // The names are copied even when Sky is null; their bytes were already consumed, so the file
    // stays aligned for the object block.
    for (int face = 0; face < LevelFile::SkyFaceCount; ++face) {
        char name[LevelFile::SkyNameSize];
        CopyName(name, sky + face * LevelFile::SkyNameSize, LevelFile::SkyNameSize);
        if (Sky != nullptr)
            Sky->SetFaceTexture(face, name);
    }
    return true;
}

bool GameLevel::SaveEnvironment(std::FILE* file) {
    // Terrain goes first; without it nothing else is written and Save reports the file as not
    // written whole.
    if (file == nullptr || Terrain == nullptr || !Terrain->Save(file))
        return false;
    unsigned char fog[FogSize];
    WriteLe32(fog, FogTableMode);
    WriteLeF32(fog + 4, FogStart);
    WriteLeF32(fog + 8, FogEnd);
    WriteLeF32(fog + 12, FogDensity);
    WriteLe32(fog + 16, FogColour);
    unsigned char sky[SkyNamesSize];
    // Each face's slot is zero-filled by PutName, so with no sky the whole block is zeros and
    // still takes its full size.
    for (int face = 0; face < LevelFile::SkyFaceCount; ++face)
        PutName(sky + face * LevelFile::SkyNameSize, Sky != nullptr ? Sky->FaceNames[face] : nullptr,
                LevelFile::SkyNameSize);
    // Fog before sky, the order LoadEnvironment reads them in.
    return WriteExact(file, fog, sizeof fog) && WriteExact(file, sky, sizeof sky);
}

bool GameLevel::LoadObjects(std::FILE* file) {
    if (file == nullptr)
        return false;
    // Measured before the count is read, so this includes the four count bytes; the fit below
    // subtracts them.
    const long left = BytesLeft(file);
    unsigned char countBytes[4];
    if (!ReadExact(file, countBytes, sizeof countBytes)) {
        Log("Level file: the file ends before the object count\n");
        return false;
    }
    std::int32_t count = ReadLeI32(countBytes);
    // The count is signed in the file; a negative value rejects the whole object block.
    if (count < 0) {
        Log("Level file: the object count ");
        LogInt(count);
        Log(" is negative; no objects are read\n");
        return false;
    }
    bool whole = true;
    if (left >= 0) {
        // Every record but the last takes its full size; the last may end after its health field.
        const long records = left - 4;
        // Example with R the reserved size: records = 560 fits 1, records = 560 + R + 560 fits 2,
        // and records = 559 fits 0, because only the last record may stop after its health field.
        const long fit = records < RecordDataSize ? 0 : (records - RecordDataSize) / LevelFile::RecordSize + 1;
        if (count > fit) {
            Log("Level file: the object count ");
            LogInt(count);
            Log(" is more than the file holds; ");
            LogInt(int(fit));
            Log(" records are read\n");
            // The count is clamped and whole turns false, so Load reports damage while the objects
            // read stay in the level.
            count = std::int32_t(fit);
            whole = false;
        }
    }

    // The player joins the level after the placed objects: one live entry is kept free for it. A record
    // beyond that room is still read and its object made and set up, but it does not join the level.
    const std::int32_t room = MaxLive - 1;
    std::int32_t firstLeftOut = -1;
    std::int32_t leftOut = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        unsigned char record[RecordDataSize];
        // Only the data part is read; the reserved tail is never looked at.
        if (!ReadExact(file, record, sizeof record)) {
            Log("Level file: the file ends inside object record ");
            LogInt(i);
            Log("\n");
            return false;
        }
        // The reserved tail is stepped over; after the last record it may be missing.
        std::fseek(file, LevelFile::RecordReservedSize, SEEK_CUR);

        const std::int32_t typeId = ReadLeI32(record + OffsetType);
        // CreateObject already adopts every object it returns, so a record left out below still
        // has an owner.
        SceneObject* object = CreateObject(typeId);
        // The record's bytes and tail were already consumed, so skipping keeps the next read on
        // the next record.
        if (object == nullptr) {
            Log("Level file: object record ");
            LogInt(i);
            Log(" has the unknown type ");
            LogInt(typeId);
            Log(" and is skipped\n");
            continue;
        }

        object->Placement.position.Set(ReadLeF32(record + OffsetPosition), ReadLeF32(record + OffsetPosition + 4),
                                       ReadLeF32(record + OffsetPosition + 8));
        CopyName(object->ModelFile, record + OffsetModelFile, FieldSize);
        // The radius at offset 276 is not read; the object keeps the radius its constructor or
        // CreateObject gave it.
        object->Scale = ReadLeF32(record + OffsetScale);
        // The angles are kept in the object's fields, which SaveObjects writes back, and applied
        // to Placement only after the model and the name rules.
        const float roll = ReadLeF32(record + OffsetRoll);
        const float pitch = ReadLeF32(record + OffsetPitch);
        const float yaw = ReadLeF32(record + OffsetYaw);
        object->Roll = roll;
        object->Pitch = pitch;
        object->Yaw = yaw;
        CopyName(object->Name, record + OffsetName, FieldSize);

        // An object whose constructor made its own model keeps it.
        if (object->Model == nullptr && Renderer != nullptr)
            object->Model = Renderer->GetModel(object->ModelFile, object->Scale);
        // ObjectCount is the level's live count at this moment, so objects already in the level
        // before loading also take room.
        if (ObjectCount < room) {
            AddObject(object);
        } else {
            // firstLeftOut keeps the record index of the first object not added, for the report
            // below.
            if (leftOut++ == 0)
                firstLeftOut = i;
        }

        // The model-name rules touch only the fields the object has.
        Actor* actor = dynamic_cast<Actor*>(object);
        Character* character = dynamic_cast<Character*>(object);
        const char* model = object->ModelFile;
        // An exact, case-ignoring match on "sthenge.3do" gives the map icon and the green light;
        // the prefix "sthenge" in the list below also makes it invulnerable if it is an Actor.
        if (character != nullptr && ::strcasecmp(model, "sthenge.3do") == 0) {
            if (Renderer != nullptr)
                character->MapIcon = Renderer->GetTexture("maphenge.bmp", true, true);
            character->GreenLight = true;
        }
        if (character != nullptr && StartsWithIgnoringCase(model, "gnomehu") && Renderer != nullptr)
            character->MapIcon = Renderer->GetTexture("mapgnomhut.bmp", true, true);
        // "gnom" also matches "gnomehu", so a gnome hut that is an Actor both gets the hut icon
        // above and joins the enemies' team.
        if (actor != nullptr && StartsWithIgnoringCase(model, "gnom"))
            actor->Team = Character::TeamEnemies;
        if (actor != nullptr)
            for (const char* prefix : InvulnerablePrefixes)
                if (StartsWithIgnoringCase(model, prefix)) {
                    actor->Invulnerable = true;
                    break;
                }

        // Roll, pitch and yaw are applied in that order; changing the order changes the final
        // orientation.
        object->Placement.Roll(roll);
        object->Placement.Pitch(pitch);
        object->Placement.Yaw(yaw);

        // A static flag makes an Actor invulnerable even when no prefix matched; the file's flags
        // are OR'd into whatever the constructor set, never clearing any.
        const std::uint32_t flags = ReadLe32(record + OffsetFlags);
        if (actor != nullptr && !actor->Invulnerable && (flags & LevelFile::FlagStatic) != 0)
            actor->Invulnerable = true;
        object->Flags |= flags;
    }
    // Example: room 99 and 105 records of known types give leftOut 6 and firstLeftOut 99, when
    // none was skipped and the level began empty.
    if (leftOut > 0) {
        Log("Level file: the level takes ");
        LogInt(room);
        Log(" placed objects, so that the player has room; records left out from record ");
        LogInt(firstLeftOut);
        Log(" on: ");
        LogInt(leftOut);
        Log("\n");
    }
    // True only when the count fit the file; each read failure has already returned false above.
    return whole;
}

bool GameLevel::SaveObjects(std::FILE* file) {
    if (file == nullptr)
        return false;
    unsigned char countBytes[4];
    // The count is the level's ObjectCount, and one record follows for each slot, null slots
    // included.
    WriteLeI32(countBytes, ObjectCount);
    if (!WriteExact(file, countBytes, sizeof countBytes))
        return false;
    for (int i = 0; i < ObjectCount; ++i) {
        const SceneObject* object = Objects[i];
        unsigned char record[RecordDataSize];
        // Zeroing first gives null slots an all-zero record and gives non-Actor objects zero
        // health fields.
        std::memset(record, 0, sizeof record);
        if (object != nullptr) {
            WriteLeI32(record + OffsetType, object->Kind);
            WriteLeF32(record + OffsetPosition, object->Placement.position.x);
            WriteLeF32(record + OffsetPosition + 4, object->Placement.position.y);
            WriteLeF32(record + OffsetPosition + 8, object->Placement.position.z);
            PutName(record + OffsetModelFile, object->ModelFile, FieldSize);
            WriteLeF32(record + OffsetScale, object->Scale);
            // The radius is written here though LoadObjects does not read it back.
            WriteLeF32(record + OffsetRadius, object->Radius);
            WriteLeF32(record + OffsetRoll, object->Roll);
            WriteLeF32(record + OffsetPitch, object->Pitch);
            WriteLeF32(record + OffsetYaw, object->Yaw);
            PutName(record + OffsetName, object->Name, FieldSize);
            WriteLe32(record + OffsetFlags, object->Flags);
            // Only Actors have health; for others the two fields stay zero from the memset.
            const Actor* actor = dynamic_cast<const Actor*>(object);
            if (actor != nullptr) {
                WriteLeF32(record + OffsetMaxHealth, actor->MaxHealth);
                WriteLeF32(record + OffsetHealth, actor->Health);
            }
        }
        // The reserved tail is left as a hole: zero bytes where another record follows, nothing after the last.
        if (!WriteExact(file, record, sizeof record) || std::fseek(file, LevelFile::RecordReservedSize, SEEK_CUR) != 0)
            return false;
    }
    return true;
}
