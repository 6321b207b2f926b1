#include "Resources/ProfileList.h"

#include "Foundation/Config/SaveMarks.h"
#include "Foundation/Files/SaveJournal.h"
#include "Platform/FileSystemPlatform.h"

namespace QOR::ProfileList {
namespace {

bool IsControl(unsigned char c)
{
    return c < 0x20 || c == 0x7F;
}

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const char x = a[i] >= 'A' && a[i] <= 'Z' ? char(a[i] - 'A' + 'a') : a[i];
        if (x != b[i])
            return false;
    }
    return true;
}

// A name the saves folder itself uses: its own files (ASCII case ignored, as a save folder copied
// from a case-insensitive disk would have them) and the form of the temporary files of any write.
bool IsReservedName(std::string_view name)
{
    for (const std::string_view reserved : {kListFileName, std::string_view(FS::kJournalName),
             SaveMarks::kKeyFileName, SaveMarks::kMarksFileName}) {
        if (EqualIgnoringAsciiCase(name, reserved))
            return true;
    }
    std::string target;
    long processId = 0;
    return Platform::ParseTemporaryName(std::string(name), target, processId);
}

} // namespace

bool IsValidName(std::string_view name)
{
    if (name.empty() || name == "." || name == ".." || name.size() > kLongestName || IsReservedName(name))
        return false;
    for (char c : name) {
        if (c == '/' || c == '\\' || IsControl(static_cast<unsigned char>(c)))
            return false;
    }
    return true;
}

size_t Parse(std::string_view text, std::vector<std::string>& profiles, std::string& current)
{
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        const size_t next = end == std::string_view::npos ? text.size() : end + 1;
        if (end == std::string_view::npos)
            end = text.size();
        // A list saved by a Windows editor ends its lines with CR LF: the CR belongs to the line end
        // (no name may hold one).
        if (end > start && text[end - 1] == '\r')
            --end;
        lines.push_back(text.substr(start, end - start));
        start = next;
    }
    profiles.clear();
    current.clear();
    size_t refused = 0;
    if (lines.empty())
        return refused;
    // An empty last line is the usual "no current profile", not a refused name.
    const std::string_view last = lines.back();
    lines.pop_back();
    if (IsValidName(last))
        current = last;
    else if (!last.empty())
        ++refused;
    profiles.reserve(lines.size());
    for (std::string_view line : lines) {
        if (IsValidName(line))
            profiles.emplace_back(line);
        else
            ++refused;
    }
    return refused;
}

std::string Printable(std::string_view name)
{
    std::string printable(name);
    for (char& c : printable) {
        if (IsControl(static_cast<unsigned char>(c)))
            c = '?';
    }
    return printable;
}

} // namespace QOR::ProfileList
