#include "Graphics/ProfileList.h"

namespace QOR::ProfileList {
namespace {

bool IsControl(unsigned char c)
{
    return c < 0x20 || c == 0x7F;
}

} // namespace

bool IsValidName(std::string_view name)
{
    if (name.empty() || name == "." || name == ".." || name.size() > kLongestName)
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
        const size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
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
