// The shared ground of the fuzz targets: the process's work folder in memory, files, checks, the data set
// linked in, the started application and the trimming of the renderer's registries after each input.
#include "tests/fuzz/FuzzSupport.h"

#include "engine/Log.h"
#include "engine/Model.h"
#include "engine/Renderer.h"
#include "engine/Texture.h"
#include "game/MyEngine.h"
#include "platform/FileSystem.h"
#include "platform/SystemClock.h"
#include "platform/null/NullBackends.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace Fuzz {
namespace {

const char* const kFolderPrefix = "brumwick-fuzz-";
// Empty until Begin has entered the work folder, so it also records that Begin has run.
std::string workFolder;
// While null, Check prints the failure and aborts.
std::function<void(const std::string&)> failureHandler;

void RemoveWorkFolder()
{
    if (workFolder.empty())
        return;
    std::error_code error;
    // The process leaves the folder before removing it, so its current directory is not the one
    // being deleted; errors are ignored because nothing at exit could report them.
    fs::current_path(fs::temp_directory_path(error), error);
    fs::remove_all(workFolder, error);
}

// Work folders of processes that ended without their exit handlers (a crash the fuzzer caught).
void RemoveStaleFolders(const fs::path& base)
{
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(base, error)) {
        const std::string name = entry.path().filename().string();
        if (name.compare(0, std::strlen(kFolderPrefix), kFolderPrefix) != 0)
            continue;
        // For "brumwick-fuzz-4321" this gives 4321. Signal 0 only tests whether the process
        // exists, and ESRCH means it does not, so folders of live processes (other fuzzer workers)
        // stay. A name with no number gives 0 and is skipped.
        const long pid = std::strtol(name.c_str() + std::strlen(kFolderPrefix), nullptr, 10);
        if (pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
            fs::remove_all(entry.path(), error);
    }
}

fs::path WorkBase()
{
    std::error_code error;
    // /dev/shm is used only when it is a folder this process can write to; otherwise the system's
    // temporary folder.
    if (fs::is_directory("/dev/shm", error) && ::access("/dev/shm", W_OK) == 0)
        return "/dev/shm";
    return fs::temp_directory_path(error);
}

// The application with the null backends it runs on; never destroyed (the process ends with it).
struct AppContext {
    // Backends is declared before Application, so it is built first and the pointer handed to
    // Application points at a finished object.
    AppContext() : Backends(), Application(&Backends)
    {
        // Set before Init, so no sound record builds up from the first play on.
        Backends.Sound.Record = false;
        Application.Init();
        if (Backends.Device() != nullptr)
            Backends.Device()->SetLog(nullptr);
        // DXT5 has a target of its own; everywhere else it would only make each texture load slower.
        if (Application.Renderer != nullptr)
            Application.Renderer->TextureCompression = false;
    }
    NullBackends Backends;
    MyEngine Application;
};

} // namespace

void Begin()
{
    // The early return makes later calls free and registers the exit handler only once.
    if (!workFolder.empty())
        return;
    LogMute(true);
    // A fixed seed gives std::rand the same sequence in every process, so an input replays the
    // same way.
    std::srand(1);
    // The fake clock starts at 100000; RunFrames moves it 16 ms per frame.
    SystemClock::UseFake(100000);
    ::setenv("ALSOFT_DRIVERS", "null", 1);
    ::setenv("BRUMWICK_MESSAGE_BOXES", "stderr", 1);
    const fs::path base = WorkBase();
    RemoveStaleFolders(base);
    // The process id in the name is what RemoveStaleFolders reads back; remove_all clears a
    // leftover folder of a reused id.
    const fs::path folder = base / (kFolderPrefix + std::to_string(::getpid()));
    std::error_code error;
    fs::remove_all(folder, error);
    fs::create_directories(folder, error);
    fs::current_path(folder, error);
    // Only the result of current_path is held in error here, but a folder that could not be made
    // also fails to be entered.
    if (error) {
        std::fprintf(stderr, "fuzz: cannot enter the work folder %s: %s\n", folder.c_str(), error.message().c_str());
        std::abort();
    }
    workFolder = folder.string();
    // Registered after workFolder is set, so the handler always has a folder to remove.
    std::atexit(RemoveWorkFolder);
}

const std::string& WorkFolder()
{
    Begin();
    return workFolder;
}

std::string DataFolder()
{
    const char* folder = std::getenv("BRUMWICK_FUZZ_DATA");
    if (folder == nullptr || folder[0] == '\0')
        return std::string();
    std::error_code error;
    // A TEXTURES folder is what marks the named folder as a data set.
    if (!fs::is_directory(fs::path(folder) / "TEXTURES", error))
        return std::string();
    // The path is made absolute, so the links made from it still resolve once the process works
    // inside the work folder.
    return fs::absolute(folder, error).string();
}

bool LinkData()
{
    // Computed once: a missing data set is not looked for again on later calls.
    static bool linked = false;
    static bool found = false;
    if (linked)
        return found;
    linked = true;
    Begin();
    const std::string data = DataFolder();
    if (data.empty())
        return false;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(data, error)) {
        const fs::path name = entry.path().filename();
        // Each top-level folder is made as a real folder with its files linked one by one. A new
        // file written there lands in the work folder, not in the data set. Of the top-level
        // files, only levels are linked.
        if (entry.is_directory(error)) {
            fs::create_directories(name, error);
            for (const fs::directory_entry& file : fs::directory_iterator(entry.path(), error))
                fs::create_symlink(file.path(), name / file.path().filename(), error);
        } else if (name.extension() == ".lvl") {
            fs::create_symlink(entry.path(), name, error);
        }
    }
    // True once the data set exists, even when some links could not be made.
    found = true;
    return true;
}

