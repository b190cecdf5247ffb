// The data builder end to end: the manifest covers every name the program asks for, every file is written,
// and what is written loads through the engine's own readers, devices and the music decoder.
#include "engine/AnimationClip.h"
#include "engine/BitmapFile.h"
#include "engine/Font.h"
#include "engine/Ground.h"
#include "engine/Log.h"
#include "engine/ModelInstance.h"
#include "engine/Sound.h"
#include "engine/SoundSystem.h"
#include "engine/Texture.h"
#include "platform/FileSystem.h"
#include "platform/null/NullAudio.h"
#include "tests/support/FileText.h"
#include "tests/support/ModelFixtures.h"
#include "tests/support/RendererHarness.h"
#include "tests/support/ScratchFolder.h"
#include "tools/BitmapFont.h"
#include "tools/BitmapWriter.h"
#include "tools/DataBuilder.h"
#include "tools/DataManifest.h"
#include "tools/LevelGenerator.h"
#include "tools/LevelWriter.h"
#include "tools/ModelGenerator.h"
#include "tools/TextureGenerator.h"
#include "tools/WaveWriter.h"

#include <gtest/gtest.h>
#include <mpg123.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Lowers each byte through unsigned char, so a byte above 127 in a name such as
// "kürbisgeschoss.wav" never reaches std::tolower as a negative value; only ASCII letters change,
// so a comparison made through it ignores ASCII case alone.
std::string Lower(std::string s)
{
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Reads the whole file through stream iterators; a path that cannot be opened gives an empty
// vector, which the callers' size and equality checks then fail on. The extra parentheses around
// the first argument keep the line from parsing as a function declaration.
std::vector<unsigned char> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The engine's log.txt in the working folder as one string; the tests search it for phrases that
// mark a failed load.
std::string ReadLogText()
{
    const std::vector<unsigned char> bytes = ReadBytes("log.txt");
    return std::string(bytes.begin(), bytes.end());
}

// True when the entry's kind is one of those listed; an empty list matches nothing.
bool OfKind(const DataEntry& e, std::initializer_list<DataKind> kinds)
{
    return std::find(kinds.begin(), kinds.end(), e.Kind) != kinds.end();
}

// Builds only the entries whose Name is in the set. Each failure the builder reports becomes its
// own test failure. Requiring the written count to equal the set's size also catches a name the
// manifest does not hold, since nothing ever matches it. The ASSERT ends only this helper; the
// calling test goes on.
void BuildNames(const std::string& folder, const std::set<std::string>& names)
{
    const DataBuildReport report =
        DataBuilder::Build(folder, [&](const DataEntry& e) { return names.count(e.Name) != 0; });
    for (const std::string& failure : report.Failed)
        ADD_FAILURE() << failure;
    ASSERT_EQ(report.Written, int(names.size()));
}

// Builds every entry of the given kinds; unlike BuildNames, it only requires that something was
// written, not an exact count.
void BuildInto(const std::string& folder, std::initializer_list<DataKind> kinds)
{
    const DataBuildReport report = DataBuilder::Build(folder, [&](const DataEntry& e) { return OfKind(e, kinds); });
    for (const std::string& failure : report.Failed)
        ADD_FAILURE() << failure;
    ASSERT_GT(report.Written, 0);
}

// Names the game's code asks for by name (textures, models, sounds, music and level files).
const char* const ProgramNames[] = {
    "dummy.bmp",
    "font.bmp",
    "flare01.bmp",
    "flame.bmp",
    "startup.bmp",
    "startup_e.bmp",
    "ground02.bmp",
    "gras.bmp",
    "std_gui.bmp",
    "std_gui_a.bmp",
    "welle.bmp",
    "magewave.bmp",
    "feather.bmp",
    "HUDGlow.bmp",
    "flamme.bmp",
    "mapsheep.bmp",
    "heart.bmp",
    "fadenkr.bmp",
    "compassneu.bmp",
    "cneedle.bmp",
    "zsglass.bmp",
    "bar01.bmp",
    "bar02.bmp",
    "bar04.bmp",
    "page_hud.bmp",
    "chickenhud.bmp",
    "mapgold.bmp",
    "mapfee.bmp",
    "mapfrog.bmp",
    "logo.bmp",
    "hudegg.bmp",
    "hudjuwel.bmp",
    "hudpilz.bmp",
    "hudpulver.bmp",
    "hudowl.bmp",
    "hudstar.bmp",
    "hudmage.bmp",
    "arrow.bmp",
    "mapback.bmp",
    "zstufe1_hud.bmp",
    "zstufe2_hud.bmp",
    "zstufe3_hud.bmp",
    "zstufe4_hud.bmp",
    "zstufe5_hud.bmp",
    "zstufe6_hud.bmp",
    "zstufe7_hud.bmp",
    "maphenge.bmp",
    "mapgnomhut.bmp",
    "mappig.bmp",
    "mapwitchnormal.bmp",
    "mapwitch02.bmp",
    "mapmpumpkin.bmp",
    "mapgeist.bmp",
    "mapskull.bmp",
    "mapgrotor.bmp",
    "mapgturret.bmp",
    "mapkobold.bmp",
    "mapdrache.bmp",
    "title.bmp",
    "title_e.bmp",
    "menu.bmp",
    "zeiger.bmp",
    "parchment01.bmp",
    "loadbk.bmp",
    "mnewgame.bmp",
    "emnewgame.bmp",
    "moptions.bmp",
    "emoptions.bmp",
    "mcredits.bmp",
    "mexit.bmp",
    "emexit.bmp",
    "end_d.bmp",
    "end_e.bmp",
    "load01.bmp",
    "load01_e.bmp",
    "load02.bmp",
    "load02_e.bmp",
    "load03.bmp",
    "load03_e.bmp",
    "load04.bmp",
    "load04_e.bmp",
    "load05.bmp",
    "load05_e.bmp",
    "zozi.3do",
    "mage.3do",
    "witch.3do",
    "bigwitch.3do",
    "mrpumpkin.3do",
    "geist.3do",
    "skulli.3do",
    "fluggoblin.3do",
    "grotor.3do",
    "gkey.3do",
    "gturretbase.3do",
    "gturrettop.3do",
    "gturretwheel01.3do",
    "kobold.3do",
    "drache1.3do",
    "sheep.3do",
    "wschwein.3do",
    "rabe.3do",
    "owl.3do",
    "cannonball.3do",
    "mill.3do",
    "millwings.3do",
    "start.3do",
    "turm01.3do",
    "sthenge.3do",
    "drachenei.3do",
    "feenjuwel.3do",
    "speedpilz.3do",
    "Zauberpulver.3do",
    "sternschnuppe.3do",
    "friedchicken.3do",
    "ltopf.3do",
    "fee.3do",
    "frogger.3do",
    "bookpage.3do",
    "WindLoop Stereo.WAV",
    "explo.wav",
    "explo01.wav",
    "owl.wav",
    "GrollenVulkanLevel Loop.WAV",
    "MagicItem Activate.WAV",
    "MagicDenial01.WAV",
    "Besen KickIn EQ.WAV",
    "Frosch02.WAV",
    "game.wav",
    "donner01.wav",
    "ambient01.wav",
    "ambient02.wav",
    "ambient03.wav",
    "ambient04.wav",
    "bonus.wav",
    "oom.wav",
    "schusswasser.wav",
    "schusskristall.wav",
    "schussluft.wav",
    "schusspflanze.wav",
    "schusserde.wav",
    "schusslicht.wav",
    "schussfeuerball.wav",
    "kürbisgeschoss.wav",
    "KanoneGoblin01.WAV",
    "geist angriff 01.wav",
    "skull angriff01.wav",
    "wi_lol01.wav",
    "wi_lol02.wav",
    "sheep01.wav",
    "sheep02.wav",
    "sheep03.wav",
    "sheep04.wav",
    "sheep05.wav",
    "sheep06.wav",
    "Wildschwein Grunz1.WAV",
    "Wildschwein Grunz2.WAV",
    "Wildschwein Grunz3.WAV",
    "Wildschwein Grunz4.WAV",
    "menu.mp3",
    "victory.mp3",
    "mission01.lvl",
    "mission02.lvl",
    "mission03.lvl",
    "mission04.lvl",
    "mission05.lvl",
};

// Samples the game plays placed in the world: they must be mono.
const char* const PositionalSounds[] = {
    "explo.wav",
    "explo01.wav",
    "owl.wav",
    "KanoneGoblin01.WAV",
    "geist angriff 01.wav",
    "skull angriff01.wav",
    "wi_lol01.wav",
    "wi_lol02.wav",
    "sheep01.wav",
    "sheep06.wav",
    "Wildschwein Grunz1.WAV",
    "Wildschwein Grunz4.WAV",
};

struct ModelNeeds {
    const char* File;
    std::vector<const char*> Nodes;
    std::vector<const char*> Clips;
};

// Nodes the game finds by name and clips it plays by name.
const ModelNeeds Needs[] = {
    {"zozi.3do",
     {},
     {"louiboost", "zozi-speedup", "zozi-langsamfliegen", "zozi-starten", "zozi-speeddown", "zozi-sitzen",
      "zozi-anhalten"}},
    {"mage.3do", {}, {"magesleep"}},
    {"witch.3do", {}, {"witchanim"}},
    {"bigwitch.3do", {}, {"uberwitch"}},
    {"geist.3do", {}, {"geistfliegen"}},
    {"skulli.3do", {}, {"totenkoppbeissen"}},
    {"fluggoblin.3do", {"grotor", "gkey"}, {}},
    {"gturretbase.3do", {"turret"}, {}},
    {"gturrettop.3do", {"wheel01", "wheel02"}, {}},
    {"kobold.3do", {}, {"leprorun", "leporcast"}},
    {"drache1.3do", {"bone15"}, {"drachefliegen", "drachefeuern3"}},
    {"sheep.3do", {"bone07"}, {"schaaffood", "shaafrun"}},
    {"wschwein.3do", {"bone07"}, {"wschweinfuttern", "wschweinsgalopp"}},
    {"rabe.3do", {}, {"raabe01"}},
    {"owl.3do", {}, {"owl"}},
    {"fee.3do", {}, {"fee-stelle", "fee-heben"}},
    {"frogger.3do", {}, {"froschzappeln2"}},
    {"mill.3do", {"rotorhalter"}, {}},
    {"feuer01.3do", {"fire01"}, {}},
    {"haus01.3do", {"schornstein1"}, {}},
};

} // namespace

