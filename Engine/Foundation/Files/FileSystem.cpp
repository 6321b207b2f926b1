/*
 * Free functions over File and Platform that read and write whole files, list and delete folder
 * entries, copy files, join paths and find the per-user save folder. Reads open a File through
 * FileRef, so a case-insensitive match is tried and the file is released on return. Whole-file
 * writes go through ReplaceFileAtomically or AtomicWriter, each given a follow-up message that
 * names the path. The save folder is the only shared state: GetSaveFolder sets an atomic flag when
 * the system gives no per-user folder and records the folder it found under a mutex, and
 * PerUserFolderMissing and SaveFolderInUse read these from any thread.
 */
#include "Foundation/Files/FileSystem.h"

#include "Foundation/Files/AtomicWriter.h"
#include "Foundation/Report/Report.h"
#include "Foundation/Text/Strings.h"
#include "Foundation/Text/TextEncoding.h"
#include "Platform/FileSystemPlatform.h"

#include <atomic>
#include <mutex>

namespace QOR::FS {
namespace {

// Longest path the engine's saved data and content tools allow, terminating 0 included.
constexpr size_t kMaxPathUnits = 260;

// Set while the system gives no per-user folder; see AtomicWriter.
std::atomic<bool> perUserFolderMissing{false};

// A std::string cannot be atomic, so a mutex guards it and readers get a copy.
std::mutex saveFolderLock;
std::string saveFolderInUse; // guarded by saveFolderLock

bool WriteWholeFile(const std::string& path, std::string_view bytes)
{
    // ReplaceFileAtomically receives this text as the follow-up line of its open-failure warning.
    const std::string followUp = "Could not open file `" + path + "`";
    return ReplaceFileAtomically(path, bytes, followUp.c_str());
}

} // namespace

FileBuffer ReadFileToBuffer(const std::string& path)
{
    // The FileRef releases the file on every return, and destroying the File closes its stream.
    FileRef file = FileRef::Create();
    if (file->Open(path, kOpenRead) != 0)
        return FileBuffer();
    return file->ReadAllToBuffer();
}

bool ReadLines(const std::string& path, std::vector<std::string>& lines)
{
    FileRef file = FileRef::Create();
    if (file->Open(path, kOpenRead) != 0)
        return false;
    std::string text;
    file->ReadAll(text, false);
    // A failed or empty read leaves the text empty, so the call still returns true and adds no
    // lines.
    SplitLines(text.c_str(), lines);
    return true;
}

namespace {

// The bytes of a lines file: each line followed by one line feed.
std::string LinesText(const std::vector<std::string>& lines)
{
    // Sums the sizes first so a single reserve covers the result; {"ab", "c"} gives "ab\nc\n",
    // which is 5 bytes.
    size_t total = 0;
    for (const std::string& line : lines)
        total += line.size() + 1;
    std::string bytes;
    bytes.reserve(total);
    for (const std::string& line : lines) {
        bytes += line;
        bytes += '\n';
    }
    return bytes;
}

} // namespace

bool WriteLines(const std::string& path, const std::vector<std::string>& lines)
{
    return WriteWholeFile(path, LinesText(lines));
}

bool FileHoldsLines(const std::string& path, const std::vector<std::string>& lines)
{
    const std::string bytes = LinesText(lines);
    uint32_t attributes = 0;
    uint64_t size = 0;
    // Only the exact path is checked, and a folder or a size that differs rules out a match before
    // any read. This keeps the byte comparison below to files of the right length.
    if (!Platform::GetPathAttributes(path, attributes, size) || (attributes & kDirectoryAttribute) != 0 ||
        size != bytes.size())
        return false;
    FileRef file = FileRef::Create();
    if (file->Open(path, kOpenRead) != 0)
        return false;
    std::string text;
    file->ReadAll(text, false);
    return text == bytes;
}

bool WriteBytecodeFile(const std::vector<uint8_t>& bytes)
{
    // The working folder's own file, not a per-user one: named absolutely, it is written even while
    // the per-user folder is missing, and replaced on its own, never as part of a save's set (whose
    // journal lies in the per-user folder).
    const std::string folder = Platform::WorkingFolder();
    // With no working folder, the bare name is used relative to the current directory.
    const std::string path = folder.empty() ? std::string("bytecode.dat") : Platform::JoinPath(folder, "bytecode.dat");
    const std::string followUp = "Could not open file `" + path + "`";
    AtomicWriter writer(path, followUp.c_str());
    // Short-circuit order means Commit runs only after the writer opened and every byte was
    // written.
    return writer.IsOpen() && writer.Write(bytes.data(), bytes.size()) && writer.Commit();
}

bool FileExists(const std::string& path)
{
    uint32_t attributes = 0;
    uint64_t size = 0;
    // Tries the exact path first and then the case-insensitive match.
    return Platform::GetPathAttributes(path, attributes, size) ||
           Platform::GetPathAttributes(Platform::FindPathIgnoringCase(path), attributes, size);
}

namespace {

bool ListMatchingEntries(const std::string& folder, const char* pattern, std::vector<DirectoryEntry>& entries)
{
    std::vector<Platform::FolderEntry> found;
    // The case-insensitive retry runs only when the folder as given cannot be listed.
    if (!Platform::ListFolder(folder, pattern, found) &&
        !Platform::ListFolder(Platform::FindPathIgnoringCase(folder), pattern, found))
        return false;
    entries.reserve(entries.size() + found.size());
    for (Platform::FolderEntry& entry : found)
        entries.push_back(DirectoryEntry{std::move(entry.name), entry.attributes});
    return true;
}

} // namespace

bool ListDirectory(const std::string& folder, std::vector<DirectoryEntry>& entries)
{
    // A null pattern lists every entry.
    return ListMatchingEntries(folder, nullptr, entries);
}

bool ListDirectory(const std::string& folder, const std::string& pattern, std::vector<DirectoryEntry>& entries)
{
    return ListMatchingEntries(folder, pattern.c_str(), entries);
}

int FindFiles(const std::string& folder, const std::string& pattern, std::vector<std::string>& files)
{
    // The last separator of the joined text splits it into the searched folder and the pattern,
    // so a pattern may itself name a sub-folder.
    const std::string search = folder + pattern;
    const size_t separator = search.rfind('/');
    std::string searched;
    std::string wildcard = search;
    if (separator != std::string::npos) {
        searched = separator == 0 ? std::string("/") : search.substr(0, separator);
        wildcard = search.substr(separator + 1);
    }
    std::vector<Platform::FolderEntry> found;
    // Unlike ListDirectory, this listing has no case-insensitive retry.
    if (!Platform::ListFolder(searched, wildcard.c_str(), found))
        return 0;
    // Rebuilds a usable path for each file: "saves" gives "saves/name", the root gives "/name",
    // and an empty folder leaves bare names.
    const std::string prefix = searched.empty() ? std::string() : (searched == "/" ? searched : searched + "/");
    for (const Platform::FolderEntry& entry : found) {
        if (!(entry.attributes & Platform::kAttributeDirectory))
            files.push_back(prefix + entry.name);
    }
    // Counts every match, folders included, so the result can exceed the number of paths added.
    return static_cast<int>(found.size());
}

int DeleteFiles(const std::string& folder, const std::string& pattern)
{
    std::vector<std::string> files;
    const int matched = FindFiles(folder, pattern, files);
    for (const std::string& file : files)
        Platform::DeleteFile(file);
    return matched;
}

bool CreateDirectory(const std::string& path)
{
    const uint32_t error = Platform::CreateFolderWithParents(path);
    if (error == 0)
        return true;
    // An existing folder returns false without a report; every other error is reported with its
    // code.
    if (error != Platform::kErrorAlreadyExists)
        ReportError("Cannot create directory `%s`: Error %i", path.c_str(), static_cast<int>(error));
    return false;
}

bool RemoveDirectory(const std::string& path)
{
    const uint32_t error = Platform::RemoveEmptyFolder(path);
    if (error == 0)
        return true;
    ReportWarning("Could not delete directory {%s} (Error %u)", path.c_str(), error);
    return false;
}

bool CopyFile(const std::string& source, const std::string& destination, bool overwrite)
{
    std::string from = source;
    uint32_t attributes = 0;
    uint64_t size = 0;
    // Falls back to the case-insensitive match only when the source as written has no attributes.
    // The warnings still show the name that was given.
    if (!Platform::GetPathAttributes(from, attributes, size))
        from = Platform::FindPathIgnoringCase(source);
    const uint32_t error = Platform::CopyFile(from, destination, overwrite);
    switch (error) {
    case 0:
        return true;
    case Platform::kErrorFileNotFound:
        ReportWarning("Could not copy file {%s} to {%s}: source file not found", source.c_str(), destination.c_str());
        return false;
    case Platform::kErrorPathNotFound:
        ReportWarning("Could not copy file {%s} to {%s}: path not found", source.c_str(), destination.c_str());
        return false;
    case Platform::kErrorAccessDenied:
        ReportWarning("Could not copy file {%s} to {%s}: access denied", source.c_str(), destination.c_str());
        return false;
    default:
        ReportWarning("Could not copy file {%s} to {%s}: windows error %u", source.c_str(), destination.c_str(),
                      error);
        return false;
    }
}

std::string CombinePath(const std::string& folder, const std::string& name)
{
    std::string joined = Platform::JoinPath(folder, name);
    // Length is measured in UTF-16 units against a limit that includes the terminating 0, so 259
    // units pass and 260 fail.
    if (joined.empty() || Utf8ToUtf16(joined).size() >= kMaxPathUnits) {
        ReportWarning("Could not concatenate path {%s / %s}", folder.c_str(), name.c_str());
        return std::string();
    }
    return joined;
}

std::string GetPicturesFolder()
{
    return Platform::PicturesFolder();
}

void CopyToPicturesFolder(const std::string& source, const std::string& name, const std::string& subFolder,
                          bool overwrite)
{
    const std::string pictures = GetPicturesFolder();
    // Without a pictures folder the copy would land in the working directory.
    if (pictures.empty()) {
        ReportWarning("Could not copy file {%s}: there is no pictures folder", source.c_str());
        return;
    }
    const std::string combined = CombinePath(pictures, subFolder);
    if (combined.empty())
        return;
    const std::string folder = combined + "/";
    // The result is ignored because a sub-folder that already exists returns false and still
    // serves.
    CreateDirectory(folder);
    const std::string destination = CombinePath(folder, name);
    if (destination.empty())
        return;
    // The whole source path is lower-cased before the copy.
    CopyFile(ToLower(source), destination, overwrite);
}

std::string GetSaveFolderQuietly(const std::string& publisher, const std::string& gameName)
{
    std::string cause;
    // Builds the same names as GetSaveFolder but changes neither the flag nor SaveFolderInUse.
    return Platform::PerUserDataFolder(RemovePunctuation(publisher), RemovePunctuation(gameName + " " + "Saves"),
                                       cause);
}

std::string GetSaveFolder(const std::string& publisher, const std::string& gameName)
{
    const std::string organisation = RemovePunctuation(publisher);
    const std::string application = RemovePunctuation(gameName + " " + "Saves");
    std::string cause;
    std::string folder = Platform::PerUserDataFolder(organisation, application, cause);
    if (folder.empty()) {
        perUserFolderMissing.store(true);
        {
            const std::lock_guard<std::mutex> hold(saveFolderLock);
            // Clears the recorded folder so SaveFolderInUse does not keep returning a folder the
            // last lookup did not find.
            saveFolderInUse.clear();
        }
        ReportWarning("Could not find the save folder for {%s / %s}: %s", organisation.c_str(), application.c_str(),
                      cause.c_str());
        return std::string();
    }
    // Clears the flag before recording the folder that was found.
    perUserFolderMissing.store(false);
    {
        const std::lock_guard<std::mutex> hold(saveFolderLock);
        saveFolderInUse = folder;
    }
    return folder;
}

bool PerUserFolderMissing()
{
    return perUserFolderMissing.load();
}

std::string SaveFolderInUse()
{
    const std::lock_guard<std::mutex> hold(saveFolderLock);
    return saveFolderInUse;
}

} // namespace QOR::FS
