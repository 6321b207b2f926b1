/*
 * POSIX versions of the engine's file operations: attributes, case-insensitive path lookup,
 * listing, folder creation, copying, path joining and link resolution, user folders, bounded
 * reads, memory-mapped views and whole-file replacement. Reads go through OpenRegularFile, so a
 * pipe or device under a file's name cannot block. New folders and written files are flushed to
 * disk. AtomicFileWriter writes a uniquely named temporary beside the target or in a staging
 * folder; Finish flushes and closes it, and Commit renames it over the target and flushes the
 * folder. Temporaries whose process has ended are recognised by name and removed on a later Begin.
 * Results are system error numbers or the engine's kError codes, depending on the function.
 */
#include "Platform/FileSystemPlatform.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fnmatch.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace QOR::Platform {
namespace {

// Only the owner's write bit decides read-only; group and other bits are ignored. A folder keeps
// the read-only flag alongside kAttributeDirectory.
uint32_t AttributesOf(const struct stat& info)
{
    if (S_ISDIR(info.st_mode))
        return kAttributeDirectory | ((info.st_mode & S_IWUSR) ? 0 : kAttributeReadOnly);
    return (info.st_mode & S_IWUSR) ? kAttributeNormal : kAttributeReadOnly;
}

// Makes the folder and its missing parents, each flushed into its parent at once: a folder whose
// name never reached the disk would vanish after a power cut with everything later put in it. 0,
// EEXIST when something that is no folder has the name, or the system's error number.
int MakeFoldersFlushed(const std::string& path, mode_t mode)
{
    // Trailing slashes are trimmed, but a lone "/" is kept. For "/a/b" the loop tries "/a" then
    // "/a/b", and after each mkdir that succeeds it flushes the parent, "/" then "/a/".
    std::string folder = path;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    for (size_t end = folder.find('/', 1);; end = folder.find('/', end + 1)) {
        const std::string part = end == std::string::npos ? folder : folder.substr(0, end);
        // Parts ending in '/' come from doubled slashes: in "a//b" the part "a/" is skipped.
        if (!part.empty() && part.back() != '/') {
            if (::mkdir(part.c_str(), mode) == 0) {
                const size_t slash = part.rfind('/');
                // A single relative name such as "a" has no slash, so its parent is passed as "",
                // which SyncFolder opens as the working folder.
                const int synced = SyncFolder(slash == std::string::npos ? std::string() : part.substr(0, slash + 1));
                if (synced != 0)
                    return synced;
            } else if (errno != EEXIST) {
                return errno;
            }
        }
        if (end == std::string::npos)
            break;
    }
    // mkdir reports EEXIST for both a folder and a file of that name; this stat tells them apart.
    struct stat info;
    if (::stat(folder.c_str(), &info) != 0)
        return errno;
    return S_ISDIR(info.st_mode) ? 0 : EEXIST;
}

// Opens a file for reading only when it is a regular file, never waiting: a named pipe (or a device)
// under a file's name would otherwise hold the open until something writes to it, for ever at
// start-up. The descriptor, or -1 with the error number; a file of another kind gives EINVAL.
int OpenRegularFile(const std::string& path, bool followLinks, struct stat& info, int& error)
{
    // O_NONBLOCK makes opening a FIFO return at once instead of waiting for a writer. Without
    // followLinks, a symbolic link as the last component fails to open.
    const int descriptor =
        ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW));
    if (descriptor < 0) {
        error = errno;
        return -1;
    }
    error = 0;
    if (::fstat(descriptor, &info) != 0)
        error = errno;
    else if (S_ISDIR(info.st_mode))
        error = EISDIR;
    else if (!S_ISREG(info.st_mode))
        error = EINVAL;
    if (error != 0) {
        ::close(descriptor);
        return -1;
    }
    // Reads of a regular file never wait anyway; the flag goes so that nothing later sees it.
    ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    return descriptor;
}

