// Data file names as the program writes them ("sounds\menu.mp3", "textures//std_gui_a.bmp", "HUDGlow.bmp")
// mapped to the files on disk: separators mapped, every component matched without regard to letter case.
#pragma once

#include <cstdint>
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

// Writes the file at path (a path on disk, as NewFilePath gives it) through a temporary file of a name of its
// own beside it, opened for binary writing and handed to write. When path is a link, the file it leads to
// (through at most 40 links, wherever they point, as reading follows them) is the one written, in its own
// folder, and the link stays a link. The temporary file is made new, never through a link or over anything
// standing at its name; it takes the file's permission bits and its owner and group where the program may give
// them (the group alone where only that is allowed: a group the program's user is in), or for a new file the
// usual bits less the umask. Only when write returns true and the data has reached the disk does it replace
// the file, and the folder is then synced; otherwise it is removed and the file is left as it was. False when
// the file was not replaced: a read-only file (no write bit set, or one the program may not write; only the
// latter with ReadOnlyFiles::ForThisUser), something
// other than a plain file, links that go round or too deep, a write or disk failure; false too when the
// folder cannot be synced after the replacement (the new file stands then, but may not outlive a crash).
// When reason is given, a false result puts there why in a few words (mostly the system's text for the
// failing step's error, such as "Permission denied" for a read-only file); true leaves it alone.
// Which files WriteReplacing takes as read-only: every file without a write bit, for root too (the game's own
// files, which a player may mark so to keep them), or only those this user may not write (the data builder's,
// which root replaces as it would write over them).
enum class ReadOnlyFiles { WithoutWriteBits, ForThisUser };
bool WriteReplacing(const std::string& path, const std::function<bool(std::FILE*)>& write,
                    std::string* reason = nullptr, ReadOnlyFiles readOnly = ReadOnlyFiles::WithoutWriteBits);

// True when candidate is a name WriteReplacing may give its temporary file for a file of the name given (the
// name alone, without its folder): what a writer stopped midway, killed or by a crash, leaves beside the file.
bool IsTemporaryNameOf(const std::string& candidate, const std::string& name);

// The steps of WriteReplacing that a test can make fail.
enum class ReplacingStep { None, Create, Permissions, Sync, Rename, FolderSync };

// Test hook: makes that step of every later WriteReplacing fail as a broken disk would (None: no step).
void FailReplacingAt(ReplacingStep step);

// Test hook: starts the temporary names over from seed, so that a test can know the next name beforehand.
void SeedTemporaryNames(std::uint64_t seed);

// Windows-1252 bytes to UTF-8 (ASCII stays as it is).
std::string Windows1252ToUtf8(const std::string& text);

// The working folder, without a trailing "/"; "." when it cannot be read.
std::string WorkingFolder();

} // namespace FileSystem
