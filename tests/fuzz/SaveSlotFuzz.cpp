// Fuzz target of the save-game file: a slot read from the bytes and, when it takes them, written back (the
// same 80 bytes), listed in every language, applied to the player and deleted.
#include "tests/fuzz/FuzzTargets.h"

#include "engine/Language.h"
#include "game/MyEngine.h"
#include "game/SaveGame.h"
#include "platform/FileSystem.h"
#include "tests/fuzz/FuzzSupport.h"
#include "world/Player.h"

#include <cstring>

namespace FuzzTargets {

int FuzzSaveSlot(const std::uint8_t* data, std::size_t size)
{
    MyEngine& app = Fuzz::App();
    // The input is written to slot 3's own file name, so Read takes it as that slot.
    const int slotNumber = 3;
    const char* fileName = ::SaveSlot::FileName(slotNumber);
    if (!Fuzz::WriteFile(fileName, data, size))
        return 0;
    ::SaveSlot slot(&app, slotNumber);
    const bool read = slot.Read();
    // A read must leave the slot in use, and a refused read must leave it unused.
    Fuzz::Check(read == slot.InUse, "a slot is in use after a refused read, or not in use after a read");
    if (read) {
        // An accepted file must be exactly SaveGame::FileSize bytes with no field out of its
        // limits.
        Fuzz::Check(size == std::size_t(SaveGame::FileSize) && slot.Record.BadField() == nullptr,
                    "a slot took a file that is not 80 bytes of values within their limits");
        // After Write, the file is read back and must match the input byte for byte.
        Fuzz::Check(slot.Write(), "a slot read from a file cannot be written");
        const Fuzz::Bytes written = Fuzz::ReadFile(FileSystem::FindFile(fileName));
        Fuzz::Check(written.size() == size && std::memcmp(written.data(), data, size) == 0,
                    "a slot read and written again does not give the same 80 bytes");
    }
    // The current language is restored after the loop. In each of languages 0 to 2, SlotText must
    // leave room for its terminator in TextSize.
    const int language = GetLanguage();
    for (int shown = 0; shown < 3; ++shown) {
        SetLanguage(shown);
        const char* line = slot.SlotText();
        Fuzz::Check(line != nullptr && std::strlen(line) < std::size_t(::SaveSlot::TextSize),
                    "a slot's line does not fit its buffer");
        // The date and time texts are only exercised.
        slot.DateText();
        slot.TimeText();
    }
    SetLanguage(language);
    // The progress reaches the player only from a slot that was read, and only when a player
    // exists.
    if (read && app.Player != nullptr) {
        app.Player->ApplySaveSlot(slot.Progress());
        app.Player->ResetForMission();
    }
    // The file must be gone after Delete, whether it was read or not.
    slot.Delete();
    Fuzz::Check(!FileSystem::Exists(fileName), "a deleted slot keeps its file");
    return 0;
}

} // namespace FuzzTargets
