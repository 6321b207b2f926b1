#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The player profiles' list file, "profile_list.txt": one name per line, each line ended by a line
// feed, the last line naming the current profile (possibly empty). Names come from players, scripts
// and a file anyone can edit, and each becomes a folder name, so the names that cannot safely be one
// are refused.
namespace QOR::ProfileList {

// Longest profile name in bytes: the longest folder name the file system allows.
constexpr size_t kLongestName = 255;
// The list's own name in the saves folder.
inline constexpr std::string_view kListFileName = "profile_list.txt";

// False for a name that is empty, "." or "..", holds a path separator ("/" or "\"), a control
// character (a carriage return included) or a NUL, is longer than kLongestName bytes, or is a name
// the saves folder itself uses: "profile_list.txt", the save journal's name, the key and the marks
// of this installation's saves (all with any ASCII case) and the form of a temporary file
// ("<name>.tmp<digits>-<digits>"). A folder of such a name would block every later save.
bool IsValidName(std::string_view name);

// Splits the text at each line feed (a final piece without one counts when not empty), a carriage
// return before it belonging to the line end; the last line becomes the current profile, the others
// the profiles. Names IsValidName refuses are left out (an invalid current profile becomes "");
// returns how many names were left out.
size_t Parse(std::string_view text, std::vector<std::string>& profiles, std::string& current);

// The name with every control character shown as "?", for messages.
std::string Printable(std::string_view name);

} // namespace QOR::ProfileList
