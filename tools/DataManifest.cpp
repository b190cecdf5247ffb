// The data set's table of files. Images that are drawn blended carry an 8-bit alpha map ("_a.bmp") of the same
// size, listed right after them.
#include "tools/DataManifest.h"

#include <cctype>

namespace {

// One image of the table; Build turns it into a texture entry and, when Alpha is set, a second
// entry for its alpha map.
struct ImageRow {
    // The file name the program asks for; it must end in a four-character extension such as
    // ".bmp", because Build cuts the last four characters off to name the alpha map.
    const char* Name;
    // Copied unchanged into the texture entry; the alpha map gets "alpha of " followed by Name
    // instead.
    const char* Recipe;
    // Copied into both the texture entry and its alpha map, so both show the same user.
    const char* UsedBy;
    // When true, Build lists "<name without extension>_a.bmp" right after the image, e.g.
    // "font.bmp" is followed by "font_a.bmp".
    bool Alpha;
};

// The images in the order Entries lists them; moving a row moves its entry and its alpha map
// together. Rows with Alpha false, such as the start-up, loading and end pictures and the sky
// faces, get no map. The sky rows must keep the names "<sky><face>.bmp" with faces 0 to 4, because
// LevelGenerator's Build composes the level's sky face names from the plan's sky name and the face
// number.
const ImageRow Images[] = {
    // Engine
    {"dummy.bmp", "dummy", "renderer: bound in place of a texture that failed to load; the shadow casters' colour",
     false},
    {"font.bmp", "font", "bitmap font: every text on screen", true},
    {"flare01.bmp", "flare", "engine flare particles, cursor glows, menu stars, embers", true},
    {"flame.bmp", "flame", "engine flame and smoke particles", true},
    {"startup.bmp", "startup:de", "start-up picture (German)", false},
    {"startup_e.bmp", "startup:en", "start-up picture (other languages)", false},
    {"ground02.bmp", "ground-detail", "terrain detail texture", false},
    {"gras.bmp", "grass", "terrain grass shells", true},
    {"std_gui.bmp", "gui-skin", "GUI skin of the options dialog (textures//std_gui.bmp)", true},
    // Game particles and effects
    {"welle.bmp", "ring:white", "wave particles: explosion and spell rings", true},
    {"magewave.bmp", "ring:blue", "start-point burst, spell impact rings", true},
    {"feather.bmp", "feather", "feather particles of the owl and hit birds", true},
    // HUD and map screen
    {"HUDGlow.bmp", "hud-glow", "HUD corner glows and hit flash", true},
    {"flamme.bmp", "icon:flame", "HUD allies icon, map screen", true},
    {"mapsheep.bmp", "icon:sheep", "HUD startled animals, map icon of sheep", true},
    {"heart.bmp", "icon:heart", "HUD lives", true},
    {"fadenkr.bmp", "crosshair", "HUD crosshair, map screen", true},
    {"compassneu.bmp", "compass", "HUD compass rose", true},
    {"cneedle.bmp", "needle", "HUD compass needle", true},
    {"zsglass.bmp", "gauge-frame", "HUD gauge frames", true},
    {"bar01.bmp", "bar:gold", "HUD experience gauge", true},
    {"bar02.bmp", "bar:blue", "HUD mana gauge", true},
    {"bar04.bmp", "bar:red", "HUD health gauge", true},
    {"page_hud.bmp", "icon:page", "HUD carried book page, map screen", true},
    {"chickenhud.bmp", "icon:chicken", "HUD carried chickens, map screen", true},
    {"mapgold.bmp", "icon:gold", "HUD carried pots, map icon of pots of gold", true},
    {"mapfee.bmp", "icon:faery", "HUD carried faeries, map icon of the faery", true},
    {"mapfrog.bmp", "icon:frog", "HUD carried frogs, map icon of frogs", true},
    {"logo.bmp", "logo", "corner logo of menus and loading pictures", true},
    {"hudegg.bmp", "icon:egg", "inventory: dragon egg", true},
    {"hudjuwel.bmp", "icon:jewel", "inventory: faery jewel", true},
    {"hudpilz.bmp", "icon:mushroom", "inventory: mushroom", true},
    {"hudpulver.bmp", "icon:powder", "inventory: magic powder", true},
    {"hudowl.bmp", "icon:owl", "inventory: owl", true},
    {"hudstar.bmp", "icon:star", "inventory: shooting star", true},
    {"hudmage.bmp", "icon:mage", "map screen portrait of the master over the order line, his map icon", true},
    {"arrow.bmp", "arrow", "map screen direction arrow", true},
    {"mapback.bmp", "map-back", "map screen background", false},
    {"zstufe1_hud.bmp", "spell:1", "HUD icon of spell 1 (water)", true},
    {"zstufe2_hud.bmp", "spell:2", "HUD icon of spell 2 (crystal)", true},
    {"zstufe3_hud.bmp", "spell:3", "HUD icon of spell 3 (air)", true},
    {"zstufe4_hud.bmp", "spell:4", "HUD icon of spell 4 (plant)", true},
    {"zstufe5_hud.bmp", "spell:5", "HUD icon of spell 5 (earth)", true},
    {"zstufe6_hud.bmp", "spell:6", "HUD icon of spell 6 (light)", true},
    {"zstufe7_hud.bmp", "spell:7", "HUD icon of spell 7 (fireball)", true},
    // Map icons of placed objects and enemies
    {"maphenge.bmp", "icon:henge", "map icon of the stone circle", true},
    {"mapgnomhut.bmp", "icon:hut", "map icon of gnome huts", true},
    {"mappig.bmp", "icon:pig", "map icon of wild boars", true},
    {"mapwitchnormal.bmp", "icon:witch", "map icon of witches", true},
    {"mapwitch02.bmp", "icon:masterwitch", "map icon of master witches", true},
    {"mapmpumpkin.bmp", "icon:pumpkin", "map icon of pumpkins", true},
    {"mapgeist.bmp", "icon:ghost", "map icon of ghosts", true},
    {"mapskull.bmp", "icon:skull", "map icon of skulls", true},
    {"mapgrotor.bmp", "icon:goblin", "map icon of flying goblins", true},
    {"mapgturret.bmp", "icon:turret", "map icon of goblin cannons", true},
    {"mapkobold.bmp", "icon:leprechaun", "map icon of leprechauns", true},
    {"mapdrache.bmp", "icon:dragon", "map icon of dragons", true},
    // Front-end screens
    {"title.bmp", "title:de", "main menu title (German)", true},
    {"title_e.bmp", "title:en", "main menu title (English)", true},
    {"menu.bmp", "backdrop", "backdrop of every front-end screen and the options dialog", false},
    {"zeiger.bmp", "pointer", "mouse pointer of the front-end screens", true},
    {"parchment01.bmp", "parchment", "yes/no dialog, save-slot detail panel", true},
    {"loadbk.bmp", "slot-row", "save-slot rows and buttons", true},
    {"mnewgame.bmp", "item:Neues Spiel", "main menu item New Game (German)", true},
    {"emnewgame.bmp", "item:New Game", "main menu item New Game (English)", true},
    {"moptions.bmp", "item:Optionen", "main menu item Options (German)", true},
    {"emoptions.bmp", "item:Options", "main menu item Options (English)", true},
    {"mcredits.bmp", "item:Credits", "main menu item Credits", true},
    {"mexit.bmp", "item:Beenden", "main menu item Exit (German)", true},
    {"emexit.bmp", "item:Exit", "main menu item Exit (English)", true},
    {"end_d.bmp", "end:de", "end picture (German)", false},
    {"end_e.bmp", "end:en", "end picture (English)", false},
    {"load01.bmp", "loading:1:de", "loading picture of mission 1 (German)", false},
    {"load01_e.bmp", "loading:1:en", "loading picture of mission 1 (English)", false},
    {"load02.bmp", "loading:2:de", "loading picture of mission 2 (German)", false},
    {"load02_e.bmp", "loading:2:en", "loading picture of mission 2 (English)", false},
    {"load03.bmp", "loading:3:de", "loading picture of mission 3 (German)", false},
    {"load03_e.bmp", "loading:3:en", "loading picture of mission 3 (English)", false},
    {"load04.bmp", "loading:4:de", "loading picture of mission 4 (German)", false},
    {"load04_e.bmp", "loading:4:en", "loading picture of mission 4 (English)", false},
    {"load05.bmp", "loading:5:de", "loading picture of mission 5 (German)", false},
    {"load05_e.bmp", "loading:5:en", "loading picture of mission 5 (English)", false},
    // Model textures
    {"objekte01.bmp", "palette", "colour swatches of every model", false},
    {"magie01.bmp", "magic-glow", "glowing parts of magic models (additive)", false},
    // Sky boxes, faces 0 (top) to 4 (sides), named by the level files
    {"skycloud0.bmp", "sky:cloud:0", "sky of missions 1 and 2 (rain)", false},
    {"skycloud1.bmp", "sky:cloud:1", "sky of missions 1 and 2 (rain)", false},
    {"skycloud2.bmp", "sky:cloud:2", "sky of missions 1 and 2 (rain)", false},
    {"skycloud3.bmp", "sky:cloud:3", "sky of missions 1 and 2 (rain)", false},
    {"skycloud4.bmp", "sky:cloud:4", "sky of missions 1 and 2 (rain)", false},
    {"skynight0.bmp", "sky:night:0", "sky of mission 3 (night)", false},
    {"skynight1.bmp", "sky:night:1", "sky of mission 3 (night)", false},
    {"skynight2.bmp", "sky:night:2", "sky of mission 3 (night)", false},
    {"skynight3.bmp", "sky:night:3", "sky of mission 3 (night)", false},
    {"skynight4.bmp", "sky:night:4", "sky of mission 3 (night)", false},
    {"skyday0.bmp", "sky:day:0", "sky of mission 4 (clear day)", false},
    {"skyday1.bmp", "sky:day:1", "sky of mission 4 (clear day)", false},
    {"skyday2.bmp", "sky:day:2", "sky of mission 4 (clear day)", false},
    {"skyday3.bmp", "sky:day:3", "sky of mission 4 (clear day)", false},
    {"skyday4.bmp", "sky:day:4", "sky of mission 4 (clear day)", false},
    {"skyfire0.bmp", "sky:fire:0", "sky of mission 5 (volcanic land)", false},
    {"skyfire1.bmp", "sky:fire:1", "sky of mission 5 (volcanic land)", false},
    {"skyfire2.bmp", "sky:fire:2", "sky of mission 5 (volcanic land)", false},
    {"skyfire3.bmp", "sky:fire:3", "sky of mission 5 (volcanic land)", false},
    {"skyfire4.bmp", "sky:fire:4", "sky of mission 5 (volcanic land)", false},
};

// A non-image file; unlike ImageRow it carries its own kind and never yields an alpha map.
struct FileRow {
    const char* Name;
    DataKind Kind;
    const char* Recipe;
    const char* UsedBy;
};

// Models, sounds, music and levels, appended after all the images in this order. Names are kept as
// the program asks for them, with their spaces, capitals and the UTF-8 "ü", since Find ignores
// only ASCII case and nothing else about the spelling.
const FileRow Files[] = {
    // Models of the program
    {"zozi.3do", DataKind::Model, "zozi", "the player's avatar on the broom, with its flight clips"},
    {"mage.3do", DataKind::Model, "mage", "the master mage (clip magesleep)"},
    {"witch.3do", DataKind::Model, "witch", "witches (clip witchanim)"},
    {"bigwitch.3do", DataKind::Model, "bigwitch", "master witches (clip uberwitch)"},
    {"mrpumpkin.3do", DataKind::Model, "mrpumpkin", "pumpkins"},
    {"geist.3do", DataKind::Model, "geist", "ghosts (clip geistfliegen)"},
    {"skulli.3do", DataKind::Model, "skulli", "flying skulls (clip totenkoppbeissen)"},
    {"fluggoblin.3do", DataKind::Model, "fluggoblin", "flying goblins (nodes grotor, gkey)"},
    {"grotor.3do", DataKind::Model, "grotor", "flying goblin rotor"},
    {"gkey.3do", DataKind::Model, "gkey", "flying goblin wind-up key"},
    {"gturretbase.3do", DataKind::Model, "gturretbase", "goblin cannon base (node turret)"},
    {"gturrettop.3do", DataKind::Model, "gturrettop", "goblin cannon top (nodes wheel01, wheel02)"},
    {"gturretwheel01.3do", DataKind::Model, "gturretwheel01", "goblin cannon wheels"},
    {"kobold.3do", DataKind::Model, "kobold", "leprechauns (clips leprorun, leporcast)"},
    {"drache1.3do", DataKind::Model, "drache1", "dragons (clips drachefliegen, drachefeuern3; node bone15)"},
    {"sheep.3do", DataKind::Model, "sheep", "sheep (clips schaaffood, shaafrun; node bone07)"},
    {"wschwein.3do", DataKind::Model, "wschwein", "wild boars (clips wschweinfuttern, wschweinsgalopp; node bone07)"},
    {"rabe.3do", DataKind::Model, "rabe", "raven particles (clip raabe01)"},
    {"owl.3do", DataKind::Model, "owl", "owl item and owl spell (clip owl)"},
    {"cannonball.3do", DataKind::Model, "cannonball", "cannonball shots, earth spell"},
    {"mill.3do", DataKind::Model, "mill", "windmills (node rotorhalter)"},
    {"millwings.3do", DataKind::Model, "millwings", "windmill wings"},
    {"start.3do", DataKind::Model, "start", "start point"},
    {"turm01.3do", DataKind::Model, "turm01", "towers"},
    {"sthenge.3do", DataKind::Model, "sthenge", "stone circles (map icon, green light)"},
    {"drachenei.3do", DataKind::Model, "drachenei", "item: dragon egg"},
    {"feenjuwel.3do", DataKind::Model, "feenjuwel", "item: faery jewel"},
    {"speedpilz.3do", DataKind::Model, "speedpilz", "item: mushroom"},
    {"Zauberpulver.3do", DataKind::Model, "zauberpulver", "item: magic powder"},
    {"sternschnuppe.3do", DataKind::Model, "sternschnuppe", "item: shooting star"},
    {"friedchicken.3do", DataKind::Model, "friedchicken", "item: fried chicken"},
    {"ltopf.3do", DataKind::Model, "ltopf", "item: pot of gold"},
    {"fee.3do", DataKind::Model, "fee", "item and figure: faery (clips fee-stelle, fee-heben)"},
    {"frogger.3do", DataKind::Model, "frogger", "item: frog (clip froschzappeln2)"},
    {"bookpage.3do", DataKind::Model, "bookpage", "item: spell-book page"},
    // Scenery placed by the level files
    {"haus01.3do", DataKind::Model, "haus01", "level scenery: village house (chimney nodes)"},
    {"haus02.3do", DataKind::Model, "haus02", "level scenery: farm house (chimney nodes)"},
    {"scheune01.3do", DataKind::Model, "scheune01", "level scenery: barn"},
    {"schmiede01.3do", DataKind::Model, "schmiede01", "level scenery: smithy (chimney nodes)"},
    {"feuer01.3do", DataKind::Model, "feuer01", "level fire places (node fire01)"},
    {"kfc.3do", DataKind::Model, "kfc", "level scenery: chicken stall (mission 1 puts the chickens on it)"},
    {"tanne01.3do", DataKind::Model, "tanne01", "level scenery: fir tree"},
    {"tanne02.3do", DataKind::Model, "tanne02", "level scenery: tall fir tree"},
    {"rock01.3do", DataKind::Model, "rock01", "level scenery: rock"},
    {"well01.3do", DataKind::Model, "well01", "level scenery: well"},
    {"zaun01.3do", DataKind::Model, "zaun01", "level scenery: fence"},
    {"grab01.3do", DataKind::Model, "grab01", "level scenery: gravestone"},
    {"lantern01.3do", DataKind::Model, "lantern01", "level scenery: lantern"},
    {"lavastein01.3do", DataKind::Model, "lavastein01", "level scenery: lava rock"},
    {"gnomehut01.3do", DataKind::Model, "gnomehut01", "level scenery: gnome hut (enemy side)"},
    // Sound effects
    {"WindLoop Stereo.WAV", DataKind::Sound, "wind:stereo", "wind loop during every mission"},
    {"explo.wav", DataKind::Sound, "impact", "spell impacts (3D)"},
    {"explo01.wav", DataKind::Sound, "explosion", "explosions and magic bursts (3D)"},
    {"owl.wav", DataKind::Sound, "owl", "owl spell (3D)"},
    {"GrollenVulkanLevel Loop.WAV", DataKind::Sound, "rumble", "volcano loop during mission 5"},
    {"MagicItem Activate.WAV", DataKind::Sound, "item-use", "item use"},
    {"MagicDenial01.WAV", DataKind::Sound, "denial", "refused item use"},
    {"Besen KickIn EQ.WAV", DataKind::Sound, "boost", "the player's boost"},
    {"Frosch02.WAV", DataKind::Sound, "frog", "frog picked up"},
    {"game.wav", DataKind::Sound, "music:mission", "music loop during every mission"},
    {"donner01.wav", DataKind::Sound, "thunder", "thunder of the storm"},
    {"ambient01.wav", DataKind::Sound, "ambient:1", "ambient sound: birds"},
    {"ambient02.wav", DataKind::Sound, "ambient:2", "ambient sound: crickets"},
    {"ambient03.wav", DataKind::Sound, "ambient:3", "ambient sound: owl call"},
    {"ambient04.wav", DataKind::Sound, "ambient:4", "ambient sound: breeze"},
    {"bonus.wav", DataKind::Sound, "bonus", "player: bonus and level up"},
    {"oom.wav", DataKind::Sound, "oom", "player: out of mana"},
    {"schusswasser.wav", DataKind::Sound, "spell:water", "spell 1 (water)"},
    {"schusskristall.wav", DataKind::Sound, "spell:crystal", "spell 2 (crystal)"},
    {"schussluft.wav", DataKind::Sound, "spell:air", "spell 3 (air)"},
    {"schusspflanze.wav", DataKind::Sound, "spell:plant", "spell 4 (plant)"},
    {"schusserde.wav", DataKind::Sound, "spell:earth", "spell 5 (earth)"},
    {"schusslicht.wav", DataKind::Sound, "spell:light", "spell 6 (light)"},
    {"schussfeuerball.wav", DataKind::Sound, "spell:fireball", "spell 7 (fireball)"},
    {"kürbisgeschoss.wav", DataKind::Sound, "spell:pumpkin", "pumpkin shot"},
    {"KanoneGoblin01.WAV", DataKind::Sound, "cannon", "flying goblin attack (3D)"},
    {"geist angriff 01.wav", DataKind::Sound, "ghost", "ghost attack (3D)"},
    {"skull angriff01.wav", DataKind::Sound, "skull", "skull attack (3D)"},
    {"wi_lol01.wav", DataKind::Sound, "laugh:1", "witch laugh at death (3D)"},
    {"wi_lol02.wav", DataKind::Sound, "laugh:2", "witch laugh (3D)"},
    {"sheep01.wav", DataKind::Sound, "bleat:1", "sheep voice (3D)"},
    {"sheep02.wav", DataKind::Sound, "bleat:2", "sheep voice (3D)"},
    {"sheep03.wav", DataKind::Sound, "bleat:3", "sheep voice (3D)"},
    {"sheep04.wav", DataKind::Sound, "bleat:4", "sheep voice (3D)"},
    {"sheep05.wav", DataKind::Sound, "bleat:5", "sheep voice (3D)"},
    {"sheep06.wav", DataKind::Sound, "bleat:6", "sheep voice (3D)"},
    {"Wildschwein Grunz1.WAV", DataKind::Sound, "grunt:1", "wild boar voice (3D)"},
    {"Wildschwein Grunz2.WAV", DataKind::Sound, "grunt:2", "wild boar voice (3D)"},
    {"Wildschwein Grunz3.WAV", DataKind::Sound, "grunt:3", "wild boar voice (3D)"},
    {"Wildschwein Grunz4.WAV", DataKind::Sound, "grunt:4", "wild boar voice (3D)"},
    // Music
    {"menu.mp3", DataKind::Music, "music:menu", "main menu and front-end screens (sounds\\menu.mp3)"},
    {"victory.mp3", DataKind::Music, "music:victory", "end screen and credits (sounds\\victory.mp3)"},
    // Levels
    {"mission01.lvl", DataKind::Level, "mission:1", "mission 1: farms, villages, stone circles; rain and storm"},
    {"mission02.lvl", DataKind::Level, "mission:2", "mission 2: mills, haunted villages, a town; rain"},
    {"mission03.lvl", DataKind::Level, "mission:3", "mission 3: night; villages, sheep, the king's smithies"},
    {"mission04.lvl", DataKind::Level, "mission:4", "mission 4: graveyard, the master's towers, villages, mills"},
    {"mission05.lvl", DataKind::Level, "mission:5", "mission 5: volcanic land"},
};

// Builds the whole table in one pass: each image row, then its alpha map if it has one, then every
// file row. It runs only once, through the static in Entries.
std::vector<DataEntry> Build()
{
    // Entries are appended in table order, so an entry's position depends only on the two tables.
    std::vector<DataEntry> out;
    for (const ImageRow& row : Images) {
        // The image itself is always a Texture; ImageRow has no kind field.
        out.push_back({row.Name, DataKind::Texture, row.Recipe, row.UsedBy});
        if (row.Alpha) {
            std::string alpha(row.Name);
            // Replaces the last four characters, the extension, with "_a.bmp": "HUDGlow.bmp"
            // becomes "HUDGlow_a.bmp", keeping the image's own case.
            alpha = alpha.substr(0, alpha.size() - 4) + "_a.bmp";
            // The alpha map inherits UsedBy and is pushed right after its image, which is the
            // order the header promises for Entries.
            out.push_back({alpha, DataKind::AlphaMap, std::string("alpha of ") + row.Name, row.UsedBy});
        }
    }
    // File rows keep their own kind and recipe and yield no derived entries.
    for (const FileRow& row : Files)
        out.push_back({row.Name, row.Kind, row.Recipe, row.UsedBy});
    // Returned into the static of Entries, the only caller.
    return out;
}

// Compares two names byte by byte, folding case with std::tolower; nothing is trimmed or
// normalised, so names of different byte length never match.
bool SameName(const std::string& a, const std::string& b)
{
    // This early exit also keeps the loop below from indexing past the end of the shorter string.
    if (a.size() != b.size())
        return false;
    // Each byte is cast to unsigned char before tolower, which the C library requires for bytes
    // above 127 such as the UTF-8 bytes of "ü"; in the default C locale those bytes are compared
    // as they are, so only A to Z fold.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    // Reached when every byte matched; two empty strings are equal too.
    return true;
}

} // namespace