bool Exists(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

// ASCII only: names with other bytes must match them exactly, whatever the process's locale.
char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// Equal only when both have the same length and match with A-Z folded to lower case.
bool EqualIgnoringCase(const char* a, const std::string& b)
{
    size_t i = 0;
    for (; a[i] && i < b.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    }
    return a[i] == 0 && i == b.size();
}

// The entry of the folder whose name matches ignoring case; the smallest such name when several
// do, so that the choice does not depend on the folder's order.
bool FindEntryIgnoringCase(const std::string& folder, const std::string& name, std::string& found)
{
    DIR* directory = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!directory)
        return false;
    bool any = false;
    while (const dirent* entry = ::readdir(directory)) {
        // Keeps the byte-wise smallest match: "Data" beats "data" because 'D' sorts before 'd'.
        if (EqualIgnoringCase(entry->d_name, name) && (!any || found > entry->d_name)) {
            found = entry->d_name;
            any = true;
        }
    }
    ::closedir(directory);
    return any;
}

uint32_t CopyErrorOf(const std::error_code& error)
{
    if (error == std::errc::file_exists)
        return kErrorFileExists;
    if (error == std::errc::permission_denied || error == std::errc::operation_not_permitted ||
        error == std::errc::read_only_file_system)
        return kErrorAccessDenied;
    if (error == std::errc::no_space_on_device)
        return kErrorDiskFull;
    if (error == std::errc::no_such_file_or_directory)
        return kErrorPathNotFound;
    // Other errors pass their own number, or 1 when the code carries none, so a failure never
    // reads as 0.
    return error.value() > 0 ? static_cast<uint32_t>(error.value()) : 1u;
}

// Unquotes a value of the user-dirs file: "$HOME/..." or an absolute path, with \ escapes.
std::string UserDirValue(const char* text, const std::string& home)
{
    // Only a double-quoted value counts: "$HOME" followed by '/' or the closing quote, or an
    // absolute path. With home /home/u, "$HOME/Images" gives /home/u/Images.
    while (*text == ' ' || *text == '\t')
        ++text;
    if (*text != '"')
        return std::string();
    ++text;
    std::string value;
    if (std::strncmp(text, "$HOME", 5) == 0 && (text[5] == '/' || text[5] == '"')) {
        value = home;
        text += 5;
    } else if (*text != '/') {
        return std::string();
    }
    for (; *text && *text != '"'; ++text) {
        // A backslash drops itself and keeps the next character, so \" puts a quote inside the
        // value.
        if (*text == '\\' && text[1])
            ++text;
        value += *text;
    }
    return value;
}

std::atomic<unsigned> temporaryCounter{0};

constexpr char kTemporaryMark[] = ".tmp";

// A process id that names no running process: kill with no signal finds none.
bool ProcessHasEnded(long id)
{
    // Signal 0 only checks that the process exists. EPERM, a process of another user, counts as
    // running; only ESRCH counts as ended.
    return id > 0 && ::kill(static_cast<pid_t>(id), 0) != 0 && errno == ESRCH;
}

// Names are gathered first and unlinked after the folder is closed, so the folder does not change
// while it is read.
void RemoveAbandonedTemporaries(const std::string& path)
{
    const std::filesystem::path target(path);
    const std::string name = target.filename().string();
    const std::string folder = target.parent_path().string();
    DIR* directory = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!directory)
        return;
    std::vector<std::string> abandoned;
    while (const dirent* entry = ::readdir(directory)) {
        if (IsAbandonedTemporaryOf(name, entry->d_name))
            abandoned.push_back(entry->d_name);
    }
    ::closedir(directory);
    for (const std::string& file : abandoned)
        ::unlink((folder.empty() ? file : folder + "/" + file).c_str());
}

} // namespace

bool IsAbandonedTemporaryOf(const std::string& targetName, const std::string& name)
{
    std::string target;
    long processId = 0;
    return !targetName.empty() && ParseTemporaryName(name, target, processId) && target == targetName &&
           ProcessHasEnded(processId);
}

// Accepts <target>.tmp<pid>-<counter>: "save.dat.tmp4211-7" gives target "save.dat" and id 4211.
// rfind takes the last ".tmp", and a mark at 0 is refused, so the target is never empty.
bool ParseTemporaryName(const std::string& name, std::string& targetName, long& processId)
{
    const size_t mark = name.rfind(kTemporaryMark);
    if (mark == std::string::npos || mark == 0)
        return false;
    const size_t digits = mark + sizeof kTemporaryMark - 1;
    const size_t dash = name.find('-', digits);
    // At most nine digits of process id: a longer one names no process and would not fit.
    if (dash == std::string::npos || dash == digits || dash - digits > 9 || dash + 1 == name.size())
        return false;
    // Every character after ".tmp" must be a digit except the single dash. The counter after it
    // must not be empty but may be any length.
    for (size_t i = digits; i < name.size(); ++i) {
        if (i != dash && (name[i] < '0' || name[i] > '9'))
            return false;
    }
    targetName = name.substr(0, mark);
    processId = std::strtol(name.c_str() + digits, nullptr, 10);
    return processId > 0;
}

