// The game level on the null backends: level files written, read back and damaged, the factories and the
// model-name rules, the fog states, the lightning and ambient schedules on the fake clock, and the rain.
#include "engine/AnimationClip.h"
#include "engine/GameClock.h"
#include "engine/Ground.h"
#include "engine/Log.h"
#include "engine/ModelInstance.h"
#include "engine/Renderer.h"
#include "engine/SkyBox.h"
#include "engine/Sound.h"
#include "engine/Texture.h"
#include "platform/Random.h"
#include "platform/SystemClock.h"
#include "tests/support/FileText.h"
#include "tests/support/ImageFiles.h"
#include "tests/support/ModelFixtures.h"
#include "tests/support/SoundFiles.h"
#include "tests/support/TerrainBlock.h"
#include "tests/support/WorldHarness.h"
#include "world/Building.h"
#include "world/Character.h"
#include "world/EnemyKinds.h"
#include "world/FarmAnimal.h"
#include "world/GameLevel.h"
#include "world/GoblinTurret.h"
#include "world/Item.h"
#include "world/MasterMage.h"
#include "world/Player.h"
#include "world/Rain.h"
#include "world/SpellKinds.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes the value as four bytes, lowest byte first: 0xFF112233 comes out as 33 22 11 FF, the
// order the level reader is fed.
void PutU32(Bytes& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out.push_back(std::uint8_t((value >> (8 * i)) & 0xFF));
}

// Copies the float's bit pattern into an integer with memcpy and writes those four bytes lowest
// first, so a float read back has exactly the bits written.
void PutF32(Bytes& out, float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    PutU32(out, bits);
}

// A text in a field of the given size; a text as long as the field fills it with no terminator.
void PutField(Bytes& out, const std::string& text, std::size_t size) {
    // Always writes exactly size bytes: a shorter text is padded with zeros, and a longer one is
    // cut at size. For example "thing" in a 256-byte field is 5 characters and 251 zeros.
    for (std::size_t i = 0; i < size; ++i)
        out.push_back(i < text.size() ? std::uint8_t(text[i]) : 0);
}

// One object record in the order Build writes its fields. The fields take
// 4+12+256+4+4+12+256+4+4+4 = 560 bytes, the mark the cut test uses. The record's MaxHealth 7 and
// Health 5 are there so a test can see that a class keeps its own values instead.
struct Record {
    std::int32_t Type = 0;
    float X = 0, Y = 0, Z = 0;
    std::string Model = "thing.3do";
    float Scale = 1.0f;
    float Radius = 9.0f;
    float Roll = 0, Pitch = 0, Yaw = 0;
    std::string Name = "thing";
    std::uint32_t Flags = 0;
    float MaxHealth = 7.0f, Health = 5.0f;
};

// Everything Build needs for one level file; the defaults give a flat terrain, fog mode 3 and five
// sky names that a whole read must reproduce.
struct LevelPlan {
    TerrainBlock Terrain = TerrainBlock::Flat(33, 32, 10);  // flat at 1.0
    std::uint32_t FogMode = 3;
    float FogStart = 12.5f, FogEnd = 250.0f, FogDensity = 0.25f;
    std::uint32_t FogColour = 0xFF112233u;
    std::string Sky[5] = {"sky_top.bmp", "sky_n.bmp", "sky_e.bmp", "sky_s.bmp", "sky_w.bmp"};
    std::vector<Record> Records;
    std::int64_t Count = -1;     // >= 0: stated instead of the true count (any 32-bit pattern)
    bool ShortLastRecord = false;  // the last record ends after its health field
};

// Lays the file out in reading order: a zeroed header of HeaderSize bytes, the terrain block, 20
// bytes of fog (mode, start, end, density, colour at four bytes each), five sky names of
// SkyNameSize bytes, the object count, then the records.
Bytes Build(const LevelPlan& plan) {
    Bytes out(LevelFile::HeaderSize, 0);
    const Bytes terrain = plan.Terrain.Bytes();
    out.insert(out.end(), terrain.begin(), terrain.end());
    PutU32(out, plan.FogMode);
    PutF32(out, plan.FogStart);
    PutF32(out, plan.FogEnd);
    PutF32(out, plan.FogDensity);
    PutU32(out, plan.FogColour);
    for (const std::string& name : plan.Sky)
        PutField(out, name, LevelFile::SkyNameSize);
    // Writes the stated count when one is set, as its low 32 bits (0xFFFFFFFF stays 0xFFFFFFFF);
    // otherwise writes the number of records actually built.
    PutU32(out, std::uint32_t(plan.Count >= 0 ? plan.Count : std::int64_t(plan.Records.size())));
    for (std::size_t i = 0; i < plan.Records.size(); ++i) {
        const Record& r = plan.Records[i];
        PutU32(out, std::uint32_t(r.Type));
        PutF32(out, r.X);
        PutF32(out, r.Y);
        PutF32(out, r.Z);
        PutField(out, r.Model, 256);
        PutF32(out, r.Scale);
        PutF32(out, r.Radius);
        PutF32(out, r.Roll);
        PutF32(out, r.Pitch);
        PutF32(out, r.Yaw);
        PutField(out, r.Name, 256);
        PutU32(out, r.Flags);
        PutF32(out, r.MaxHealth);
        PutF32(out, r.Health);
        // Each record is followed by RecordReservedSize filler bytes, except the last one when
        // ShortLastRecord is set, which ends right after its health field.
        if (!(plan.ShortLastRecord && i + 1 == plan.Records.size()))
            out.insert(out.end(), LevelFile::RecordReservedSize, 0xCD);
    }
    return out;
}

// Offset where the object count starts: header, terrain, the 20 fog bytes and five 256-byte sky
// fields.
std::size_t EnvironmentEnd(const LevelPlan& plan) {
    return LevelFile::HeaderSize + plan.Terrain.Bytes().size() + 20 + 5 * 256;
}

// A game level of the harness's application, released and deleted with the holder.
struct LevelHolder {
    // The holder owns the level it creates; it never hands ownership out, only the raw pointer.
    explicit LevelHolder(MyEngine* app) : Level(new GameLevel(app)) {}
    // Release runs before delete so the level gives up its sky and terrain while the application
    // is still alive. Release on its own leaves Sky and Terrain null, as the release test checks.
    ~LevelHolder() {
        Level->Release();
        delete Level;
    }
    GameLevel* operator->() const { return Level; }
    GameLevel* Level;
};

// Writes the bytes under the given name and loads them into a new level, which is returned even
// when the load fails so callers can inspect the defaults.
std::unique_ptr<LevelHolder> LoadBytes(WorldHarness& h, const Bytes& bytes, const char* name = "test.lvl") {
    // An empty byte list still creates a zero-length file, so the load sees an empty file rather
    // than a missing one.
    if (bytes.empty()) {
        std::FILE* empty = std::fopen(name, "wb");
        EXPECT_NE(empty, nullptr);
        if (empty != nullptr)
            std::fclose(empty);
    } else {
        EXPECT_TRUE(ImageFiles::WriteFile(name, bytes));
    }
    auto level = std::make_unique<LevelHolder>(&h.App);
    (*level)->Load(name);
    return level;
}

// The shared fixture: a tower with nonzero roll, pitch and yaw and flags 0x10, a plain scene
// object with flags 1, and the master mage. It gives every read-back check a non-default value in
// each field.
std::vector<Record> ThreeRecords() {
    Record tower;
    tower.Type = GameLevel::TypeTower;
    tower.X = 100.5f;
    tower.Y = 3.25f;
    tower.Z = 200.0f;
    tower.Model = "turm02.3do";
    tower.Scale = 2.0f;
    tower.Roll = 10.0f;
    tower.Pitch = -20.0f;
    tower.Yaw = 135.0f;
    tower.Name = "Nordturm";
    tower.Flags = 0x10;
    Record scenery;
    scenery.Type = SceneObject::KindSceneObject;
    scenery.X = 50.0f;
    scenery.Z = 60.0f;
    scenery.Model = "Rock12.3do";
    scenery.Scale = 0.75f;
    scenery.Name = "Felsen";
    scenery.Flags = 1;
    Record mage;
    mage.Type = GameLevel::TypeMasterMage;
    mage.X = 256.0f;
    mage.Y = 8.0f;
    mage.Z = 256.0f;
    mage.Model = "mage.3do";
    mage.Scale = 1.5f;
    mage.Yaw = -90.0f;
    mage.Name = "Quorvin der Weise";
    return {tower, scenery, mage};
}

// The null device's record of calls and draws; tests clear it before the step they want to watch.
DeviceLog& Calls(WorldHarness& h) {
    return h.Backends.Device()->Log();
}

}  // namespace

// ---- level file ----