// The manifest, the program's names, the alpha-map order and the model generator's textures and
// recipes are checked against one another, with no file written.
TEST(DataManifestTest, CoversEveryNameTheProgramAsksForOnceEach)
{
    // Lowercased relative paths seen so far; insert(...).second is false on a repeat, so two
    // entries whose paths differ only in ASCII case count as twice.
    std::set<std::string> seen;
    for (const DataEntry& e : DataManifest::Entries())
        EXPECT_TRUE(seen.insert(Lower(DataManifest::RelativePath(e))).second) << "twice: " << e.Name;
    // Each name the program asks for must match some entry's Name, ignoring ASCII case; the match
    // is on the bare name, not the relative path.
    for (const char* name : ProgramNames) {
        const bool found = std::any_of(DataManifest::Entries().begin(), DataManifest::Entries().end(),
                                       [&](const DataEntry& e) { return Lower(e.Name) == Lower(name); });
        EXPECT_TRUE(found) << "missing: " << name;
    }
    // Each alpha map follows the image it belongs to.
    const std::vector<DataEntry>& all = DataManifest::Entries();
    // Every AlphaMap entry must sit directly after the image it belongs to.
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i].Kind == DataKind::AlphaMap) {
            // An alpha map first in the list has no image before it; ASSERT stops here rather than
            // reading all[-1].
            ASSERT_GT(i, 0u);
            // The image's name minus its last four characters plus "_a.bmp": "font.bmp" gives
            // "font" and then "font_a.bmp", which must be the alpha map's name.
            EXPECT_EQ(all[i - 1].Name.substr(0, all[i - 1].Name.size() - 4) + "_a.bmp", all[i].Name);
        }
    // The textures the models name exist in the set.
    for (const std::string& texture : ModelGenerator::TexturesUsed())
        EXPECT_NE(DataManifest::Find(texture, DataKind::Texture), nullptr) << texture;
    // Each recipe the model generator offers must be used by at least one Model entry, so no
    // recipe goes unbuilt.
    for (const std::string& recipe : ModelGenerator::Recipes()) {
        const bool listed = std::any_of(all.begin(), all.end(), [&](const DataEntry& e) {
            return e.Kind == DataKind::Model && e.Recipe == recipe;
        });
        EXPECT_TRUE(listed) << "model recipe not in the set: " << recipe;
    }
}

// A full build into "first" must write every manifest entry with no failure, and a second build of
// a few entries must give byte-identical files.
TEST(DataBuilderTest, WritesEveryEntryAndTheSameBytesEveryTime)
{
    ScratchFolder folder;
    const DataBuildReport report = DataBuilder::Build("first");
    // The streamed message is evaluated only when the check fails, so front() is reached only when
    // Failed is not empty.
    EXPECT_TRUE(report.Failed.empty()) << report.Failed.front();
    EXPECT_EQ(report.Written, int(DataManifest::Entries().size()));
    for (const DataEntry& e : DataManifest::Entries()) {
        std::FILE* f = std::fopen(("first/" + DataManifest::RelativePath(e)).c_str(), "rb");
        ASSERT_NE(f, nullptr) << e.Name;
        std::fseek(f, 0, SEEK_END);
        // Every written file is longer than 40 bytes, so none is empty or cut off near its start.
        EXPECT_GT(std::ftell(f), 40L) << e.Name;
        std::fclose(f);
    }
    // A second run (one of each kind) writes identical files.
    const std::set<std::string> again = {"font.bmp",    "font_a.bmp", "dummy.bmp",    "zeiger_a.bmp", "std_gui_a.bmp",
                                         "hudmage.bmp", "zozi.3do",   "sheep01.wav", "menu.mp3",     "mission03.lvl"};
    // Only the chosen entries are built into "second"; the loop below compares just those.
    DataBuilder::Build("second", [&](const DataEntry& e) { return again.count(e.Name) != 0; });
    for (const DataEntry& e : DataManifest::Entries()) {
        if (again.count(e.Name) != 0) {
            // The same entry built twice gives the same bytes, so the builder's output depends on
            // nothing that changes between runs.
            EXPECT_EQ(ReadBytes("first/" + DataManifest::RelativePath(e)),
                      ReadBytes("second/" + DataManifest::RelativePath(e)))
                << e.Name;
        }
    }
}

