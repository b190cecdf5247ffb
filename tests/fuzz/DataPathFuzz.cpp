// Fuzz target of the data-name lookup: a name (Windows separators, any letter case, Windows-1252 bytes) looked
// up and made into a new file's path below the working folder, below a subfolder and through the renderer's
// data folders; whatever comes back lies inside the folder it was looked up in.
#include "tests/fuzz/FuzzTargets.h"

#include "engine/Renderer.h"
#include "platform/FileSystem.h"
#include "tests/fuzz/FuzzSupport.h"

#include <filesystem>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// A small tree below the work folder, without links: names in other letter cases, a blank, UTF-8.
void MakeTree()
{
    static bool made = false;
    if (made)
        return;
    made = true;
    const char* const files[] = {"TEXTURES/Font.bmp", "TEXTURES/font_a.bmp", "sounds/Menu.mp3",
                                 "OBJECTS/Sub Dir/K\xC3\xA4se.3do", "deep/a/b/c.txt", "mission01.lvl",
                                 "deep/Savegame00.sav"};
    for (const char* file : files) {
        const std::uint8_t byte = 0;
        Fuzz::WriteFile(file, &byte, 1);
    }
}

// The path with its longest existing part resolved (links followed) and the rest as written: a new file's
// path need not exist, and a part of it may be too long a name to ask the system about.
fs::path Resolved(const std::string& path)
{
    std::error_code error;
    fs::path existing = fs::absolute(path, error).lexically_normal();
    fs::path rest;
    while (existing.has_relative_path() && !fs::exists(existing, error)) {
        rest = rest.empty() ? existing.filename() : existing.filename() / rest;
        existing = existing.parent_path();
    }
    fs::path resolved = fs::canonical(existing, error);
    if (error)
        resolved = existing;
    return rest.empty() ? resolved : resolved / rest;
}

bool WithinFolder(const std::string& path, const std::string& folder)
{
    const std::string b = Resolved(folder).lexically_normal().string();
    const std::string r = Resolved(path).lexically_normal().string();
    return r.compare(0, b.size(), b) == 0 && (r.size() == b.size() || r[b.size()] == '/');
}

bool HasParentStep(const std::string& path)
{
    for (const fs::path& part : fs::path(path))
        if (part == "..")
            return true;
    return false;
}

void CheckInside(const std::string& path, const std::string& folder, const char* what)
{
    if (path.empty())
        return;
    Fuzz::Check(!HasParentStep(path) && WithinFolder(path, folder),
                std::string(what) + " leaves " + folder + ": " + path);
}

} // namespace

namespace FuzzTargets {

int FuzzDataPath(const std::uint8_t* data, std::size_t size)
{
    Fuzz::Begin();
    MakeTree();
    const std::string name(reinterpret_cast<const char*>(data), size);
    const char* text = name.c_str();  // up to the first zero byte, as the program passes names
    const std::string work = Fuzz::WorkFolder();

    const std::string found = FileSystem::FindFile(text);
    CheckInside(found, work, "a found file");
    Fuzz::Check(FileSystem::Exists(text) == !found.empty(), "Exists and FindFile disagree");
    CheckInside(FileSystem::NewFilePath(text), work, "a new file's path");
    for (const char* base : {"deep", "deep/a/", "./TEXTURES"}) {
        CheckInside(FileSystem::FindFile(text, base), work + "/" + base, "a file found below a folder");
        CheckInside(FileSystem::NewFilePath(text, base), work + "/" + base, "a new file's path below a folder");
    }

    // The renderer builds data paths from its folders; only the working folder's tree is ever reached.
    static ::Renderer* renderer = new ::Renderer();
    CheckInside(renderer->FindDataFile(text), work, "a data file");
    CheckInside(renderer->FindDataFile((std::string(renderer->TextureDirectory) + name.c_str()).c_str()), work,
                "a texture file");
    CheckInside(renderer->FindDataFile((std::string(renderer->ObjectDirectory) + name.c_str()).c_str()), work,
                "a model file");
    return 0;
}

} // namespace FuzzTargets
