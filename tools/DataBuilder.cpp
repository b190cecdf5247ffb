// Making the data set: each manifest entry goes to its generator and its writer. Pictures are cached between
// an image and its alpha map, so the picture is drawn once for both.
#include "tools/DataBuilder.h"

#include "engine/Ground.h"
#include "platform/FileSystem.h"
#include "tools/BitmapWriter.h"
#include "tools/LevelGenerator.h"
#include "tools/LevelWriter.h"
#include "tools/ModelGenerator.h"
#include "tools/Mp3Encoder.h"
#include "tools/SoundGenerator.h"
#include "tools/TextureGenerator.h"
#include "tools/WaveWriter.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Makes the folder and those above it that are missing; false, with errno saying why, when one cannot be made
// or something other than a folder stands at its name.
bool MakeFolder(const std::string& path)
{
    // An empty path stands for the current folder, which needs no making.
    if (path.empty())
        return true;
    struct stat info;
    // Something already stands at the name: success only if it is a folder. Setting ENOTDIR lets
    // the caller's strerror report why.
    if (stat(path.c_str(), &info) == 0) {
        if (!S_ISDIR(info.st_mode))
            errno = ENOTDIR;
        return S_ISDIR(info.st_mode);
    }
    // Makes the parent first: for "out/TEXTURES", "out" is made before "out/TEXTURES". slash > 0
    // stops the recursion at a leading '/', so "/a" never asks for "".
    const std::size_t slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !MakeFolder(path.substr(0, slash)))
        return false;
    // EEXIST counts as success, covering a folder that appeared after the stat.
    return mkdir(path.c_str(), 0755) == 0 || errno == EEXIST;
}

std::string Join(const std::string& folder, const std::string& relative)
{
    // An empty folder gives the relative path alone, and a trailing slash is not doubled: "data/"
    // and "x" give "data/x".
    if (folder.empty())
        return relative;
    return folder.back() == '/' ? folder + relative : folder + "/" + relative;
}

// Writes a file of the set through the writer, which says why when it fails; false with "cannot write the file: "
// and that reason.
bool WriteWhole(const std::function<bool(std::string*)>& write, std::string* reason)
{
    // The writer's reason is gathered here; reason itself must not be null, since a failure writes
    // through it.
    std::string why;
    if (write(&why))
        return true;
    *reason = "cannot write the file: " + why;
    return false;
}

// The picture of an image entry, drawn once and kept for its alpha map, which the manifest lists right after it.
const Picture& PictureOf(const DataEntry& image, bool* known)
{
    // One picture is cached for all calls, keyed by entry name, together with whether its recipe
    // was known. A texture followed by its alpha map reuses it. Any other name draws anew and
    // drops the old picture.
    static std::string lastName;
    static Picture last;
    static bool lastKnown = false;
    // An empty cached picture is drawn again, so the first call always draws.
    if (lastName != image.Name || last.Pixels.empty()) {
        last = TextureGenerator::Make(image.Recipe, &lastKnown);
        lastName = image.Name;
    }
    *known = lastKnown;
    return last;
}

bool BuildImage(const std::string& path, const DataEntry& entry, std::string* reason)
{
    const DataEntry* image = &entry;
    if (entry.Kind == DataKind::AlphaMap) {
        // Drops the last six characters and adds ".bmp": "wall_a.bmp" (10 characters) gives
        // "wall.bmp". A name shorter than six wraps the count, so substr keeps the whole name.
        const std::string colourName = entry.Name.substr(0, entry.Name.size() - 6) + ".bmp";
        image = DataManifest::Find(colourName, DataKind::Texture);
        if (image == nullptr) {
            *reason = "no image for the alpha map";
            return false;
        }
    }
    bool known = false;
    // The reference points into the cache and holds only until the next PictureOf call; it is used
    // before any such call.
    const Picture& picture = PictureOf(*image, &known);
    if (!known) {
        *reason = "unknown picture recipe " + image->Recipe;
        return false;
    }
    return WriteWhole([&](std::string* why) {
            // Both kinds write the same picture: the alpha map its alpha bytes, the texture its
            // colour.
            return entry.Kind == DataKind::AlphaMap ? BitmapWriter::SaveAlpha8(path, picture, why)
                                                    : BitmapWriter::SaveBmp24(path, picture, why);
        },
        reason);
}