// A file of each kind that cannot be written (a folder stands at its name) is listed with the reason the
// system gives, and so is a stamp that cannot be written.
TEST(DataBuilderTest, AFileThatCannotBeWrittenIsListedWithTheReason)
{
    // For the first entry of each kind, a folder is made at the path where its file should go. The
    // build must then write nothing and list each of those paths with the system's reason.
    ScratchFolder folder;
    std::set<std::string> names;
    std::set<DataKind> kinds;
    // kinds.insert(...).second is true only the first time a kind appears, so exactly one entry
    // per kind is chosen.
    for (const DataEntry& e : DataManifest::Entries())
        if (kinds.insert(e.Kind).second) {
            names.insert(e.Name);
            // create_directories returns false when the folder already exists, so two chosen
            // entries sharing one path would fail here.
            ASSERT_TRUE(std::filesystem::create_directories("set/" + DataManifest::RelativePath(e))) << e.Name;
        }
    const DataBuildReport report =
        DataBuilder::Build("set", [&](const DataEntry& e) { return names.count(e.Name) != 0; });
    // Every chosen entry has a folder at its path, so none can be written.
    EXPECT_EQ(report.Written, 0);
    std::set<std::string> failed(report.Failed.begin(), report.Failed.end());
    for (const DataEntry& e : DataManifest::Entries()) {
        if (names.count(e.Name) != 0) {
            // The listed failure is the relative path, then ": cannot write the file: ", then the
            // system's message for the error; the message for a folder at that path is "Is a
            // directory".
            EXPECT_EQ(failed.count(DataManifest::RelativePath(e) + ": cannot write the file: Is a directory"), 1u)
                << e.Name << " is not listed with the reason; the report:\n"
                << ::testing::PrintToString(report.Failed);
        }
    }
    // The same is checked for the stamp: a folder at StampFile's name in the set.
    ASSERT_TRUE(std::filesystem::create_directory(std::string("set/") + DataBuilder::StampFile));
    std::string reason;
    // WriteStamp gives its reason without the path in front, unlike the build report's entries.
    EXPECT_FALSE(DataBuilder::WriteStamp("set", "a builder\n", &reason));
    EXPECT_EQ(reason, "cannot write the file: Is a directory");
}

// UpToDate is true only when every manifest file exists and the stamp holds exactly the builder
// text asked about.
TEST(DataBuilderTest, ASetIsUpToDateOnlyWhenWholeAndStampedByTheSameBuilder)
{
    ScratchFolder folder;
    // Every file of the set is there (empty: what counts here is that it exists).
    mkdir("set", 0755);
    for (const DataEntry& e : DataManifest::Entries()) {
        const std::string path = "set/" + DataManifest::RelativePath(e);
        // Only the file's immediate parent folder is made, from the path up to its last '/'.
        mkdir(path.substr(0, path.find_last_of('/')).c_str(), 0755);
        // Each file holds a single "x": only existence is judged.
        std::ofstream(path, std::ios::binary) << "x";
    }
    // All files present but no stamp written yet, so the set is not up to date.
    EXPECT_FALSE(DataBuilder::UpToDate("set", "builder 1\n")) << "no stamp yet";
    ASSERT_TRUE(DataBuilder::WriteStamp("set", "builder 1\n"));
    EXPECT_TRUE(DataBuilder::UpToDate("set", "builder 1\n"));
    EXPECT_FALSE(DataBuilder::UpToDate("set", "builder 2\n")) << "another builder";
    // An empty builder text is not accepted even though a stamp exists.
    EXPECT_FALSE(DataBuilder::UpToDate("set", "")) << "a builder that cannot tell itself";
    // One file missing makes the set incomplete, whatever the stamp says.
    const std::string lost = "set/" + DataManifest::RelativePath(DataManifest::Entries()[5]);
    ASSERT_EQ(std::remove(lost.c_str()), 0);
    EXPECT_FALSE(DataBuilder::UpToDate("set", "builder 1\n"));
    // A folder that does not exist is never up to date.
    EXPECT_FALSE(DataBuilder::UpToDate("nothing-here", "builder 1\n"));
}

// Relative luminance of an ARGB colour (sRGB channels), and the contrast ratio of two luminances.
double Luminance(std::uint32_t argb)
{
    // Turns an 8-bit channel into linear light: values up to 0.03928 are divided by 12.92, larger
    // ones use the 2.4 power curve. The shifts by 16, 8 and 0 pick red, green and blue, and the
    // mask drops the alpha byte. White 0xFFFFFFFF gives 0.2126 + 0.7152 + 0.0722 = 1.0 and black
    // gives 0.
    auto channel = [](std::uint32_t c) {
        const double v = double(c & 0xFF) / 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(argb >> 16) + 0.7152 * channel(argb >> 8) + 0.0722 * channel(argb);
}

double Contrast(double a, double b)
{
    // Order-free ratio with 0.05 added to each side: white against black gives 1.05 / 0.05 = 21,
    // and equal luminances give 1. With black text, a ratio of at least 7 needs a background
    // luminance of at least 7 × 0.05 − 0.05 = 0.3.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// The luminance of a picture's region (inclusive corners), each pixel weighted by its alpha.
double RegionLuminance(const Picture& p, int x0, int y0, int x1, int y1)
{
    // An alpha-weighted mean of the pixels' luminance, so transparent pixels count for nothing. A
    // fully transparent region has zero weight and gives 0.0 (black) instead of dividing by zero.
    double sum = 0.0, weight = 0.0;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const std::uint32_t c = p.Get(x, y);
            const double a = double(c >> 24) / 255.0;
            sum += a * Luminance(c);
            weight += a;
        }
    return weight > 0.0 ? sum / weight : 0.0;
}

TEST(DataBuilderTest, ControlsAndParchmentGiveTheirTextsContrast)
{
    // The options dialog draws black labels on its buttons (skin row 1, pressed row 2, each 2 x 1 tiles).
    const Picture skin = TextureGenerator::Make("gui-skin");
    // The skin is taken as eight tiles across; for a 256-pixel-wide skin a tile is 32 pixels.
    const int t = skin.Width / 8;
    for (int row = 1; row <= 2; ++row) {
        SCOPED_TRACE("button row " + std::to_string(row));
        // A button spans two tiles across and one down, sampled 4 pixels inside its edges to leave
        // its border out. With t = 32 and row 1 that is x 4..59 and y 36..59.
        const double button = RegionLuminance(skin, 4, row * t + 4, 2 * t - 5, row * t + t - 5);
        EXPECT_GE(Contrast(button, Luminance(0xFF000000u)), 7.0);
        // The pixel in the middle of the button's two-tile width, halfway down its row, must be
        // fully opaque.
        EXPECT_EQ(skin.Get(t, row * t + t / 2) >> 24, 0xFFu) << "an opaque button";
    }
    // The yes/no dialog and the save-slot details write white and yellow (0xFFFFFFC0, 0xFFFFFF00) on the
    // parchment.
    const Picture parchment = TextureGenerator::Make("parchment");
    const int w = parchment.Width, h = parchment.Height;
    // The middle three fifths of the parchment each way; for 256 × 256 that is 51..204 on both
    // axes.
    const double middle = RegionLuminance(parchment, w / 5, h / 5, w - 1 - w / 5, h - 1 - h / 5);
    // All three text colours must reach 7:1 against the parchment. They are all light, so the
    // parchment must be dark: yellow 0xFFFFFF00 has luminance 0.2126 + 0.7152 = 0.9278, so the
    // parchment may be at most 0.9778 / 7 − 0.05 ≈ 0.0897.
    for (std::uint32_t text : {0xFFFFFFFFu, 0xFFFFFFC0u, 0xFFFFFF00u})
        EXPECT_GE(Contrast(middle, Luminance(text)), 7.0) << std::hex << text;
}

// The HUD puts the glow's lower right corner into the screen's corner: it is strongest there and gone before
// the picture's top and left edges, so the quad's edges never show.
TEST(DataBuilderTest, TheHudGlowFadesFromItsLowerRightCorner)
{
    const Picture glow = TextureGenerator::Make("hud-glow");
    const int w = glow.Width, h = glow.Height;
    // Alpha is the top byte of each ARGB pixel.
    auto alpha = [&](int x, int y) { return int(glow.Get(x, y) >> 24); };
    EXPECT_GE(alpha(w - 1, h - 1), 240);
    // Every pixel along the top row and the left column must be at most 2, so its edges vanish up
    // to rounding. The left column is read with the same index i up to the width.
    for (int i = 0; i < w; ++i) {
        EXPECT_LE(alpha(i, 0), 2) << "top edge " << i;
        EXPECT_LE(alpha(0, i), 2) << "left edge " << i;
    }
    // Falling all the way along the diagonal and along the bottom and right edges away from the corner.
    for (int i = 1; i < w; ++i) {
        // Each step towards the lower right corner, along the diagonal and along the bottom and
        // right edges, is at least as strong as the one before it. An equal step passes, so a flat
        // run is allowed.
        EXPECT_LE(alpha(w - 1 - i, h - 1 - i), alpha(w - i, h - i));
        EXPECT_LE(alpha(w - 1 - i, h - 1), alpha(w - i, h - 1));
        EXPECT_LE(alpha(w - 1, h - 1 - i), alpha(w - 1, h - i));
    }
    // The centre must be below a third of the corner: with a corner of 255 it must stay under 85.
    EXPECT_LT(alpha(w / 2, h / 2), alpha(w - 1, h - 1) / 3) << "no ball in the middle";
}

// The menus draw "zeiger.bmp" centred on the pointer and the options dialog draws the skin's cursor slice
// (its top-left tile) centred on it, and both test their clicks at that centre: the arrow's tip must be at the
// picture's centre, with the whole arrow in the lower right quarter.
TEST(DataBuilderTest, BothPointersHaveTheArrowTipAtThePictureCentre)
{
    ScratchFolder folder;
    BuildNames(".", {"zeiger.bmp", "zeiger_a.bmp", "std_gui.bmp", "std_gui_a.bmp"});
    // Each case is an alpha map whose pointer picture fills the top-left tile of a Tiles × Tiles
    // grid.
    struct Case {
        const char* AlphaMap;
        int Tiles;  // the pointer is the top-left tile of this many per side
    };
    // zeiger_a.bmp is the pointer alone (one tile); the skin's alpha map is eight tiles per side,
    // and its cursor is the first tile.
    for (const Case& c : {Case{"zeiger_a.bmp", 1}, Case{"std_gui_a.bmp", 8}}) {
        SCOPED_TRACE(c.AlphaMap);
        BitmapFile alphaMap;
        ASSERT_TRUE(alphaMap.LoadBmp((std::string("TEXTURES/") + c.AlphaMap).c_str()));
        ASSERT_EQ(alphaMap.BitsPerPixel(), 8);
        // The tile's size in pixels; the alpha map's full Width stays the row stride in the lambda
        // below.
        const int w = alphaMap.Width / c.Tiles, h = alphaMap.Height / c.Tiles;
        // The 8-bit map's value is the low byte of each loaded pixel, indexed row by row across
        // the whole picture.
        auto alpha = [&](int x, int y) { return int(alphaMap.Pixels[y * alphaMap.Width + x] & 0xFF); };
        int outside = 0, inside = 0, tipX = -1, tipY = -1, right = 0, bottom = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                if (alpha(x, y) == 0)
                    continue;
                // Any visible pixel left of or above the tile's centre lies outside the lower
                // right quarter and breaks the rule.
                if (x < w / 2 || y < h / 2) {
                    ++outside;
                    continue;
                }
                ++inside;
                right = std::max(right, x);
                bottom = std::max(bottom, y);
                // The tip is the visible pixel with the smallest x + y, the one nearest the tile's
                // top-left corner. On a tie the first in row order (smallest y) is kept. For a 32
                // × 32 tile the tip must be exactly (16, 16).
                if (tipX < 0 || x + y < tipX + tipY)
                    tipX = x, tipY = y;
            }
        EXPECT_EQ(outside, 0) << "pixels outside the lower right quarter";
        EXPECT_EQ(tipX, w / 2);
        EXPECT_EQ(tipY, h / 2);
        EXPECT_EQ(alpha(w / 2, h / 2), 255) << "an opaque tip";
        // The arrow reaches well into the quarter, and is more than a speck.
        EXPECT_GE(right, w * 7 / 8);
        EXPECT_GE(bottom, h * 7 / 8);
        // More than a tenth of the quarter must be covered: a 32 × 32 tile has a 256-pixel
        // quarter, so at least 26 pixels.
        EXPECT_GT(inside, w * h / 4 / 10);
    }
}

