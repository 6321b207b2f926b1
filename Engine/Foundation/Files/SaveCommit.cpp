#include "Foundation/Files/SaveCommit.h"

#include "Foundation/Files/PathText.h"
#include "Foundation/Files/SaveFaultInjection.h"
#include "Foundation/Report/Report.h"
#include "Platform/FileSystemPlatform.h"
#include "Platform/QuitWatch.h"

#include <algorithm>
#include <cstdint>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace QOR::FS {
namespace {

// Folders of this process whose commits stopped part way (a rename that failed); their journals
// are finished before any further commit, so that a later save never lands under an older one.
std::mutex unfinishedLock;
std::vector<std::string> unfinishedFolders; // guarded by unfinishedLock

// --- paths ------------------------------------------------------------------------------------------
// Folders are kept without a trailing separator ("/" alone for the root, "" for the working folder
// when it cannot be told).

std::string Absolute(const std::string& path)
{
    if (!path.empty() && path[0] == '/')
        return WithoutTrailingSeparator(Platform::JoinPath(path, std::string()));
    return WithoutTrailingSeparator(Platform::JoinPath(Platform::WorkingFolder(), path));
}

std::string Join(const std::string& folder, const std::string& relative)
{
    if (folder.empty())
        return relative;
    return folder == "/" ? folder + relative : folder + "/" + relative;
}

// The deepest folder holding both.
std::string CommonFolder(const std::string& a, const std::string& b)
{
    size_t i = 0;
    size_t lastSeparator = std::string::npos;
    while (i < a.size() && i < b.size() && a[i] == b[i]) {
        if (a[i] == '/')
            lastSeparator = i;
        ++i;
    }
    if (i == a.size() && (i == b.size() || b[i] == '/'))
        return a;
    if (i == b.size() && a[i] == '/')
        return b;
    if (lastSeparator == std::string::npos)
        return std::string();
    return lastSeparator == 0 ? std::string("/") : a.substr(0, lastSeparator);
}

std::string RelativeTo(const std::string& folder, const std::string& path)
{
    if (folder.empty())
        return path;
    return folder == "/" ? path.substr(1) : path.substr(folder.size() + 1);
}

std::string JournalPathIn(const std::string& folder)
{
    return Join(folder, kJournalName);
}

// --- steps ---------------------------------------------------------------------------------------------
// Every change on disk is one step for the tests' crash points and recorder.

using StepKind = SaveFaults::StepRecord::Kind;

int SyncFolderStep(const std::string& folder)
{
    return SaveFaults::Step(StepKind::FolderFlushed, folder, [&] { return Platform::SyncFolder(folder); });
}

int RenameStep(const std::string& from, const std::string& to)
{
    return SaveFaults::Step(StepKind::Renamed, from, to, [&] { return Platform::RenamePath(from, to); });
}

int RemoveFileStep(const std::string& path)
{
    return SaveFaults::Step(StepKind::FileRemoved, path, [&] { return Platform::RemoveFile(path); });
}

int MakeFolderStep(const std::string& path)
{
    return SaveFaults::Step(StepKind::FolderMade, path, [&] { return Platform::MakeFolder(path); });
}

int RemoveFolderStep(const std::string& path)
{
    return SaveFaults::Step(StepKind::FolderRemoved, path, [&] { return Platform::RemoveFolder(path); });
}

// Folders whose entries changed, in the order they were first touched.
class TouchedFolders {
public:
    void Add(const std::string& folder)
    {
        if (std::find(folders_.begin(), folders_.end(), folder) == folders_.end())
            folders_.push_back(folder);
    }
    // Flushes each; the first error (and its folder in `failed`), 0 when all reached the disk. A
    // folder removed meanwhile has nothing to flush: its removal is its parent's entry.
    int Flush(std::string& failed) const
    {
        int first = 0;
        for (const std::string& folder : folders_) {
            const int error = SyncFolderStep(folder);
            if (first == 0 && error != 0 && error != ENOENT) {
                first = error;
                failed = folder;
            }
        }
        return first;
    }

private:
    std::vector<std::string> folders_;
};

// Makes one change of a journal in `folder`; 0 or the error number. While recovering, a change
// found made already (a missing temporary file, a file already gone, a folder already there) is
// done, so that a journal can be played again.
int MakeChange(const std::string& folder, const JournalEntry& entry, TouchedFolders& touched)
{
    const std::string target = Join(folder, entry.path);
    touched.Add(ParentFolderOf(target));
    switch (entry.kind) {
    case JournalEntry::Kind::MakeFolder: {
        if (Platform::KindOfPath(target) == Platform::PathKind::Folder)
            return 0;
        touched.Add(target);
        const int made = MakeFolderStep(target);
        if (made != 0)
            return made;
        // Its name reaches the disk before anything is renamed into it or names it (the profile
        // list): otherwise a power cut could keep those and lose the folder.
        return SyncFolderStep(ParentFolderOf(target));
    }
    case JournalEntry::Kind::Replace: {
        const std::string temporary = Join(folder, entry.temporary);
        if (Platform::KindOfPath(temporary) == Platform::PathKind::Missing)
            return 0;
        touched.Add(ParentFolderOf(temporary));
        return RenameStep(temporary, target);
    }
    case JournalEntry::Kind::Delete:
        if (Platform::KindOfPath(target) == Platform::PathKind::Missing)
            return 0;
        return RemoveFileStep(target);
    case JournalEntry::Kind::RemoveFolder:
        if (Platform::KindOfPath(target) == Platform::PathKind::Missing)
            return 0;
        return RemoveFolderStep(target);
    }
    return 0;
}

// The changes are on disk: their folders are flushed before the journal goes, and the journal's
// removal is flushed too, so that it cannot come back after a power cut and be played again over
// later saves. False after a warning when a flush failed.
bool FlushAndRemoveJournal(const std::string& folder, TouchedFolders& touched)
{
    const std::string journal = JournalPathIn(folder);
    std::string failed;
    int error = touched.Flush(failed);
    const int removed = RemoveFileStep(journal);
    if (removed != 0 && removed != ENOENT) {
        ReportWarning("Could not remove the save journal {%s}: %s", journal.c_str(), std::strerror(removed));
        return false;
    }
    const int synced = SyncFolderStep(folder);
    if (error == 0 && synced != 0) {
        error = synced;
        failed = folder;
    }
    if (error != 0) {
        ReportWarning("Could not flush the save folder {%s} to disk (%s); the save may not survive a crash",
            failed.c_str(), std::strerror(error));
        return false;
    }
    return true;
}

// Whether the file holds exactly the bytes a journal entry describes.
bool HoldsTheNewBytes(const std::string& path, const JournalEntry& entry)
{
    // In pieces: a file as large as the journal allows must not take its size in memory.
    uint64_t size = 0;
    uint32_t checksum = 0;
    const int read = Platform::ReadFileInPieces(path, entry.size, [&](std::string_view piece) {
        size += piece.size();
        checksum = Crc32(piece, checksum);
    });
    return read == 0 && size == entry.size && checksum == entry.checksum;
}

// A journal only reaches below its folder through real folders: a symbolic link among them could
// lead anywhere.
bool ReachesOnlyRealFolders(const std::string& folder, const std::vector<JournalEntry>& entries)
{
    for (const JournalEntry& entry : entries) {
        for (const std::string* path : {&entry.path, &entry.temporary}) {
            for (size_t slash = path->find('/'); slash != std::string::npos; slash = path->find('/', slash + 1)) {
                const Platform::PathKind kind = Platform::KindOfPath(Join(folder, path->substr(0, slash)));
                if (kind != Platform::PathKind::Folder && kind != Platform::PathKind::Missing)
                    return false;
            }
        }
    }
    return true;
}

void CountJournal(RecoveryReport& report, size_t RecoveryReport::*counter, size_t changes,
    size_t RecoveryReport::*changeCounter)
{
    ++(report.*counter);
    report.*changeCounter += changes;
}

// Finishes or forgets the journal of `folder`, when there is one.
void RecoverJournal(const std::string& folder, RecoveryReport& report)
{
    const std::string journal = JournalPathIn(folder);
    const Platform::PathKind kind = Platform::KindOfPath(journal);
    // A folder of that name is not ours to touch (made before the name was kept for journals).
    if (kind == Platform::PathKind::Missing || kind == Platform::PathKind::Folder)
        return;
    std::string text;
    std::vector<JournalEntry> entries;
    std::string why;
    // Never opened unless it is a regular file (a named pipe would hold the start for ever); the
    // read checks the kind again on what it opened.
    const int read = kind == Platform::PathKind::File ? Platform::ReadSmallFile(journal, kLargestJournal, text) : EINVAL;
    bool followed = read == 0 && ParseJournal(text, entries, why);
    if (read == EINVAL)
        why = "it is not a regular file";
    else if (read != 0)
        why = std::strerror(read);
    else if (followed && !ReachesOnlyRealFolders(folder, entries)) {
        followed = false;
        why = "it leads through a symbolic link";
    }
    TouchedFolders touched;
    if (!followed) {
        // Torn (its commit point never came: nothing was changed yet) or not ours: nothing it names
        // is followed. Its temporary files go with the other stray ones.
        ++report.discarded;
        if (report.discardReason.empty())
            report.discardReason = why;
        FlushAndRemoveJournal(folder, touched);
        return;
    }

    // Whole when the commit point was passed: every temporary file was then on disk. A temporary
    // file that is gone was renamed when its target holds the new bytes; when it does not, either it
    // never reached the disk (the power went before the commit point: nothing was changed, and the
    // old state stands) or its rename was lost with its folder. Only a change seen made tells the
    // second case from the first, so the absence of a temporary file alone never rolls back. A
    // target holding the new bytes is no such sign: a save rewrites files whose bytes did not
    // change, and before the commit point those hold the new bytes too.
    bool damaged = false;
    bool lost = false;
    bool passed = false;
    for (const JournalEntry& entry : entries) {
        const Platform::PathKind target = Platform::KindOfPath(Join(folder, entry.path));
        switch (entry.kind) {
        case JournalEntry::Kind::Replace:
            switch (Platform::KindOfPath(Join(folder, entry.temporary))) {
            case Platform::PathKind::File:
                damaged = damaged || !HoldsTheNewBytes(Join(folder, entry.temporary), entry);
                break;
            case Platform::PathKind::Missing:
                lost = lost || !HoldsTheNewBytes(Join(folder, entry.path), entry);
                break;
            default:
                damaged = true;
                break;
            }
            break;
        // A set asks to make only a folder that is missing, and to remove only what exists.
        case JournalEntry::Kind::MakeFolder:
            passed = passed || target == Platform::PathKind::Folder;
            break;
        case JournalEntry::Kind::Delete:
        case JournalEntry::Kind::RemoveFolder:
            passed = passed || target == Platform::PathKind::Missing;
            break;
        }
    }
    const bool whole = !damaged && (!lost || passed);
    if (whole) {
        for (const JournalEntry& entry : entries) {
            const int error = MakeChange(folder, entry, touched);
            if (error == 0)
                continue;
            ReportWarning("An interrupted save could not be finished at {%s} (%s)", Join(folder, entry.path).c_str(),
                std::strerror(error));
            // Nothing of it may stay behind: the next start would only fail again.
            if (entry.kind == JournalEntry::Kind::Replace)
                RemoveFileStep(Join(folder, entry.temporary));
        }
        CountJournal(report, &RecoveryReport::rolledForward, entries.size(), &RecoveryReport::changesForward);
    } else {
        for (const JournalEntry& entry : entries) {
            if (entry.kind != JournalEntry::Kind::Replace)
                continue;
            const std::string temporary = Join(folder, entry.temporary);
            if (Platform::KindOfPath(temporary) != Platform::PathKind::File)
                continue;
            touched.Add(ParentFolderOf(temporary));
            RemoveFileStep(temporary);
        }
        CountJournal(report, &RecoveryReport::rolledBack, entries.size(), &RecoveryReport::changesBack);
    }
    FlushAndRemoveJournal(folder, touched);
}

void FinishUnfinishedCommits()
{
    std::vector<std::string> folders;
    {
        const std::lock_guard<std::mutex> hold(unfinishedLock);
        folders.swap(unfinishedFolders);
    }
    for (const std::string& folder : folders) {
        RecoveryReport report;
        RecoverJournal(folder, report);
        const std::string what = report.Describe();
        if (!what.empty())
            Log("Save folder {%s}: %s\n", folder.c_str(), what.c_str());
    }
}

// A single change is its own commit point: a rename or a removal happens whole or not at all.
CommitResult CommitOne(const CommitChange& change)
{
    const std::string parent = ParentFolderOf(Absolute(change.path));
    int error = 0;
    switch (change.kind) {
    case JournalEntry::Kind::Replace:
        error = RenameStep(change.temporary, change.path);
        if (error != 0) {
            ReportWarning("Could not write file {%s} (rename: %s); the old file is kept", change.path.c_str(),
                std::strerror(error));
            return {CommitOutcome::NotMade, true};
        }
        break;
    case JournalEntry::Kind::Delete:
        if (Platform::KindOfPath(change.path) == Platform::PathKind::Missing)
            return {CommitOutcome::Made, true};
        // Removals that fail are not reported, as with any deletion of files by pattern.
        if (RemoveFileStep(change.path) != 0)
            return {CommitOutcome::NotMade, true};
        break;
    case JournalEntry::Kind::MakeFolder:
        if (Platform::KindOfPath(change.path) == Platform::PathKind::Folder)
            return {CommitOutcome::Made, true};
        error = MakeFolderStep(change.path);
        if (error != 0) {
            ReportWarning("Cannot create directory `%s`: Error %i", change.path.c_str(), error);
            return {CommitOutcome::NotMade, true};
        }
        break;
    case JournalEntry::Kind::RemoveFolder:
        if (Platform::KindOfPath(change.path) == Platform::PathKind::Missing)
            return {CommitOutcome::Made, true};
        error = RemoveFolderStep(change.path);
        if (error != 0) {
            ReportWarning("Could not delete directory {%s} (Error %u)", change.path.c_str(), unsigned(error));
            return {CommitOutcome::NotMade, true};
        }
        break;
    }
    error = SyncFolderStep(parent);
    if (error != 0) {
        ReportWarning("Could not write file {%s} (sync folder: %s); the new file may not survive a crash",
            change.path.c_str(), std::strerror(error));
        return {CommitOutcome::Made, false};
    }
    return {CommitOutcome::Made, true};
}

} // namespace

