/*
 * Writes and reads the text of a save journal. JournalText lays out the first line, one line per
 * entry with length-prefixed paths, and an end line holding the entry count and a CRC-32 of every
 * byte before it. ParseJournal reads that text back with LineReader and checks each field and each
 * path, through IsJournalPath and IsTemporaryOf, as it goes. It returns true only after the end
 * line's count and checksum both match, so a caller gets either a whole, well-formed journal or
 * false with the reason in `why`.
 */
#include "Foundation/Files/SaveJournal.h"

#include "Platform/FileSystemPlatform.h"

#include <array>
#include <cstdio>

namespace QOR::FS {
namespace {

// The newline is part of the compared text, so a first line with anything after the version is no
// journal.
constexpr std::string_view kFirstLine = "QOR save journal 1\n";
// Longer than any path a file system takes.
constexpr size_t kLongestPath = 4096;

// Builds at compile time the usual 256-entry table for byte-wise CRC-32, each entry being its
// index run through eight shift steps.
constexpr std::array<uint32_t, 256> MakeCrcTable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}

constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

// A byte count before the path lets a path hold blanks, colons or newlines: "a b" is written as
// "3:a b".
void AppendPath(std::string& out, const std::string& path)
{
    out += std::to_string(path.size());
    out += ':';
    out += path;
}

std::string Hex(uint32_t value)
{
    // Eight hex digits plus the terminating NUL, in lowercase, which HexNumber requires on
    // reading.
    char text[9];
    std::snprintf(text, sizeof text, "%08x", value);
    return text;
}

// Reads the fields of one line, each after one blank.
class LineReader {
public:
    explicit LineReader(std::string_view text) : text_(text) {}

    // Matches only the exact bytes at the cursor and moves past them; on a mismatch the cursor
    // stays put, so the next alternative is tried from the same place.
    bool Word(std::string_view word)
    {
        if (text_.compare(at_, word.size(), word) != 0)
            return false;
        at_ += word.size();
        return true;
    }
    bool Blank() { return Word(" "); }
    bool Number(uint64_t& value, uint64_t largest)
    {
        const size_t start = at_;
        value = 0;
        // Written without leading zeros: one text for one journal.
        if (at_ + 1 < text_.size() && text_[at_] == '0' && text_[at_ + 1] >= '0' && text_[at_ + 1] <= '9')
            return false;
        // The test before each digit refuses a value above `largest` without overflowing: with
        // largest 4096, after 409 the digit 7 gives (4096 - 7) / 10 = 408 < 409, so 4097 is
        // refused while 4096 passes. A lone "0" is accepted, and no digits at all returns false.
        while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9' && at_ - start < 20) {
            const uint64_t digit = uint64_t(text_[at_] - '0');
            if (digit > largest || value > (largest - digit) / 10)
                return false;
            value = value * 10 + digit;
            ++at_;
        }
        return at_ > start;
    }
    // Takes exactly eight lowercase hex digits, as Hex writes them; an uppercase digit or a short
    // field fails.
    bool HexNumber(uint32_t& value)
    {
        value = 0;
        for (int i = 0; i < 8; ++i, ++at_) {
            if (at_ >= text_.size())
                return false;
            const char c = text_[at_];
            const uint32_t digit = c >= '0' && c <= '9' ? uint32_t(c - '0') : c >= 'a' && c <= 'f' ? uint32_t(c - 'a' + 10) : 16;
            if (digit == 16)
                return false;
            value = value << 4 | digit;
        }
        return true;
    }
    bool Path(std::string& path)
    {
        uint64_t length = 0;
        // The length is capped at kLongestPath and must not exceed what is left of the text, so
        // substr never reaches past the end.
        if (!Number(length, kLongestPath) || !Word(":") || text_.size() - at_ < length)
            return false;
        path.assign(text_.substr(at_, size_t(length)));
        at_ += size_t(length);
        return true;
    }
    size_t Position() const { return at_; }
    bool AtEnd() const { return at_ == text_.size(); }

private:
    std::string_view text_;
    size_t at_ = 0;
};