TEST(LevelFile, AWrittenFileReadsBackIdentically) {
    // A whole file round trip. It is loaded, checked against the plan, saved, reloaded in a second
    // level and saved again.
    WorldHarness h;
    ASSERT_TRUE(h.Started);
    LevelPlan plan;
    plan.Records = ThreeRecords();
    auto first = LoadBytes(h, Build(plan));
    GameLevel* a = first->Level;
    ASSERT_EQ(a->ObjectCount, 3);
    EXPECT_TRUE(a->Terrain->Ready);
    // The fog and sky values must come from the file, not from the defaults (mode 2, colour
    // 0xFF000042) that the missing-file test shows.
    EXPECT_EQ(a->FogTableMode, 3u);
    EXPECT_FLOAT_EQ(a->FogStart, 12.5f);
    EXPECT_FLOAT_EQ(a->FogEnd, 250.0f);
    EXPECT_FLOAT_EQ(a->FogDensity, 0.25f);
    EXPECT_EQ(a->FogColour, 0xFF112233u);
    EXPECT_STREQ(a->Sky->FaceNames[0], "sky_top.bmp");
    EXPECT_STREQ(a->Sky->FaceNames[4], "sky_w.bmp");

    a->Save("written.lvl");
    const Bytes written = ImageFiles::ReadFile("written.lvl");
    // The last record stops after its health field.
    EXPECT_EQ(written.size(), EnvironmentEnd(plan) + 4 + 3 * LevelFile::RecordSize - LevelFile::RecordReservedSize);
    // Samples every 97th byte of the header; each must still be zero, as Build wrote it.
    for (int i = 0; i < LevelFile::HeaderSize; i += 97)
        ASSERT_EQ(written[std::size_t(i)], 0) << i;

    // Only one level holds the sky textures at a time: what the first one read is kept, then it goes.
    struct Snapshot {
        std::int32_t Kind;
        std::string Name, ModelFile;
        float Scale, Roll, Pitch, Yaw;
        std::uint32_t Flags;
        Orientation Placement;
    };
    std::vector<Snapshot> objects;
    for (int i = 0; i < a->ObjectCount; ++i) {
        const SceneObject* o = a->Objects[i];
        Snapshot shot{o->Kind, o->Name, o->ModelFile, o->Scale, o->Roll, o->Pitch, o->Yaw, o->Flags, {}};
        shot.Placement.CopyFrom(&o->Placement);
        objects.push_back(shot);
    }
    // The sky names are copied as strings for the same reason: the first level's sky goes away
    // with it.
    const std::string sky[5] = {a->Sky->FaceNames[0], a->Sky->FaceNames[1], a->Sky->FaceNames[2],
                                a->Sky->FaceNames[3], a->Sky->FaceNames[4]};
    // Resetting releases the first level before the second one takes the sky textures.
    first.reset();

    LevelHolder second(&h.App);
    second->Load("written.lvl");
    GameLevel* b = second.Level;
    ASSERT_EQ(b->ObjectCount, 3);
    EXPECT_EQ(b->FogTableMode, 3u);
    // Compared exactly rather than with FLOAT_EQ, since a float written as its bits and read back
    // must come out identical.
    EXPECT_EQ(b->FogStart, 12.5f);
    EXPECT_EQ(b->FogEnd, 250.0f);
    EXPECT_EQ(b->FogDensity, 0.25f);
    EXPECT_EQ(b->FogColour, 0xFF112233u);
    for (int face = 0; face < 5; ++face)
        EXPECT_EQ(b->Sky->FaceNames[face], sky[face]);
    for (int i = 0; i < 3; ++i) {
        const Snapshot& x = objects[std::size_t(i)];
        const SceneObject* y = b->Objects[i];
        EXPECT_EQ(y->Kind, x.Kind) << i;
        EXPECT_EQ(y->Name, x.Name) << i;
        EXPECT_EQ(y->ModelFile, x.ModelFile) << i;
        EXPECT_EQ(y->Scale, x.Scale) << i;
        EXPECT_EQ(y->Roll, x.Roll) << i;
        EXPECT_EQ(y->Pitch, x.Pitch) << i;
        EXPECT_EQ(y->Yaw, x.Yaw) << i;
        EXPECT_EQ(y->Flags, x.Flags) << i;
        // The whole placement must survive, including the rotated axes, not just the position.
        EXPECT_TRUE(y->Placement.position.Equals(x.Placement.position)) << i;
        EXPECT_TRUE(y->Placement.forward.Equals(x.Placement.forward)) << i;
        EXPECT_TRUE(y->Placement.up.Equals(x.Placement.up)) << i;
        EXPECT_TRUE(y->Placement.right.Equals(x.Placement.right)) << i;
    }
    // Writing the read-back level again gives the same bytes.
    b->Save("again.lvl");
    // Byte-for-byte equal, including the zeroed header and the short last record. A save of a
    // read-back level therefore adds nothing and loses nothing.
    EXPECT_EQ(ImageFiles::ReadFile("again.lvl"), written);
}

TEST(LevelFile, SavingOverAFileReplacesItOnlyWhenTheWholeLevelWasWritten) {
    // Saving goes to the target only after a whole level is written. A failed save must leave both
    // the old file and no temporary files.
    WorldHarness h;
    ASSERT_TRUE(h.Started);
    LevelPlan plan;
    plan.Records = ThreeRecords();
    const Bytes original = Build(plan);
    ASSERT_TRUE(ImageFiles::WriteFile("kept.lvl", original));

    // A level whose terrain never loaded cannot be written whole: the file stays as it was, with nothing
    // left beside it.
    {
        // A level that was never loaded has no ready terrain, the case that cannot be written
        // whole.
        LevelHolder empty(&h.App);
        ASSERT_FALSE(empty->Terrain->Ready);
        // Clears the log so the search below sees only what this save wrote.
        LogRestart();
        empty->Save("kept.lvl");
        EXPECT_EQ(ImageFiles::ReadFile("kept.lvl"), original);
        EXPECT_EQ(TemporaryFilesBeside("kept.lvl"), std::vector<std::string>());
        EXPECT_NE(ImageFiles::LogText().find("kept.lvl could not be written whole"), std::string::npos);
    }

    // A whole level replaces it.
    auto loaded = LoadBytes(h, original, "source.lvl");
    (*loaded)->Objects[0]->Scale = 4.5f;
    (*loaded)->Save("kept.lvl");
    EXPECT_EQ(TemporaryFilesBeside("kept.lvl"), std::vector<std::string>());
    loaded.reset();  // one level holds the sky textures at a time
    LevelHolder again(&h.App);
    again->Load("kept.lvl");
    ASSERT_EQ(again->ObjectCount, 3);
    // 4.5 rather than the record's 2.0 shows the saved level is the one on disk.
    EXPECT_FLOAT_EQ(again->Objects[0]->Scale, 4.5f);
}

TEST(LevelFile, RecordsFillTheirObjectsAndTheClassesKeepRadiusAndHealth) {
    WorldHarness h;
    // Puts a real triangle model under the tower's model name, so the record's model loads with
    // faces.
    ModelFixtures::WriteObject(ModelFixtures::Triangle(), "turm02.3do");
    LevelPlan plan;
    plan.Records = ThreeRecords();
    // Records the short-last-record layout, so the reader accepts a file exactly as Save writes
    // it.
    plan.ShortLastRecord = true;  // a file as the writer leaves it
    auto level = LoadBytes(h, Build(plan));
    ASSERT_EQ((*level)->ObjectCount, 3);

    auto* tower = dynamic_cast<Building*>((*level)->Objects[0]);
    ASSERT_NE(tower, nullptr);
    EXPECT_EQ(tower->Kind, GameLevel::TypeTower);
    EXPECT_STREQ(tower->Name, "Nordturm");
    EXPECT_STREQ(tower->ModelFile, "turm02.3do");
    EXPECT_FLOAT_EQ(tower->Scale, 2.0f);
    ASSERT_NE(tower->Model, nullptr);  // the record's model, not the factory's
    EXPECT_GT(tower->Model->FaceCount, 0);
    // Radius 4 and the changed health show the Building keeps its class values (the factory
    // default radius is 4) instead of the record's 9, 7 and 5.
    EXPECT_FLOAT_EQ(tower->Radius, 4.0f);
    EXPECT_NE(tower->MaxHealth, 7.0f);
    EXPECT_NE(tower->Health, 5.0f);
    EXPECT_FALSE(tower->Invulnerable);  // flags 0x10 has no static bit
    EXPECT_EQ(tower->Flags, 0x10u);
    EXPECT_FLOAT_EQ(tower->Placement.position.x, 100.5f);
    EXPECT_FLOAT_EQ(tower->Placement.position.z, 200.0f);

    // Roll, then pitch, then yaw about the placement's own axes.
    Orientation expected;
    expected.position.Set(100.5f, 3.25f, 200.0f);
    expected.Roll(10.0f);
    expected.Pitch(-20.0f);
    expected.Yaw(135.0f);
    EXPECT_TRUE(tower->Placement.forward.Equals(expected.forward));
    EXPECT_TRUE(tower->Placement.up.Equals(expected.up));

    // The record with flags 1 must be read into a plain scene object with its flags and name
    // intact.
    SceneObject* rock = (*level)->Objects[1];
    EXPECT_EQ(rock->Kind, SceneObject::KindSceneObject);
    EXPECT_EQ(rock->Flags, 1u);
    EXPECT_STREQ(rock->Name, "Felsen");

    auto* mage = dynamic_cast<MasterMage*>((*level)->Objects[2]);
    ASSERT_NE(mage, nullptr);
    EXPECT_STREQ(mage->Name, "Quorvin der Weise");
    EXPECT_EQ(mage->Kind, GameLevel::TypeMasterMage);
}

// A placed object stands at the height its record stores, not on the ground under it: the ground there lies at
// 1.0, and records above it, on it, below it and far above it keep their own heights once read, whatever the
// object's class (scenery, a tower, a windmill and a start point with models of their own, an animal, the
// master, an enemy in the air).
TEST(LevelFile, APlacedObjectStandsAtTheHeightItsRecordStores) {
    WorldHarness h;
    ASSERT_TRUE(h.Started);
    // Heights above the ground, on it at 1.0, below it at -2.5, at zero and far above, across
    // classes with and without models of their own.
    const struct {
        std::int32_t Type;
        const char* Model;
        float X, Y, Z;
    } placed[] = {
        {SceneObject::KindSceneObject, "Rock12.3do", 5.0f, 3.25f, 6.0f},
        {SceneObject::KindSceneObject, "tanne01.3do", 7.5f, -2.5f, 8.0f},
        {SceneObject::KindSceneObject, "well01.3do", 9.0f, 0.0f, 10.5f},
        {GameLevel::TypeTower, "turm02.3do", 12.5f, 1.0f, 20.0f},
        {GameLevel::TypeTower, "turm01.3do", 14.5f, 17.75f, 21.0f},
        {GameLevel::TypeWindmill, "mill.3do", 16.0f, 0.5f, 13.0f},
        {GameLevel::TypeStartPoint, "start.3do", 18.0f, 6.0f, 15.0f},
        {GameLevel::TypeFarmAnimal, "sheep.3do", 20.0f, 2.125f, 17.0f},
        {GameLevel::TypeMasterMage, "mage.3do", 25.6f, 8.0f, 25.6f},
        {GameLevel::TypeFlyingGoblin, "goblin.3do", 28.0f, 120.0f, 29.0f},
    };
    LevelPlan plan;
    for (const auto& p : placed) {
        Record r;
        r.Type = p.Type;
        r.Model = p.Model;
        r.X = p.X;
        r.Y = p.Y;
        r.Z = p.Z;
        plan.Records.push_back(r);
    }
    auto level = LoadBytes(h, Build(plan));
    ASSERT_EQ((*level)->ObjectCount, int(std::size(placed)));
    for (int i = 0; i < (*level)->ObjectCount; ++i) {
        const auto& p = placed[i];
        SCOPED_TRACE(testing::Message() << "type " << p.Type << " at height " << p.Y);
        const SceneObject* object = (*level)->Objects[i];
        ASSERT_EQ(object->Kind, p.Type);
        // The ground under each is 1.0, so a reader that snapped objects to the ground would give
        // y 1.0 for all of them.
        EXPECT_FLOAT_EQ((*level)->Terrain->HeightAt(p.X, p.Z), 1.0f);
        // Exact equality, since the position is the record's floats as read.
        EXPECT_EQ(object->Placement.position.x, p.X);
        EXPECT_EQ(object->Placement.position.y, p.Y);
        EXPECT_EQ(object->Placement.position.z, p.Z);
    }
}

