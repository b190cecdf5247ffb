// Data file names mapped to the files on disk (separators, letter case, Windows-1252 names; the original file
// system ignored case, and the data names mix it freely), and files replaced whole through a temporary file.
#include "platform/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <strings.h>
#include <vector>

namespace FileSystem {
namespace {

// Unicode code points of Windows-1252 bytes 0x80..0x9F (0 where the code page leaves a byte undefined).
const unsigned short kHighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

bool PathExists(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

// Splits a data name into components; false when it would leave the base folder.
bool SplitName(const char* name, std::vector<std::string>& parts)
{
    parts.clear();
    if (name == nullptr || name[0] == '\0')
        return false;
    if (name[0] == '/' || name[0] == '\\')
        return false;
    if (std::strlen(name) >= 2 && name[1] == ':')  // "C:\..." is an absolute Windows path
        return false;
    std::string current;
    for (const char* p = name;; ++p) {
        if (*p == '/' || *p == '\\' || *p == '\0') {
            if (current == "..")
                return false;
            if (!current.empty() && current != ".")
                parts.push_back(current);
            current.clear();
            if (*p == '\0')
                break;
        } else {
            current += *p;
        }
    }
    return !parts.empty();
}

bool HasHighBytes(const std::string& text)
{
    for (unsigned char c : text)
        if (c >= 0x80)
            return true;
    return false;
}

// Finds the entry of folder dir matching component; "" when none does.
std::string MatchComponent(const std::string& dir, const std::string& component)
{
    std::string exact = dir + "/" + component;
    if (PathExists(exact))
        return component;
    std::string utf8 = HasHighBytes(component) ? Windows1252ToUtf8(component) : std::string();
    if (!utf8.empty() && PathExists(dir + "/" + utf8))
        return utf8;
    DIR* folder = ::opendir(dir.c_str());
    if (folder == nullptr)
        return std::string();
    std::string found;
    while (dirent* entry = ::readdir(folder)) {
        const char* entryName = entry->d_name;
        if (::strcasecmp(entryName, component.c_str()) == 0 ||
            (!utf8.empty() && ::strcasecmp(entryName, utf8.c_str()) == 0)) {
            found = entryName;
            break;
        }
    }
    ::closedir(folder);
    return found;
}

std::string BaseFolder(const char* base)
{
    if (base == nullptr || base[0] == '\0')
        return ".";
    std::string folder(base);
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

std::string Join(const std::string& base, const std::string& rest)
{
    if (base == ".")
        return rest;
    if (!base.empty() && base.back() == '/')
        return base + rest;
    return base + "/" + rest;
}

// ---- Replacing files ----------------------------------------------------------------------------------------

// The links followed from the name to the file, at most (as many as the kernel follows in one path).
constexpr int MaxLinks = 40;
// Names tried for the temporary file before giving up (another one stands at each only by chance or malice).
constexpr int TemporaryNameTries = 100;

ReplacingStep failingStep = ReplacingStep::None;
std::atomic<std::uint64_t> nameState{0};
std::atomic<bool> nameStateSet{false};

// True when the test hook makes this step fail; errno is then set as an I/O error would set it.
bool Fails(ReplacingStep step)
{
    if (failingStep != step)
        return false;
    errno = EIO;
    return true;
}

// A folder opened for the *at calls, closed at the end of the scope.
class OpenFolder {
public:
    explicit OpenFolder(int descriptor) : fd(descriptor) {}
    ~OpenFolder()
    {
        if (fd >= 0)
            ::close(fd);
    }
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;
    int Get() const { return fd; }
    void Reset(int descriptor)
    {
        if (fd >= 0)
            ::close(fd);
        fd = descriptor;
    }

private:
    int fd;
};

// The folder part of a path ("." when it has none, "/" for a name in the root).
std::string FolderPart(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string NamePart(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int OpenFolderAt(int at, const std::string& folder)
{
    return ::openat(at, folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// What a link says; "" when it cannot be read (or is longer than a path may be), with errno saying why.
std::string LinkText(int folder, const std::string& name)
{
    std::vector<char> text(PATH_MAX);
    const ssize_t length = ::readlinkat(folder, name.c_str(), text.data(), text.size());
    if (length < 0)
        return std::string();
    if (length == 0 || std::size_t(length) >= text.size()) {
        errno = ENAMETOOLONG;
        return std::string();
    }
    return std::string(text.data(), std::size_t(length));
}

// Follows path through its links to the file they lead to: opens that file's folder into folder and gives
// the file's name in it, with its status when it exists. Gives 0, or the error when a folder on the way
// cannot be opened (its errno), a link cannot be read, the links go round or deeper than MaxLinks (ELOOP),
// or the path names a folder (EISDIR).
int FindReplacedFile(const std::string& path, OpenFolder& folder, std::string& name, struct stat& info,
                     bool& exists)
{
    int opened = OpenFolderAt(AT_FDCWD, FolderPart(path));
    int error = opened < 0 ? errno : 0;
    folder.Reset(opened);
    name = NamePart(path);
    for (int links = 0; folder.Get() >= 0; ++links) {
        if (name.empty() || name == "." || name == "..")
            return EISDIR;
        if (::fstatat(folder.Get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            exists = false;
            return errno == ENOENT ? 0 : errno;  // a link to nothing yet: the file is made where it points
        }
        if (!S_ISLNK(info.st_mode)) {
            exists = true;
            return 0;
        }
        if (links == MaxLinks)
            return ELOOP;
        const std::string target = LinkText(folder.Get(), name);
        if (target.empty())
            return errno != 0 ? errno : ENAMETOOLONG;
        // A relative link is read from the link's folder; an absolute one ignores it.
        opened = OpenFolderAt(folder.Get(), FolderPart(target));
        error = opened < 0 ? errno : 0;
        folder.Reset(opened);
        name = NamePart(target);
    }
    return error != 0 ? error : ENOENT;
}

// A read-only file by its mode bits (no write bit at all: these hold for root too, whom open() lets write
// anything), unless only this user's rules count, or by the access rules for this program's user. Gives 0, or
// the error: EACCES, or what the access check says (EROFS for a file system mounted read-only).
int ReadOnlyError(int folder, const std::string& name, const struct stat& info, ReadOnlyFiles readOnly)
{
    if (readOnly == ReadOnlyFiles::WithoutWriteBits && (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return EACCES;
    return ::faccessat(folder, name.c_str(), W_OK, AT_EACCESS) != 0 ? errno : 0;
}

// Puts why a replacement failed where the caller asked for it; gives false.
bool Refuse(std::string* reason, const std::string& text)
{
    if (reason != nullptr)
        *reason = text;
    return false;
}

bool RefuseWithError(std::string* reason, int error)
{
    return Refuse(reason, std::strerror(error));
}

std::uint64_t MixBits(std::uint64_t value)
{
    value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ull;
    value = (value ^ (value >> 27)) * 0x94D049BB133111EBull;
    return value ^ (value >> 31);
}

// The letters and digits of the temporary names, and how many of them a name has.
const char TemporaryDigits[] = "abcdefghijklmnopqrstuvwxyz012345";
constexpr std::size_t TemporaryLetters = 12;

// What of the file name a temporary name keeps: all of it, or its start where it is too long to leave room.
std::string TemporaryStem(const std::string& name)
{
    return name.substr(0, NAME_MAX - (1 + TemporaryLetters + 4));
}

// The next of the process's temporary names for the file name: the name (cut to leave room), a dot, twelve
// letters and digits that nobody can tell beforehand (60 bits: the system's random bytes, the process id
// and a running count) and ".tmp".
std::string TemporaryName(const std::string& name)
{
    if (!nameStateSet.exchange(true)) {
        std::uint64_t seed = 0;
        if (::getrandom(&seed, sizeof seed, GRND_NONBLOCK) != ssize_t(sizeof seed)) {
            timespec now = {};
            ::clock_gettime(CLOCK_REALTIME, &now);
            seed = std::uint64_t(now.tv_sec) * 1000000007ull ^ std::uint64_t(now.tv_nsec) ^
                   std::uint64_t(reinterpret_cast<std::uintptr_t>(&now));
        }
        nameState = seed;
    }
    // A child process starts from the parent's state; its id makes its names its own.
    const std::uint64_t step = 0x9E3779B97F4A7C15ull;
    std::uint64_t bits = MixBits(nameState.fetch_add(step) + step) ^ MixBits(std::uint64_t(::getpid()));
    char letters[TemporaryLetters];
    for (char& letter : letters) {
        letter = TemporaryDigits[bits & 31];
        bits >>= 5;
    }
    return TemporaryStem(name) + "." + std::string(letters, sizeof letters) + ".tmp";
}

} // namespace

std::string Windows1252ToUtf8(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + 8);
    for (unsigned char c : text) {
        unsigned int code = c;
        if (c >= 0x80 && c <= 0x9F)
            code = kHighControls[c - 0x80] != 0 ? kHighControls[c - 0x80] : c;
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return out;
}

std::string FindFile(const char* name, const char* base)
{
    std::vector<std::string> parts;
    if (!SplitName(name, parts))
        return std::string();
    std::string dir = BaseFolder(base);
    std::string relative;
    for (const std::string& part : parts) {
        std::string match = MatchComponent(dir, part);
        if (match.empty())
            return std::string();
        dir = dir + "/" + match;
        relative = relative.empty() ? match : relative + "/" + match;
    }
    return Join(BaseFolder(base), relative);
}

std::string NewFilePath(const char* name, const char* base)
{
    std::vector<std::string> parts;
    if (!SplitName(name, parts))
        return std::string();
    std::string dir = BaseFolder(base);
    std::string relative;
    for (size_t i = 0; i < parts.size(); ++i) {
        std::string match = MatchComponent(dir, parts[i]);
        if (match.empty())
            match = parts[i];
        dir = dir + "/" + match;
        relative = relative.empty() ? match : relative + "/" + match;
    }
    return Join(BaseFolder(base), relative);
}

bool Exists(const char* name, const char* base)
{
    return !FindFile(name, base).empty();
}

std::FILE* Open(const char* name, const char* mode, const char* base)
{
    std::string path = FindFile(name, base);
    if (path.empty())
        return nullptr;
    return std::fopen(path.c_str(), mode);
}

bool WriteReplacing(const std::string& path, const std::function<bool(std::FILE*)>& write, std::string* reason,
                    ReadOnlyFiles readOnly)
{
    if (path.empty())
        return Refuse(reason, "no file name");
    OpenFolder folder(-1);
    std::string name;
    struct stat info = {};
    bool exists = false;
    if (const int error = FindReplacedFile(path, folder, name, info, exists))
        return RefuseWithError(reason, error);
    if (exists && !S_ISREG(info.st_mode))
        return Refuse(reason, S_ISDIR(info.st_mode) ? std::strerror(EISDIR) : "not a plain file");
    if (exists) {
        if (const int error = ReadOnlyError(folder.Get(), name, info, readOnly))
            return RefuseWithError(reason, error);
    }

    // Made new under a name nobody else uses (O_EXCL also refuses a link standing there, whatever it points
    // at), readable by this user only until it has the file's bits.
    std::string temporary;
    int fd = -1;
    for (int tries = 0; fd < 0 && tries < TemporaryNameTries; ++tries) {
        temporary = TemporaryName(name);
        fd = Fails(ReplacingStep::Create)
                 ? -1
                 : ::openat(folder.Get(), temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                            exists ? S_IRUSR | S_IWUSR : 0666);
        if (fd < 0 && errno != EEXIST)
            return RefuseWithError(reason, errno);
    }
    if (fd < 0)
        return Refuse(reason, "no free name for the temporary file");

    int error = 0;  // why the data did not get into the temporary file
    if (exists) {
        // Owner and group first (a change of owner clears the set-id bits), where this user may give them. A
        // user who may not give the file away may still give it its group, one the user is in; otherwise the
        // file becomes this user's, as any file this user writes.
        if (::fchown(fd, info.st_uid, info.st_gid) != 0)
            (void)::fchown(fd, uid_t(-1), info.st_gid);
        if (Fails(ReplacingStep::Permissions) || ::fchmod(fd, info.st_mode & (S_IRWXU | S_IRWXG | S_IRWXO)) != 0)
            error = errno;
    }
    std::FILE* file = error == 0 ? ::fdopen(fd, "wb") : nullptr;
    if (file == nullptr) {
        if (error == 0)
            error = errno;
        ::close(fd);
    } else {
        // A writer that fails without a system error (data it cannot give) leaves errno as it was: 0.
        errno = 0;
        if (!write(file))
            error = errno != 0 ? errno : -1;
        if (error == 0 && std::fflush(file) != 0)
            error = errno;
        if (error == 0 && (Fails(ReplacingStep::Sync) || ::fsync(::fileno(file)) != 0))
            error = errno;
        if (std::fclose(file) != 0 && error == 0)
            error = errno;
    }
    if (error == 0 && (Fails(ReplacingStep::Rename) ||
                       ::renameat(folder.Get(), temporary.c_str(), folder.Get(), name.c_str()) != 0))
        error = errno;
    if (error != 0) {
        ::unlinkat(folder.Get(), temporary.c_str(), 0);
        return error < 0 ? Refuse(reason, "the data could not be written") : RefuseWithError(reason, error);
    }
    // The new name reaches the disk with the folder (a file system that cannot sync a folder says EINVAL).
    if (Fails(ReplacingStep::FolderSync) || (::fsync(folder.Get()) != 0 && errno != EINVAL))
        return Refuse(reason, std::string("written, but the folder could not be synced: ") + std::strerror(errno));
    return true;
}

bool IsTemporaryNameOf(const std::string& candidate, const std::string& name)
{
    const std::string stem = TemporaryStem(name) + ".";
    if (name.empty() || candidate.size() != stem.size() + TemporaryLetters + 4 ||
        candidate.compare(0, stem.size(), stem) != 0 || candidate.compare(candidate.size() - 4, 4, ".tmp") != 0)
        return false;
    const std::string letters = candidate.substr(stem.size(), TemporaryLetters);
    return letters.find_first_not_of(TemporaryDigits) == std::string::npos;
}

void FailReplacingAt(ReplacingStep step)
{
    failingStep = step;
}

void SeedTemporaryNames(std::uint64_t seed)
{
    nameState = seed;
    nameStateSet = true;
}

std::string WorkingFolder()
{
    std::vector<char> buffer(4096);
    if (::getcwd(buffer.data(), buffer.size()) == nullptr)
        return ".";
    std::string folder(buffer.data());
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

} // namespace FileSystem