TEST(DataBuilderTest, ImagesLoadAsBitmapsAndAsTexturesOnTheNullDevice)
{
    // The harness is made without running its Init, so the files are written before harness.Init
    // runs.
    RendererHarness::Options options;
    options.Init = false;
    RendererHarness harness(options);
    BuildInto(".", {DataKind::Texture, DataKind::AlphaMap});
    for (const DataEntry& e : DataManifest::Entries()) {
        if (!OfKind(e, {DataKind::Texture, DataKind::AlphaMap}))
            continue;
        BitmapFile image;
        ASSERT_TRUE(image.LoadBmp(("TEXTURES/" + e.Name).c_str())) << e.Name;
        // Alpha maps must load as 8-bit pictures and every other image as 24-bit.
        EXPECT_EQ(image.BitsPerPixel(), e.Kind == DataKind::AlphaMap ? 8 : 24) << e.Name;
        // Both sides of every image must be multiples of 4.
        EXPECT_EQ(image.Width % 4, 0) << e.Name;
        EXPECT_EQ(image.Height % 4, 0) << e.Name;
    }
    ASSERT_TRUE(harness.Init());
    LogRestart();
    for (const DataEntry& e : DataManifest::Entries()) {
        if (e.Kind != DataKind::Texture)
            continue;
        // Every texture must load on the device, with a device texture and a positive width.
        Texture* texture = harness.Render->GetTexture(e.Name.c_str(), true, true);
        ASSERT_NE(texture, nullptr) << e.Name;
        EXPECT_NE(texture->DeviceTexture, nullptr) << e.Name;
        EXPECT_GT(texture->Width, 0) << e.Name;
    }
    const std::string log = ReadLogText();
    // The log must contain no "Not Found" or "Alpha Error" line, and at least one texture load
    // must have been logged, so the log was really written.
    EXPECT_EQ(log.find("Not Found"), std::string::npos) << log;
    EXPECT_EQ(log.find("Alpha Error"), std::string::npos) << log;
    EXPECT_NE(log.find("Loading 2D Texture :"), std::string::npos);
}

TEST(DataBuilderTest, TheFontHasAWidthForEveryPrintableCharacter)
{
    RendererHarness::Options options;
    options.Init = false;
    RendererHarness harness(options);
    BuildNames(".", {"dummy.bmp", "font.bmp", "font_a.bmp"});
    ASSERT_TRUE(harness.Init());
    ASSERT_NE(harness.Render->Font, nullptr);
    // Widths is indexed by the character's byte value.
    const float* widths = harness.Render->Font->Widths;
    // Each printable ASCII character, 32 to 126, must have a width above 0 and below 1.
    for (int c = 32; c < 127; ++c) {
        EXPECT_GT(widths[c], 0.0f) << "character " << c;
        EXPECT_LT(widths[c], 1.0f) << "character " << c;
    }
    // Seven byte values above 127 must also have a glyph.
    for (unsigned char c : {0xC4, 0xD6, 0xDC, 0xE4, 0xF6, 0xFC, 0xDF})
        EXPECT_GT(widths[c], 0.0f) << "character " << int(c);
    EXPECT_LT(widths['i'], widths['m']);
    EXPECT_LT(widths[' '], widths['W']);
    // Byte 1 has no pattern, so its width must stay 0.
    EXPECT_EQ(widths[1], 0.0f); // no glyph
    // The text width of a line is what the font measures from the drawn glyphs.
    EXPECT_GT(harness.Render->Font->TextWidth("Neues Spiel"), harness.Render->Font->TextWidth("Exit"));
}

