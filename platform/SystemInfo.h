// System services besides the clock: the local date and time, and the user's default language id in the
// Windows form (primary language in the low byte: 0x0407 German, 0x0409 English). Both can be overridden by tests.
#pragma once

// The local date and time, field for field as the save games and the message echo use them.
struct LocalTime {
    int Year;         // for example 2031
    int Month;        // 1..12
    int DayOfWeek;    // 0 Sunday .. 6 Saturday
    int Day;          // 1..31
    int Hour;         // 0..23
    int Minute;       // 0..59
    int Second;       // 0..59 (60 for a leap second)
    int Milliseconds; // 0..999
};

namespace SystemInfo {

// The local date and time now, or the override while one is set. All fields 0 when the time cannot be read.
LocalTime GetLocalTime();
// Makes GetLocalTime return the given time; null returns to the system's time.
void OverrideLocalTime(const LocalTime* time);

// 0x0407 when the locale of the environment (LC_ALL, then LC_MESSAGES, then LANG; the first one set and
// not empty) starts with "de", else 0x0409; the override while one is set.
unsigned short UserDefaultLangId();
// Makes UserDefaultLangId return the id; a negative id returns to the environment's locale.
void OverrideUserDefaultLangId(int id);

} // namespace SystemInfo
