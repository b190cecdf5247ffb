// Save slots and the save-game file.
// One file of twenty little-endian words per slot.
#include "game/SaveGame.h"

#include <cstdio>
#include <cstring>

const char* SaveSlot::FileName(int slot) {
    static char name[FileNameSize];
    std::snprintf(name, sizeof name, "Savegame0%d.sav", slot);
    return name;
}

SaveSlot::SaveSlot(MyEngine* app, int slot) : Slot(slot), FileNameText(), InUse(false), App(app), Record() {
    std::snprintf(FileNameText, sizeof FileNameText, "%s", FileName(slot));
    Reset();
}

void SaveSlot::Reset() {
    Record.Level = 1;
    Record.Mission = 1;
    Record.Experience = 0;
    std::memset(Record.ItemCounts, 0, sizeof Record.ItemCounts);
}

void SaveSlot::Read() {
    // not built yet
}

void SaveSlot::Write() {
    // not built yet
}

void SaveSlot::Delete() {
    // not built yet
}

void SaveSlot::Capture(Player* player) {
    (void)player;  // not built yet
}

const char* SaveSlot::DateText() const {
    return "";  // not built yet
}

const char* SaveSlot::TimeText() const {
    return "";  // not built yet
}

const char* SaveSlot::SlotText() const {
    return "";  // not built yet
}
