#pragma once

#include "Foundation/Files/SaveJournal.h"
#include "Platform/FileSystemPlatform.h"
#include "Platform/QuitWatch.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace QOR::FS {

// Replaces a file as a whole: the bytes go to a temporary file beside it, which takes the file's
// name only after every write, the flush to disk and the close succeeded. Whatever fails (a full
// disk, a crash, a writer dropped before Commit), the old file stays as it was. Each failure is
// warned once, with its cause; the temporary file is removed, and temporary files that a crashed
// process left beside the target are removed by the next write of it.
//
// This is the writer of per-user files. While the system gives no per-user folder (see
// GetSaveFolder), a relative target can only be a per-user path built on the missing folder, and is
// refused rather than written into the working folder.
class AtomicWriter {
public:
    // followUp, when given, is a further line of the warning should the temporary file not open.
    // The temporary file lies beside the target, or in stagingFolder (see AtomicFileWriter::Begin).
    explicit AtomicWriter(const std::string& path, const char* followUp = nullptr,
        const std::string& stagingFolder = std::string());
    // False, after the warning "Could not open file {%s} (mode wb): " and the cause, when the
    // temporary file could not be created.
    bool IsOpen() const { return writer.IsOpen(); }
    bool Write(const void* data, size_t size);
    bool Write(std::string_view bytes) { return Write(bytes.data(), bytes.size()); }
    // Flushes and closes the temporary file without replacing the target yet (see
    // FileReplacementSet); Commit then only renames. False after the warning on failure.
    bool Finish();
    bool Commit();
    // Drops what was written; the old file stays.
    void Abandon() { writer.Abandon(); }
    // Forgets the finished temporary file, which a commit renamed or keeps for its journal.
    void Release() { writer.ReleaseTemporary(); }
    const std::string& TemporaryPath() const { return writer.TemporaryPath(); }

private:
    void WarnFailure();

    std::string path;
    Platform::AtomicFileWriter writer;
    bool warned = false;
};

// Writes the bytes as the whole new content of the file; false after a warning when the old file
// was kept. While a FileReplacementSet is open on the calling thread the file joins the set: it is
// written completely now and replaces its target only when the set commits. Otherwise it is a set of
// its own.
bool ReplaceFileAtomically(const std::string& path, std::string_view bytes, const char* followUp = nullptr);

// Other changes of per-user files, which join the thread's open set in the same way (or are made at
// once, as a set of their own). Relative paths are refused while there is no per-user folder.
//
// Removes the files (never the folders) of the folder whose names match the pattern (shell
// wildcards, ASCII case ignored); the number of entries that matched. Removals that fail are not
// reported.
int DeletePerUserFiles(const std::string& folder, const std::string& pattern);
// Makes the folder (its parent must exist, or be made by the same set). False after a warning.
bool CreatePerUserFolder(const std::string& path);
// Removes the empty folder. A folder that is not empty stays, with the warning "Could not delete
// directory {%s} (Error %u)"; the rest of its set goes on.
bool RemovePerUserFolder(const std::string& path);

// Several changes of per-user files made as one: a saved game is the Game's file, one file per scene
// and the profile, and a profile's creation or deletion is its folder, its files and the profile
// list; a save cut short, by a failure or by the end of the process at any moment, must never leave
// some of them new and others old. While a set is open on a thread, every change of that thread
// (ReplaceFileAtomically through tagged-text records and line files, and the functions above) joins
// it: a file is written completely to its temporary file and flushed at once, the renames and
// removals wait. Commit makes them all through one commit point (see SaveCommit.h), only when every
// file was written; a failure, or a set dropped without Commit, removes every temporary file and
// leaves all the old files as they were.
//
// Once the commit point is passed, a change that fails (the folder removed meanwhile) stops the
// commit with a warning; the changes not yet made wait in the set's journal and are made before the
// next commit of the process, or at the next start. Sets do not nest: a set opened while another is
// open on the thread joins it, and only the outer one commits.
class FileReplacementSet {
public:
    FileReplacementSet();
    ~FileReplacementSet();
    FileReplacementSet(const FileReplacementSet&) = delete;
    FileReplacementSet& operator=(const FileReplacementSet&) = delete;

    // False when a change of the set could not be written or made (each reported once). An inner
    // set only tells whether the outer one has failed so far.
    bool Commit();
    // Whether a change of the set has failed so far.
    bool Failed() const;
    // Changes waiting for the commit.
    size_t PendingCount() const;

    // For tests: a write the fault names (given its target path) fails as a full disk would, after
    // its temporary file was created and written. Null removes the fault. Process-wide.
    using WriteFault = bool (*)(const std::string& path);
    static void SetWriteFault(WriteFault fault);

private:
    friend bool ReplaceFileAtomically(const std::string&, std::string_view, const char*);
    friend int DeletePerUserFiles(const std::string&, const std::string&);
    friend bool CreatePerUserFolder(const std::string&);
    friend bool RemovePerUserFolder(const std::string&);
    struct State;
    bool Add(const std::string& path, std::string_view bytes, const char* followUp);
    // A save into a folder of the save folder that is gone (deleted by the player or a clean-up
    // tool, lost to a power cut) makes it again, with the folders above it and one warning, rather
    // than failing for as long as the game runs.
    static void RemakeMissingSaveFolder(const std::string& folder, const State& state);
    bool AddChange(JournalEntry::Kind kind, const std::string& path);
    // The thread's open set, or `own`, made for a change that is a set of its own.
    static FileReplacementSet& Current(std::unique_ptr<FileReplacementSet>& own);
    // A folder made or removed in the thread's open set, or as a set of its own.
    static bool ChangeFolder(JournalEntry::Kind kind, const std::string& path);

    // A quit lets the save finish: from the first file written to the commit (Platform/QuitWatch.h).
    Platform::MainThreadActivity saving_{Platform::MainThreadWork::Saving};
    std::unique_ptr<State> state_;      // null for a set that joined an outer one
    FileReplacementSet* outer_ = nullptr;
};

} // namespace QOR::FS