bool BuildModel(const std::string& path, const DataEntry& entry, std::string* reason)
{
    bool known = false;
    const ModelWriter model = ModelGenerator::Make(entry.Recipe, &known);
    if (!known) {
        *reason = "unknown model recipe " + entry.Recipe;
        return false;
    }
    return WriteWhole([&](std::string* why) { return model.Save(path.c_str(), why); }, reason);
}

bool BuildSound(const std::string& path, const DataEntry& entry, std::string* reason)
{
    bool known = false;
    const SynthSound sound = SoundGenerator::Make(entry.Recipe, &known);
    if (!known) {
        *reason = "unknown sound recipe " + entry.Recipe;
        return false;
    }
    // Sound entries become WAV files; Music entries fall through to the MP3 path below.
    if (entry.Kind == DataKind::Sound) {
        const auto save = [&](std::string* why) {
            return WaveWriter::Save(path, sound.Samples, sound.Channels, sound.Rate, why);
        };
        return WriteWhole(save, reason);
    }
    // Checked before encoding, so a build without the encoder reports that instead of an empty
    // result.
    if (!Mp3Encoder::Available()) {
        *reason = "this build has no MP3 encoder (libmp3lame)";
        return false;
    }
    const std::vector<std::uint8_t> mp3 =
        Mp3Encoder::Encode(WaveWriter::ToPcm16(sound.Samples), sound.Channels, sound.Rate, 64);
    // Empty encoder output is the only failure signal Encode gives here.
    if (mp3.empty()) {
        *reason = "MP3 encoding failed";
        return false;
    }
    return WriteWhole([&](std::string* why) { return BitmapWriter::SaveBytes(path, mp3, why); }, reason);
}

bool BuildLevel(const std::string& path, const DataEntry& entry, std::string* reason)
{
    // The mission number follows the first colon: "level:3" gives 3. No colon, or no digits after
    // it, gives 0, which LevelGenerator::Build may reject.
    const std::size_t colon = entry.Recipe.find(':');
    const int mission = colon == std::string::npos ? 0 : std::atoi(entry.Recipe.c_str() + colon + 1);
    Ground ground(nullptr);
    LevelFileData data;
    if (!LevelGenerator::Build(mission, ground, &data)) {
        *reason = "unknown mission " + entry.Recipe;
        return false;
    }
    const bool ok =
        WriteWhole([&](std::string* why) { return LevelWriter::Save(path, ground, data, why); }, reason);
    // Released after the write whether it succeeded or not.
    ground.Release();
    return ok;
}

} // namespace

bool DataBuilder::BuildEntry(const std::string& folder, const DataEntry& entry, std::string* reason)
{
    // Subfolder of the kind; empty for level files, which lie at the top. Making the top folder
    // first means errno reports whichever level failed.
    const std::string sub = DataManifest::Folder(entry.Kind);
    const std::string made = sub.empty() ? folder : Join(folder, sub);
    if (!MakeFolder(folder) || !MakeFolder(made)) {
        *reason = "cannot make the folder " + made + ": " + std::strerror(errno);
        return false;
    }
    // The path joins the top folder to the entry's relative path, which already includes the
    // subfolder.
    const std::string path = Join(folder, DataManifest::RelativePath(entry));
    switch (entry.Kind) {
    case DataKind::Texture:
    case DataKind::AlphaMap:
        return BuildImage(path, entry, reason);
    case DataKind::Model:
        return BuildModel(path, entry, reason);
    case DataKind::Sound:
    case DataKind::Music:
        return BuildSound(path, entry, reason);
    case DataKind::Level:
        // Breaking out sends Level, and any kind value outside the listed cases, to BuildLevel.
        break;
    }
    return BuildLevel(path, entry, reason);
}