// The folder part of a relative path ("" for a name in the journal's own folder).
std::string_view FolderOf(std::string_view path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

std::string_view NameOf(std::string_view path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Whether `folder` is `inner` or a folder above it (both relative, "" being the journal's folder).
bool IsFolderOrAbove(std::string_view folder, std::string_view inner)
{
    // An empty folder is the journal's own folder, above everything. Otherwise the prefix must end
    // at a slash, so "a" is above "a/b" but not above "ab/c".
    if (folder.empty() || folder == inner)
        return true;
    return inner.size() > folder.size() && inner.compare(0, folder.size(), folder) == 0 &&
           inner[folder.size()] == '/';
}

bool IsTemporaryOf(const JournalEntry& entry)
{
    // The temporary must be a valid journal path, lie in the target's folder or one above it, and
    // have a name the platform parses back to the target's file name: for target "p/s.dat" it may
    // lie in "p" or "".
    if (!IsJournalPath(entry.temporary) || !IsFolderOrAbove(FolderOf(entry.temporary), FolderOf(entry.path)))
        return false;
    std::string target;
    long processId = 0;
    return Platform::ParseTemporaryName(std::string(NameOf(entry.temporary)), target, processId) &&
           target == NameOf(entry.path);
}

// Stores the reason and returns false, so each refusal is one return statement.
bool Refuse(std::string& why, const char* reason)
{
    why = reason;
    return false;
}

} // namespace

uint32_t Crc32(std::string_view bytes, uint32_t crc)
{
    // Inverting before and after lets a call continue an earlier one: Crc32(b, Crc32(a)) equals
    // the CRC of a followed by b.
    crc = ~crc;
    for (const char c : bytes)
        crc = kCrcTable[(crc ^ static_cast<unsigned char>(c)) & 0xFFu] ^ (crc >> 8);
    return ~crc;
}

bool IsJournalPath(std::string_view path)
{
    if (path.empty() || path.size() > kLongestPath || path.front() == '/')
        return false;
    size_t start = 0;
    // Splits at each slash, with `start` stepping one past the last part to end the loop. An empty
    // part refuses "a//b" and "a/", so only relative paths without "." or ".." parts pass.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        const std::string_view part = path.substr(start, end - start);
        if (part.empty() || part == "." || part == ".." || part.find('\0') != std::string_view::npos)
            return false;
        start = end + 1;
    }
    return true;
}

std::string JournalText(const std::vector<JournalEntry>& entries)
{
    std::string text(kFirstLine);
    for (const JournalEntry& entry : entries) {
        switch (entry.kind) {
        case JournalEntry::Kind::MakeFolder:
            text += "folder ";
            AppendPath(text, entry.path);
            break;
        case JournalEntry::Kind::Replace:
            text += "replace ";
            AppendPath(text, entry.temporary);
            text += ' ';
            AppendPath(text, entry.path);
            text += ' ' + std::to_string(entry.size) + ' ' + Hex(entry.checksum);
            break;
        case JournalEntry::Kind::Delete:
            text += "delete ";
            AppendPath(text, entry.path);
            break;
        case JournalEntry::Kind::RemoveFolder:
            text += "rmdir ";
            AppendPath(text, entry.path);
            break;
        }
        text += '\n';
    }
    // The checksum covers the first line and every entry line, the same bytes ParseJournal hashes
    // up to the end line's start.
    const uint32_t checksum = Crc32(text);
    text += "end " + std::to_string(entries.size()) + ' ' + Hex(checksum) + '\n';
    return text;
}

bool ParseJournal(std::string_view text, std::vector<JournalEntry>& entries, std::string& why)
{
    entries.clear();
    if (text.size() > kLargestJournal)
        return Refuse(why, "it is too large");
    if (text.substr(0, kFirstLine.size()) != kFirstLine)
        return Refuse(why, "it is no save journal");
    LineReader line(text);
    line.Word(kFirstLine);
    for (;;) {
        // The offset where this line starts; for the end line it bounds the bytes the checksum
        // covers.
        const size_t start = line.Position();
        if (line.AtEnd())
            return Refuse(why, "it ends before its last line");
        JournalEntry entry;
        if (line.Word("end ")) {
            uint64_t count = 0;
            uint32_t checksum = 0;
            // Passing entries.size() as the largest count refuses a larger count as a damaged
            // line, and a smaller one fails the match below. Any bytes after the end line also
            // count as damage.
            if (!line.Number(count, entries.size()) || !line.Blank() || !line.HexNumber(checksum) ||
                !line.Word("\n") || !line.AtEnd())
                return Refuse(why, "its last line is damaged");
            if (count != entries.size() || checksum != Crc32(text.substr(0, start)))
                return Refuse(why, "its checksum does not match");
            return true;
        }
        bool read = false;
        if (line.Word("folder ")) {
            entry.kind = JournalEntry::Kind::MakeFolder;
            read = line.Path(entry.path);
        } else if (line.Word("replace ")) {
            entry.kind = JournalEntry::Kind::Replace;
            uint64_t size = 0;
            // The size is read over the whole 64-bit range and only then compared with
            // kLargestSavedFile, so a too-large file gets its own reason instead of "a line is
            // damaged".
            read = line.Path(entry.temporary) && line.Blank() && line.Path(entry.path) && line.Blank() &&
                   line.Number(size, UINT64_MAX) && line.Blank() && line.HexNumber(entry.checksum);
            entry.size = size;
            if (read && size > kLargestSavedFile)
                return Refuse(why, "it names a file larger than any save");
        } else if (line.Word("delete ")) {
            entry.kind = JournalEntry::Kind::Delete;
            read = line.Path(entry.path);
        } else if (line.Word("rmdir ")) {
            entry.kind = JournalEntry::Kind::RemoveFolder;
            read = line.Path(entry.path);
        }
        // An unknown first word leaves `read` false. A line cut off by the end of the text is
        // reported as an early end, and anything else as damage.
        if (!read || !line.Word("\n"))
            return Refuse(why, line.AtEnd() ? "it ends before its last line" : "a line is damaged");
        // Each entry is checked as soon as it is read, so a single bad path refuses the whole
        // journal.
        if (!IsJournalPath(entry.path))
            return Refuse(why, "it names a path outside its folder");
        if (entry.kind == JournalEntry::Kind::Replace && !IsTemporaryOf(entry))
            return Refuse(why, "it names a temporary file that does not belong to its target");
        entries.push_back(std::move(entry));
    }
}

} // namespace QOR::FS
