#pragma once

// The platform module: the only code that talks to the operating system, and it includes nothing
// else of the engine: files and folders, message boxes, shared memory, the single-instance lock,
// child processes, memory counters, ".cur" cursors, web pages, the quit watch and, in
// Platform/Theora, the video player. Where a function may be called from other threads than the
// main one, it says so.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The operating system's file services, in the forms the file layer reports them: attribute bits
// and error numbers as the engine's messages expect, case-insensitive lookup for content authored on
// a case-insensitive file system, memory mapping, and atomic replacement of a file.
namespace QOR::Platform {

// Attribute bits of a folder entry, numbered as the engine's content tools have always seen them.
constexpr uint32_t kAttributeReadOnly = 1;
constexpr uint32_t kAttributeDirectory = 16;
constexpr uint32_t kAttributeNormal = 128;

// Error numbers that the engine's messages and callers tell apart.
constexpr uint32_t kErrorFileNotFound = 2;
constexpr uint32_t kErrorPathNotFound = 3;
constexpr uint32_t kErrorAccessDenied = 5;
constexpr uint32_t kErrorFileExists = 80;
constexpr uint32_t kErrorDiskFull = 112;
constexpr uint32_t kErrorAlreadyExists = 183;

struct FolderEntry {
    std::string name;
    uint32_t attributes = 0;
};

// Attribute bits and size of the exact path (a folder's size is 0); false when it does not exist.
bool GetPathAttributes(const std::string& path, uint32_t& attributes, uint64_t& size);

// The path itself when it exists; otherwise the path whose components match it ignoring ASCII case,
// found one component at a time. Components that match nothing are kept as given, so the result
// also names where a new file of that name would go.
std::string FindPathIgnoringCase(const std::string& path);

// Appends the entries of the folder ("." and ".." included, in the system's order) whose names
// match the pattern (shell wildcards, ASCII case ignored; null matches everything). False when the
// folder cannot be read.
bool ListFolder(const std::string& folder, const char* pattern, std::vector<FolderEntry>& entries);

// Removes one file (never a folder). False when it could not be removed.
bool DeleteFile(const std::string& path);

// Creates the folder and its missing parents. 0 when created, kErrorAlreadyExists when the path
// already exists, else the system's error number.
uint32_t CreateFolderWithParents(const std::string& path);

// Removes an empty folder; 0 or the system's error number.
uint32_t RemoveEmptyFolder(const std::string& path);

// Copies a file's bytes and permissions. 0, kErrorFileNotFound (no source), kErrorPathNotFound
// (no destination folder), kErrorAccessDenied, kErrorFileExists (destination kept), kErrorDiskFull,
// or the system's error number.
uint32_t CopyFile(const std::string& source, const std::string& destination, bool overwrite);

// Joins the parts with one separator, a rooted name replacing the folder, "." and ".." resolved
// lexically. Empty when both parts are empty.
std::string JoinPath(const std::string& folder, const std::string& name);

// Where an absolute path really leads: every symbolic link on the way replaced by what it names
// (relative targets from the link's folder), "." and ".." taken as the system takes them, one
// component at a time. A dangling link is followed by its text, and the components that do not exist
// are kept as given, so the result also says where a file made there would land. Empty for a
// relative path and for links that lead round in a circle (or more than 40 of them).
std::string ResolveLinks(const std::string& path);

// The process's working folder, absolute; empty when the system cannot tell it.
std::string WorkingFolder();

// The user's pictures folder: XDG_PICTURES_DIR of the user-dirs file, else $HOME/Pictures; empty
// without a home folder.
std::string PicturesFolder();

// The per-user data folder of an application, "<data home>/<organisation>/<application>/" (no
// organisation part when it is empty), made with its missing parents (owner-only access). The data
// home is XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share when HOME is an
// absolute path. A relative or empty value is ignored, as the XDG rules say: it would put the saves
// in the working folder or at the root of the file system. Empty, with `error` saying why, when
// there is no usable data home or the folder cannot be made.
std::string PerUserDataFolder(const std::string& organisation, const std::string& application, std::string& error);

// A read-only view of part of an open C-library file.
struct FileView {
    const uint8_t* data = nullptr; // the first requested byte
    uint64_t size = 0;             // bytes from data
    void* base = nullptr;          // what the system mapped (page-aligned)
    size_t length = 0;             // bytes the system mapped
};

enum class MapResult { Mapped, EmptyFile, BeyondEnd, Failed };

// Maps offset..offset+size of the file (size 0: to its end). The system maps whole pages, so the
// view starts at the page holding offset and data points the difference further.
MapResult MapFileView(FILE* file, uint64_t offset, uint64_t size, FileView& view);
bool UnmapFileView(FileView& view);

// Writes a new file beside the target and renames it over the target only when every byte reached
// the disk, so a crash or a full disk leaves either the old file or the new one, never a mix.
// An abandoned writer (destroyed without Commit) removes its temporary file. A temporary file is
// named after its target, the writing process and a counter ("save.xml.tmp<pid>-<n>"), so the
// next write of the target recognises and removes those left by a process that died mid-write.
class AtomicFileWriter {
public:
    AtomicFileWriter() = default;
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;
    ~AtomicFileWriter();