TEST(DataBuilderTest, GlyphPatternsAreRectangular)
{
    // Every byte value is tried; a null Pattern means that byte has no glyph.
    for (int c = 0; c < 256; ++c) {
        const char* dots = BitmapFont::Pattern(static_cast<unsigned char>(c));
        if (dots == nullptr)
            continue;
        const std::string text = dots;
        const int columns = BitmapFont::Columns(static_cast<unsigned char>(c));
        EXPECT_GT(columns, 0);
        EXPECT_LE(columns, BitmapFont::MaxColumns);
        // A pattern is Rows lines of `columns` characters, each followed by one separator except
        // the last. For example 3 rows of 2 columns give 3 × 3 − 1 = 8 characters, so a ragged
        // line changes the length.
        EXPECT_EQ(int(text.size()), BitmapFont::Rows * (columns + 1) - 1) << "glyph " << c;
    }
}

TEST(DataBuilderTest, ModelsLoadWithTheirNodesAndClips)
{
    RendererHarness::Options options;
    options.Init = false;
    RendererHarness harness(options);
    BuildInto(".", {DataKind::Model});
    // The textures harness.Init needs, plus every texture a generated model names, so loading
    // models finds no texture missing.
    std::set<std::string> textures = {"dummy.bmp", "font.bmp", "font_a.bmp"};
    for (const std::string& texture : ModelGenerator::TexturesUsed())
        textures.insert(texture);
    // BuildNames asserts that each of these names was written, which also checks that each texture
    // a model uses is in the manifest.
    BuildNames(".", textures);
    ASSERT_TRUE(harness.Init());
    LogRestart();
    for (const DataEntry& e : DataManifest::Entries()) {
        if (e.Kind != DataKind::Model)
            continue;
        ModelInstance* instance = harness.Render->GetModel(e.Name.c_str(), 1.0f);
        ASSERT_NE(instance, nullptr) << e.Name;
        EXPECT_GT(instance->FaceCount, 0) << e.Name;
        EXPECT_GT(instance->VertexCount, 0) << e.Name;
        // Every model must have faces, vertices and at least one material.
        EXPECT_GE(instance->MaterialCount, 1) << e.Name;
        // Only models listed in Needs get their named nodes and clips checked; others pass on the
        // counts above.
        for (const ModelNeeds& need : Needs) {
            if (e.Name != need.File)
                continue;
            for (const char* node : need.Nodes)
                EXPECT_NE(instance->FindBone(node), nullptr) << e.Name << " node " << node;
            for (const char* clip : need.Clips) {
                bool found = false;
                // A clip matches its name ignoring ASCII case.
                for (int i = 0; i < instance->ClipCount; ++i)
                    found = found || Lower(instance->Clips[i]->Name) == Lower(clip);
                EXPECT_TRUE(found) << e.Name << " clip " << clip;
                // Each needed clip is also played looping; any trouble that causes shows up in the
                // log checks after the loop.
                instance->PlayAnimation(clip, true);
            }
        }
        // The test owns the instance GetModel gave and deletes it before the next model.
        delete instance;
    }
    const std::string log = ReadLogText();
    // Any line containing "Error", "not found" or "Not Found" fails the test.
    EXPECT_EQ(log.find("Error"), std::string::npos) << log;
    EXPECT_EQ(log.find("not found"), std::string::npos) << log;
    EXPECT_EQ(log.find("Not Found"), std::string::npos) << log;
}

TEST(DataBuilderTest, SoundsLoadThroughTheSoundSystemAndPositionalOnesAreMono)
{
    ScratchFolder folder;
    BuildInto(".", {DataKind::Sound, DataKind::Music});
    // The sound system runs on the null audio backend, so no sound device is needed.
    NullAudio backend;
    SoundSystem sound(&backend);
    ASSERT_TRUE(sound.Init(nullptr));
    LogRestart();
    for (const DataEntry& e : DataManifest::Entries()) {
        if (e.Kind != DataKind::Sound)
            continue;
        // Every sample must load through the sound system and have a first buffer.
        Sound* sample = sound.GetSound(e.Name.c_str(), false);
        ASSERT_NE(sample, nullptr) << e.Name;
        EXPECT_NE(sample->Buffers[0], nullptr) << e.Name;
    }
    for (const char* name : PositionalSounds) {
        // Each sample the game plays in the world is created again through the positional path; a
        // stereo one would log "have to be mono", which the check below catches.
        Sound positional(&sound);
        EXPECT_TRUE(positional.Create(name, true)) << name;
    }
    const std::string log = ReadLogText();
    EXPECT_EQ(log.find("not found"), std::string::npos) << log;
    EXPECT_EQ(log.find("have to be mono"), std::string::npos) << log;
    // The music files are MPEG audio: a frame sync (or an ID3 tag) at the start, and some seconds long.
    for (const char* music : {"sounds/menu.mp3", "sounds/victory.mp3"}) {
        // The music files are read straight from disk, not through the sound system.
        const std::vector<unsigned char> bytes = ReadBytes(music);
        ASSERT_GT(bytes.size(), 20000u) << music;
        // An MPEG audio frame starts with 11 set bits: 0xFF, then the top three bits of the next
        // byte.
        const bool sync = bytes[0] == 0xFF && (bytes[1] & 0xE0) == 0xE0;
        // An ID3 tag starts with the ASCII letters "ID3".
        const bool tag = bytes[0] == 'I' && bytes[1] == 'D' && bytes[2] == '3';
        EXPECT_TRUE(sync || tag) << music;
    }
    sound.Release();
}

TEST(DataBuilderTest, TheMusicDecodesToSecondsOfSound)
{
    ScratchFolder folder;
    BuildNames(".", {"menu.mp3", "victory.mp3"});
    // The library is initialised once before any decoder is made.
    mpg123_init();
    for (const char* music : {"sounds/menu.mp3", "sounds/victory.mp3"}) {
        int error = 0;
        mpg123_handle* decoder = mpg123_new(nullptr, &error);
        ASSERT_NE(decoder, nullptr);
        ASSERT_EQ(mpg123_open(decoder, music), MPG123_OK) << music;
        long rate = 0;
        int channels = 0, encoding = 0;
        // Both files must decode as 22050 Hz stereo.
        ASSERT_EQ(mpg123_getformat(decoder, &rate, &channels, &encoding), MPG123_OK) << music;
        EXPECT_EQ(rate, 22050);
        EXPECT_EQ(channels, 2);
        std::vector<unsigned char> buffer(65536);
        std::size_t bytes = 0, total = 0;
        double energy = 0.0;
        int result;
        // Decoding goes on through MPG123_OK and MPG123_NEW_FORMAT, and takes the last block that
        // comes with MPG123_DONE before stopping.
        while ((result = mpg123_read(decoder, buffer.data(), buffer.size(), &bytes)) == MPG123_OK ||
               result == MPG123_NEW_FORMAT || (result == MPG123_DONE && bytes > 0)) {
            // The decoded bytes are read as signed 16-bit samples; energy sums their squares.
            const short* pcm = reinterpret_cast<const short*>(buffer.data());
            for (std::size_t i = 0; i < bytes / 2; ++i)
                energy += double(pcm[i]) * double(pcm[i]);
            total += bytes;
            if (result == MPG123_DONE)
                break;
        }
        // Bytes per second are rate × channels × 2: 22050 × 2 × 2 = 88200, so 2,646,000 decoded
        // bytes make 30 seconds.
        const double seconds = double(total) / double(rate * channels * 2);
        EXPECT_GT(seconds, 20.0) << music;
        EXPECT_LT(seconds, 60.0) << music;
        // Mean square per 16-bit sample; the +1 keeps an empty decode from dividing by zero. A
        // mean square of 1e5 is an RMS of about 316 out of 32767.
        EXPECT_GT(energy / double(total / 2 + 1), 1.0e5) << music << " is nearly silent";
        mpg123_close(decoder);
        mpg123_delete(decoder);
    }
}