bool WriteFile(const std::string& name, const std::uint8_t* data, std::size_t size)
{
    Begin();
    const std::string path = FileSystem::NewFilePath(name.c_str());
    if (path.empty())
        return false;
    std::error_code error;
    const fs::path parent = fs::path(path).parent_path();
    if (!parent.empty())
        fs::create_directories(parent, error);
    // The old entry is removed first, so a link into the data set is replaced by a new file
    // instead of being written through.
    fs::remove(path, error);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    // With size 0 nothing is written, so data may then be null.
    const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

bool WriteFile(const std::string& name, const Bytes& bytes)
{
    return WriteFile(name, bytes.data(), bytes.size());
}

void RemoveFile(const std::string& name)
{
    const std::string path = FileSystem::FindFile(name.c_str());
    if (!path.empty())
        std::remove(path.c_str());
}

Bytes ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    // A file that cannot be opened gives an empty stream and so empty bytes.
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void Check(bool ok, const std::string& what)
{
    if (ok)
        return;
    if (failureHandler) {
        failureHandler(what);
        return;
    }
    std::fprintf(stderr, "fuzz check failed: %s\n", what.c_str());
    std::abort();
}

void SetFailureHandler(std::function<void(const std::string&)> handler)
{
    failureHandler = std::move(handler);
}

std::uint8_t Reader::Byte()
{
    // At the end at_ stops moving, so Left never goes below zero.
    return at_ < size_ ? data_[at_++] : 0;
}

std::uint32_t Reader::Word()
{
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= std::uint32_t(Byte()) << (8 * i);
    return value;
}

float Reader::Float()
{
    const std::uint32_t bits = Word();
    float value;
    // The bits are copied as they are, so any pattern, NaN included, can come out.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

Bytes Reader::Take(std::size_t count)
{
    // With 3 bytes left, Take(10) gives those 3 bytes and leaves none.
    count = std::min(count, Left());
    Bytes piece(data_ + at_, data_ + at_ + count);
    at_ += count;
    return piece;
}

Bytes Reader::Rest()
{
    return Take(Left());
}

void AppendPiece(Bytes* out, const Bytes& piece)
{
    // The length is written low byte first, the order in which Word reads it back.
    const std::uint32_t length = std::uint32_t(piece.size());
    for (int i = 0; i < 4; ++i)
        out->push_back(std::uint8_t(length >> (8 * i)));
    out->insert(out->end(), piece.begin(), piece.end());
}

Bytes TakePiece(Reader& in)
{
    // A length word of 0xFFFFFFFF with 5 bytes left gives those 5 bytes.
    return in.Take(in.Word());
}

MyEngine& App()
{
    // Never deleted, so no teardown runs at exit.
    static AppContext* context = nullptr;
    if (context == nullptr) {
        Begin();
        // The data set is laid in before the application starts, so Init already sees its files.
        LinkData();
        context = new AppContext();
    }
    return context->Application;
}

void RunFrames(MyEngine& app, int frames)
{
    for (int i = 0; i < frames && !app.QuitFlag; ++i) {
        SystemClock::AdvanceFake(16);
        app.Frame();
    }
    // Cleared here, so the next call runs its frames.
    app.QuitFlag = false;
}

RegistryMark::RegistryMark(Renderer* renderer) : renderer_(renderer)
{
    if (renderer_ == nullptr)
        return;
    // The registries are copied and sorted so that Trim can test each entry with binary_search.
    textures_.assign(renderer_->Textures, renderer_->Textures + renderer_->TextureCount);
    models_.assign(renderer_->Models, renderer_->Models + renderer_->ModelCount);
    std::sort(textures_.begin(), textures_.end());
    std::sort(models_.begin(), models_.end());
}

void RegistryMark::Trim(bool keepLoaded)
{
    if (renderer_ == nullptr)
        return;
    // Models first: their materials point at textures.
    int kept = 0;
    // Kept models move to the front in their order, and the rest are deleted.
    for (int i = 0; i < renderer_->ModelCount; ++i) {
        Model* model = renderer_->Models[i];
        const bool old = std::binary_search(models_.begin(), models_.end(), model);
        if (old || (keepLoaded && model->VertexCount > 0)) {
            renderer_->Models[kept++] = model;
        } else {
            delete model;
        }
    }
    // The slots past the kept models are nulled, so no deleted model is left in them.
    for (int i = kept; i < renderer_->ModelCount; ++i)
        renderer_->Models[i] = nullptr;
    renderer_->ModelCount = kept;

    // Textures are released only after the scan ends, so the walk over Textures never runs
    // alongside a release.
    std::vector<Texture*> added;
    for (int i = 0; i < renderer_->TextureCount; ++i) {
        Texture* texture = renderer_->Textures[i];
        if (std::binary_search(textures_.begin(), textures_.end(), texture))
            continue;
        if (keepLoaded && texture->FromFile && texture->DeviceTexture != nullptr)
            continue;
        added.push_back(texture);
    }
    for (Texture* texture : added)
        renderer_->ReleaseTexture(texture);
}

} // namespace Fuzz
