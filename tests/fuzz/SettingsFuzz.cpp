// Fuzz targets of "settings.cfg": the store loaded, saved and loaded again (the same entries whenever every
// written line fits the reader's line length), and the file read by Engine::Init and written by the engine's
// end on the null backends.
#include "tests/fuzz/FuzzTargets.h"

#include "engine/Engine.h"
#include "engine/Language.h"
#include "engine/Renderer.h"
#include "engine/Settings.h"
#include "platform/FileSystem.h"
#include "platform/null/NullBackends.h"
#include "tests/fuzz/FuzzSupport.h"

#include <algorithm>
#include <cstring>

namespace {

// The reader takes lines of up to 1023 characters with their line end; longer ones come in pieces.
bool LinesFitReader(const Fuzz::Bytes& text)
{
    std::size_t length = 0;
    for (std::uint8_t c : text) {
        ++length;
        if (c == '\n') {
            if (length > 1023)
                return false;
            length = 0;
        }
    }
    return length <= 1023;
}

bool SameEntries(const ::Settings& a, const ::Settings& b)
{
    if (a.EntryCount != b.EntryCount)
        return false;
    for (int i = 0; i < a.EntryCount; ++i) {
        const SettingsEntry& x = *a.Entries[i];
        const SettingsEntry& y = *b.Entries[i];
        if (std::strcmp(x.Name, y.Name) != 0 || x.TypeFlags != y.TypeFlags)
            return false;
        if ((x.TypeFlags & SettingsEntry::HasInt) != 0 && x.IntValue != y.IntValue)
            return false;
        if ((x.TypeFlags & SettingsEntry::HasBool) != 0 && x.BoolValue != y.BoolValue)
            return false;
        if ((x.TypeFlags & SettingsEntry::HasText) != 0 && std::strcmp(x.TextValue, y.TextValue) != 0)
            return false;
    }
    return true;
}

} // namespace

namespace FuzzTargets {

int FuzzSettings(const std::uint8_t* data, std::size_t size)
{
    Fuzz::Begin();
    if (!Fuzz::WriteFile("fuzz.cfg", data, size))
        return 0;
    ::Settings store("fuzz.cfg");
    store.Load();
    Fuzz::Check(store.EntryCount >= 0 && store.EntryCount <= ::Settings::kMaxEntries, "the store holds too many entries");
    int width = 0;
    bool fullScreen = false;
    store.GetInt("WindowWidth", &width, 0);
    store.GetBool("FullScreen", &fullScreen);
    // What the program's end writes, over whatever the file held.
    store.SetBool("Fullscreen", !fullScreen);
    store.SetInt("WindowWidth", width / 2);
    store.SetString("Comment", "written back");
    Fuzz::Check(store.Save(), "the store cannot be saved");
    const Fuzz::Bytes text = Fuzz::ReadFile(FileSystem::FindFile("fuzz.cfg"));
    ::Settings again("fuzz.cfg");
    again.Load();
    if (LinesFitReader(text))
        Fuzz::Check(SameEntries(store, again), "a saved store reads back with other entries");
    return 0;
}

int FuzzEngineInit(const std::uint8_t* data, std::size_t size)
{
    // Without the data set: what the settings change does not depend on the files, and loading the font
    // and the particle textures at every start would take most of the time.
    Fuzz::Begin();
    if (!Fuzz::WriteFile("settings.cfg", data, size))
        return 0;
    const int language = GetLanguage();
    {
        NullBackends backends;
        backends.Sound.Record = false;
        ::Engine engine(&backends);
        if (engine.Init()) {
            if (backends.Device() != nullptr)
                backends.Device()->SetLog(nullptr);
            engine.RenderFrame(nullptr);
            engine.Renderer->Present(nullptr);
            engine.Update();
        }
    }
    SetLanguage(language);
    // The engine's end wrote its values back: the file reads as a store again.
    ::Settings written("settings.cfg");
    written.Load();
    int width = -1;
    if (written.EntryCount < ::Settings::kMaxEntries)
        Fuzz::Check(written.GetInt("WindowWidth", &width, -1), "the engine's end did not write its window width");
    return 0;
}

} // namespace FuzzTargets
