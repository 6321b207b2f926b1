#include "Foundation/Config/SaveMarks.h"

#include "Foundation/Config/GameSaveFolder.h"
#include "Foundation/Files/AtomicWriter.h"
#include "Foundation/Files/FileSystem.h"
#include "Foundation/Files/SaveJournal.h"
#include "Foundation/Report/Report.h"
#include "Foundation/Text/Sha256.h"
#include "Platform/FileSystemPlatform.h"
#include "Platform/SecretFile.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

namespace QOR::SaveMarks {
namespace {

constexpr size_t kKeySize = 32;
constexpr std::string_view kMarksHeader = "QOR save marks 1";
// The text that opens every marked message, so that a mark says what it marks.
constexpr std::string_view kMarkPurpose = "QOR save mark 1";
// Far beyond the marks of any profile's saves.
constexpr size_t kLargestMarksFile = size_t(16) << 20;
// A save file larger than any commit would take is no save of ours to adopt, and is never read whole.
constexpr size_t kLargestSave = size_t(FS::kLargestSavedFile);

// The key of one per-user folder. Main thread only, as saving and loading are.
struct Key {
    std::string folder;      // the per-user folder it belongs to; empty: none read yet
    std::string bytes;       // kKeySize bytes, or empty when the folder has no usable key
} key;

MarkSet* openSet = nullptr;

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string NameOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string MarkOf(const std::string& keyBytes, std::string_view name, std::string_view bytes)
{
    const char zero = '\0';
    return DigestHex(HmacSha256(keyBytes, {kMarkPurpose, {&zero, 1}, name, {&zero, 1}, bytes}));
}

bool IsMarkText(std::string_view text)
{
    if (text.size() != 64)
        return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

// The marks of a folder's marks file; lines that are not marks are left out.
std::map<std::string, std::string> ReadMarks(const std::string& folder)
{
    std::map<std::string, std::string> marks;
    std::string text;
    if (Platform::ReadSmallFile(folder + std::string(kMarksFileName), kLargestMarksFile, text) != 0)
        return marks;
    size_t position = 0;
    bool first = true;
    while (position < text.size()) {
        size_t end = text.find('\n', position);
        if (end == std::string::npos)
            end = text.size();
        const std::string_view line(text.data() + position, end - position);
        position = end + 1;
        if (first) {
            first = false;
            if (line != kMarksHeader)
                return marks; // not ours
            continue;
        }
        const size_t space = line.find(' ');
        if (space == std::string_view::npos || !IsMarkText(line.substr(0, space)) || space + 1 == line.size())
            continue;
        marks[std::string(line.substr(space + 1))] = std::string(line.substr(0, space));
    }
    return marks;
}

bool WriteMarks(const std::string& folder, const std::map<std::string, std::string>& marks)
{
    std::string text(kMarksHeader);
    text += '\n';
    for (const auto& [name, mark] : marks) {
        // Names come from the engine's own paths; one that would break a line is no save of ours.
        if (name.find('\n') != std::string::npos || name.empty())
            continue;
        text += mark + ' ' + name + '\n';
    }
    return FS::ReplaceFileAtomically(folder + std::string(kMarksFileName), text);
}

// Marks every save already in the folder and in its sub-folders (the profiles'): made before marks
// existed, they are the player's own. One commit for all.
void AdoptSaves(const std::string& saveFolder)
{
    std::vector<std::string> folders{saveFolder};
    std::vector<FS::DirectoryEntry> entries;
    if (FS::ListDirectory(saveFolder, entries)) {
        for (const FS::DirectoryEntry& entry : entries) {
            if ((entry.attributes & Platform::kAttributeDirectory) != 0 && entry.name != "." && entry.name != ".." &&
                Platform::KindOfPath(saveFolder + entry.name) == Platform::PathKind::Folder)
                folders.push_back(saveFolder + entry.name + "/");
        }
    }
    FS::FileReplacementSet set;
    MarkSet marks;
    size_t adopted = 0;
    for (const std::string& folder : folders) {
        std::vector<FS::DirectoryEntry> saves;
        if (!FS::ListDirectory(folder, kSavePattern, saves))
            continue;
        for (const FS::DirectoryEntry& save : saves) {
            std::string bytes;
            if (Platform::ReadSmallFile(folder + save.name, kLargestSave, bytes) != 0)
                continue; // a link, a folder, or unreadable: nothing of ours
            marks.Note(folder + save.name, bytes);
            ++adopted;
        }
    }
    if (adopted == 0)
        return;
    marks.Write();
    if (set.Commit())
        Log("Marked %zu saved game files already in the save folder as this installation's\n", adopted);
}

} // namespace

bool EnsureKey()
{
    const std::string folder = FS::GetSaveFolderQuietly();
    if (folder.empty())
        return false;
    if (key.folder == folder)
        return !key.bytes.empty();
    key.folder = folder;
    key.bytes.clear();
    const std::string path = folder + std::string(kKeyFileName);
    std::string bytes;
    int error = Platform::ReadSmallFile(path, kKeySize, bytes);
    if (error == ENOENT) {
        std::array<unsigned char, kKeySize> made{};
        if (!Platform::RandomBytes(made.data(), made.size())) {
            ReportWarning("The key that marks this installation's saves cannot be made: the system gives no "
                          "random bytes; saves are not marked");
            return false;
        }
        bytes.assign(reinterpret_cast<const char*>(made.data()), made.size());
        made.fill(0);
        error = Platform::CreateOwnerOnlyFile(path, bytes);
        if (error == 0) {
            key.bytes = std::move(bytes);
            AdoptSaves(folder);
            return true;
        }
        // Another process made it first: that one is the key.
        if (error == EEXIST)
            error = Platform::ReadSmallFile(path, kKeySize, bytes);
    }
    if (error != 0 || bytes.size() != kKeySize) {
        ReportWarning("The key that marks this installation's saves {%s} cannot be used (%s); saves are not "
                      "marked, and the code they carry is judged as another installation's",
            path.c_str(), error != 0 ? std::strerror(error) : "it is not a key");
        return false;
    }
    key.bytes = std::move(bytes);
    return true;
}

bool IsMarked(const std::string& path, std::string_view bytes)
{
    if (!EnsureKey())
        return false;
    const std::map<std::string, std::string> marks = ReadMarks(FolderOf(path));
    const auto found = marks.find(NameOf(path));
    if (found == marks.end())
        return false;
    const std::string expected = MarkOf(key.bytes, NameOf(path), bytes);
    // Compared whole: how far a forged mark matches says nothing.
    unsigned char difference = 0;
    for (size_t i = 0; i < expected.size(); ++i)
        difference |= static_cast<unsigned char>(expected[i] ^ found->second[i]);
    return difference == 0;
}

MarkSet::MarkSet() : outer_(openSet)
{
    if (outer_ == nullptr)
        openSet = this;
}

MarkSet::~MarkSet()
{
    if (outer_ == nullptr)
        openSet = nullptr;
}

void MarkSet::Note(const std::string& path, std::string_view bytes)
{
    if (outer_ != nullptr) {
        outer_->Note(path, bytes);
        return;
    }
    if (!EnsureKey())
        return;
    marks_[FolderOf(path)][NameOf(path)] = MarkOf(key.bytes, NameOf(path), bytes);
}

bool MarkSet::Write()
{
    if (outer_ != nullptr)
        return true;
    bool written = true;
    for (const auto& [folder, noted] : marks_) {
        std::map<std::string, std::string> marks = ReadMarks(folder);
        // Marks of saves that are gone (a save state deleted) are dropped; those being written now
        // do not exist yet under their names.
        for (auto it = marks.begin(); it != marks.end();)
            it = noted.count(it->first) == 0 && !FS::FileExists(folder + it->first) ? marks.erase(it) : std::next(it);
        for (const auto& [name, mark] : noted)
            marks[name] = mark;
        written = WriteMarks(folder, marks) && written;
    }
    marks_.clear();
    return written;
}

void ForgetKey()
{
    key = Key{};
}

} // namespace QOR::SaveMarks