TEST(DataBuilderTest, LevelFilesPlaceWhatTheMissionsNeedAndTheirTerrainReadsBack)
{
    ScratchFolder folder;
    BuildInto(".", {DataKind::Level});
    for (int mission = 1; mission <= 5; ++mission) {
        // "mission0" plus one digit gives mission01.lvl to mission05.lvl.
        const std::string file = "mission0" + std::to_string(mission) + ".lvl";
        LevelFileData data;
        TerrainBlockInfo terrain;
        // Read fills the level's data and the terrain block's sizes from the file.
        ASSERT_TRUE(LevelWriter::Read(file, &data, &terrain)) << file;
        EXPECT_EQ(terrain.GridSize, LevelGenerator::GridSize);
        EXPECT_EQ(terrain.ColourMapSize, LevelGenerator::ColourMapSize);
        for (const std::string& face : data.SkyFaces)
            EXPECT_NE(DataManifest::Find(face, DataKind::Texture), nullptr) << file << " sky " << face;
        int starts = 0, mages = 0, chickenStalls = 0, mills = 0;
        for (const LevelObjectRecord& r : data.Objects) {
            EXPECT_NE(DataManifest::Find(r.ModelFile, DataKind::Model), nullptr) << file << " " << r.ModelFile;
            // Every object's type id must lie between 4097 and 4108, and its x and z between 40
            // and 472.
            EXPECT_GE(r.TypeId, 4097);
            EXPECT_LE(r.TypeId, 4108);
            EXPECT_GT(r.Position[0], 40.0f);
            EXPECT_LT(r.Position[0], 472.0f);
            EXPECT_GT(r.Position[2], 40.0f);
            EXPECT_LT(r.Position[2], 472.0f);
            // Each comparison adds 1 when true and 0 when false.
            starts += r.TypeId == 4098;
            mages += r.TypeId == 4108;
            mills += r.TypeId == 4099 && r.ModelFile == "mill.3do";
            // rfind with position 0 only matches at the start, so this counts model files whose
            // names begin with "kfc.", ignoring ASCII case.
            chickenStalls += Lower(r.ModelFile).rfind("kfc.", 0) == 0;
        }
        // Exactly one object of type 4098 and one of type 4108 per level.
        EXPECT_EQ(starts, 1) << file;
        EXPECT_EQ(mages, 1) << file;
        EXPECT_LT(data.Objects.size(), 1023u) << file;
        if (mission == 1) {
            EXPECT_GE(chickenStalls, 5) << "mission 1 puts five chickens on the stalls";
        }
        if (mission == 2 || mission == 4) {
            EXPECT_GE(mills, 2) << file;
        }

        // The terrain block reads back through the ground and writes back the same bytes.
        std::FILE* in = std::fopen(file.c_str(), "rb");
        ASSERT_NE(in, nullptr);
        // The terrain block starts right after the level header; Ground::Load reads from the
        // file's current position.
        ASSERT_EQ(std::fseek(in, LevelWriter::HeaderSize, SEEK_SET), 0);
        Ground ground(nullptr);
        ASSERT_TRUE(ground.Load(in)) << file;
        // Load must stop exactly at the block's end: the header plus the block's size in bytes.
        EXPECT_EQ(std::uint64_t(std::ftell(in)), std::uint64_t(LevelWriter::HeaderSize) + terrain.Bytes);
        std::fclose(in);
        float sx, sy, sz;
        LevelGenerator::StartPoint(mission, &sx, &sy, &sz);
        const float h = ground.HeightAt(sx, sz);
        EXPECT_GE(h, 0.0f) << file;
        // The ground under the mission's start point must lie below the start height.
        EXPECT_LT(h, sy) << file << ": the player starts above the ground";
        EXPECT_STREQ(ground.TextureName, "ground02.bmp");
        // The loaded ground is saved to a temporary file and read back; its bytes must equal the
        // block in the level file.
        std::FILE* out = std::tmpfile();
        ASSERT_NE(out, nullptr);
        ASSERT_TRUE(ground.Save(out));
        std::rewind(out);
        std::vector<unsigned char> saved(terrain.Bytes);
        ASSERT_EQ(std::fread(saved.data(), 1, saved.size(), out), saved.size());
        std::fclose(out);
        const std::vector<unsigned char> bytes = ReadBytes(file);
        // The saved block is compared with the file's bytes after the header.
        EXPECT_TRUE(std::equal(saved.begin(), saved.end(), bytes.begin() + LevelWriter::HeaderSize)) << file;
        ground.Release();
    }
}

TEST(LevelWriterTest, RecordsReadBackAndALastRecordCutAfterItsHealthIsAccepted)
{
    ScratchFolder folder;
    Ground ground(nullptr);
    // A 33 × 33 grid with a 2 × 2 colour map: 2 × 2 × 4 = 16 colour bytes and 2 × 2 = 4 intensity
    // bytes, zeroed by the ().
    ground.Init(33);
    ground.ColourMapSize = 2;
    ground.ColourMap = new std::uint8_t[16]();
    ground.IntensityMap = new std::uint8_t[4]();
    LevelFileData data;
    data.FogTableMode = 3;
    data.FogStart = 10.5f;
    data.FogEnd = 99.0f;
    data.FogDensity = 0.25f;
    data.FogColour = 0xFF123456u;
    for (int f = 0; f < 5; ++f)
        data.SkyFaces[f] = "face" + std::to_string(f) + ".bmp";
    LevelObjectRecord a;
    a.TypeId = 4097;
    a.Position[0] = 1.5f;
    a.Position[1] = 2.5f;
    a.Position[2] = 3.5f;
    a.ModelFile = "turm01.3do";
    a.Scale = 2.0f;
    a.Yaw = 45.0f;
    a.Name = std::string(300, 'n'); // longer than its field: cut with its terminator kept
    a.Flags = 1;
    LevelObjectRecord b = a;
    b.TypeId = 4108;
    b.Name = "Quorvin";
    data.Objects = {a, b};
    ASSERT_TRUE(LevelWriter::Save("test.lvl", ground, data));
    ground.Release();

    std::vector<unsigned char> bytes = ReadBytes("test.lvl");
    // The block's size: four 512-byte names and two 32-bit sizes (2048 + 8 = 2056), heights and
    // alpha at 33 × 33 bytes each, then the colour map (4 bytes per cell) and intensity (1 byte)
    // at 5 × 2 × 2 bytes. That is 2056 + 2178 + 20 = 4254.
    const std::size_t block = 2056 + 2 * 33 * 33 + 5 * 2 * 2;
    // The file is the 1024-byte header, the block, 1304 more bytes, then two whole records.
    ASSERT_EQ(bytes.size(), 1024 + block + 1304 + 2 * LevelObjectRecord::Size);
    // Cut the reserved bytes of the last record, as the game's own writer leaves them.
    bytes.resize(bytes.size() - (LevelObjectRecord::Size - LevelObjectRecord::FilledSize));
    std::FILE* cut = std::fopen("cut.lvl", "wb");
    ASSERT_NE(cut, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), cut);
    std::fclose(cut);

    for (const char* file : {"test.lvl", "cut.lvl"}) {
        LevelFileData back;
        TerrainBlockInfo terrain;
        ASSERT_TRUE(LevelWriter::Read(file, &back, &terrain)) << file;
        EXPECT_EQ(terrain.GridSize, 33);
        EXPECT_EQ(terrain.ColourMapSize, 2);
        EXPECT_EQ(back.FogTableMode, 3u);
        // 10.5, 99 and 0.25 are exact in binary, so exact float comparison is sound here.
        EXPECT_EQ(back.FogStart, 10.5f);
        EXPECT_EQ(back.FogEnd, 99.0f);
        EXPECT_EQ(back.FogDensity, 0.25f);
        EXPECT_EQ(back.FogColour, 0xFF123456u);
        EXPECT_EQ(back.SkyFaces[4], "face4.bmp");
        ASSERT_EQ(back.Objects.size(), 2u) << file;
        EXPECT_EQ(back.Objects[0].TypeId, 4097);
        EXPECT_EQ(back.Objects[0].Position[2], 3.5f);
        EXPECT_EQ(back.Objects[0].ModelFile, "turm01.3do");
        EXPECT_EQ(back.Objects[0].Scale, 2.0f);
        EXPECT_EQ(back.Objects[0].Yaw, 45.0f);
        // The 300-character name comes back as its first 255 characters.
        EXPECT_EQ(back.Objects[0].Name, std::string(255, 'n'));
        EXPECT_EQ(back.Objects[0].Flags, 1u);
        EXPECT_EQ(back.Objects[1].Name, "Quorvin");
    }
    // A file cut inside a record is refused after the records read whole.
    bytes.resize(bytes.size() - 100);
    cut = std::fopen("short.lvl", "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), cut);
    std::fclose(cut);
    LevelFileData back;
    TerrainBlockInfo terrain;
    EXPECT_FALSE(LevelWriter::Read("short.lvl", &back, &terrain));
    EXPECT_EQ(back.Objects.size(), 1u);
}