long CurrentProcessId()
{
    return static_cast<long>(::getpid());
}

bool GetPathAttributes(const std::string& path, uint32_t& attributes, uint64_t& size)
{
    struct stat info;
    if (path.empty() || ::stat(path.c_str(), &info) != 0)
        return false;
    attributes = AttributesOf(info);
    size = S_ISDIR(info.st_mode) ? 0 : static_cast<uint64_t>(info.st_size);
    return true;
}

// An existing path comes back unchanged. Otherwise each missing component is replaced by a
// case-insensitive match from its folder, and once one has no match the rest are copied as given.
// "." and ".." pass through. Empty components are dropped, so "a//b" comes back as "a/b".
std::string FindPathIgnoringCase(const std::string& path)
{
    if (path.empty() || Exists(path))
        return path;

    std::string result;
    size_t position = 0;
    if (path[0] == '/') {
        result = "/";
        position = 1;
    }
    bool resolving = true;
    while (position < path.size()) {
        size_t end = path.find('/', position);
        const bool last = end == std::string::npos;
        if (last)
            end = path.size();
        const std::string component = path.substr(position, end - position);
        position = end + 1;
        if (component.empty())
            continue;
        std::string chosen = component;
        if (resolving && component != "." && component != ".." && !Exists(result + component)) {
            std::string found;
            if (FindEntryIgnoringCase(result, component, found))
                chosen = found;
            else
                resolving = false; // nothing below a missing folder can match either
        }
        result += chosen;
        if (!last)
            result += '/';
    }
    return result;
}

bool ListFolder(const std::string& folder, const char* pattern, std::vector<FolderEntry>& entries)
{
    const std::string base = folder.empty() ? std::string(".") : folder;
    DIR* directory = ::opendir(base.c_str());
    if (!directory)
        return false;
    const int directoryDescriptor = ::dirfd(directory);
    while (const dirent* entry = ::readdir(directory)) {
        // FNM_CASEFOLD matches the pattern regardless of letter case. A null pattern lists every
        // entry, "." and ".." included.
        if (pattern && ::fnmatch(pattern, entry->d_name, FNM_CASEFOLD) != 0)
            continue;
        FolderEntry item;
        item.name = entry->d_name;
        struct stat info;
        // readdir's type spares a stat for most entries, so plain files and folders never carry
        // the read-only flag. Unknown types and symbolic links are stat'ed through the link: a
        // link to a folder lists as a folder, and a broken link as a normal file.
        if (entry->d_type == DT_DIR)
            item.attributes = kAttributeDirectory;
        else if (entry->d_type != DT_UNKNOWN && entry->d_type != DT_LNK)
            item.attributes = kAttributeNormal;
        else if (::fstatat(directoryDescriptor, entry->d_name, &info, 0) == 0)
            item.attributes = AttributesOf(info);
        else
            item.attributes = kAttributeNormal;
        entries.push_back(std::move(item));
    }
    ::closedir(directory);
    return true;
}

bool DeleteFile(const std::string& path)
{
    return ::unlink(path.c_str()) == 0;
}

// kErrorAlreadyExists for an existing path of any kind, 0 on success, otherwise the system's error
// number.
uint32_t CreateFolderWithParents(const std::string& path)
{
    if (path.empty())
        return kErrorPathNotFound;
    if (Exists(path))
        return kErrorAlreadyExists;
    const int error = MakeFoldersFlushed(path, 0777);
    if (error == EEXIST)
        return kErrorAlreadyExists;
    return static_cast<uint32_t>(error);
}

uint32_t RemoveEmptyFolder(const std::string& path)
{
    if (::rmdir(path.c_str()) == 0)
        return 0;
    if (errno == ENOENT)
        return kErrorFileNotFound;
    return static_cast<uint32_t>(errno);
}