std::string RecoveryReport::Describe() const
{
    std::vector<std::string> parts;
    auto plural = [](size_t count, const char* one, const char* many) {
        return count == 1 ? std::string(one) : std::to_string(count) + " " + many;
    };
    if (rolledForward > 0)
        parts.push_back("finished " + plural(rolledForward, "an interrupted save", "interrupted saves") + " of " +
                        std::to_string(changesForward) + " changes (rolled forward)");
    if (rolledBack > 0)
        parts.push_back("undid " + plural(rolledBack, "an unfinished save", "unfinished saves") + " of " +
                        std::to_string(changesBack) + " changes, keeping the save before it (rolled back)");
    if (discarded > 0)
        parts.push_back("dropped " + plural(discarded, "a damaged save journal", "damaged save journals") +
                        " without following it (" + discardReason + ")");
    if (temporariesRemoved > 0)
        parts.push_back("removed " + plural(temporariesRemoved, "a stray temporary file", "stray temporary files"));
    std::string text;
    for (const std::string& part : parts)
        text += (text.empty() ? "" : "; ") + part;
    return text;
}

CommitResult CommitChanges(const std::vector<CommitChange>& changes)
{
    SaveFaults::BeforeCommit();
    FinishUnfinishedCommits();
    if (changes.empty())
        return {CommitOutcome::Made, true};
    if (changes.size() == 1)
        return CommitOne(changes.front());

    // The journal lies in the deepest folder that holds every change.
    std::vector<std::string> targets;
    std::vector<std::string> temporaries;
    std::string folder;
    bool first = true;
    auto include = [&](const std::string& path) {
        folder = first ? ParentFolderOf(path) : CommonFolder(folder, ParentFolderOf(path));
        first = false;
    };
    for (const CommitChange& change : changes) {
        targets.push_back(Absolute(change.path));
        include(targets.back());
        temporaries.push_back(change.kind == JournalEntry::Kind::Replace ? Absolute(change.temporary) : "");
        if (!temporaries.back().empty())
            include(temporaries.back());
    }
    std::vector<JournalEntry> entries(changes.size());
    for (size_t i = 0; i < changes.size(); ++i) {
        entries[i].kind = changes[i].kind;
        entries[i].path = RelativeTo(folder, targets[i]);
        if (changes[i].kind == JournalEntry::Kind::Replace) {
            entries[i].temporary = RelativeTo(folder, temporaries[i]);
            entries[i].size = changes[i].size;
            entries[i].checksum = changes[i].checksum;
        }
    }
    // Only a journal the recovery would follow may stand for the commit: one it would refuse (too
    // large, a name it cannot take, a profile folder that is a symbolic link) would be dropped after
    // a crash among the renames, and the set would stay a mix.
    const std::string text = JournalText(entries);
    std::vector<JournalEntry> check;
    std::string refused;
    if (!ParseJournal(text, check, refused) || !ReachesOnlyRealFolders(folder, check)) {
        ReportWarning("Could not save to {%s}: the save's journal would not be followed after a crash (%s); the old "
                      "files are kept",
            folder.c_str(), refused.empty() ? "it leads through a symbolic link" : refused.c_str());
        return {CommitOutcome::NotMade, true};
    }
    const std::string journal = JournalPathIn(folder);
    // A journal no commit of this process left (another process's, that was never recovered): it is
    // older than this save and is finished first.
    if (Platform::KindOfPath(journal) != Platform::PathKind::Missing) {
        RecoveryReport report;
        RecoverJournal(folder, report);
        const std::string what = report.Describe();
        if (!what.empty())
            Log("Save folder {%s}: %s\n", folder.c_str(), what.c_str());
    }
    int error =
        SaveFaults::Step(StepKind::FileWritten, journal, [&] { return Platform::WriteNewFileSynced(journal, text); });
    if (error != 0) {
        ReportWarning("Could not write file {%s} (write: %s); the old files are kept", journal.c_str(),
            std::strerror(error));
        return {CommitOutcome::NotMade, true};
    }

    // The commit point: once the names of the journal and of the temporary files are on disk, the
    // new set is the current one.
    TouchedFolders names;
    for (size_t i = 0; i < changes.size(); ++i) {
        if (!temporaries[i].empty() && ParentFolderOf(temporaries[i]) != folder)
            names.Add(ParentFolderOf(temporaries[i]));
    }
    names.Add(folder);
    std::string failed;
    error = names.Flush(failed);
    if (error != 0) {
        // Whether the journal is on disk cannot be told: it is taken back, and the old set stands.
        RemoveFileStep(journal);
        ReportWarning("Could not flush the save folder {%s} to disk (%s); the old files are kept", failed.c_str(),
            std::strerror(error));
        return {CommitOutcome::NotMade, true};
    }

    TouchedFolders touched;
    for (size_t i = 0; i < entries.size(); ++i) {
        error = MakeChange(folder, entries[i], touched);
        if (error == 0)
            continue;
        // Removals that fail are not reported, as with any deletion of files by pattern.
        if (entries[i].kind == JournalEntry::Kind::Delete)
            continue;
        if (entries[i].kind == JournalEntry::Kind::RemoveFolder) {
            // A profile folder that still holds a sub-folder keeps it; the rest of the set goes on.
            ReportWarning("Could not delete directory {%s} (Error %u)", targets[i].c_str(), unsigned(error));
            continue;
        }
        ReportWarning("Could not write file {%s} (%s: %s); the rest of the save is made before the next one, or at "
                      "the next start",
            targets[i].c_str(), entries[i].kind == JournalEntry::Kind::MakeFolder ? "make folder" : "rename",
            std::strerror(error));
        if (i > 0)
            ReportWarning("Only %u of %u files of a save were replaced", unsigned(i), unsigned(entries.size()));
        const std::lock_guard<std::mutex> hold(unfinishedLock);
        unfinishedFolders.push_back(folder);
        return {CommitOutcome::Unfinished, false};
    }
    return {CommitOutcome::Made, FlushAndRemoveJournal(folder, touched)};
}

