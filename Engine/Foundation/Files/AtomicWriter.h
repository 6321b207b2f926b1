#pragma once

#include "Platform/FileSystemPlatform.h"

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
    explicit AtomicWriter(const std::string& path, const char* followUp = nullptr);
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
    const std::string& TemporaryPath() const { return writer.TemporaryPath(); }

private:
    void WarnFailure();

    std::string path;
    Platform::AtomicFileWriter writer;
    bool warned = false;
};

// Writes the bytes as the whole new content of the file; false after a warning when the old file
// was kept. While a FileReplacementSet is open on the calling thread the file joins the set: it is
// written completely now and replaces its target only when the set commits.
bool ReplaceFileAtomically(const std::string& path, std::string_view bytes, const char* followUp = nullptr);

// Several files replaced as one: a saved game is the Game's file, one file per scene and the
// profile, and a save cut short must not leave some of them new and others old. While a set is open
// on a thread, every ReplaceFileAtomically of that thread (tagged-text records, line files) writes
// its file completely to its temporary file and holds the rename back. Commit renames them all, in
// the order they were written, only when every one of them was written; a failure, or a set dropped
// without Commit, removes every temporary file and leaves all the old files as they were.
//
// Once the renames begin, a failure among them (the folder removed meanwhile) leaves the files
// renamed before it new; that is reported. Sets do not nest: a set opened while another is open on
// the thread joins it, and only the outer one commits.
class FileReplacementSet {
public:
    FileReplacementSet();
    ~FileReplacementSet();
    FileReplacementSet(const FileReplacementSet&) = delete;
    FileReplacementSet& operator=(const FileReplacementSet&) = delete;

    // False when a file of the set could not be written or renamed (each reported once). An inner
    // set only tells whether the outer one has failed so far.
    bool Commit();
    // Whether a file of the set has failed so far.
    bool Failed() const;
    // Files written and waiting for the commit.
    size_t PendingCount() const;

    // For tests: a write the fault names (given its target path) fails as a full disk would, after
    // its temporary file was created and written. Null removes the fault. Process-wide.
    using WriteFault = bool (*)(const std::string& path);
    static void SetWriteFault(WriteFault fault);

private:
    friend bool ReplaceFileAtomically(const std::string&, std::string_view, const char*);
    struct State;
    bool Add(const std::string& path, std::string_view bytes, const char* followUp);

    std::unique_ptr<State> state_;      // null for a set that joined an outer one
    FileReplacementSet* outer_ = nullptr;
};

} // namespace QOR::FS