// A folder as source counts as access denied. A missing destination folder is reported as
// kErrorPathNotFound before any copy is tried. An existing destination with overwrite off comes
// back as kErrorFileExists.
uint32_t CopyFile(const std::string& source, const std::string& destination, bool overwrite)
{
    struct stat info;
    if (::stat(source.c_str(), &info) != 0)
        return errno == EACCES ? kErrorAccessDenied : kErrorFileNotFound;
    if (S_ISDIR(info.st_mode))
        return kErrorAccessDenied;
    const std::filesystem::path target(destination);
    const std::filesystem::path parent = target.parent_path();
    if (!parent.empty() && !Exists(parent.string()))
        return kErrorPathNotFound;
    std::error_code error;
    const auto options =
        overwrite ? std::filesystem::copy_options::overwrite_existing : std::filesystem::copy_options::none;
    if (!std::filesystem::copy_file(std::filesystem::path(source), target, options, error) || error)
        return error ? CopyErrorOf(error) : kErrorFileExists;
    return 0;
}

// An absolute name replaces the folder, and an empty side yields the other. lexically_normal then
// folds "." and ".." without touching the disk: "a/b" joined with "../c" gives "a/c".
std::string JoinPath(const std::string& folder, const std::string& name)
{
    if (folder.empty() && name.empty())
        return std::string();
    std::string joined;
    if (folder.empty() || (!name.empty() && name[0] == '/'))
        joined = name;
    else if (name.empty())
        joined = folder;
    else if (folder.back() == '/')
        joined = folder + name;
    else
        joined = folder + "/" + name;
    return std::filesystem::path(joined).lexically_normal().string();
}