    // Removes the target's abandoned temporary files, then creates a new one; false (with Error
    // set) when it cannot. The temporary file lies beside the target, or in stagingFolder when one
    // is given (a folder above the target's that does not exist yet; it must be on the same file
    // system, since the file is renamed from there).
    bool Begin(const std::string& path, const std::string& stagingFolder = std::string());
    bool Write(const void* data, size_t size);
    // Flushes the temporary file to disk and closes it, keeping it beside the target for a later
    // Commit: several files can so be written completely before any of them replaces its target.
    // False on failure (the temporary file is removed). Writes are refused afterwards.
    bool Finish();
    // Finishes when that is still to do, renames over the target, then flushes the folder so that
    // the rename itself survives a crash. False on any failure: before the rename the target is
    // untouched; after it (Renamed()) the target holds the new bytes but may not survive a crash.
    bool Commit();
    void Abandon();
    // Forgets the finished temporary file without removing it: someone else renamed it.
    void ReleaseTemporary();

    bool IsOpen() const { return descriptor >= 0; }
    bool IsFinished() const { return finished; }
    // The error number of the first failure and the step that failed.
    int Error() const { return error; }
    const char* FailedStep() const { return failedStep; }
    const std::string& TemporaryPath() const { return temporaryPath; }
    bool Renamed() const { return renamed; }

private:
    bool Fail(const char* step, int number);

    int descriptor = -1;
    int error = 0;
    const char* failedStep = "";
    bool renamed = false;
    bool finished = false;
    std::string targetPath;
    std::string temporaryPath;
};

// True for a temporary file name of the target's that no running process is writing: the target's
// name, ".tmp", the id of a process that has ended, "-" and a counter.
bool IsAbandonedTemporaryOf(const std::string& targetName, const std::string& name);

// Splits a temporary file name (target name, ".tmp", process id, "-", counter) into the target's
// name and the writer's process id; false for any other name.
bool ParseTemporaryName(const std::string& name, std::string& targetName, long& processId);

// The id of this process, as temporary file names hold it.
long CurrentProcessId();

// ---- single steps of a commit of several files ----------------------------------------------------
// Each returns 0 or the system's error number.

int RenamePath(const std::string& from, const std::string& to);
// Flushes the folder's entries (names made, renamed or removed in it) to disk. A file system that
// cannot flush a folder has nothing more to offer and counts as done.
int SyncFolder(const std::string& folder);
int RemoveFile(const std::string& path);
// Makes one folder (its parent must exist); EEXIST when anything has the name already.
int MakeFolder(const std::string& path);
int RemoveFolder(const std::string& path);
// Creates the file (refused with EEXIST when the name is taken), writes the bytes and flushes them to
// disk before closing it. A file that could not be written whole is removed again. `mode`: the access
// it is made with, before the umask.
int WriteNewFileSynced(const std::string& path, std::string_view bytes, unsigned mode = 0666);

enum class PathKind { Missing, File, Folder, Other };
// What the path names, without following a symbolic link: a link (or a device, a pipe) is Other.
PathKind KindOfPath(const std::string& path);
// Reads a whole regular file of at most `limit` bytes; a symbolic link is not followed (ELOOP), a
// larger file gives EFBIG, anything but a regular file (a named pipe, a device) EINVAL or EISDIR
// without waiting for it.
int ReadSmallFile(const std::string& path, size_t limit, std::string& bytes);
// The same, handing the bytes over piece by piece in constant memory.
int ReadFileInPieces(const std::string& path, uint64_t limit, const std::function<void(std::string_view)>& piece);
// Opens a regular file (links followed) for reading, never waiting: null, with errno set, for a file
// that cannot be opened or is no regular file (EISDIR, EINVAL for a named pipe or a device).
FILE* OpenRegularFileToRead(const std::string& path, bool text);

} // namespace QOR::Platform
