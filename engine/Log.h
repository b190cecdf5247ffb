// The log file "log.txt" in the working folder: emptied by the first message of a run, then every message is
// appended in UTF-8 (callers add their own "\n") by opening and closing the file, so it survives a crash.
#pragma once

// Appends the text to "log.txt" in UTF-8: the game's Windows-1252 names and texts are written in UTF-8, texts
// that are UTF-8 already (paths on disk, the system's messages) as they stand. A file that cannot be opened is
// silently skipped.
void Log(const char* text);

// Log of the decimal text of the value.
void LogInt(int value);

// Starts over as a new run would: the next Log call builds the path from the working folder anew and empties
// the file. Used by tests.
void LogRestart();

// While muted every message is dropped and the file is not touched (fuzzing sends the log nowhere).
void LogMute(bool muted);