// Walks an absolute path component by component and replaces each symbolic link by its target,
// keeping missing components as written. Returns "" for a relative path, for more than 40 links,
// or for a link that cannot be read whole.
std::string ResolveLinks(const std::string& path)
{
    if (path.empty() || path[0] != '/')
        return std::string();
    constexpr int kMostLinks = 40; // the kernel's own limit on a path's links
    int linksFollowed = 0;
    std::string resolved;                         // without its trailing separator; "" is the root
    std::vector<std::string> pending;             // components still to walk, the next one last
    // Pushes the parts in reverse so that pending.back() is always the next component. A link's
    // target parts are therefore walked before whatever followed the link.
    auto queue = [&pending](std::string_view text) {
        std::vector<std::string> parts;
        size_t position = 0;
        while (position <= text.size()) {
            size_t end = text.find('/', position);
            if (end == std::string_view::npos)
                end = text.size();
            if (end > position)
                parts.emplace_back(text.substr(position, end - position));
            position = end + 1;
        }
        pending.insert(pending.end(), parts.rbegin(), parts.rend());
    };
    queue(path);
    while (!pending.empty()) {
        std::string component = std::move(pending.back());
        pending.pop_back();
        if (component == ".")
            continue;
        if (component == "..") {
            const size_t slash = resolved.rfind('/');
            // Drops the last resolved component; at the root (resolved "") it stays there. Because
            // links before it are already resolved, ".." leads to the target's parent, not the
            // link's.
            resolved.erase(slash == std::string::npos ? 0 : slash);
            continue;
        }
        const std::string next = resolved + "/" + component;
        struct stat info {};
        // A missing component is kept as it is; a ".." after it may still lead back to links.
        if (::lstat(next.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            resolved = next;
            continue;
        }
        if (++linksFollowed > kMostLinks)
            return std::string();
        // A link's st_size is its target's length; 255 covers file systems that report 0. The
        // extra byte detects a target longer than expected.
        std::vector<char> target(size_t(info.st_size > 0 ? info.st_size : 255) + 1);
        const ssize_t length = ::readlink(next.c_str(), target.data(), target.size());
        if (length < 0 || size_t(length) >= target.size())
            return std::string(); // changed while it was read
        const std::string_view text(target.data(), size_t(length));
        // An absolute target restarts from the root. A relative one continues from the link's own
        // folder, since resolved has not taken the link's name.
        if (!text.empty() && text[0] == '/')
            resolved.clear();
        queue(text);
    }
    return resolved.empty() ? std::string("/") : resolved;
}

std::string WorkingFolder()
{
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::current_path(error);
    return error ? std::string() : folder.string();
}

// Reads XDG_PICTURES_DIR from user-dirs.dirs in XDG_CONFIG_HOME, when that is absolute, or in
// ~/.config; the last matching line wins. A missing file, key or usable value falls back to
// $HOME/Pictures. Empty when HOME is unset or empty.
std::string PicturesFolder()
{
    const char* homeText = std::getenv("HOME");
    if (!homeText || !*homeText)
        return std::string();
    const std::string home = homeText;
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    const std::string configFolder = (configHome && configHome[0] == '/') ? configHome : home + "/.config";
    if (FILE* file = OpenRegularFileToRead(configFolder + "/user-dirs.dirs", true)) {
        char line[4096];
        std::string found;
        while (std::fgets(line, sizeof line, file)) {
            const char* text = line;
            while (*text == ' ' || *text == '\t')
                ++text;
            static const char kKey[] = "XDG_PICTURES_DIR=";
            if (std::strncmp(text, kKey, sizeof kKey - 1) == 0)
                found = UserDirValue(text + sizeof kKey - 1, home);
        }
        std::fclose(file);
        if (!found.empty())
            return found;
    }
    return home + "/Pictures";
}

// Uses XDG_DATA_HOME when it is absolute, else $HOME/.local/share. With HOME=/home/u, organisation
// "Org" and application "Game" it makes and returns "/home/u/.local/share/Org/Game/" with mode
// 0700. An empty organisation skips that level.
std::string PerUserDataFolder(const std::string& organisation, const std::string& application, std::string& error)
{
    error.clear();
    std::string home;
    const char* data = std::getenv("XDG_DATA_HOME");
    const char* userHome = std::getenv("HOME");
    if (data != nullptr && data[0] == '/') {
        home = data;
    } else if (userHome != nullptr && userHome[0] == '/') {
        home = userHome;
        home += home.back() == '/' ? ".local/share" : "/.local/share";
    } else {
        error = "there is no absolute data folder (XDG_DATA_HOME) or home folder (HOME)";
        return std::string();
    }
    // The same layout SDL's preference path has always had, so that existing saves are found.
    std::string folder = home.back() == '/' ? home : home + "/";
    if (!organisation.empty())
        folder += organisation + "/";
    folder += application + "/";
    const int made = MakeFoldersFlushed(folder, 0700);
    if (made == EEXIST) {
        error = "'" + folder + "' is not a folder";
        return std::string();
    }
    if (made != 0) {
        error = "Couldn't create directory '" + folder + "': '" + std::strerror(made) + "'";
        return std::string();
    }
    return folder;
}

int RenamePath(const std::string& from, const std::string& to)
{
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int SyncFolder(const std::string& folder)
{
    const int descriptor = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return errno;
    const int synced = ::fsync(descriptor) == 0 ? 0 : errno;
    ::close(descriptor);
    // EINVAL means the file system cannot flush a folder at all, which is taken as success.
    return synced == EINVAL ? 0 : synced;
}

int RemoveFile(const std::string& path)
{
    return ::unlink(path.c_str()) == 0 ? 0 : errno;
}

int MakeFolder(const std::string& path)
{
    return ::mkdir(path.c_str(), 0777) == 0 ? 0 : errno;
}

int RemoveFolder(const std::string& path)
{
    return ::rmdir(path.c_str()) == 0 ? 0 : errno;
}

int WriteNewFileSynced(const std::string& path, std::string_view bytes, unsigned mode)
{
    // O_EXCL refuses an existing path with EEXIST rather than overwrite it. A write returning 0
    // counts as a full disk. After any failure past creation the partial file is unlinked.
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode_t(mode));
    if (descriptor < 0)
        return errno;
    int failure = 0;
    const char* data = bytes.data();
    size_t left = bytes.size();
    while (left > 0 && failure == 0) {
        const ssize_t written = ::write(descriptor, data, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            failure = written < 0 ? errno : ENOSPC;
            break;
        }
        data += written;
        left -= static_cast<size_t>(written);
    }
    if (failure == 0 && ::fsync(descriptor) != 0)
        failure = errno;
    if (::close(descriptor) != 0 && failure == 0)
        failure = errno;
    if (failure != 0)
        ::unlink(path.c_str());
    return failure;
}

PathKind KindOfPath(const std::string& path)
{
    struct stat info;
    // lstat, so a symbolic link reports Other whatever it points to.
    if (::lstat(path.c_str(), &info) != 0)
        return PathKind::Missing;
    if (S_ISREG(info.st_mode))
        return PathKind::File;
    if (S_ISDIR(info.st_mode))
        return PathKind::Folder;
    return PathKind::Other;
}

int ReadSmallFile(const std::string& path, size_t limit, std::string& bytes)
{
    bytes.clear();
    const int failure = ReadFileInPieces(path, limit, [&](std::string_view piece) { bytes.append(piece); });
    if (failure != 0)
        bytes.clear();
    return failure;
}

// The final link is not followed, and files of other kinds are refused. EFBIG comes both for a
// file already over the limit and for one that grows past it mid-read. Pieces already handed to
// the callback stay delivered when a later error occurs, which is why ReadSmallFile clears its
// string on failure.
int ReadFileInPieces(const std::string& path, uint64_t limit, const std::function<void(std::string_view)>& piece)
{
    struct stat info;
    int failure = 0;
    const int descriptor = OpenRegularFile(path, false, info, failure);
    if (descriptor < 0)
        return failure;
    if (static_cast<uint64_t>(info.st_size) > limit)
        failure = EFBIG;
    char buffer[65536];
    uint64_t total = 0;
    while (failure == 0) {
        const ssize_t got = ::read(descriptor, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            failure = errno;
        } else if (got == 0) {
            break;
        } else if (static_cast<uint64_t>(got) > limit - total) {
            failure = EFBIG; // grew while read
        } else {
            total += static_cast<uint64_t>(got);
            piece(std::string_view(buffer, static_cast<size_t>(got)));
        }
    }
    ::close(descriptor);
    return failure;
}

FILE* OpenRegularFileToRead(const std::string& path, bool text)
{
    struct stat info;
    int failure = 0;
    // Unlike ReadFileInPieces, links are followed. On failure errno holds the reason: EISDIR for a
    // folder, EINVAL for another kind of file.
    const int descriptor = OpenRegularFile(path, true, info, failure);
    if (descriptor < 0) {
        errno = failure;
        return nullptr;
    }
    FILE* file = ::fdopen(descriptor, text ? "r" : "rb");
    if (file == nullptr) {
        failure = errno;
        ::close(descriptor);
        errno = failure;
    }
    return file;
}

// Maps read-only and private from offset; a size of 0 means to the end of the file. An empty file
// cannot be mapped and reports EmptyFile.
MapResult MapFileView(FILE* file, uint64_t offset, uint64_t size, FileView& view)
{
    view = FileView();
    if (!file)
        return MapResult::Failed;
    // Bytes still in the C library's buffer are not in the file yet.
    std::fflush(file);
    const int descriptor = ::fileno(file);
    struct stat info;
    if (descriptor < 0 || ::fstat(descriptor, &info) != 0)
        return MapResult::Failed;
    const uint64_t fileSize = static_cast<uint64_t>(info.st_size);
    if (fileSize == 0)
        return MapResult::EmptyFile;
    if (offset > fileSize || size > fileSize - offset)
        return MapResult::BeyondEnd;
    if (size == 0)
        size = fileSize - offset;
    // Reached only when offset equals the file's size, which leaves nothing to map.
    if (size == 0)
        return MapResult::Failed;

    const uint64_t pageSize = static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
    // mmap needs a page-aligned offset, so the mapping starts at the page boundary below and data
    // skips the difference. With 4096-byte pages, offset 5000 maps from 4096 and data begins 904
    // bytes in.
    const uint64_t alignedOffset = offset - offset % pageSize;
    const uint64_t difference = offset - alignedOffset;
    void* base = ::mmap(nullptr, static_cast<size_t>(size + difference), PROT_READ, MAP_PRIVATE, descriptor,
                        static_cast<off_t>(alignedOffset));
    if (base == MAP_FAILED)
        return MapResult::Failed;
    view.base = base;
    view.length = static_cast<size_t>(size + difference);
    view.data = static_cast<const uint8_t*>(base) + difference;
    view.size = size;
    return MapResult::Mapped;
}

bool UnmapFileView(FileView& view)
{
    if (!view.base)
        return false;
    // Unmaps base with the full aligned length, not data and size. The view is reset whether or
    // not munmap succeeds.
    const bool unmapped = ::munmap(view.base, view.length) == 0;
    view = FileView();
    return unmapped;
}

AtomicFileWriter::~AtomicFileWriter()
{
    Abandon();
}

// Creates <base>.tmp<pid>-<counter> with O_EXCL, trying up to 100 counter values while names are
// taken. base is the target path, or the target's file name inside stagingFolder. rename cannot
// cross file systems, so the staging folder must share the target's.
bool AtomicFileWriter::Begin(const std::string& path, const std::string& stagingFolder)
{
    // Discards any unfinished temporary from an earlier use, then resets the error state so a
    // reused writer starts clean.
    Abandon();
    error = 0;
    failedStep = "";
    renamed = false;
    finished = false;
    targetPath = path;
    const std::string base = stagingFolder.empty()
        ? path
        : (stagingFolder.back() == '/' ? stagingFolder : stagingFolder + "/") +
              std::filesystem::path(path).filename().string();
    // A process killed mid-write leaves its full-size temporary file; without this, every crash
    // during a save would leave one more for good.
    RemoveAbandonedTemporaries(base);
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporaryPath =
            base + kTemporaryMark + std::to_string(::getpid()) + "-" + std::to_string(temporaryCounter++);
        descriptor = ::open(temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor >= 0)
            break;
        if (errno != EEXIST) {
            const int number = errno;
            temporaryPath.clear();
            return Fail("create", number);
        }
    }
    if (descriptor < 0) {
        temporaryPath.clear();
        return Fail("create", EEXIST);
    }
    // The replacement keeps the permissions the old file had.
    struct stat info;
    // When there is no target yet, the temporary keeps 0666 minus the process's umask.
    if (::stat(path.c_str(), &info) == 0)
        ::fchmod(descriptor, info.st_mode & 07777);
    return true;
}

