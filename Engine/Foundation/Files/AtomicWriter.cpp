#include "Foundation/Files/AtomicWriter.h"

#include "Foundation/Files/FileSystem.h"
#include "Foundation/Files/PathText.h"
#include "Foundation/Files/SaveCommit.h"
#include "Foundation/Files/SaveFaultInjection.h"
#include "Foundation/Report/Report.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

namespace QOR::FS {
namespace {

// The set that the thread's replacements join; null while none is open.
thread_local FileReplacementSet* currentSet = nullptr;
std::atomic<FileReplacementSet::WriteFault> writeFault{nullptr};

// While the system gives no per-user folder, a relative path can only be a per-user path built on
// the missing folder: it would land in the working folder.
bool RefusedWithoutPerUserFolder(const std::string& path)
{
    return !path.empty() && path[0] != '/' && PerUserFolderMissing();
}

} // namespace

AtomicWriter::AtomicWriter(const std::string& target, const char* followUp, const std::string& stagingFolder)
    : path(target)
{
    const char* cause = nullptr;
    if (RefusedWithoutPerUserFolder(path))
        cause = "there is no per-user folder";
    else if (!writer.Begin(path, stagingFolder))
        cause = std::strerror(writer.Error());
    if (cause == nullptr)
        return;
    // One warning per failed write: a second one would be a second box for the same failure.
    if (followUp != nullptr)
        ReportWarning("Could not open file {%s} (mode %s): %s\n%s", path.c_str(), "wb", cause, followUp);
    else
        ReportWarning("Could not open file {%s} (mode %s): %s", path.c_str(), "wb", cause);
    warned = true;
}

bool AtomicWriter::Write(const void* data, size_t size)
{
    if (writer.Write(data, size))
        return true;
    WarnFailure();
    return false;
}

bool AtomicWriter::Finish()
{
    if (writer.Finish())
        return true;
    WarnFailure();
    return false;
}

bool AtomicWriter::Commit()
{
    if (writer.Commit())
        return true;
    WarnFailure();
    return false;
}

void AtomicWriter::WarnFailure()
{
    if (warned)
        return;
    warned = true;
    if (writer.Renamed())
        ReportWarning("Could not write file {%s} (%s: %s); the new file may not survive a crash", path.c_str(),
                      writer.FailedStep(), std::strerror(writer.Error()));
    else
        ReportWarning("Could not write file {%s} (%s: %s); the old file is kept", path.c_str(), writer.FailedStep(),
                      std::strerror(writer.Error() != 0 ? writer.Error() : EIO));
}

FileReplacementSet& FileReplacementSet::Current(std::unique_ptr<FileReplacementSet>& own)
{
    if (currentSet != nullptr)
        return *currentSet;
    own = std::make_unique<FileReplacementSet>();
    return *own;
}

bool ReplaceFileAtomically(const std::string& path, std::string_view bytes, const char* followUp)
{
    std::unique_ptr<FileReplacementSet> own;
    FileReplacementSet& set = FileReplacementSet::Current(own);
    const bool added = set.Add(path, bytes, followUp);
    return own ? own->Commit() && added : added;
}

int DeletePerUserFiles(const std::string& folder, const std::string& pattern)
{
    if (RefusedWithoutPerUserFolder(folder + pattern))
        return 0;
    std::vector<std::string> files;
    const int matched = FindFiles(folder, pattern, files);
    std::unique_ptr<FileReplacementSet> own;
    FileReplacementSet& set = FileReplacementSet::Current(own);
    for (const std::string& file : files)
        set.AddChange(JournalEntry::Kind::Delete, file);
    if (own)
        own->Commit();
    return matched;
}

bool FileReplacementSet::ChangeFolder(JournalEntry::Kind kind, const std::string& path)
{
    if (RefusedWithoutPerUserFolder(path))
        return false;
    std::unique_ptr<FileReplacementSet> own;
    FileReplacementSet& set = Current(own);
    const bool added = set.AddChange(kind, path);
    return own ? own->Commit() && added : added;
}

bool CreatePerUserFolder(const std::string& path)
{
    return FileReplacementSet::ChangeFolder(JournalEntry::Kind::MakeFolder, path);
}

bool RemovePerUserFolder(const std::string& path)
{
    return FileReplacementSet::ChangeFolder(JournalEntry::Kind::RemoveFolder, path);
}

// --- sets of changes ---------------------------------------------------------------------------------

struct FileReplacementSet::State {
    struct Change {
        JournalEntry::Kind kind = JournalEntry::Kind::Replace;
        std::string path;
        std::unique_ptr<AtomicWriter> writer; // Replace: the finished temporary file
        uint64_t size = 0;
        uint32_t checksum = 0;
    };
    std::vector<Change> changes; // in the order they were asked for
    bool failed = false;
    bool committed = false;

