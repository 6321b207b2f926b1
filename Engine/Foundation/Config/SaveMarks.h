#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

// Saved games carry code, and players share them. Each installation marks the saves it writes, so
// that the code of a save made elsewhere is known as such when it is read (see SavedCodeCheck).
//
// The mark of a save file is HMAC-SHA-256, under a key made once per installation, of the file's name
// and its bytes. The key lies in the per-user folder as "save_key.bin" (32 bytes from the system's
// random source, readable by the user alone) and never appears in a message. The marks lie beside
// the saves they mark, one text file "save_marks.txt" per folder: a first line "QOR save marks 1",
// then one line per file, "<64 hex digits> <file name>". Engines that know nothing of marks read
// only the files they name and leave this one alone.
//
// A save and its mark land in one commit (MarkSet joins the thread's FileReplacementSet), so a power
// cut never leaves a save of this installation with a mark that disowns it. When the key is first
// made, the saves already in the per-user folder are the player's own from before, and are marked.
namespace QOR::SaveMarks {

inline constexpr std::string_view kKeyFileName = "save_key.bin";
inline constexpr std::string_view kMarksFileName = "save_marks.txt";
// The saves of a folder: the files whose names end so (what DeleteSaveState removes).
inline constexpr const char* kSavePattern = "*save.xml";

// Reads the key of the per-user folder, or makes it (and marks the saves already there) when there
// is none. False, after one warning, when there is no key to use: no per-user folder, or a key file
// that cannot be read or is not one. Saves are then neither marked nor taken as this installation's.
bool EnsureKey();

// Whether this installation wrote the file at `path` whose whole content is `bytes`.
bool IsMarked(const std::string& path, std::string_view bytes);

// The marks of the files one save writes. Sets nest like FileReplacementSet: a set opened while
// another is open on the thread joins it, and only the outer one writes.
class MarkSet {
public:
    MarkSet();
    ~MarkSet();
    MarkSet(const MarkSet&) = delete;
    MarkSet& operator=(const MarkSet&) = delete;

    void Note(const std::string& path, std::string_view bytes);
    // Writes the marks files of the folders noted, through FS::ReplaceFileAtomically, so that they
    // join the thread's open FileReplacementSet; call it before that set commits. False after a
    // warning when a marks file could not be written. An inner set writes nothing.
    bool Write();

private:
    MarkSet* outer_ = nullptr;
    std::map<std::string, std::map<std::string, std::string>> marks_; // folder -> file name -> mark
};

// For tests: forgets the key read, so that the next use reads the per-user folder again.
void ForgetKey();

} // namespace QOR::SaveMarks
