// Data file names as the program writes them ("sounds\menu.mp3", "textures//std_gui_a.bmp", "HUDGlow.bmp")
// mapped to the files on disk: separators mapped, every component matched without regard to letter case.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

namespace FileSystem {

// Finds an existing file (or folder) for a data name. "\" and "//" become "/"; each path component is matched
// exactly first, then without regard to ASCII letter case, then (for names with bytes 0x80-0xFF, which the
// program writes in Windows-1252) converted to UTF-8. A relative name is looked up under base (the working
// folder when base is null or empty); base itself is taken as given. Returns "" when nothing matches, and for
// a name that would leave base (absolute, or with a ".." component).
std::string FindFile(const char* name, const char* base = nullptr);

// The path under which a new file of this name is to be created: separators mapped, existing folders matched
// as FindFile does, an existing file of the name reused, otherwise the last component as given. Returns ""
// for a name that would leave base.
std::string NewFilePath(const char* name, const char* base = nullptr);

// True when FindFile finds the name.
bool Exists(const char* name, const char* base = nullptr);

// Opens a data file found by FindFile with the C library mode given ("rb", "r"); null when it is not found
// or cannot be opened.
std::FILE* Open(const char* name, const char* mode, const char* base = nullptr);

// Writes the file at path (a path on disk, as NewFilePath gives it) through a temporary file beside it,
// path + ".tmp", opened for binary writing and handed to write. Only when write returns true and the data
// has reached the disk does the temporary file replace the file; otherwise it is removed and the file is
// left as it was. False when the file was not replaced.
bool WriteReplacing(const std::string& path, const std::function<bool(std::FILE*)>& write);

// Windows-1252 bytes to UTF-8 (ASCII stays as it is).
std::string Windows1252ToUtf8(const std::string& text);

// The working folder, without a trailing "/"; "." when it cannot be read.
std::string WorkingFolder();

} // namespace FileSystem
