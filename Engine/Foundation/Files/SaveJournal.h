#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The journal of a commit of several per-user files: the list of changes that together make the new
// save, written and flushed to disk before the first of them is made, so that a commit cut short
// anywhere is finished (or, when the journal itself never became whole, forgotten) at the next start.
//
// The journal lies in the deepest folder that holds every change, and names each path relative to
// that folder. The file is text: a first line "QOR save journal 1", one line per change, then
// "end <number of changes> <checksum>", where the checksum (CRC-32, 8 hex digits) covers every byte
// before the end line. Paths are written as "<byte count>:<bytes>", so that any name survives:
//   folder <path>                                   makes a folder (its parent exists by then)
//   replace <temporary> <path> <size> <checksum>    renames a finished temporary file over its target
//   delete <path>                                   removes a file
//   rmdir <path>                                    removes an empty folder
// A journal that ends early, holds anything else, fails its checksum or names a new file larger than
// any save (kLargestSavedFile) is a commit that never took place.
namespace QOR::FS {

struct JournalEntry {
    enum class Kind { MakeFolder, Replace, Delete, RemoveFolder };
    Kind kind = Kind::Replace;
    std::string path;      // the target, relative to the journal's folder
    std::string temporary; // Replace: the finished temporary file, relative to the journal's folder
    uint64_t size = 0;     // Replace: the new file's size
    uint32_t checksum = 0; // Replace: CRC-32 of its bytes
};

// The journal's name in its folder; no profile may be called so.
inline constexpr const char* kJournalName = "save_journal.txt";
// A commit of some 100,000 files; a larger file is no journal of ours (and no commit writes one).
inline constexpr size_t kLargestJournal = size_t(16) << 20;

// The largest file a save of this engine writes is a scene's saved state of some megabytes; a
// journal naming a larger one is damaged or hostile, and its file is never read.
inline constexpr uint64_t kLargestSavedFile = uint64_t(64) << 20;

// CRC-32 (the polynomial of zip and PNG), continued from `crc` over the bytes.
uint32_t Crc32(std::string_view bytes, uint32_t crc = 0);

std::string JournalText(const std::vector<JournalEntry>& entries);

// The changes of a whole journal. False, with the reason, for a journal that is not whole or not
// ours, or that names a path it may not: anything but a relative path below its folder (no empty,
// "." or ".." component, no NUL), or a temporary file that is not one of its own target's temporary
// names in the target's folder or a folder above it inside the journal's folder. Such a journal is
// never followed, so a damaged or hostile one cannot rename or remove anything outside its folder.
bool ParseJournal(std::string_view text, std::vector<JournalEntry>& entries, std::string& why);

// Whether a journal may name this path (see ParseJournal).
bool IsJournalPath(std::string_view path);

} // namespace QOR::FS