RecoveryReport RecoverSaveFolder(const std::string& saveFolder)
{
    RecoveryReport report;
    if (saveFolder.empty())
        return report;
    const Platform::MainThreadActivity saving(Platform::MainThreadWork::Saving);
    SaveFaults::BeforeCommit();
    const std::string root = WithoutTrailingSeparator(saveFolder);
    // The root's journal first: finishing it may make a profile folder.
    RecoverJournal(root, report);
    std::vector<std::string> folders{root};
    std::vector<Platform::FolderEntry> entries;
    Platform::ListFolder(root, nullptr, entries);
    std::sort(entries.begin(), entries.end(),
        [](const Platform::FolderEntry& a, const Platform::FolderEntry& b) { return a.name < b.name; });
    for (const Platform::FolderEntry& entry : entries) {
        if (entry.name == "." || entry.name == "..")
            continue;
        const std::string folder = Join(root, entry.name);
        if (Platform::KindOfPath(folder) != Platform::PathKind::Folder)
            continue;
        RecoverJournal(folder, report);
        folders.push_back(folder);
    }

    // Temporary files of other processes: no other copy of the game runs (it holds the one-instance
    // lock), so each is left by a writer that died, in this design or an earlier one.
    const long self = Platform::CurrentProcessId();
    for (const std::string& folder : folders) {
        std::vector<Platform::FolderEntry> files;
        Platform::ListFolder(folder, nullptr, files);
        size_t removed = 0;
        for (const Platform::FolderEntry& file : files) {
            std::string target;
            long owner = 0;
            const std::string path = Join(folder, file.name);
            if (!Platform::ParseTemporaryName(file.name, target, owner) || owner == self ||
                Platform::KindOfPath(path) != Platform::PathKind::File)
                continue;
            if (RemoveFileStep(path) == 0)
                ++removed;
        }
        if (removed > 0)
            SyncFolderStep(folder);
        report.temporariesRemoved += removed;
    }
    const std::string what = report.Describe();
    if (!what.empty())
        Log("Save folder {%s}: %s\n", root.c_str(), what.c_str());
    return report;
}

} // namespace QOR::FS