TEST(LevelFile, AFileThatCannotBeOpenedLeavesTheDefaults) {
    // A missing path and a null path are both tried on one level; neither may change its defaults.
    WorldHarness h;
    LevelHolder level(&h.App);
    level->Load("missing.lvl");
    level->Load(nullptr);
    EXPECT_EQ(level->ObjectCount, 0);
    EXPECT_FALSE(level->Terrain->Ready);
    // The constructor's defaults: mode 2, which the fog test shows is D3DFOG_EXP2, start 60.5, end
    // 110, density 0.015 and colour 0xFF000042.
    EXPECT_EQ(level->FogTableMode, 2u);
    EXPECT_FLOAT_EQ(level->FogStart, 60.5f);
    EXPECT_FLOAT_EQ(level->FogEnd, 110.0f);
    EXPECT_FLOAT_EQ(level->FogDensity, 0.015f);
    EXPECT_EQ(level->FogColour, 0xFF000042u);
}

TEST(LevelFile, AFileCutAnywhereGivesACutLevelAndALogLine) {
    // Cuts the whole file at many lengths and checks how far each part of the level was read.
    WorldHarness h;
    LevelPlan plan;
    plan.Records = ThreeRecords();
    const Bytes whole = Build(plan);
    const std::size_t terrainEnd = LevelFile::HeaderSize + plan.Terrain.Bytes().size();
    // The fog block is 20 bytes: mode, start, end, density and colour, four bytes each.
    const std::size_t fogEnd = terrainEnd + 20;
    const std::size_t skyEnd = EnvironmentEnd(plan);
    // Records start after the four-byte count.
    const std::size_t recordsStart = skyEnd + 4;
    // Two whole records plus the 560 field bytes of the third: the length of a file as Save leaves
    // it, with no filler after the last record. A cut at this point or later is not damaged.
    const std::size_t complete = recordsStart + 2 * LevelFile::RecordSize + 560;

    std::vector<std::size_t> cuts;
    // Each boundary of the layout, including 516 bytes past the header, just beyond the four bytes
    // at 512 that the terrain test overwrites, and the point where each record's 560 field bytes
    // end.
    const std::size_t marks[] = {0, LevelFile::HeaderSize, LevelFile::HeaderSize + 516, terrainEnd, fogEnd,
                                 skyEnd, recordsStart, recordsStart + 560, recordsStart + LevelFile::RecordSize,
                                 recordsStart + LevelFile::RecordSize + 560, complete};
    // Each mark is cut one byte before, at and one after. For mark 0, 0 - 1 wraps to the largest
    // size_t and is dropped by the size check.
    for (std::size_t mark : marks)
        for (std::size_t at : {mark - 1, mark, mark + 1})
            if (at <= whole.size())
                cuts.push_back(at);
    // Adds cuts every 397 bytes across the whole file, landing inside fields rather than only at
    // their edges.
    for (std::size_t at = 0; at < whole.size(); at += 397)
        cuts.push_back(at);

    for (std::size_t cut : cuts) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        // The first cut bytes of the whole file; a cut of 0 gives an empty file.
        const Bytes part(whole.begin(), whole.begin() + long(cut));
        LogRestart();
        auto level = LoadBytes(h, part);
        int expectedObjects = 0;
        // A record counts once its 560 field bytes are present. For example, a cut at recordsStart
        // + 560 gives (0 / RecordSize) + 1 = 1 object, a cut at recordsStart + RecordSize + 560
        // gives 2, and the result is capped at the 3 records present.
        if (cut >= recordsStart + 560)
            expectedObjects = int(std::min<std::size_t>(3, (cut - recordsStart - 560) / LevelFile::RecordSize + 1));
        EXPECT_EQ((*level)->ObjectCount, expectedObjects);
        // The terrain is kept only when all of it is present, and the fog colour only when all 20
        // fog bytes are, since colour is the last fog field.
        EXPECT_EQ((*level)->Terrain->Ready, cut >= terrainEnd);
        EXPECT_EQ((*level)->FogColour, cut >= fogEnd ? 0xFF112233u : GameLevel::DefaultFogColour);
        const bool damaged = cut < complete;
        // A "Level file" line is logged exactly when the cut falls short of a complete file.
        EXPECT_EQ(ImageFiles::LogText().find("Level file") != std::string::npos, damaged);
    }
}

TEST(LevelFile, ImpossibleCountsAreRefusedOrCutToTheRecordsPresent) {
    // The stated count is checked against the records actually in the file: huge counts read
    // nothing, while counts past the records present read only what is there.
    WorldHarness h;
    struct Case {
        std::int64_t Count;
        int Objects;
    };
    // 0xFFFFFFFF and 0x80000000 give no objects; 0x7FFFFFFF and 4 are cut to the 3 records
    // present; 2 reads only the first two; 0 reads none.
    const Case cases[] = {{0xFFFFFFFF, 0}, {0x80000000, 0}, {0x7FFFFFFF, 3}, {4, 3}, {2, 2}, {0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE("count " + std::to_string(c.Count));
        LevelPlan plan;
        plan.Records = ThreeRecords();
        plan.Count = c.Count;
        LogRestart();
        auto level = LoadBytes(h, Build(plan));
        EXPECT_EQ((*level)->ObjectCount, c.Objects);
        // The "object count" line is expected whenever the stated count is more than the three
        // records written. For example 4 logs and still reads 3, while 2 reads 2 and logs nothing.
        const bool refused = c.Count < 0 || c.Count > 0x7FFFFFFF || c.Count > 3;
        EXPECT_EQ(ImageFiles::LogText().find("object count") != std::string::npos, refused);
    }
}

TEST(LevelFile, AFullFileLeavesOneEntryFreeForThePlayerAndLogsWhatItLeavesOut) {
    // The file may fill at most 1022 objects, so a 1023rd entry stays free for the player added
    // afterwards.
    WorldHarness h;
    ASSERT_TRUE(h.Started);
    struct Case {
        int Records;
        // The log's wording counts the records left out, starting at index 1022: 1500 records
        // leave out 1500 - 1022 = 478.
        const char* LeftOut;   // the log's account of the records left out; null when all join
    } cases[] = {{1022, nullptr},
                 {1023, "records left out from record 1022 on: 1\n"},
                 {1500, "records left out from record 1022 on: 478\n"}};
    // Declared before the loop so it outlives each level that holds a pointer to it.
    Player player(&h.App);  // outlives the levels, as the application's player does
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Records) + " records");
        LevelPlan plan;
        Record scenery;
        scenery.Type = SceneObject::KindSceneObject;
        // An empty model name means no model file is looked up for each of the many records.
        scenery.Model = "";
        plan.Records.assign(std::size_t(c.Records), scenery);
        // Naming only the last record lets the 1022 case show that the last record lands at index
        // 1021.
        plan.Records.back().Name = "last";
        LogRestart();
        auto level = LoadBytes(h, Build(plan));
        EXPECT_EQ((*level)->ObjectCount, 1022);
        const std::string log = ImageFiles::LogText();
        if (c.LeftOut == nullptr) {
            EXPECT_EQ(log.find("left out"), std::string::npos) << log;
            EXPECT_STREQ((*level)->Objects[1021]->Name, "last");
        } else {
            EXPECT_NE(log.find(c.LeftOut), std::string::npos) << log;
        }
        // The player joins after the placed objects, as a mission start adds it.
        (*level)->AddObject(&player);
        // 1022 placed objects plus the player: the level has room for exactly this one more.
        ASSERT_EQ((*level)->ObjectCount, 1023);
        EXPECT_EQ((*level)->Objects[1022], &player);
    }
}

TEST(LevelFile, ARefusedTerrainBlockLeavesTheLevelEmpty) {
    // Overwrites the four bytes 512 past the header with several values: zero, 34, a very large
    // value and a negative one.
    WorldHarness h;
    for (std::int32_t n : {0, 34, 1 << 20, -33}) {
        SCOPED_TRACE("N " + std::to_string(n));
        LevelPlan plan;
        plan.Records = ThreeRecords();
        Bytes bytes = Build(plan);
        const std::uint32_t bits = std::uint32_t(n);
        // Written lowest byte first, matching PutU32.
        for (int i = 0; i < 4; ++i)
            bytes[std::size_t(LevelFile::HeaderSize + 512 + i)] = std::uint8_t(bits >> (8 * i));
        LogRestart();
        auto level = LoadBytes(h, bytes);
        // A refused terrain stops the read: no objects, no terrain and the default fog colour,
        // since the fog comes after the terrain.
        EXPECT_EQ((*level)->ObjectCount, 0);
        EXPECT_FALSE((*level)->Terrain->Ready);
        EXPECT_EQ((*level)->FogColour, GameLevel::DefaultFogColour);
        EXPECT_NE(ImageFiles::LogText().find("terrain"), std::string::npos);
    }
}

TEST(LevelFile, UnknownTypesAreSkippedAndTheNextRecordsReadFromTheirPlaces) {
    // Record 1 becomes type 9999, and a copy of it is put in front with type 3, which the factory
    // also refuses. The list reads: type 3, tower, type 9999, mage.
    WorldHarness h;
    LevelPlan plan;
    plan.Records = ThreeRecords();
    plan.Records[1].Type = 9999;
    plan.Records.insert(plan.Records.begin(), plan.Records[1]);
    plan.Records[0].Type = 3;
    auto level = LoadBytes(h, Build(plan));
    // Both unknown records are skipped, and the tower and the mage are still read from their own
    // offsets, so each skip must step over a full record.
    ASSERT_EQ((*level)->ObjectCount, 2);
    EXPECT_STREQ((*level)->Objects[0]->Name, "Nordturm");
    EXPECT_STREQ((*level)->Objects[1]->Name, "Quorvin der Weise");
    EXPECT_NE(ImageFiles::LogText().find("unknown type 9999"), std::string::npos);
}