    bool MakesFolder(const std::string& folder) const
    {
        for (const Change& change : changes) {
            if (change.kind == JournalEntry::Kind::MakeFolder && change.path == folder)
                return true;
        }
        return false;
    }
};

void FileReplacementSet::RemakeMissingSaveFolder(const std::string& folder, const State& state)
{
    const std::string saves = WithoutTrailingSeparator(SaveFolderInUse());
    // Only plain folders below it: a ".." could lead anywhere.
    const bool inSaves = !saves.empty() && saves != "/" && folder.compare(0, saves.size(), saves) == 0 &&
                         (folder.size() == saves.size() ||
                             (folder[saves.size()] == '/' && IsJournalPath(folder.substr(saves.size() + 1))));
    if (!inSaves)
        return;
    std::vector<std::string> missing;
    for (std::string above = folder; !above.empty() && above != "/" && !state.MakesFolder(above) &&
                                     Platform::KindOfPath(above) == Platform::PathKind::Missing;
         above = ParentFolderOf(above))
        missing.push_back(above);
    if (missing.empty())
        return;
    ReportWarning("The save folder {%s} was missing; it is made again", folder.c_str());
    // Outermost first, each flushed into its parent before anything is put in it.
    using StepKind = SaveFaults::StepRecord::Kind;
    for (auto made = missing.rbegin(); made != missing.rend(); ++made) {
        const int error = SaveFaults::Step(StepKind::FolderMade, *made, [&] { return Platform::MakeFolder(*made); });
        if (error != 0 && error != EEXIST)
            return; // the write that follows fails and says why
        const std::string parent = ParentFolderOf(*made);
        SaveFaults::Step(StepKind::FolderFlushed, parent, [&] { return Platform::SyncFolder(parent); });
    }
}

FileReplacementSet::FileReplacementSet()
{
    if (currentSet != nullptr) {
        outer_ = currentSet;
        return;
    }
    state_ = std::make_unique<State>();
    currentSet = this;
}

FileReplacementSet::~FileReplacementSet()
{
    if (outer_ != nullptr)
        return;
    if (currentSet == this)
        currentSet = nullptr;
    // Dropping the writers removes their temporary files: nothing of an uncommitted set lands.
    state_->changes.clear();
}

bool FileReplacementSet::Failed() const
{
    return outer_ != nullptr ? outer_->Failed() : state_->failed;
}

size_t FileReplacementSet::PendingCount() const
{
    return outer_ != nullptr ? outer_->PendingCount() : state_->changes.size();
}

void FileReplacementSet::SetWriteFault(WriteFault fault)
{
    writeFault.store(fault);
}

bool FileReplacementSet::Add(const std::string& path, std::string_view bytes, const char* followUp)
{
    State& state = *state_;
    // After a failure the set will not commit; writing more would only be thrown away.
    if (state.failed || state.committed)
        return false;
    RemakeMissingSaveFolder(ParentFolderOf(path), state);
    // A file written twice in one save keeps its last content.
    std::erase_if(state.changes,
        [&](const State::Change& change) { return change.kind == JournalEntry::Kind::Replace && change.path == path; });
    // A file of a folder the set makes waits in the nearest folder above that exists.
    std::string staging;
    for (std::string folder = ParentFolderOf(path);
         !folder.empty() && Platform::KindOfPath(folder) != Platform::PathKind::Folder && state.MakesFolder(folder);
         folder = ParentFolderOf(folder))
        staging = ParentFolderOf(folder);
    auto writer = std::make_unique<AtomicWriter>(path, followUp, staging);
    bool written = writer->IsOpen() && writer->Write(bytes);
    if (written) {
        const WriteFault fault = writeFault.load();
        if (fault != nullptr && fault(path)) {
            ReportWarning("Could not write file {%s} (write: %s); the old file is kept", path.c_str(),
                          std::strerror(ENOSPC));
            written = false;
        }
    }
    if (!written || !writer->Finish()) {
        state.failed = true;
        return false;
    }
    SaveFaults::AfterStep({SaveFaults::StepRecord::Kind::FileWritten, writer->TemporaryPath(), std::string(), 0});
    State::Change change;
    change.path = path;
    change.writer = std::move(writer);
    change.size = bytes.size();
    change.checksum = Crc32(bytes);
    state.changes.push_back(std::move(change));
    return true;
}

bool FileReplacementSet::AddChange(JournalEntry::Kind kind, const std::string& path)
{
    State& state = outer_ != nullptr ? *outer_->state_ : *state_;
    if (state.failed || state.committed)
        return false;
    State::Change change;
    change.kind = kind;
    change.path = WithoutTrailingSeparator(path);
    // Only a change still to make joins: the recovery after a power cut takes a folder made, or a
    // file or folder removed, as the sign that the commit point was passed.
    const Platform::PathKind found = Platform::KindOfPath(change.path);
    if (kind == JournalEntry::Kind::MakeFolder ? found == Platform::PathKind::Folder
                                               : kind != JournalEntry::Kind::Replace && found == Platform::PathKind::Missing)
        return true;
    state.changes.push_back(std::move(change));
    return true;
}

bool FileReplacementSet::Commit()
{
    if (outer_ != nullptr)
        return !outer_->Failed();
    State& state = *state_;
    if (state.committed)
        return !state.failed;
    state.committed = true;
    if (currentSet == this)
        currentSet = nullptr;
    if (state.failed) {
        state.changes.clear();
        return false;
    }
    std::vector<CommitChange> changes(state.changes.size());
    for (size_t i = 0; i < changes.size(); ++i) {
        const State::Change& change = state.changes[i];
        changes[i].kind = change.kind;
        changes[i].path = change.path;
        if (change.writer) {
            changes[i].temporary = change.writer->TemporaryPath();
            changes[i].size = change.size;
            changes[i].checksum = change.checksum;
        }
    }
    const CommitResult result = CommitChanges(changes);
    // Temporary files that were renamed, or that a journal still names, are no longer the writers'
    // to remove.
    if (result.outcome != CommitOutcome::NotMade) {
        for (State::Change& change : state.changes) {
            if (change.writer)
                change.writer->Release();
        }
    }
    state.failed = result.outcome != CommitOutcome::Made || !result.durable;
    state.changes.clear();
    return !state.failed;
}

} // namespace QOR::FS