DataBuildReport DataBuilder::Build(const std::string& folder, const std::function<bool(const DataEntry&)>& filter)
{
    DataBuildReport report;
    for (const DataEntry& entry : DataManifest::Entries()) {
        // An empty filter accepts every entry.
        if (filter && !filter(entry))
            continue;
        std::string reason;
        // A fresh reason for each entry; a failure is recorded with its path and the loop goes on.
        if (BuildEntry(folder, entry, &reason))
            ++report.Written;
        else
            report.Failed.push_back(DataManifest::RelativePath(entry) + ": " + reason);
    }
    return report;
}

const char* const DataBuilder::StampFile = "makedata.stamp";

bool DataBuilder::UpToDate(const std::string& folder, const std::string& builderStamp)
{
    std::ifstream in(Join(folder, StampFile), std::ios::binary);
    const std::string stamp((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An unopened stream reads as empty, so is_open decides. An empty builder stamp is never up to
    // date, even against an empty stamp file.
    if (!in.is_open() || builderStamp.empty() || stamp != builderStamp)
        return false;
    // Each manifest file must exist as a regular file; only presence is checked, not content.
    for (const DataEntry& entry : DataManifest::Entries()) {
        struct stat info;
        if (stat(Join(folder, DataManifest::RelativePath(entry)).c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            return false;
    }
    return true;
}

bool DataBuilder::WriteStamp(const std::string& folder, const std::string& builderStamp, std::string* reason)
{
    const std::string path = Join(folder, StampFile);
    // The stamp is written byte for byte with no line end, so UpToDate's exact comparison can
    // match it.
    const std::vector<std::uint8_t> bytes(builderStamp.begin(), builderStamp.end());
    std::string why;
    // A null reason is swapped for the local one, because WriteWhole always writes its reason.
    return WriteWhole([&](std::string* failed) { return BitmapWriter::SaveBytes(path, bytes, failed); },
                      reason != nullptr ? reason : &why);
}

int DataBuilder::RemoveLeftovers(const std::string& folder)
{
    // The set's file names by the folder they lie in, the stamp among those at the top.
    std::map<std::string, std::vector<std::string>> names;
    // The stamp is listed too, so its temporary files are removed as well.
    names[""].push_back(StampFile);
    for (const DataEntry& entry : DataManifest::Entries()) {
        const std::string path = DataManifest::RelativePath(entry);
        // Splits "TEXTURES/x.bmp" into the key "TEXTURES" and the name "x.bmp"; names without a
        // slash go under the key "" for the top folder.
        const std::size_t slash = path.find_last_of('/');
        if (slash == std::string::npos)
            names[""].push_back(path);
        else
            names[path.substr(0, slash)].push_back(path.substr(slash + 1));
    }
    int removed = 0;
    for (const auto& inFolder : names) {
        // An empty folder becomes "." so opendir has a path.
        const std::string top = folder.empty() ? std::string(".") : folder;
        const std::string path = inFolder.first.empty() ? top : Join(folder, inFolder.first);
        DIR* listing = ::opendir(path.c_str());
        // A folder that cannot be opened (for one, not made yet) is skipped.
        if (listing == nullptr)
            continue;
        // Names are gathered first and removed after closedir, so the listing is not changed while
        // it is being read.
        std::vector<std::string> leftovers;
        while (const dirent* found = ::readdir(listing)) {
            const std::string candidate = found->d_name;
            for (const std::string& name : inFolder.second)
                if (FileSystem::IsTemporaryNameOf(candidate, name)) {
                    leftovers.push_back(candidate);
                    break;
                }
        }
        ::closedir(listing);
        for (const std::string& leftover : leftovers) {
            struct stat info;
            const std::string file = Join(path, leftover);
            // lstat keeps a symbolic link from being followed: the link itself is unlinked.
            // Folders are skipped, and only successful unlinks are counted.
            if (::lstat(file.c_str(), &info) == 0 && !S_ISDIR(info.st_mode) && ::unlink(file.c_str()) == 0)
                ++removed;
        }
    }
    return removed;
}
