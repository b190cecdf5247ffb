// The ten save slots and their files: one 80-byte record of twenty little-endian words per slot, holding
// the date and time of the save, the player's level, the next mission, the experience and the inventory.
#pragma once
#include <cstdint>

class MyEngine;
class Player;

// The record of a save file, in memory order (the file order is that of SaveGame::FileOrder).
struct SaveGame {
    static constexpr int WordCount = 20;
    static constexpr int FileSize = 4 * WordCount;   // 80 bytes
    static constexpr int ItemCountSize = 10;

    std::int32_t Year;
    std::int32_t Day;
    std::int32_t Month;
    std::int32_t Hour;
    std::int32_t Minute;
    std::int32_t Second;
    std::int32_t Level;                       // the player's experience level, 1 in a new slot
    std::int32_t ItemCounts[ItemCountSize];   // the first six are the magic items
    std::int32_t Mission;                     // the mission to play next, 1..5; 6 when all are won
    std::int32_t Reserved;                    // written and read back, used by nothing
    std::int32_t Experience;                  // points towards the next level
};

class SaveSlot {
public:
    static constexpr int SlotCount = 10;
    static constexpr int FileNameSize = 1024;

    // "Savegame0" + the slot number + ".sav" in one static buffer that the next call overwrites.
    static const char* FileName(int slot);

    // Keeps app and slot, copies the file name, not in use, then Reset.
    SaveSlot(MyEngine* app, int slot);

    // Level 1, mission 1, experience 0, no items; date, time and the reserved word stay.
    void Reset();
    // Reads the slot's file; nothing changes when it cannot be opened or is short.
    void Read();
    // Writes the slot's file when in use; nothing happens when it cannot be opened.
    void Write();
    // Not in use, Reset, and the file removed (a missing file is no error).
    void Delete();
    // The date and time now and the player's level, mission, experience and magic items; in use.
    void Capture(Player* player);
    // The date for the current language ("" for a language other than German or English).
    const char* DateText() const;
    // hour:minute:second.
    const char* TimeText() const;
    // The line of the slot list: "New Game" when empty, else "Savegame #NN", the date and the time.
    const char* SlotText() const;

    std::int32_t Slot;                    // 0..9
    char FileNameText[FileNameSize];      // the slot's file name
    bool InUse;                           // the slot holds a game
    MyEngine* App;
    SaveGame Record;
};