TEST(LevelFile, NamesEndInsideTheirFieldsAndModelsComeFromTheDataFolderOnly) {
    // Models and sky textures may come only from their data folders; paths that climb out or start
    // at a root load nothing.
    WorldHarness h;
    ModelFixtures::WriteObject(ModelFixtures::Triangle(), "good.3do");
    // The same model outside the objects folder, and above the working folder.
    const std::string fixture = ModelFixtures::Write(ModelFixtures::Triangle(), "outside.3do");
    ASSERT_TRUE(ImageFiles::WriteFile("outside.3do", ImageFiles::ReadFile(fixture)));
    ASSERT_TRUE(ImageFiles::WriteFile("../outside.3do", ImageFiles::ReadFile(fixture)));

    // A 4x4 24-bit bitmap used as a valid texture both inside the textures folder and outside it.
    const Bytes bmp = ImageFiles::Bmp24(4, 4, std::vector<std::uint32_t>(16, 0xFF336699u));
    ASSERT_TRUE(ImageFiles::WriteFile("textures/good.bmp", bmp));
    ASSERT_TRUE(ImageFiles::WriteFile("outside.bmp", bmp));

    LevelPlan plan;
    // A sky name filling its whole 256-byte field with no terminator; it reads back cut to 254
    // characters.
    plan.Sky[0] = std::string(256, 'c');
    plan.Sky[1] = "good.bmp";
    plan.Sky[2] = "..\\outside.bmp";
    plan.Sky[3] = "../outside.bmp";
    Record full;
    full.Model = std::string(256, 'm');
    full.Name = std::string(256, 'n');
    plan.Records.push_back(full);
    // One name from the objects folder, then relative climbs with either slash, an absolute path
    // and a path from the root.
    const char* models[] = {"good.3do", "..\\outside.3do", "../outside.3do", "..\\..\\outside.3do",
                            "/etc/passwd", "\\outside.3do"};
    for (const char* model : models) {
        Record r;
        r.Model = model;
        plan.Records.push_back(r);
    }
    auto level = LoadBytes(h, Build(plan));
    ASSERT_EQ((*level)->ObjectCount, 7);
    EXPECT_EQ(std::strlen((*level)->Sky->FaceNames[0]), 254u);
    EXPECT_NE((*level)->Sky->FaceTextures[1]->DeviceTexture, nullptr);
    EXPECT_EQ((*level)->Sky->FaceTextures[2]->DeviceTexture, nullptr);
    EXPECT_EQ((*level)->Sky->FaceTextures[3]->DeviceTexture, nullptr);
    const SceneObject* first = (*level)->Objects[0];
    // A model name and a name filling their 256-byte fields read back as 255 characters, ended
    // inside the field.
    EXPECT_EQ(std::strlen(first->ModelFile), 255u);
    EXPECT_EQ(std::strlen(first->Name), 255u);
    // A model that is not found is an empty instance.
    auto loaded = [](const SceneObject* o) { return o->Model != nullptr && o->Model->FaceCount > 0; };
    EXPECT_FALSE(loaded(first));
    EXPECT_TRUE(loaded((*level)->Objects[1]));
    // Object 0 is the record with the full-length name, so object i holds models[i - 1].
    for (int i = 2; i < 7; ++i)
        EXPECT_FALSE(loaded((*level)->Objects[i])) << models[i - 1];
    // Removes the copy placed above the working folder.
    std::remove("../outside.3do");
}

// ---- object factory and model-name rules ----

TEST(ObjectFactory, EachTypeIdMakesItsClassWithTheFactoryDefaults) {
    // The factory makes an object of each type id, gives it to the level to own, and does not add
    // it to the scene.
    WorldHarness h;
    GameLevel* level = h.Level;
    // The level keeps every object it creates; the count must rise by exactly one per case.
    const int adoptedBefore = level->AdoptedCount();

    struct Case {
        int Id;
        // Each case's class check is a lambda without captures, which converts to this function
        // pointer.
        bool (*IsClass)(SceneObject*);
    };
    const Case cases[] = {
        {GameLevel::TypeTower, [](SceneObject* o) { return dynamic_cast<Building*>(o) != nullptr; }},
        {GameLevel::TypeStartPoint, [](SceneObject* o) { return dynamic_cast<StartPoint*>(o) != nullptr; }},
        {GameLevel::TypeWindmill, [](SceneObject* o) { return dynamic_cast<Windmill*>(o) != nullptr; }},
        {GameLevel::TypePumpkin, [](SceneObject* o) { return dynamic_cast<Pumpkin*>(o) != nullptr; }},
        {GameLevel::TypeFirePlace, [](SceneObject* o) { return dynamic_cast<FirePlace*>(o) != nullptr; }},
        {GameLevel::TypeFarmAnimal, [](SceneObject* o) { return dynamic_cast<FarmAnimal*>(o) != nullptr; }},
        {GameLevel::TypeInvulnerableTower, [](SceneObject* o) { return dynamic_cast<Building*>(o) != nullptr; }},
        {GameLevel::TypeSkull, [](SceneObject* o) { return dynamic_cast<Skull*>(o) != nullptr; }},
        {GameLevel::TypeGhost, [](SceneObject* o) { return dynamic_cast<Ghost*>(o) != nullptr; }},
        {GameLevel::TypeFlyingGoblin, [](SceneObject* o) { return dynamic_cast<FlyingGoblin*>(o) != nullptr; }},
        {GameLevel::TypeGoblinTurret, [](SceneObject* o) { return dynamic_cast<GoblinTurret*>(o) != nullptr; }},
        {GameLevel::TypeMasterMage, [](SceneObject* o) { return dynamic_cast<MasterMage*>(o) != nullptr; }},
        {SceneObject::KindSceneObject, [](SceneObject* o) { return dynamic_cast<Actor*>(o) == nullptr; }},
        {SceneObject::KindActor, [](SceneObject* o) { return dynamic_cast<Actor*>(o) != nullptr; }},
        {SceneObject::KindPickup, [](SceneObject* o) { return dynamic_cast<Pickup*>(o) != nullptr; }},
    };
    for (const Case& c : cases) {
        SceneObject* object = level->CreateObject(c.Id);
        ASSERT_NE(object, nullptr) << c.Id;
        EXPECT_TRUE(c.IsClass(object)) << c.Id;
        EXPECT_EQ(object->Kind, c.Id);
        EXPECT_EQ(object->App, &h.App);
    }
    // 15 cases, 15 adoptions.
    EXPECT_EQ(level->AdoptedCount(), adoptedBefore + 15);
    EXPECT_EQ(level->ObjectCount, 0);  // made, not added

    // The cast relies on the first case, which showed that TypeTower makes a Building.
    auto* tower = static_cast<Building*>(level->CreateObject(GameLevel::TypeTower));
    EXPECT_STREQ(tower->Name, "Unnamed Object");
    EXPECT_STREQ(tower->ModelFile, "turm01.3do");
    EXPECT_FLOAT_EQ(tower->Scale, 3.0f);
    EXPECT_FLOAT_EQ(tower->Radius, 4.0f);
    // The factory loads no model; the model comes only from a record, as the level-file test
    // shows.
    EXPECT_EQ(tower->Model, nullptr);
    EXPECT_FALSE(tower->Invulnerable);
    // Same class as a tower, but this id sets Invulnerable.
    EXPECT_TRUE(static_cast<Building*>(level->CreateObject(GameLevel::TypeInvulnerableTower))->Invulnerable);
    EXPECT_FLOAT_EQ(level->CreateObject(GameLevel::TypeFirePlace)->Radius, 1.0f);
    EXPECT_STREQ(level->CreateObject(GameLevel::TypeSkull)->Name, "Schlaumikopf des Grauens");
    EXPECT_STREQ(level->CreateObject(GameLevel::TypeMasterMage)->Name, "Quorvin");

    const int before = level->AdoptedCount();
    // Negative, 3, 4096, 4109 and a large id all give null and adopt nothing.
    for (int id : {-1, 3, 4096, 4109, 1 << 30})
        EXPECT_EQ(level->CreateObject(id), nullptr) << id;
    EXPECT_EQ(level->AdoptedCount(), before);
}

TEST(ObjectFactory, ModelNameRulesSetIconsTeamsAndInvulnerability) {
    // Each record's model name and flags may set a character's map icon, green light, team and
    // invulnerability on top of the class defaults.
    WorldHarness h;
    struct Case {
        std::int32_t Type;
        const char* Model;
        std::uint32_t Flags;
        const char* Icon;  // expected map icon, null: the class's own
        bool Green;
        std::uint32_t Team;  // 0: the class's own
        bool Invulnerable;
    };
    const Case cases[] = {
        {GameLevel::TypeTower, "GNOMEHUT01.3DO", 0, "mapgnomhut.bmp", false, Character::TeamEnemies, false},
        {GameLevel::TypeTower, "gnome.3do", 0, nullptr, false, Character::TeamEnemies, false},
        {GameLevel::TypeTower, "Rock12.3do", 0, nullptr, false, 0, true},
        {GameLevel::TypeTower, "stheng.3do", 0, nullptr, false, 0, false},
        {GameLevel::TypeTower, "STHENGE.3do", 0, "maphenge.bmp", true, 0, true},
        {GameLevel::TypeTower, "sthenge.3do2", 0, nullptr, false, 0, true},  // the prefix rule only
        {GameLevel::TypeTower, "well01.3do", 0, nullptr, false, 0, true},
        {GameLevel::TypeTower, "house.3do", 1, nullptr, false, 0, true},
        {GameLevel::TypeTower, "lavastein2.3do", 0, nullptr, false, 0, true},
        {GameLevel::TypeTower, "l.3do", 0, nullptr, false, 0, false},
        {SceneObject::KindActor, "gnomehut.3do", 1, nullptr, false, Character::TeamEnemies, true},
    };
    LevelPlan plan;
    for (const Case& c : cases) {
        Record r;
        r.Type = c.Type;
        r.Model = c.Model;
        r.Flags = c.Flags;
        plan.Records.push_back(r);
    }
    // A plain scene object has none of these fields, so only its flags are checked.
    Record plain;  // a scene object has none of these fields
    plain.Model = "gnomehut.3do";
    plain.Flags = 1;
    plan.Records.push_back(plain);
    auto level = LoadBytes(h, Build(plan));
    ASSERT_EQ((*level)->ObjectCount, int(plan.Records.size()));

    // Asking the renderer for the same texture name with the same arguments gives the pointer an
    // icon rule would have set.
    Renderer* renderer = h.App.Renderer;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.Model);
        auto* actor = dynamic_cast<Actor*>((*level)->Objects[i]);
        ASSERT_NE(actor, nullptr);
        // A fresh object of the same type shows the class defaults; a team of 0 in the table means
        // the fresh object's team is expected.
        auto* fresh = dynamic_cast<Actor*>((*level)->CreateObject(c.Type));
        EXPECT_EQ(actor->Team, c.Team != 0 ? c.Team : fresh->Team);
        EXPECT_EQ(actor->Invulnerable, c.Invulnerable);
        EXPECT_EQ(actor->Flags, c.Flags);
        auto* character = dynamic_cast<Character*>(actor);
        // Only characters carry a map icon and a green light.
        if (character == nullptr)
            continue;
        const Character* base = static_cast<Character*>(fresh);
        if (c.Icon != nullptr)
            EXPECT_EQ(character->MapIcon, renderer->GetTexture(c.Icon, true, true));
        else
            EXPECT_EQ(character->MapIcon, base->MapIcon);
        // The green light is on when the name rule sets it or when the class already has it.
        EXPECT_EQ(character->GreenLight, c.Green || base->GreenLight);
    }
    EXPECT_EQ((*level)->Objects[std::size(cases)]->Flags, 1u);
}