namespace {

// A small ground that saves: a 33 x 33 grid with a 2 x 2 colour map.
void SmallGround(Ground& ground)
{
    // The same small ground as in the test above: a 33 × 33 grid, 16 zeroed colour bytes and 4
    // zeroed intensity bytes.
    ground.Init(33);
    ground.ColourMapSize = 2;
    ground.ColourMap = new std::uint8_t[16]();
    ground.IntensityMap = new std::uint8_t[4]();
}

// Every writer of the data builder, writing its kind of file at the path given; true when it says it wrote it.
struct WriterCase {
    // The name is used in failure messages and, for the stamp writer, to choose its path.
    const char* Name;
    std::function<bool(const std::string&)> Write;
};

std::vector<WriterCase> Writers()
{
    // One 3 × 5 gradient picture, built once and shared by every picture writer.
    static const Picture picture = [] {
        Picture p(3, 5);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 3; ++x)
                p.At(x, y) = Argb(float(x) / 2.0f, float(y) / 4.0f, 0.5f, 1.0f);
        return p;
    }();
    // Each writer is given small content of its own kind; what matters is how the file at the path
    // is replaced.
    return {
        {"BitmapWriter::SaveBytes",
         [](const std::string& path) { return BitmapWriter::SaveBytes(path, std::vector<std::uint8_t>(300, 7)); }},
        {"BitmapWriter::SaveBmp24", [](const std::string& path) { return BitmapWriter::SaveBmp24(path, picture); }},
        {"BitmapWriter::SaveAlpha8", [](const std::string& path) { return BitmapWriter::SaveAlpha8(path, picture); }},
        {"BitmapWriter::SaveGrf", [](const std::string& path) { return BitmapWriter::SaveGrf(path, picture); }},
        {"WaveWriter::Save",
         [](const std::string& path) { return WaveWriter::Save(path, std::vector<float>(500, 0.25f), 1, 22050); }},
        {"ModelWriter::Save",
         [](const std::string& path) { return ModelFixtures::TwoBones().Save(path.c_str()); }},
        {"ModelWriter::SaveBytes",
         [](const std::string& path) {
             return ModelWriter::SaveBytes(std::vector<unsigned char>(200, 9), path.c_str());
         }},
        {"LevelWriter::Save",
         [](const std::string& path) {
             Ground ground(nullptr);
             SmallGround(ground);
             const bool written = LevelWriter::Save(path, ground, LevelFileData());
             ground.Release();
             return written;
         }},
        {"DataBuilder::WriteStamp",
         [](const std::string& path) {
             // WriteStamp takes a folder, so the path is cut back to its last '/'.
             return DataBuilder::WriteStamp(path.substr(0, path.find_last_of('/')), "a builder of its own\n");
         }},
    };
}

// The path each writer writes in the case's folder (the stamp has its own name).
std::string WriterPath(const WriterCase& writer, const std::string& folder)
{
    // The stamp writer always writes StampFile in the folder, so its case uses that path; every
    // other writer writes "file".
    return folder + "/" + (std::string(writer.Name) == "DataBuilder::WriteStamp" ? DataBuilder::StampFile : "file");
}

// Everything that can be read through the descriptor from its start.
std::string ReadThrough(int fd)
{
    // pread reads at an explicit offset, so the descriptor's own position is never moved. The loop
    // stops at end of file (0) or on an error (-1).
    std::string text;
    char buffer[4096];
    ssize_t got = 0;
    for (off_t at = 0; (got = ::pread(fd, buffer, sizeof buffer, at)) > 0; at += got)
        text.append(buffer, std::size_t(got));
    return text;
}

} // namespace

// A game reading a file while the data builder writes it again has the old file open: the writer puts a new
// file in its place, and the open one keeps its bytes and its size to the end.
TEST(DataWritersTest, EveryWriterPutsANewFileInPlaceOfTheOldOneWhole)
{
    // Each writer replaces a file that a reader has open; the reader must still see the old bytes
    // and size, and the path must name a new inode.
    ScratchFolder folder;
    const std::vector<WriterCase> writers = Writers();
    for (std::size_t i = 0; i < writers.size(); ++i) {
        const WriterCase& writer = writers[i];
        const std::string caseFolder = "writer" + std::to_string(i);
        // A leftover folder from an earlier run is removed, since create_directory returns false
        // for one that exists.
        std::filesystem::remove_all(caseFolder);
        ASSERT_TRUE(std::filesystem::create_directory(caseFolder)) << caseFolder;
        const std::string path = WriterPath(writer, caseFolder);
        const std::string old = std::string("the old file of ") + writer.Name + ", whole\n";
        std::ofstream(path, std::ios::binary) << old;
        // The reader opens the old file before the writer runs and keeps it open through the
        // write.
        const int reader = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(reader, 0) << writer.Name;
        struct stat before = {}, held = {}, after = {};
        ASSERT_EQ(::fstat(reader, &before), 0);

        EXPECT_TRUE(writer.Write(path)) << writer.Name;
        ASSERT_EQ(::fstat(reader, &held), 0);
        // A writer that truncated the file in place would change the size the open descriptor
        // sees.
        EXPECT_EQ(held.st_size, off_t(old.size())) << writer.Name << ": the open file was cut";
        EXPECT_EQ(ReadThrough(reader), old) << writer.Name << ": the open file changed under its reader";
        ::close(reader);
        ASSERT_EQ(::stat(path.c_str(), &after), 0) << writer.Name;
        // A new inode at the path shows the file was replaced rather than rewritten where it was.
        EXPECT_NE(after.st_ino, before.st_ino) << writer.Name << ": the file was written again in place";
        const std::string now = FileText(path);
        EXPECT_FALSE(now.empty()) << writer.Name;
        EXPECT_NE(now, old) << writer.Name;
        // No temporary file may be left beside the path once the write is done.
        EXPECT_TRUE(TemporaryFilesBeside(path).empty()) << writer.Name;
    }
}

