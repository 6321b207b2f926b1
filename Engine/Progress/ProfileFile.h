#pragma once

#include "Progress/AchievementList.h"

#include <string>
#include <string_view>

namespace QOR {

// The player's settings a profile keeps, with their defaults.
struct ProfileSettings {
    bool fullscreen = true;
    int difficulty = 1; // DifficultyLevel::Normal
    float musicVolume = 0.5f;
    float globalSoundVolume = 0.5f;
    bool useHardwareCursors = true;
};

// "profile.xml": the achievement list, always, then each setting that differs from its default.
std::string ProfileFileText(const ProfileSettings& settings, const AchievementEntries& achievements);
// Replaces the file as a whole; false, after a warning, when the old file was kept.
bool WriteProfileFile(const std::string& path, const ProfileSettings& settings, const AchievementEntries& achievements);

enum class ProfileFileRead {
    Missing, // no file: nothing changed
    Read,    // the fields present were read; settings absent keep the values they had
    Damaged, // not a profile record: nothing changed, `reason` says why
};

// Reads the record over the values given: the achievement list is replaced when the file has one,
// settings absent from it keep their values, and settings out of range are brought into it (volumes
// to 0..1, a volume that is no number to its default, the difficulty to Easy..Hard).
ProfileFileRead ReadProfileText(std::string_view text, ProfileSettings& settings, AchievementEntries& achievements,
    std::string* reason = nullptr);
ProfileFileRead ReadProfileFile(const std::string& path, ProfileSettings& settings, AchievementEntries& achievements,
    std::string* reason = nullptr);

// Copies a damaged file beside itself under a name no earlier copy has ("profile.xml.damaged",
// then "profile.xml.damaged-2" and so on), so that the next save cannot replace it unseen; a copy
// holding the same bytes already serves. The name of the copy; empty when none could be made.
std::string KeepDamagedFileAside(const std::string& path);

} // namespace QOR