// Gives the one shared table by reference; the pointers Find returns point into it.
const std::vector<DataEntry>& DataManifest::Entries()
{
    // A function-local static, built by Build on the first call only; C++ makes that first
    // initialisation thread-safe, and as the vector is const and never changes, references and
    // entry pointers stay valid until the program ends.
    static const std::vector<DataEntry> entries = Build();
    return entries;
}

// Maps a kind to its folder below the data folder; textures and alpha maps share TEXTURES and
// sounds and music share sounds, so the folder alone does not tell the kind.
const char* DataManifest::Folder(DataKind kind)
{
    switch (kind) {
    case DataKind::Texture:
    case DataKind::AlphaMap:
        return "TEXTURES";
    case DataKind::Model:
        return "OBJECTS";
    case DataKind::Sound:
    case DataKind::Music:
        return "sounds";
    // Levels lie in the data folder itself, so this case leaves the switch for the empty folder
    // below.
    case DataKind::Level:
        break;
    }
    // Reached for Level and for any value outside the enum; RelativePath takes the empty folder to
    // mean the bare name.
    return "";
}

// Joins the kind's folder and the name with a forward slash, e.g. the model "mill.3do" gives
// "OBJECTS/mill.3do" while the level "mission03.lvl" stays "mission03.lvl".
std::string DataManifest::RelativePath(const DataEntry& entry)
{
    const std::string folder = Folder(entry.Kind);
    // Without the empty check a level would get a leading "/".
    return folder.empty() ? entry.Name : folder + "/" + entry.Name;
}

// Linear search of Entries for the first entry whose kind equals kind and whose name matches
// ignoring ASCII case; "FONT.BMP" as a Texture finds "font.bmp", but as an AlphaMap finds nothing,
// since the map is named "font_a.bmp". The pointer is into the static table and must not be freed.
const DataEntry* DataManifest::Find(const std::string& name, DataKind kind)
{
    // The kind is tested first, so the name comparison runs only for entries of the asked kind.
    for (const DataEntry& entry : Entries())
        if (entry.Kind == kind && SameName(entry.Name, name))
            return &entry;
    // Callers must check for null before using the result.
    return nullptr;
}

// Gives the lower-case word used in listings for a kind.
const char* DataManifest::KindName(DataKind kind)
{
    switch (kind) {
    case DataKind::Texture:
        return "texture";
    case DataKind::AlphaMap:
        return "alpha map";
    case DataKind::Model:
        return "model";
    case DataKind::Sound:
        return "sound";
    case DataKind::Music:
        return "music";
    // Level leaves the switch to share the final return.
    case DataKind::Level:
        break;
    }
    // Also the answer for any value outside the enum, so a listing never receives null.
    return "level";
}
