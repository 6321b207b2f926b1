#pragma once

#include "Foundation/Files/SaveJournal.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The commit point of a save: a set of changes to per-user files (files replaced by finished
// temporary files, files removed, folders made or removed) becomes the current state in one step,
// wherever the process dies and whenever the power goes.
//
// How: the temporary files are already whole and flushed to disk. The journal listing every change
// (see SaveJournal.h) is written and flushed, then the folders holding it and the temporary files are
// flushed: from that moment the new set is the current one. Then the changes are made in order (a
// folder made is flushed into its parent at once, before anything lands in it or names it), their
// folders flushed, and the journal removed (and its folder flushed, so that no finished journal can
// come back after a power cut and be played again over later saves). The next start (RecoverSaveFolder)
// finds a journal only when a commit was cut short: a whole one is played forward, a torn one (the
// commit point never came) is dropped with its temporary files. Playing a journal again is harmless:
// a rename whose temporary file is gone was made already, removals and folders made are checked
// first. So the recovery can itself be cut short anywhere and simply runs again.
//
// Why a journal and not a fresh folder switched in by one rename: the save folder keeps the layout
// older saves have (the profile list beside the profile folders, each profile's files in its folder),
// a save writes only the files that changed, and one commit can span the list and a profile's folder
// (creating or deleting a profile), which no single folder rename covers.
namespace QOR::FS {

// One change, paths as the caller names them (absolute, or relative to the working folder).
struct CommitChange {
    JournalEntry::Kind kind = JournalEntry::Kind::Replace;
    std::string path;
    std::string temporary; // Replace: the finished temporary file, beside the target or in a folder above it
    uint64_t size = 0;     // Replace: the new bytes' size and CRC-32
    uint32_t checksum = 0;
};

enum class CommitOutcome {
    NotMade,  // the old state stands; the caller removes its temporary files
    Made,     // every change was made; temporary files are gone (renamed)
    Unfinished, // some changes were made: the journal stays with the remaining temporary files, and the
                // next commit of this process or the next start finishes them
};

struct CommitResult {
    CommitOutcome outcome = CommitOutcome::NotMade;
    bool durable = true; // false after a folder that could not be flushed (warned)
};

// Makes the changes as one (a single change needs no journal: its rename or removal is itself the
// commit point). Every failure is warned here.
CommitResult CommitChanges(const std::vector<CommitChange>& changes);

// What RecoverSaveFolder did.
struct RecoveryReport {
    size_t rolledForward = 0;      // journals whose commits were finished
    size_t rolledBack = 0;         // journals whose commits had not reached their commit point
    size_t discarded = 0;          // damaged or hostile journals, dropped without following them
    size_t changesForward = 0;     // changes listed by the journals rolled forward
    size_t changesBack = 0;        // and by those rolled back
    size_t temporariesRemoved = 0; // stray temporary files removed
    std::string discardReason;     // why the first dropped journal was not followed
    // One sentence; empty when nothing was found.
    std::string Describe() const;
};

// Run at start-up before anything reads the per-user folder: resolves every journal in the save
// folder and in its sub-folders (the profile folders), then removes every temporary file left there
// by another process (an older game that crashed, a save of this design or an earlier one), and logs
// one record saying what was done (none when there was nothing to do).
RecoveryReport RecoverSaveFolder(const std::string& saveFolder);

} // namespace QOR::FS
