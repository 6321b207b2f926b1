#pragma once

#include "Foundation/Files/File.h"

#include <cstdint>
#include <string>
#include <vector>

// The files module: everything the engine reads or writes on disk (File over SDL streams, read-only
// mappings, whole-file and folder helpers, atomic replacement of per-user files, the pictures and
// save folders), reaching the operating system only through Platform. It keeps no shared state: a
// File belongs to one thread at a time, and the main and loader threads use the helpers at once.
//
// Paths are UTF-8, relative to the working directory unless absolute. Reading helpers find content
// authored with other capitals (see File::Open); writers and deleters use the path exactly as given.
namespace QOR::FS {

struct DirectoryEntry {
    std::string name;
    uint32_t attributes = 0; // 16 marks a folder
};

constexpr uint32_t kDirectoryAttribute = 16;

// The file's bytes, 0-terminated; empty after the warning "Could not open file {%s} (mode rb)".
FileBuffer ReadFileToBuffer(const std::string& path);

// Appends the file's lines: cut at each line feed, which is dropped (a carriage return before it
// stays); text after the last line feed is a line only when not empty. False (lines unchanged)
// when the file cannot be opened.
bool ReadLines(const std::string& path, std::vector<std::string>& lines);

// Replaces the file with the lines, each followed by one line feed. False after one warning when
// the old file was kept; a file that cannot be opened warns "Could not open file {%s} (mode wb)"
// with its cause and "Could not open file `%s`" in that one warning.
bool WriteLines(const std::string& path, const std::vector<std::string>& lines);
// Whether the file at exactly this path (not one with other capitals) holds the bytes WriteLines
// would write for the lines. Quiet: a file that cannot be read does not hold them.
bool FileHoldsLines(const std::string& path, const std::vector<std::string>& lines);

// Replaces "bytecode.dat" in the working directory with the bytes, the same way.
bool WriteBytecodeFile(const std::vector<uint8_t>& bytes);

// True for an existing file or folder.
bool FileExists(const std::string& path);

// Appends every entry of the folder, "." and ".." included, in the system's order. False (entries
// unchanged) when the folder cannot be read.
bool ListDirectory(const std::string& folder, std::vector<DirectoryEntry>& entries);
// The same for the entries whose names match the pattern (shell wildcards, ASCII case ignored).
bool ListDirectory(const std::string& folder, const std::string& pattern, std::vector<DirectoryEntry>& entries);

// Appends the paths of the files (not the folders) of folder + pattern (the folder ends with a
// separator; the pattern has shell wildcards, ASCII case ignored) and returns how many entries
// matched, folders included.
int FindFiles(const std::string& folder, const std::string& pattern, std::vector<std::string>& files);

// Deletes the files of folder + pattern (the folder ends with a separator; the pattern has shell
// wildcards, ASCII case ignored) and returns how many entries matched. Folders that match are
// counted but kept; failed deletions are not reported.
int DeleteFiles(const std::string& folder, const std::string& pattern);

// Creates the folder and its missing parents. True when created; false without a report when it
// already existed; any other failure is fatal.
bool CreateDirectory(const std::string& path);

// Removes an empty folder; false after a warning when it could not.
bool RemoveDirectory(const std::string& path);

// Copies a file; without overwrite an existing destination is kept. False after a warning when
// nothing was copied.
bool CopyFile(const std::string& source, const std::string& destination, bool overwrite);

// Folder and name joined with one separator, a rooted name replacing the folder, "." and ".."
// resolved. Empty after a warning when the result is too long for the engine's paths.
std::string CombinePath(const std::string& folder, const std::string& name);

// The user's pictures folder; empty when the system has none.
std::string GetPicturesFolder();

// Copies the source (lower-cased as a whole) to name in the sub-folder of the pictures folder,
// creating the sub-folder when needed.
void CopyToPicturesFolder(const std::string& source, const std::string& name, const std::string& subFolder,
                          bool overwrite);

// The per-user folder for saves, ending with a separator and created when missing: the per-user
// data folder (Platform::PerUserDataFolder, where SDL's preference path has always put it) for the
// publisher and the game name + " Saves", punctuation removed from both. Empty after a warning when
// the system gives none (no absolute home or data folder, a data folder that cannot be written);
// from then until a later call finds the folder, per-user writes to relative paths fail
// (AtomicWriter), so nothing per-user lands in the working folder or at the root.
std::string GetSaveFolder(const std::string& publisher, const std::string& gameName);
// The same without the warning (the resource manager gives it when it looks) and without changing
// PerUserFolderMissing: the start-up recovery's look at the folder. The forms named by the
// configuration are in Foundation/Config/GameSaveFolder.h.
std::string GetSaveFolderQuietly(const std::string& publisher, const std::string& gameName);
// True after GetSaveFolder found no per-user folder, until it finds one.
bool PerUserFolderMissing();
// The save folder GetSaveFolder last found, ending with a separator; empty before it found one.
std::string SaveFolderInUse();

} // namespace QOR::FS