// A file that cannot be written whole (the disk fails before the data is on it, or the content cannot be
// made) leaves the old file as it was, and nothing beside it.
TEST(DataWritersTest, AWriteThatFailsLeavesTheOldFileAsItWas)
{
    ScratchFolder folder;
    // Its destructor turns the injected failure off even when an ASSERT ends the test early, so
    // later tests' writes work.
    struct StepsWorkAgain {
        ~StepsWorkAgain() { FileSystem::FailReplacingAt(FileSystem::ReplacingStep::None); }
    } again;
    std::vector<WriterCase> failing;
    for (const WriterCase& writer : Writers()) {
        // Each writer's function is copied into the lambda, since the vector Writers() returned
        // lives only for this loop. Failure at the Sync step is switched on just for that one
        // call.
        failing.push_back({writer.Name, [write = writer.Write](const std::string& path) {
                               FileSystem::FailReplacingAt(FileSystem::ReplacingStep::Sync);
                               const bool written = write(path);
                               FileSystem::FailReplacingAt(FileSystem::ReplacingStep::None);
                               return written;
                           }});
    }
    // A further case fails while making its content rather than on the disk.
    failing.push_back({"LevelWriter::Save of a ground that cannot save", [](const std::string& path) {
                           Ground ground(nullptr);  // never made: it refuses to save
                           return LevelWriter::Save(path, ground, LevelFileData());
                       }});
    for (std::size_t i = 0; i < failing.size(); ++i) {
        const WriterCase& writer = failing[i];
        const std::string caseFolder = "failing" + std::to_string(i);
        std::filesystem::remove_all(caseFolder);
        ASSERT_TRUE(std::filesystem::create_directory(caseFolder)) << caseFolder;
        const std::string path = WriterPath(writer, caseFolder);
        const std::string old = std::string("the old file of ") + writer.Name + ", whole\n";
        std::ofstream(path, std::ios::binary) << old;

        // Every write must report failure, leave the old text, and leave no temporary file.
        EXPECT_FALSE(writer.Write(path)) << writer.Name;
        EXPECT_EQ(FileText(path), old) << writer.Name;
        EXPECT_TRUE(TemporaryFilesBeside(path).empty()) << writer.Name;
    }
}

TEST(BitmapWriterTest, BmpAndGrfOfAPaddedPictureReadBackPixelForPixel)
{
    ScratchFolder folder;
    Picture picture(3, 5); // rows of 9 bytes padded to 12
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 3; ++x)
            picture.At(x, y) = Argb(float(x) / 2.0f, float(y) / 4.0f, 0.5f, float(x + y) / 6.0f);
    ASSERT_TRUE(BitmapWriter::SaveBmp24("p.bmp", picture));
    ASSERT_TRUE(BitmapWriter::SaveGrf("p.grf", picture));
    ASSERT_TRUE(BitmapWriter::SaveAlpha8("p_a.bmp", picture));
    BitmapFile bmp, grf, alpha;
    ASSERT_TRUE(bmp.LoadBmp("p.bmp"));
    ASSERT_TRUE(grf.LoadGrf("p.grf"));
    ASSERT_TRUE(alpha.LoadBmp("p_a.bmp"));
    ASSERT_EQ(bmp.Width, 3);
    ASSERT_EQ(bmp.Height, 5);
    EXPECT_EQ(alpha.BitsPerPixel(), 8);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 3; ++x) {
            const std::uint32_t want = picture.Get(x, y);
            const std::size_t i = std::size_t(y * 3 + x);
            // Colour channels must come back exactly from the BMP and the GRF, each read with a
            // fully opaque alpha byte.
            EXPECT_EQ(bmp.Pixels[i], want | 0xFF000000u) << x << "," << y;
            EXPECT_EQ(grf.Pixels[i], want | 0xFF000000u) << x << "," << y;
            // The alpha map's 8-bit value must equal the picture's alpha byte.
            EXPECT_EQ(alpha.Pixels[i] & 0xFF, want >> 24) << x << "," << y;
        }
}

// Samples beyond -1..1 (a mix that adds up past full scale) end at the nearest end of the 16-bit range instead
// of wrapping round to the other side; the ends themselves and the samples inside are scaled by 32767.
TEST(WaveWriterTest, SamplesOutsideTheRangeAreClampedToItsEnds)
{
    const float infinity = std::numeric_limits<float>::infinity();
    struct Case {
        float sample;
        std::int16_t pcm;
    };
    const Case cases[] = {
        {1.0f, 32767},   {std::nextafter(1.0f, 2.0f), 32767},   {1.5f, 32767},  {2.0f, 32767},  {1e9f, 32767},
        {infinity, 32767},
        {-1.0f, -32767}, {std::nextafter(-1.0f, -2.0f), -32767}, {-1.5f, -32767}, {-2.0f, -32767}, {-1e9f, -32767},
        {-infinity, -32767},
        {std::nanf(""), -32767},   // no sample at all takes the lower end
        {0.0f, 0},       {0.5f, 16384},                           {-0.25f, -8192},
    };
    std::vector<float> samples;
    for (const Case& c : cases)
        samples.push_back(c.sample);
    // Conversion and the encoded file are both checked against the same expected values.
    const std::vector<std::int16_t> pcm = WaveWriter::ToPcm16(samples);
    ASSERT_EQ(pcm.size(), samples.size());
    const std::vector<std::uint8_t> file = WaveWriter::Encode(samples, 1, 22050);
    // A 44-byte header, then 2 bytes per sample for one channel.
    ASSERT_EQ(file.size(), 44 + 2 * samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // Inside the range, samples are scaled by 32767 and rounded half away from zero: 0.5 gives
        // 16383.5 and so 16384, and −0.25 gives −8191.75 and so −8192.
        EXPECT_EQ(pcm[i], cases[i].pcm) << "sample " << cases[i].sample;
        // Samples are stored low byte first.
        const std::int16_t written = std::int16_t(file[44 + 2 * i] | file[45 + 2 * i] << 8);
        EXPECT_EQ(written, cases[i].pcm) << "sample " << cases[i].sample << " in the file";
    }
}

TEST(ModelGeneratorTest, FacesPointAwayFromThePartsTheyCloseAndBonesAreOrdered)
{
    // Every recipe's generated model is checked for ordered bones, mostly outward faces, and
    // indices that stay in range.
    for (const std::string& recipe : ModelGenerator::Recipes()) {
        const ModelWriter model = ModelGenerator::Make(recipe);
        ASSERT_FALSE(model.Faces.empty()) << recipe;
        // Parents come before their children, as the loader attaches them in file order.
        for (std::size_t b = 0; b < model.Bones.size(); ++b)
            EXPECT_LT(model.Bones[b].Parent, int(b)) << recipe << " bone " << model.Bones[b].Name;
        // Over the whole model most faces look outwards from the centre of the vertices.
        float centre[3] = {0, 0, 0};
        for (const ModelWriterVertex& v : model.Vertices)
            for (int k = 0; k < 3; ++k)
                centre[k] += v.Position[k] / float(model.Vertices.size());
        int outward = 0;
        for (const ModelWriterFace& f : model.Faces) {
            const float* p0 = model.Vertices[std::size_t(f.Vertices[0])].Position;
            const float* p1 = model.Vertices[std::size_t(f.Vertices[1])].Position;
            const float* p2 = model.Vertices[std::size_t(f.Vertices[2])].Position;
            const float a[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
            const float b[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
            // The face normal is the cross product of its two edges from the first vertex, so it
            // follows the vertex order.
            const float n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
            const float d[3] = {p0[0] - centre[0], p0[1] - centre[1], p0[2] - centre[2]};
            // A positive dot product with the vector from the centre to the first vertex counts
            // the face as outward.
            outward += n[0] * d[0] + n[1] * d[1] + n[2] * d[2] > 0.0f;
        }
        // More than 60% must be outward: with 100 faces, at least 61.
        EXPECT_GT(outward * 10, int(model.Faces.size()) * 6) << recipe;
        // Every face uses a material set of the model and every vertex hangs on a bone of it.
        for (const ModelWriterFace& f : model.Faces)
            EXPECT_LT(f.Material, int(model.MaterialSets.size())) << recipe;
        for (const ModelWriterVertex& v : model.Vertices)
            EXPECT_LT(v.Influences[0].Bone, int(model.Bones.size())) << recipe;
    }
}
