// The ten save slots and their files: one 80-byte record of twenty little-endian words per slot, holding
// the date and time of the save, the player's level, the next mission, the experience and the inventory.
#pragma once
#include <cstdint>

class MyEngine;
class Player;
struct PlayerProgress;

// The record of a save file, in memory order. The file holds the words in another order: year, month, day,
// hour, minute, second, level, mission, reserved, experience, then the ten item counts.
struct SaveGame {
    static constexpr int WordCount = 20;
    static constexpr int FileSize = 4 * WordCount;   // 80 bytes
    static constexpr int ItemCountSize = 10;
    static constexpr int MagicItemCount = 6;         // counts 0..5 are the player's magic items

    // Byte offsets of the words in the file.
    static constexpr int OffsetYear = 0;
    static constexpr int OffsetMonth = 4;
    static constexpr int OffsetDay = 8;
    static constexpr int OffsetHour = 12;
    static constexpr int OffsetMinute = 16;
    static constexpr int OffsetSecond = 20;
    static constexpr int OffsetLevel = 24;
    static constexpr int OffsetMission = 28;
    static constexpr int OffsetReserved = 32;
    static constexpr int OffsetExperience = 36;
    static constexpr int OffsetItemCounts = 40;

    // Limits of what a save file may hold; a file with a value outside them is refused.
    static constexpr int MaxYear = 9999;
    static constexpr int MaxLevel = 1000000;
    static constexpr int LastMission = 6;            // 6 once the fifth mission has been won
    static constexpr int MaxExperience = 10000000;   // x 100 still fits a 32-bit word
    static constexpr int MaxItemCount = 1000000;

    // The 80 bytes of the file, little-endian whatever the machine.
    void ToBytes(std::uint8_t bytes[FileSize]) const;
    // Takes the 80 bytes of a file; every field is overwritten.
    void FromBytes(const std::uint8_t bytes[FileSize]);
    // The name of the first field outside its limits (date, time, level, mission, experience, magic-item
    // counts), or null when all fit. The reserved word and counts 6..9 are only carried along.
    const char* BadField() const;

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
    static constexpr int TextSize = 1024;

    // "Savegame0" + the slot number + ".sav" in one static buffer that the next call overwrites; "" for a
    // slot number outside 0..9.
    static const char* FileName(int slot);

    // Keeps app and slot, copies the file name, not in use, then Reset. A slot number outside 0..9 is logged
    // and gives a slot without a file: it reads, writes and deletes nothing.
    SaveSlot(MyEngine* app, int slot);

    // Level 1, mission 1, experience 0, no items; date, time and the reserved word stay.
    void Reset();
    // Reads the slot's file. False, with nothing changed, when there is none; false with a log line, and the
    // slot left as it was, when the file is not exactly 80 bytes long or holds a value outside the limits.
    bool Read();
    // Writes the slot's file when in use, through a temporary file renamed over the old one. False, with a
    // log line that says why, when the file cannot be written (the old file then stays as it was).
    bool Write();
    // Not in use, Reset, and the file removed (a missing file is no error).
    void Delete();
    // The date and time now and the player's level, mission, experience and magic items; in use. Nothing
    // happens for a null player.
    void Capture(Player* player);
    // What the slot keeps of the player (level, mission, experience, the magic items), for applying it.
    PlayerProgress Progress() const;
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