// ---- items ----

TEST(ItemSpawner, EachKindMakesItsItemWithModelScaleAndRadius) {
    // Each pickup kind makes an Item with its own model name and scale, a radius of 2 and no
    // mission-target mark.
    WorldHarness h;
    struct Case {
        int Kind;
        const char* Model;
        float Scale;
    };
    const Case cases[] = {
        {PickupKind::DragonEgg, "drachenei.3do", 2.5f},    {PickupKind::FaeryJewel, "feenjuwel.3do", 2.5f},
        {PickupKind::Mushroom, "speedpilz.3do", 2.5f},     {PickupKind::MagicPowder, "Zauberpulver.3do", 2.5f},
        {PickupKind::Owl, "owl.3do", 3.0f},                {PickupKind::ShootingStar, "sternschnuppe.3do", 3.0f},
        {PickupKind::Chicken, "friedchicken.3do", 6.0f},   {PickupKind::PotOfGold, "ltopf.3do", 1.0f},
        {PickupKind::Faery, "fee.3do", 0.2f},              {PickupKind::Frog, "frogger.3do", 0.1f},
        {PickupKind::BookPage, "bookpage.3do", 2.0f},
    };
    // The level owns every spawned pickup: 11 items plus one plain pickup give 12 adoptions.
    const int adoptedBefore = h.Level->AdoptedCount();
    for (const Case& c : cases) {
        Pickup* made = h.Level->SpawnPickup(c.Kind);
        ASSERT_NE(made, nullptr) << c.Kind;
        auto* item = dynamic_cast<Item*>(made);
        ASSERT_NE(item, nullptr) << c.Kind;
        EXPECT_EQ(item->ItemKind, c.Kind);
        EXPECT_STREQ(item->ModelFile, c.Model);
        EXPECT_FLOAT_EQ(item->Scale, c.Scale);
        EXPECT_FLOAT_EQ(item->Radius, 2.0f);
        EXPECT_FALSE(item->MissionTarget);
        EXPECT_EQ(item->App, &h.App);
    }
    // The plain kind gives a bare Pickup with no model, still with radius 2.
    Pickup* plain = h.Level->SpawnPickup(PickupKind::Plain);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(dynamic_cast<Item*>(plain), nullptr);
    EXPECT_EQ(plain->Model, nullptr);
    EXPECT_FLOAT_EQ(plain->Radius, 2.0f);
    EXPECT_EQ(h.Level->AdoptedCount(), adoptedBefore + 12);
    // Spawning creates pickups without putting them in the level's pickup list.
    EXPECT_EQ(h.Level->PickupCount, 0);  // made, not added
    // Kinds outside the table, including 1 and 12 to 15, give null.
    for (int kind : {-1, 1, 12, 13, 14, 15, 17, 1000})
        EXPECT_EQ(h.Level->SpawnPickup(kind), nullptr) << kind;
}

TEST(ItemSpawner, ClipsLoopOnTheOwlFaeryAndFrogModels) {
    // The same model file is written under each item's model name, so the loop clip each kind
    // starts shows by its name alone.
    WorldHarness h;
    // Every model carries the three clip names, so the clip each kind starts shows.
    ModelWriter model = ModelFixtures::TwoBones();
    model.Clips[0].Name = "owl";
    model.Clips[1].Name = "fee-stelle";
    // The frog clip is a copy of clip 1 under a third name.
    ModelWriterClip frog = model.Clips[1];
    frog.Name = "froschzappeln2";
    model.Clips.push_back(frog);
    struct Case {
        int Kind;
        const char* File;
        const char* Clip;  // null: none
    };
    const Case cases[] = {{PickupKind::Owl, "owl.3do", "owl"},
                          {PickupKind::Faery, "fee.3do", "fee-stelle"},
                          {PickupKind::Frog, "frogger.3do", "froschzappeln2"},
                          {PickupKind::PotOfGold, "ltopf.3do", nullptr}};
    for (const Case& c : cases) {
        // The model is written before the spawn, since the spawn loads it by name.
        ModelFixtures::WriteObject(model, c.File);
        Pickup* item = h.Level->SpawnPickup(c.Kind);
        ASSERT_NE(item, nullptr);
        ASSERT_NE(item->Model, nullptr) << c.Kind;
        ASSERT_GT(item->Model->FaceCount, 0) << c.Kind;
        if (c.Clip == nullptr) {
            // The pot of gold starts no clip even though its model carries all three names.
            EXPECT_EQ(item->Model->LoopClip, nullptr);
        } else {
            ASSERT_NE(item->Model->LoopClip, nullptr) << c.Kind;
            EXPECT_STREQ(item->Model->LoopClip->Name, c.Clip);
        }
    }
}

TEST(Item, PlaceOnGroundLiesThreeAboveTheTerrainOrAtTwoOutsideIt) {
    // Items sit 3 above the ground on the terrain and at height 2 off the terrain or with no
    // terrain at all.
    WorldHarness h;
    LevelPlan plan;
    Bytes bytes = Build(plan);
    ASSERT_TRUE(ImageFiles::WriteFile("flat.lvl", bytes));
    h.Level->Load("flat.lvl");
    ASSERT_TRUE(h.Level->Terrain->Ready);
    Item item(&h.App);
    item.Placement.position.Set(10.0f, 99.0f, 12.0f);
    item.PlaceOnGround();
    // Ground 1.0 plus 3.
    EXPECT_FLOAT_EQ(item.Placement.position.y, 4.0f);  // flat at 1.0
    EXPECT_FLOAT_EQ(item.Placement.position.x, 10.0f);
    EXPECT_FLOAT_EQ(item.Placement.position.z, 12.0f);
    // x = -50 lies outside the terrain, so the fixed height 2 is used.
    item.Placement.position.Set(-50.0f, 99.0f, 12.0f);
    item.PlaceOnGround();
    EXPECT_FLOAT_EQ(item.Placement.position.y, 2.0f);
    // With no terrain on the application the same fixed height 2 is used.
    h.App.Terrain = nullptr;
    item.Placement.position.Set(10.0f, 99.0f, 12.0f);
    item.PlaceOnGround();
    EXPECT_FLOAT_EQ(item.Placement.position.y, 2.0f);
}

// ---- shot factory ----

TEST(ShotFactory, EachShotTypeMakesItsClassAndKeepsTheType) {
    // The shot factory makes the class for each type and keeps the type in Kind.
    WorldHarness h;
    struct Case {
        int Type;
        bool (*IsClass)(Projectile*);
    };
    const Case cases[] = {
        {Shot::Water, [](Projectile* p) { return dynamic_cast<WaterSpell*>(p) != nullptr; }},
        {Shot::Crystal, [](Projectile* p) { return dynamic_cast<CrystalSpell*>(p) != nullptr; }},
        {Shot::Air, [](Projectile* p) { return dynamic_cast<AirSpell*>(p) != nullptr; }},
        {Shot::Plant, [](Projectile* p) { return dynamic_cast<PlantSpell*>(p) != nullptr; }},
        {Shot::Earth, [](Projectile* p) { return dynamic_cast<EarthSpell*>(p) != nullptr; }},
        {Shot::Light, [](Projectile* p) { return dynamic_cast<LightSpell*>(p) != nullptr; }},
        {Shot::Fireball, [](Projectile* p) { return dynamic_cast<FireballSpell*>(p) != nullptr; }},
        {Shot::Homing, [](Projectile* p) { return dynamic_cast<HomingShot*>(p) != nullptr; }},
        {Shot::Owl, [](Projectile* p) { return dynamic_cast<OwlSpell*>(p) != nullptr; }},
        {Shot::Enemy, [](Projectile* p) { return dynamic_cast<EnemyShot*>(p) != nullptr; }},
        {Shot::Pumpkin, [](Projectile* p) { return dynamic_cast<PumpkinShot*>(p) != nullptr; }},
        {Shot::Cannonball, [](Projectile* p) { return dynamic_cast<CannonballShot*>(p) != nullptr; }},
    };
    const int adoptedBefore = h.Level->AdoptedCount();
    for (const Case& c : cases) {
        // CreateProjectile hands ownership to the caller, so each shot is held in a unique_ptr and
        // the adoption count stays the same.
        std::unique_ptr<Projectile> shot(h.Level->CreateProjectile(c.Type));
        ASSERT_NE(shot, nullptr) << c.Type;
        EXPECT_TRUE(c.IsClass(shot.get())) << c.Type;
        EXPECT_EQ(shot->Kind, c.Type);
    }
    EXPECT_EQ(h.Level->AdoptedCount(), adoptedBefore);  // the caller owns what it asked for
    // Negative, Shot::Unused, 13 and 100 give null.
    for (int type : {-1, Shot::Unused, 13, 100})
        EXPECT_EQ(h.Level->CreateProjectile(type), nullptr) << type;

    // Spawned through the level, the shot is the game's class and the level frees it.
    Orientation aim;
    // The level's spawn path adopts the shot itself, as the existing comment states; an unused
    // type again gives null.
    Projectile* spawned = h.Level->SpawnProjectile(&aim, Shot::Cannonball, nullptr);
    ASSERT_NE(spawned, nullptr);
    EXPECT_NE(dynamic_cast<CannonballShot*>(spawned), nullptr);
    EXPECT_EQ(h.Level->SpawnProjectile(&aim, Shot::Unused, nullptr), nullptr);
}

