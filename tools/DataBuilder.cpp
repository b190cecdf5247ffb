// Making the data set: each manifest entry goes to its generator and its writer. Pictures are cached between
// an image and its alpha map, so the picture is drawn once for both.
#include "tools/DataBuilder.h"

#include "engine/Ground.h"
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
#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace {

bool MakeFolder(const std::string& path)
{
    if (path.empty())
        return true;
    struct stat info;
    if (stat(path.c_str(), &info) == 0)
        return S_ISDIR(info.st_mode);
    const std::size_t slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !MakeFolder(path.substr(0, slash)))
        return false;
    return mkdir(path.c_str(), 0755) == 0 || errno == EEXIST;
}

std::string Join(const std::string& folder, const std::string& relative)
{
    if (folder.empty())
        return relative;
    return folder.back() == '/' ? folder + relative : folder + "/" + relative;
}

// The picture of an image entry, drawn once and kept for its alpha map, which the manifest lists right after it.
const Picture& PictureOf(const DataEntry& image, bool* known)
{
    static std::string lastName;
    static Picture last;
    static bool lastKnown = false;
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
        const std::string colourName = entry.Name.substr(0, entry.Name.size() - 6) + ".bmp";
        image = DataManifest::Find(colourName, DataKind::Texture);
        if (image == nullptr) {
            *reason = "no image for the alpha map";
            return false;
        }
    }
    bool known = false;
    const Picture& picture = PictureOf(*image, &known);
    if (!known) {
        *reason = "unknown picture recipe " + image->Recipe;
        return false;
    }
    const bool ok = entry.Kind == DataKind::AlphaMap ? BitmapWriter::SaveAlpha8(path, picture)
                                                     : BitmapWriter::SaveBmp24(path, picture);
    if (!ok)
        *reason = "cannot write the file";
    return ok;
}

bool BuildModel(const std::string& path, const DataEntry& entry, std::string* reason)
{
    bool known = false;
    const ModelWriter model = ModelGenerator::Make(entry.Recipe, &known);
    if (!known) {
        *reason = "unknown model recipe " + entry.Recipe;
        return false;
    }
    if (!model.Save(path.c_str())) {
        *reason = "cannot write the file";
        return false;
    }
    return true;
}

bool BuildSound(const std::string& path, const DataEntry& entry, std::string* reason)
{
    bool known = false;
    const SynthSound sound = SoundGenerator::Make(entry.Recipe, &known);
    if (!known) {
        *reason = "unknown sound recipe " + entry.Recipe;
        return false;
    }
    if (entry.Kind == DataKind::Sound) {
        if (!WaveWriter::Save(path, sound.Samples, sound.Channels, sound.Rate)) {
            *reason = "cannot write the file";
            return false;
        }
        return true;
    }
    if (!Mp3Encoder::Available()) {
        *reason = "this build has no MP3 encoder (libmp3lame)";
        return false;
    }
    const std::vector<std::uint8_t> mp3 =
        Mp3Encoder::Encode(WaveWriter::ToPcm16(sound.Samples), sound.Channels, sound.Rate, 64);
    if (mp3.empty()) {
        *reason = "MP3 encoding failed";
        return false;
    }
    if (!BitmapWriter::SaveBytes(path, mp3)) {
        *reason = "cannot write the file";
        return false;
    }
    return true;
}

bool BuildLevel(const std::string& path, const DataEntry& entry, std::string* reason)
{
    const std::size_t colon = entry.Recipe.find(':');
    const int mission = colon == std::string::npos ? 0 : std::atoi(entry.Recipe.c_str() + colon + 1);
    Ground ground(nullptr);
    LevelFileData data;
    if (!LevelGenerator::Build(mission, ground, &data)) {
        *reason = "unknown mission " + entry.Recipe;
        return false;
    }
    const bool ok = LevelWriter::Save(path, ground, data);
    ground.Release();
    if (!ok)
        *reason = "cannot write the file";
    return ok;
}

} // namespace

bool DataBuilder::BuildEntry(const std::string& folder, const DataEntry& entry, std::string* reason)
{
    const std::string sub = DataManifest::Folder(entry.Kind);
    if (!MakeFolder(folder) || !MakeFolder(sub.empty() ? folder : Join(folder, sub))) {
        *reason = "cannot make the folder";
        return false;
    }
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
        break;
    }
    return BuildLevel(path, entry, reason);
}

DataBuildReport DataBuilder::Build(const std::string& folder, const std::function<bool(const DataEntry&)>& filter)
{
    DataBuildReport report;
    for (const DataEntry& entry : DataManifest::Entries()) {
        if (filter && !filter(entry))
            continue;
        std::string reason;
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
    if (!in.is_open() || builderStamp.empty() || stamp != builderStamp)
        return false;
    for (const DataEntry& entry : DataManifest::Entries()) {
        struct stat info;
        if (stat(Join(folder, DataManifest::RelativePath(entry)).c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            return false;
    }
    return true;
}

bool DataBuilder::WriteStamp(const std::string& folder, const std::string& builderStamp)
{
    std::ofstream out(Join(folder, StampFile), std::ios::binary | std::ios::trunc);
    out << builderStamp;
    return bool(out.flush());
}
