#pragma once

#include "Progress/GlobalEventSink.h"
#include "Progress/ProfileFile.h"

#include <string>
#include <string_view>
#include <vector>

namespace QOR {

class AchievementList;
class ResourceManager;

namespace Social {
class IIdentityModule;
}

// The Game's profile operations: the named players, their "profile.xml" with the settings and the
// achievement values, and switching between them. The resource manager keeps the list and the
// folders; this keeps the current profile's name and the settings, and reads and writes the file.
//
// In single-profile mode (the platform keeps one profile per user, as the identity module says)
// creating, deleting and switching do nothing: the game load chooses the one profile.
class Profiles {
public:
    explicit Profiles(AchievementList& achievements) : achievements_(achievements) {}

    // Not owned; without one no profile exists and nothing is read or written.
    void SetResourceManager(ResourceManager* manager) { resources_ = manager; }
    // The module asked about single-profile mode and the user's name; null (the default) means the
    // social layer's current identity module.
    void SetIdentity(Social::IIdentityModule* identity) { identity_ = identity; }
    // Receives "ProfileChanged".
    void SetEventSink(GlobalEventSink sink) { events_ = sink; }
    // What applying the settings does beyond keeping them: the window, the sound groups, the
    // difficulty. The Game installs it.
    using ApplySettings = void (*)(void* context, const ProfileSettings& settings);
    void SetApplySettings(ApplySettings apply, void* context)
    {
        apply_ = apply;
        applyContext_ = context;
    }

    ProfileSettings& Settings() { return settings_; }
    const ProfileSettings& Settings() const { return settings_; }
    const std::string& GetCurrentProfileName() const { return currentName_; }
    void SetCurrentProfileName(std::string name) { currentName_ = std::move(name); }

    bool IsSingleProfileMode() const;
    // The platform user's name in single-profile mode, else the current profile's name.
    std::string GetReadableProfileName() const;

    // Writes the current profile's "profile.xml"; nothing while no profile is current. False when
    // the write failed (reported); the old file is then kept.
    bool SaveProfileData();
    // Reads it over the settings in force, applies them, and raises "ProfileChanged" when the file
    // existed. A damaged file is kept aside with a warning (once: a copy of the same bytes serves) and
    // replaced by the defaults; the profile then starts from the default settings and fresh
    // achievements, as if it had no file. True when a file was read.
    bool LoadProfileData();
    void ApplyProfileSettings();

    // A new profile starts with fresh achievements and the settings in force, and becomes current.
    // A name that exists already switches to that profile and keeps what it has.
    void CreateProfile(std::string_view name);
    // Refused with "Cannot delete only profile" for the last one; deleting the current profile
    // switches to the first one left.
    void DeleteProfile(std::string_view name);
    // Switching to an unknown profile is refused with a warning and changes nothing.
    void SetCurrentProfile(std::string_view name);
    bool ProfileExists(std::string_view name) const;
    std::vector<std::string> GetProfileList() const;

private:
    Social::IIdentityModule& Identity() const;
    // The current profile's "profile.xml"; empty while there is none.
    std::string ProfileFilePath() const;

    AchievementList& achievements_;
    ResourceManager* resources_ = nullptr;      // not owned
    Social::IIdentityModule* identity_ = nullptr; // not owned
    GlobalEventSink events_;
    ApplySettings apply_ = nullptr;
    void* applyContext_ = nullptr;
    ProfileSettings settings_;
    std::string currentName_;
};

} // namespace QOR