// Loops until every byte is written, retrying on EINTR. Any failure abandons the temporary, so
// later calls return false.
bool AtomicFileWriter::Write(const void* data, size_t size)
{
    if (descriptor < 0)
        return false;
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(descriptor, bytes, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return Fail("write", errno);
        }
        if (written == 0)
            return Fail("write", ENOSPC);
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

bool AtomicFileWriter::Finish()
{
    if (finished)
        return true;
    if (descriptor < 0)
        return false;
    // fsync before close puts the data on disk before a rename can make it visible.
    if (::fsync(descriptor) != 0)
        return Fail("flush", errno);
    const int closing = descriptor;
    // Cleared before close so that a failed close cannot lead Abandon to close the number again.
    // temporaryPath stays set, so the destructor still deletes an uncommitted temporary.
    descriptor = -1;
    if (::close(closing) != 0)
        return Fail("close", errno);
    finished = true;
    return true;
}

bool AtomicFileWriter::Commit()
{
    if (!Finish())
        return false;
    // The order is Finish, rename, folder flush. A second Commit fails at Finish, since the
    // descriptor is already -1.
    finished = false;
    if (::rename(temporaryPath.c_str(), targetPath.c_str()) != 0)
        return Fail("rename", errno);
    // Cleared once renamed, so a later failure's Abandon does not unlink the file now at the
    // target. renamed stays true, letting callers see the data was placed even when false comes
    // back.
    temporaryPath.clear();
    renamed = true;
    // The rename itself reaches the disk only with its folder. A file system that cannot flush a
    // folder (EINVAL) has nothing more to offer; any other failure is one.
    const std::filesystem::path parent = std::filesystem::path(targetPath).parent_path();
    // Flushes the target's folder, where the new name lives, not the staging folder.
    const int folder = ::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return Fail("sync folder", errno);
    const int synced = ::fsync(folder) == 0 ? 0 : errno;
    ::close(folder);
    if (synced != 0 && synced != EINVAL)
        return Fail("sync folder", synced);
    return true;
}

// Closes the descriptor but keeps the temporary on disk, forgetting its path so that neither
// Abandon nor the destructor deletes it.
void AtomicFileWriter::ReleaseTemporary()
{
    if (descriptor >= 0) {
        ::close(descriptor);
        descriptor = -1;
    }
    finished = false;
    temporaryPath.clear();
}

void AtomicFileWriter::Abandon()
{
    finished = false;
    if (descriptor >= 0) {
        ::close(descriptor);
        descriptor = -1;
    }
    if (!temporaryPath.empty()) {
        ::unlink(temporaryPath.c_str());
        temporaryPath.clear();
    }
}

// Records the step and number, then discards the temporary. Always false, so callers can return it
// directly.
bool AtomicFileWriter::Fail(const char* step, int number)
{
    failedStep = step;
    error = number;
    Abandon();
    return false;
}

} // namespace QOR::Platform
