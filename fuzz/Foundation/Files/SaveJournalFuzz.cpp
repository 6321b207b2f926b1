// Feeds arbitrary bytes to the reader of the save journal, the file the next start follows to finish
// a save cut short: it must never crash, and what it accepts must name only paths below the journal's
// folder and temporary files of their own targets, and must write out and read back the same.
#include "Foundation/Files/SaveJournal.h"
#include "FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The same path rule the reader promises, checked on its own: no absolute path, no empty, "." or
// ".." component, no NUL.
bool StaysBelow(const std::string& path)
{
    if (path.empty() || path[0] == '/' || path.find('\0') != std::string::npos)
        return false;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string part = path.substr(start, end - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        start = end + 1;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    using QOR::FS::JournalEntry;
    JournalEntry folder;
    folder.kind = JournalEntry::Kind::MakeFolder;
    folder.path = "Player 2";
    JournalEntry profile;
    profile.kind = JournalEntry::Kind::Replace;
    profile.path = "Player 2/profile.xml";
    profile.temporary = "profile.xml.tmp4242-7";
    profile.size = 335;
    profile.checksum = 0xc3e72cef;
    JournalEntry list;
    list.kind = JournalEntry::Kind::Replace;
    list.path = "profile_list.txt";
    list.temporary = "profile_list.txt.tmp4242-8";
    list.size = 30;
    list.checksum = 0x12345678;
    JournalEntry gone;
    gone.kind = JournalEntry::Kind::Delete;
    gone.path = "Player 1/scene-save.xml";
    JournalEntry empty;
    empty.kind = JournalEntry::Kind::RemoveFolder;
    empty.path = "Player 1";
    QOR::Fuzz::WriteSeedsIfAsked({
        QOR::Fuzz::BytesOf(QOR::FS::JournalText({folder, profile, list})),
        QOR::Fuzz::BytesOf(QOR::FS::JournalText({gone, empty, list})),
        QOR::Fuzz::BytesOf(QOR::FS::JournalText({})),
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<QOR::FS::JournalEntry> entries;
    std::string why;
    if (!QOR::FS::ParseJournal(text, entries, why)) {
        if (why.empty())
            std::abort();
        return 0;
    }
    for (const QOR::FS::JournalEntry& entry : entries) {
        if (!StaysBelow(entry.path))
            std::abort();
        if (entry.kind == QOR::FS::JournalEntry::Kind::Replace) {
            if (!StaysBelow(entry.temporary))
                std::abort();
            // The temporary file is named after its target, in the target's folder or one above it.
            const size_t slash = entry.path.rfind('/');
            const std::string name = slash == std::string::npos ? entry.path : entry.path.substr(slash + 1);
            const size_t temporarySlash = entry.temporary.rfind('/');
            const std::string temporaryFolder =
                temporarySlash == std::string::npos ? std::string() : entry.temporary.substr(0, temporarySlash);
            const std::string temporaryName =
                temporarySlash == std::string::npos ? entry.temporary : entry.temporary.substr(temporarySlash + 1);
            if (temporaryName.compare(0, name.size() + 4, name + ".tmp") != 0)
                std::abort();
            if (!temporaryFolder.empty() && entry.path.compare(0, temporaryFolder.size() + 1, temporaryFolder + "/") != 0)
                std::abort();
        }
    }
    // What was read writes out as exactly the text read.
    if (QOR::FS::JournalText(entries) != text)
        std::abort();
    return 0;
}