// ---- fog and sky ----

TEST(GameLevelFog, PreRenderClearsInTheFogColourDrawsTheSkyUnfoggedThenAppliesTheFog) {
    // Loads the default plan, so the fog colour is 0xFF112233, mode 3, start 12.5, end 250 and
    // density 0.25.
    WorldHarness h;
    LevelPlan plan;
    ASSERT_TRUE(ImageFiles::WriteFile("fog.lvl", Build(plan)));
    h.Level->Load("fog.lvl");
    DeviceLog& log = Calls(h);
    log.ClearCalls();
    h.Level->PreRender();

    const CallRecord* clear = log.First(DeviceCall::Clear);
    ASSERT_NE(clear, nullptr);
    // Clears both colour target and depth buffer, with the fog colour as the clear colour.
    EXPECT_EQ(clear->A, DWORD(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER));
    EXPECT_EQ(clear->B, 0xFF112233u);
    EXPECT_EQ(clear->C, 0u);
    // Later checks use this index to prove the sky is drawn after the clear.
    const int afterClear = log.IndexOf(clear);

    // The five sky faces are drawn with fog off.
    ASSERT_EQ(log.DrawCount(), 5);
    for (const DrawRecord& draw : log.Draws) {
        EXPECT_GT(draw.CallIndex, afterClear);
        EXPECT_EQ(draw.State.RenderState(D3DRS_FOGENABLE), 0u);
    }
    const int lastSky = log.Draws.back().CallIndex;

    // The six fog states must be set after the last sky draw, in this order.
    const D3DRENDERSTATETYPE order[] = {D3DRS_FOGENABLE, D3DRS_FOGCOLOR, D3DRS_FOGTABLEMODE,
                                        D3DRS_FOGSTART,  D3DRS_FOGEND,   D3DRS_FOGDENSITY};
    // Start, end and density go to the device as their float bits, hence FloatToDword.
    const DWORD values[] = {1, 0xFF112233u, 3, FloatToDword(12.5f), FloatToDword(250.0f), FloatToDword(0.25f)};
    // Each search starts just past the previous match, which proves the order.
    int from = lastSky;
    for (int i = 0; i < 6; ++i) {
        const CallRecord* set = log.First(DeviceCall::SetRenderState, DWORD(order[i]), DeviceLog::Any,
                                          DeviceLog::Any, from);
        ASSERT_NE(set, nullptr) << i;
        EXPECT_EQ(set->B, values[i]) << i;
        from = log.IndexOf(set) + 1;
    }
    // The device is left with fog on for the scene drawn after.
    const DeviceStateBlock& state = h.Backends.Device()->State();
    EXPECT_EQ(state.RenderState(D3DRS_FOGENABLE), 1u);
    EXPECT_FLOAT_EQ(state.RenderStateFloat(D3DRS_FOGDENSITY), 0.25f);
}

TEST(GameLevelFog, TheConstructorsFogReachesTheDeviceWithoutALevelFile) {
    // ApplyFog alone must send the constructor's fog values, so a level without a file still draws
    // with fog.
    WorldHarness h;
    h.Level->ApplyFog();
    const DeviceStateBlock& state = h.Backends.Device()->State();
    EXPECT_EQ(state.RenderState(D3DRS_FOGENABLE), 1u);
    EXPECT_EQ(state.RenderState(D3DRS_FOGCOLOR), 0xFF000042u);
    EXPECT_EQ(state.RenderState(D3DRS_FOGTABLEMODE), DWORD(D3DFOG_EXP2));
    EXPECT_FLOAT_EQ(state.RenderStateFloat(D3DRS_FOGSTART), 60.5f);
    EXPECT_FLOAT_EQ(state.RenderStateFloat(D3DRS_FOGEND), 110.0f);
    EXPECT_FLOAT_EQ(state.RenderStateFloat(D3DRS_FOGDENSITY), 0.015f);
}

// ---- weather and ambient sounds on the fake clock ----

class WeatherTest : public ::testing::Test {
protected:
    // The fake clock starts at 5000 and the game clock is started at that reading. Moving it to
    // 6000 makes game time system time minus 5000, which later tests use when they set the fake
    // clock.
    void SetUp() override {
        SystemClock::UseFake(5000);
        h = std::make_unique<WorldHarness>();
        // One thunder file and four ambient files, each 2205 frames long.
        SoundFiles::MakeFolder("sounds");
        for (const char* name : {"donner01.wav", "ambient01.wav", "ambient02.wav", "ambient03.wav",
                                 "ambient04.wav"}) {
            SoundFiles::WaveShape wave;
            wave.Frames = 2205;  // 100 ms
            ASSERT_TRUE(SoundFiles::WriteWave(std::string("sounds/") + name, wave));
        }
        SystemClock::SetFake(5000);
        GameClock::Start();
        SystemClock::SetFake(6000);  // the game clock reads 1000
    }
    void TearDown() override {
        // The harness goes before the real clock returns, so nothing it frees reads the real
        // clock.
        h.reset();
        SystemClock::UseReal();
    }
    // The flash quads drawn since the log was cleared.
    int Flashes() const {
        int count = 0;
        for (const DrawRecord& draw : Calls(*h).Draws)
            if (draw.Type == D3DPT_TRIANGLEFAN && draw.State.Fvf() == (D3DFVF_XYZ | D3DFVF_DIFFUSE))
                ++count;
        return count;
    }
    // A sound is playing when any of its buffers reports DSBSTATUS_PLAYING.
    static bool Playing(::Sound* sound) {
        std::uint32_t status = 0;
        for (SoundBuffer* buffer : sound->Buffers)
            if (buffer != nullptr && buffer->GetStatus(&status) == DS_OK && (status & DSBSTATUS_PLAYING) != 0)
                return true;
        return false;
    }
    // Play events counted by the null audio backend.
    int Plays() const { return h->Backends.Sound.CountEvents(NullAudioEvent::Play); }
    std::unique_ptr<WorldHarness> h;
};

TEST_F(WeatherTest, TheFirstLightningCallSchedulesTheThunderTenToThirtySecondsAhead) {
    GameLevel* level = h->Level;
    level->LoadResources();
    const std::uint32_t now = GameClock::Now();
    ASSERT_GE(now, 1000u);  // long past the start, so no flash is left over
    // The first random value after seed 77 is read, then the seed is reset so UpdateLightning
    // draws the same value.
    SeedRandom(77);
    const int r = Random();
    SeedRandom(77);
    Calls(*h).ClearCalls();
    level->UpdateLightning();
    // The thunder comes 10000 + r % 20000 ms ahead. For example r = 12345 gives now + 22345,
    // always within 10 to 30 seconds.
    EXPECT_EQ(level->NextThunderTime, now + 10000 + std::uint32_t(r % 20000));
    EXPECT_TRUE(level->ThunderPending);
    EXPECT_EQ(Flashes(), 0);

    // Until the last second before the thunder nothing happens.
    SystemClock::AdvanceFake(level->NextThunderTime - now - 1000);
    const std::uint32_t scheduled = level->NextThunderTime;
    level->UpdateLightning();
    EXPECT_EQ(level->NextThunderTime, scheduled);
    EXPECT_EQ(level->FlashTime, 0u);
    EXPECT_EQ(Flashes(), 0);
}

TEST_F(WeatherTest, FlashesComeInTheLastSecondAndOnlyTheFirstThunders) {
    GameLevel* level = h->Level;
    level->LoadResources();
    ASSERT_NE(level->ThunderSound, nullptr);
    ASSERT_NE(level->ThunderSound->Buffers[0], nullptr);
    // Frame factor 1 gives the divisor 11, one flash chance in 11 frames.
    h->App.FrameFactor = 1.0f;
    SeedRandom(4242);
    level->UpdateLightning();
    const std::uint32_t thunder = level->NextThunderTime;
    // 999 ms before the thunder, inside the flash window.
    SystemClock::AdvanceFake(thunder - GameClock::Now() - 999);

    int flashStarts = 0;
    std::uint32_t lastFlash = level->FlashTime;
    // Frames of 16 ms until the thunder time, about 62 of them.
    while (GameClock::Now() < thunder) {
        level->UpdateLightning();
        if (level->FlashTime != lastFlash) {
            ++flashStarts;
            lastFlash = level->FlashTime;
            // A new flash starts in the 100 ms after the frame that chose it.
            EXPECT_GE(level->FlashTime, GameClock::Now());
            EXPECT_LT(level->FlashTime, GameClock::Now() + 100);
            // The first flash plays the thunder and clears ThunderPending, so later flashes stay
            // silent; one play event in all.
            EXPECT_FALSE(level->ThunderPending);
        }
        SystemClock::AdvanceFake(16);
    }
    EXPECT_GE(flashStarts, 2);  // about one frame in 11 over some 60 frames
    EXPECT_LE(flashStarts, 20);
    EXPECT_EQ(Plays(), 1);

    // Once the thunder time has passed, the next cycle is scheduled and armed again.
    SystemClock::AdvanceFake(2);
    level->UpdateLightning();
    // The next cycle is at least 10 s ahead, per the 10000 + r % 20000 rule.
    EXPECT_GT(level->NextThunderTime, GameClock::Now() + 9999);
    EXPECT_TRUE(level->ThunderPending);
}

TEST_F(WeatherTest, AFlashWaitsForItsStartThenFadesOutOver200Milliseconds) {
    GameLevel* level = h->Level;
    DeviceLog& log = Calls(*h);
    // Vertex bytes are kept so the quad's corners and colours can be read.
    log.KeepVertices = true;
    const std::uint32_t now = GameClock::Now();
    // The thunder is far away, so UpdateLightning only shows the flash set by hand.
    level->NextThunderTime = now + 60000;  // far from the flash window
    level->FlashTime = now + 50;

    struct Step {
        std::uint32_t At;
        int Draws;
        std::uint32_t Alpha;
    };
    // Before 50 ms nothing is drawn; from 50 the alpha falls from 255 over 200 ms. For example, at
    // 150 it is 255 * 100 / 200 = 127 (0x7F), at 249 it is 1, and at 251 nothing is drawn.
    const Step steps[] = {{0, 0, 0}, {49, 0, 0}, {50, 1, 0xFF}, {150, 1, 0x7F}, {249, 1, 0x01}, {251, 0, 0}};
    D3DMATRIX viewBefore = h->Backends.Device()->State().Transform(D3DTS_VIEW);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.At);
        // Game time equals the fake clock minus 5000, so this is 1000 + At in game time.
        SystemClock::SetFake(6000 + step.At);
        log.ClearCalls();
        level->UpdateLightning();
        ASSERT_EQ(Flashes(), step.Draws);
        if (step.Draws == 0)
            continue;
        const DrawRecord& draw = log.Draws.back();
        EXPECT_EQ(draw.PrimitiveCount, 2u);
        EXPECT_EQ(draw.Stride, 16u);
        // The quad lies at depth 1 with x and y at ±1, read at byte offsets 0, 4 and 8 of each
        // 16-byte vertex, with the colour at 12.
        const float corners[4][3] = {{1, 1, 1}, {1, -1, 1}, {-1, -1, 1}, {-1, 1, 1}};
        for (UINT v = 0; v < 4; ++v) {
            EXPECT_FLOAT_EQ(draw.VertexFloat(v, 0), corners[v][0]);
            EXPECT_FLOAT_EQ(draw.VertexFloat(v, 4), corners[v][1]);
            EXPECT_FLOAT_EQ(draw.VertexFloat(v, 8), corners[v][2]);
            const DWORD colour = draw.VertexDword(v, 12);
            // White in every corner; only the alpha fades.
            EXPECT_EQ(colour & 0x00FFFFFFu, 0x00FFFFFFu);
            EXPECT_NEAR(double(colour >> 24), double(step.Alpha), 1.0);
        }
        // Drawn with no depth test, additive blending and no texture.
        EXPECT_EQ(draw.State.RenderState(D3DRS_ZENABLE), 0u);
        EXPECT_EQ(draw.State.RenderState(D3DRS_DESTBLEND), DWORD(D3DBLEND_ONE));
        EXPECT_EQ(draw.State.StageState(0, D3DTSS_COLOROP), DWORD(D3DTOP_DISABLE));
        // The view matrix during the draw has 1 on the diagonal start and no z translation, so the
        // quad follows the camera.
        const D3DMATRIX& view = draw.State.Transform(D3DTS_VIEW);
        EXPECT_FLOAT_EQ(view.m[0][0], 1.0f);
        EXPECT_FLOAT_EQ(view.m[3][2], 0.0f);
        // Afterwards depth, texture stage, blending and the exact view matrix are back as before
        // the flash.
        const DeviceStateBlock& after = h->Backends.Device()->State();
        EXPECT_EQ(after.RenderState(D3DRS_ZENABLE), 1u);
        EXPECT_EQ(after.StageState(0, D3DTSS_COLOROP), DWORD(D3DTOP_MODULATE));
        EXPECT_EQ(after.RenderState(D3DRS_ALPHABLENDENABLE), 1u);
        EXPECT_EQ(std::memcmp(&after.Transform(D3DTS_VIEW), &viewBefore, sizeof viewBefore), 0);
    }
}

TEST_F(WeatherTest, TheSwitchesDecideWhatPostRenderDraws) {
    GameLevel* level = h->Level;
    DeviceLog& log = Calls(*h);
    const std::uint32_t now = GameClock::Now();
    // A flash starting now, so one would draw whenever the storm is on.
    level->FlashTime = now;  // a flash that would show
    level->NextThunderTime = now + 60000;

    struct Case {
        bool RainOn, StormOn;
        int RainDraws, FlashDraws;
    };
    // Each combination of rain and storm: rain draws one 1024-triangle list, and the storm draws
    // the flash fan.
    for (const Case& c : {Case{false, false, 0, 0}, Case{true, false, 1, 0}, Case{false, true, 0, 1},
                          Case{true, true, 1, 1}}) {
        level->RainOn = c.RainOn;
        level->StormOn = c.StormOn;
        log.ClearCalls();
        level->PostRender();
        int rain = 0;
        for (const DrawRecord& draw : log.Draws)
            if (draw.Type == D3DPT_TRIANGLELIST && draw.PrimitiveCount == 1024)
                ++rain;
        EXPECT_EQ(rain, c.RainDraws) << c.RainOn << c.StormOn;
        EXPECT_EQ(Flashes(), c.FlashDraws) << c.RainOn << c.StormOn;
    }
    // With the storm off the schedule does not move.
    level->StormOn = false;
    // A schedule at 0 would fire at once if lightning ran, so staying at 0 shows PostRender did
    // not touch it.
    level->NextThunderTime = 0;
    level->PostRender();
    EXPECT_EQ(level->NextThunderTime, 0u);
}

// One frame in k has a flash in the last second before the thunder, k = 10 / frame factor + 1 in whole numbers
// (11 at 60 frames a second); a zero, negative or broken factor gives the largest divisor, never a division by
// zero, an infinity or a NaN turned into a number.
TEST_F(WeatherTest, AZeroFrameFactorNeverDividesByZero) {
    // The divisor table below covers ordinary factors and every broken one.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    const struct {
        float Factor;
        int Divisor;
    } divisors[] = {
        {1.0f, 11},        {0.5f, 21},       {2.0f, 6},         {4.0f, 3},
        {100.0f, 1},       {infinity, 1},    {0.001f, 10001},   {0.0f, GameLevel::MaxFlashChanceDivisor},
        {-0.0f, GameLevel::MaxFlashChanceDivisor},              {-1.0f, GameLevel::MaxFlashChanceDivisor},
        {nan, GameLevel::MaxFlashChanceDivisor},                {-infinity, GameLevel::MaxFlashChanceDivisor},
        {1e-6f, GameLevel::MaxFlashChanceDivisor},              {1e-38f, GameLevel::MaxFlashChanceDivisor},
    };
    // Worked: 10 / 1 + 1 = 11, 10 / 0.5 + 1 = 21, 10 / 4 = 2.5 cut to 2, then + 1 = 3. A factor of
    // 100 or infinity gives 1. Factors of 1e-6 and smaller, zero, negative and NaN all give the
    // maximum.
    for (const auto& d : divisors)
        EXPECT_EQ(GameLevel::FlashChanceDivisor(d.Factor), d.Divisor) << "frame factor " << d.Factor;

    // The lightning draws on the divisor of the application's factor: over the frames of the last second, the
    // flashes come where the generator, seeded alike, gives a multiple of it (then the flash's start).
    GameLevel* level = h->Level;
    for (const float factor : {0.0f, 1.0f, 0.25f}) {
        SCOPED_TRACE(testing::Message() << "frame factor " << factor);
        h->App.FrameFactor = factor;
        const int k = GameLevel::FlashChanceDivisor(factor);
        int flashes = 0;
        // For each seed, the expected flashes come from replaying the generator. Each frame draws
        // one value for the chance, and a hit draws a second for the start offset below 100 ms.
        for (unsigned seed = 1; seed <= 20; ++seed) {
            std::vector<std::uint32_t> expected;
            SeedRandom(seed);
            const std::uint32_t start = GameClock::Now();
            for (std::uint32_t at = start; at < start + 990; at += 16)
                if (Random() % k == 0)
                    expected.push_back(at + std::uint32_t(Random() % 100));
            SeedRandom(seed);
            level->FlashTime = 0;
            // The thunder 999 ms after start keeps every frame, up to start + 976, inside the last
            // second.
            level->NextThunderTime = start + 999;
            std::vector<std::uint32_t> shown;
            for (std::uint32_t at = start; at < start + 990; at += 16) {
                // The fake clock is the game time plus 5000.
                SystemClock::SetFake(5000 + at);
                const std::uint32_t before = level->FlashTime;
                level->UpdateLightning();
                if (level->FlashTime != before)
                    shown.push_back(level->FlashTime);
            }
            // Sets the clock back so each seed starts at the same game time.
            SystemClock::SetFake(5000 + start);
            EXPECT_EQ(shown, expected) << "seed " << seed;
            flashes += int(shown.size());
        }
        if (factor == 0.0f)
            EXPECT_EQ(flashes, 0) << "no flash from the generator's 0..32767 with one frame in 100000";
        else
            EXPECT_GT(flashes, 20 * 62 / (2 * k)) << "about one frame in " << k;
    }
}

TEST_F(WeatherTest, AmbientSoundsComeTenToTwentySecondsInThenEveryTwentyToForty) {
    GameLevel* level = h->Level;
    // Seed 99's first three values, in the order the level draws them: the first delay, the next
    // delay, then which sound plays.
    SeedRandom(99);
    const int first = Random();
    const int next = Random();
    const int pick = Random();
    SeedRandom(99);
    const std::uint32_t loaded = GameClock::Now();
    level->LoadResources();
    for (::Sound* sound : level->AmbientSounds)
        ASSERT_NE(sound, nullptr);
    // The first ambient sound is scheduled 10000 + first % 10000 ms after loading, between 10 and
    // 20 seconds.
    EXPECT_EQ(level->NextAmbientTime, loaded + 10000 + std::uint32_t(first % 10000));

    // Not before its time (the time itself is not yet past).
    SystemClock::SetFake(6000 + 10000 + std::uint32_t(first % 10000));
    level->Update();
    for (::Sound* sound : level->AmbientSounds)
        EXPECT_FALSE(Playing(sound));

    SystemClock::AdvanceFake(1);
    const std::uint32_t now = GameClock::Now();
    level->Update();
    // On playing, the next time is drawn first, 20000 + next % 20000 ms ahead, and then the sound
    // pick.
    EXPECT_EQ(level->NextAmbientTime, now + 20000 + std::uint32_t(next % 20000));
    for (int i = 0; i < GameLevel::AmbientSoundCount; ++i)
        EXPECT_EQ(Playing(level->AmbientSounds[i]), i == pick % 4) << i;

    // Further sounds keep to the 20 to 40 second spacing.
    std::uint32_t previous = level->NextAmbientTime;
    for (int round = 0; round < 20; ++round) {
        // Moves the clock past each scheduled time and checks that every new gap stays in 20 to 40
        // seconds.
        SystemClock::SetFake(6000 + previous + 1);
        level->Update();
        const std::uint32_t gap = level->NextAmbientTime - GameClock::Now();
        EXPECT_GE(gap, 20000u);
        EXPECT_LT(gap, 40000u);
        previous = level->NextAmbientTime;
    }
}

// ---- rain ----

class RainTest : public ::testing::Test {
protected:
    WorldHarness h;
};

TEST_F(RainTest, TheDropsStartInTheBoxFromTheGeneratorWithFixedColours) {
    SeedRandom(5);
    // Random() % 10000 - 5000 lies in -5000..4999, which times 0.01 gives -50 to 49.99.
    const int c = Random() % 10000 - 5000;
    const int b = Random() % 10000 - 5000;
    const int a = Random() % 10000 - 5000;
    SeedRandom(5);
    Rain rain(&h.App);
    // The first value drawn goes to z, the second to y and the third to x, so drop 0's x comes
    // from the third value.
    EXPECT_FLOAT_EQ(rain.Drops[0].x, float(a) * 0.01f);
    EXPECT_FLOAT_EQ(rain.Drops[0].y, float(b) * 0.01f);
    EXPECT_FLOAT_EQ(rain.Drops[0].z, float(c) * 0.01f);
    for (const Vector& drop : rain.Drops) {
        for (float v : {drop.x, drop.y, drop.z}) {
            ASSERT_GE(v, -50.0f);
            ASSERT_LT(v, 50.0f);
        }
    }
    // Each drop is three vertices: the first fully transparent white, the other two white at alpha
    // 0x60.
    for (int i = 0; i < Rain::DropCount; ++i) {
        ASSERT_EQ(rain.Vertices[3 * i].Colour, 0x00FFFFFFu);
        ASSERT_EQ(rain.Vertices[3 * i + 1].Colour, 0x60FFFFFFu);
        ASSERT_EQ(rain.Vertices[3 * i + 2].Colour, 0x60FFFFFFu);
    }
    // A fixed wind of 0.04 along x and z.
    EXPECT_FLOAT_EQ(rain.Wind.x, 0.04f);
    EXPECT_FLOAT_EQ(rain.Wind.z, 0.04f);
    static_assert(sizeof(RainVertex) == 16, "16-byte vertices");
}

TEST_F(RainTest, DropsFallDriftAndWrapOneStepPerFrame) {
    Rain rain(&h.App);
    // One step per frame at factor 1: the drop falls 0.5 and drifts 0.04 on x and z, then wraps by
    // 100 once per axis if it leaves ±50.
    h.App.FrameFactor = 1.0f;
    rain.Drops[0].Set(0.0f, -49.9f, 0.0f);
    rain.Drops[1].Set(49.99f, 0.0f, 0.0f);
    rain.Drops[2].Set(-170.0f, 10.0f, 180.0f);  // far outside: back over several frames
    rain.Move();
    // -49.9 - 0.5 = -50.4, which wraps to 49.6.
    EXPECT_NEAR(rain.Drops[0].y, 49.6f, 1e-4);
    EXPECT_NEAR(rain.Drops[0].x, 0.04f, 1e-6);
    // 49.99 + 0.04 = 50.03, which wraps to -49.97.
    EXPECT_NEAR(rain.Drops[1].x, -49.97f, 1e-4);
    // -170 + 0.04 = -169.96, which moves only 100 back to -69.96, still outside the box; z goes
    // 180.04 - 100 = 80.04.
    EXPECT_NEAR(rain.Drops[2].x, -69.96f, 1e-3);
    EXPECT_NEAR(rain.Drops[2].z, 80.04f, 1e-3);
    h.App.FrameFactor = 2.0f;
    rain.Move();
    // At factor 2 the fall doubles: 49.6 - 1.0 = 48.6. x: -69.96 + 0.08 + 100 = 30.12.
    EXPECT_NEAR(rain.Drops[0].y, 48.6f, 1e-4);
    EXPECT_NEAR(rain.Drops[2].x, 30.12f, 1e-3);
}

TEST_F(RainTest, DrawBuildsStreaksAroundTheCameraAndKeepsDropsStillInTheWorld) {
    Rain rain(&h.App);
    DeviceLog& log = Calls(h);
    log.KeepVertices = true;
    // With factor 0 the drops do not move, so any change comes only from the camera.
    h.App.FrameFactor = 0.0f;  // nothing moves but the camera
    rain.Drops[7].Set(1.0f, 2.0f, 3.0f);
    log.ClearCalls();
    // The first draw uses a last camera at the origin.
    rain.Draw(Vector(10.0f, 20.0f, 30.0f));
    EXPECT_FLOAT_EQ(rain.Drops[7].x, 1.0f - 10.0f);
    EXPECT_FLOAT_EQ(rain.Drops[7].y, 2.0f - 20.0f);
    EXPECT_FLOAT_EQ(rain.Drops[7].z, 3.0f - 30.0f);
    EXPECT_FLOAT_EQ(rain.LastCamera.x, 10.0f);

    // All drops in one draw of 1024 triangles, unlit, alpha blended, with culling off and no
    // texture.
    ASSERT_EQ(log.DrawCount(), 1);
    const DrawRecord& draw = log.Draws[0];
    EXPECT_EQ(draw.Type, D3DPT_TRIANGLELIST);
    EXPECT_EQ(draw.PrimitiveCount, 1024u);
    EXPECT_EQ(draw.Stride, 16u);
    EXPECT_EQ(draw.State.Fvf(), DWORD(D3DFVF_XYZ | D3DFVF_DIFFUSE));
    EXPECT_EQ(draw.State.RenderState(D3DRS_LIGHTING), 0u);
    EXPECT_EQ(draw.State.RenderState(D3DRS_ALPHABLENDENABLE), 1u);
    EXPECT_EQ(draw.State.RenderState(D3DRS_SRCBLEND), DWORD(D3DBLEND_SRCALPHA));
    EXPECT_EQ(draw.State.RenderState(D3DRS_DESTBLEND), DWORD(D3DBLEND_INVSRCALPHA));
    EXPECT_EQ(draw.State.RenderState(D3DRS_CULLMODE), DWORD(D3DCULL_NONE));
    EXPECT_EQ(draw.State.StageState(0, D3DTSS_COLOROP), DWORD(D3DTOP_DISABLE));
    // Drop 7 sits at its world place (1, 2, 3): bottom there, top up and against the wind, 0.03 across.
    const Vector right = h.App.Renderer->Camera->right;
    EXPECT_FLOAT_EQ(draw.VertexFloat(22, 0), 1.0f);
    EXPECT_FLOAT_EQ(draw.VertexFloat(22, 4), 2.0f);
    EXPECT_FLOAT_EQ(draw.VertexFloat(22, 8), 3.0f);
    EXPECT_FLOAT_EQ(draw.VertexFloat(21, 0), 1.0f - 0.16f);
    EXPECT_FLOAT_EQ(draw.VertexFloat(21, 4), 5.0f);
    EXPECT_FLOAT_EQ(draw.VertexFloat(21, 8), 3.0f - 0.16f);
    EXPECT_NEAR(draw.VertexFloat(23, 0), 1.0f + 0.03f * right.x, 1e-5);
    EXPECT_NEAR(draw.VertexFloat(23, 8), 3.0f + 0.03f * right.z, 1e-5);
    EXPECT_EQ(draw.VertexDword(21, 12), 0x00FFFFFFu);
    EXPECT_EQ(draw.VertexDword(22, 12), 0x60FFFFFFu);
    // Afterwards culling, blending and the texture stage are set back.
    const DeviceStateBlock& after = h.Backends.Device()->State();
    EXPECT_EQ(after.RenderState(D3DRS_CULLMODE), DWORD(D3DCULL_CCW));
    EXPECT_EQ(after.RenderState(D3DRS_ALPHABLENDENABLE), 0u);
    EXPECT_EQ(after.StageState(0, D3DTSS_COLOROP), DWORD(D3DTOP_MODULATE));

    // A camera moving one unit along x: the drop's relative x drops by one, its world place stays.
    log.ClearCalls();
    // One unit of camera move on x: the relative x goes from -9 to -10, and the world vertex stays
    // at 1.
    rain.Draw(Vector(11.0f, 20.0f, 30.0f));
    EXPECT_FLOAT_EQ(rain.Drops[7].x, -10.0f);
    ASSERT_EQ(log.DrawCount(), 1);
    EXPECT_FLOAT_EQ(log.Draws[0].VertexFloat(22, 0), 1.0f);
}

TEST_F(RainTest, AStandingCameraSeesTheDropsFallWithTheWind) {
    // Falling and wrapping together keep the drops inside the ±50 box around a camera that does
    // not move.
    Rain rain(&h.App);
    h.App.FrameFactor = 1.0f;
    const Vector camera(100.0f, 30.0f, 100.0f);
    // The first draw carries the jump from the origin to the camera.
    rain.Draw(camera);  // the jump from the origin
    for (int frame = 0; frame < 200; ++frame)
        rain.Draw(camera);
    for (const Vector& drop : rain.Drops)
        for (float v : {drop.x, drop.y, drop.z}) {
            ASSERT_GE(v, -50.0f);
            ASSERT_LE(v, 50.0f);
        }
    const Vector before = rain.Drops[3];
    rain.Draw(camera);
    const float dy = rain.Drops[3].y - before.y;
    // One frame moves drop 3 down 0.5, or up 99.5 if it wrapped.
    EXPECT_TRUE(std::abs(dy + 0.5f) < 1e-4f || std::abs(dy + 0.5f - 100.0f) < 1e-3f) << dy;
}

// ---- release ----

TEST(GameLevelRelease, ReleaseFreesSkyAndTerrainAndLogsOnce) {
    // Release frees the sky and terrain, leaves both pointers null, and logs each release once;
    // the level object is deleted afterwards.
    WorldHarness h;
    auto* level = new GameLevel(&h.App);
    LogRestart();
    level->Release();
    EXPECT_EQ(level->Sky, nullptr);
    EXPECT_EQ(level->Terrain, nullptr);
    const std::string text = ImageFiles::LogText();
    EXPECT_NE(text.find("Level Release\n"), std::string::npos);
    EXPECT_NE(text.find("Ground Release\n"), std::string::npos);
    delete level;
}
