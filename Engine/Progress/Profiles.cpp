#include "Progress/Profiles.h"

#include "Foundation/Report/Report.h"
#include "Graphics/ResourceManager.h"
#include "Progress/AchievementList.h"
#include "Social/SocialManager.h"
#include "Social/SocialModules.h"

namespace QOR {

Social::IIdentityModule& Profiles::Identity() const
{
    return identity_ ? *identity_ : Social::CurrentIdentity();
}

bool Profiles::IsSingleProfileMode() const
{
    return Identity().IsSingleProfileMode();
}

std::string Profiles::GetReadableProfileName() const
{
    return IsSingleProfileMode() ? Identity().GetUserName() : currentName_;
}

std::string Profiles::ProfileFilePath() const
{
    // Without a per-user folder the profile folder would be the working directory.
    if (!resources_ || resources_->GetCurrentProfile().empty() || resources_->GetSavesFolder().empty())
        return std::string();
    return resources_->GetProfileFolder() + "profile.xml";
}

bool Profiles::SaveProfileData()
{
    const std::string path = ProfileFilePath();
    if (path.empty())
        return true;
    return WriteProfileFile(path, settings_, achievements_.GetAchievements());
}

bool Profiles::LoadProfileData()
{
    bool read = false;
    const std::string path = ProfileFilePath();
    if (!path.empty()) {
        std::string reason;
        switch (ReadProfileFile(path, settings_, achievements_.MutableAchievements(), &reason)) {
        case ProfileFileRead::Read:
            read = true;
            break;
        case ProfileFileRead::Missing:
            break;
        case ProfileFileRead::Damaged: {
            // The file holds the player's progress in a form we cannot read; the next save must not
            // replace it before someone has seen it.
            const std::string copy = KeepDamagedFileAside(path);
            ReportWarning("Profile file {%s} is damaged (%s); it was kept as {%s}, and the profile starts "
                          "from the default settings",
                path.c_str(), reason.c_str(), copy.empty() ? "(no copy could be made)" : copy.c_str());
            settings_ = ProfileSettings();
            achievements_.RestoreDefinitions();
            break;
        }
        }
    }
    ApplyProfileSettings();
    if (read)
        events_.Raise("ProfileChanged", Property(currentName_));
    return read;
}

void Profiles::ApplyProfileSettings()
{
    if (apply_)
        apply_(applyContext_, settings_);
}

void Profiles::SetCurrentProfile(std::string_view name)
{
    if (!IsSingleProfileMode()) {
        if (name == currentName_) {
            LoadProfileData();
            return;
        }
        if (!resources_ || !resources_->SetCurrentProfile(name))
            return;
        currentName_ = std::string(name);
    }
    if (!LoadProfileData())
        SaveProfileData();
}

void Profiles::CreateProfile(std::string_view name)
{
    if (IsSingleProfileMode() || !resources_)
        return;
    if (resources_->FindProfile(name) >= 0) {
        // Made again by a script that did not look first: the player's achievements stay.
        SetCurrentProfile(name);
        return;
    }
    if (!resources_->CreateProfile(name) || !resources_->SetCurrentProfile(name))
        return;
    achievements_.ResetAchievements();
    SaveProfileData();
    SetCurrentProfile(name);
}

void Profiles::DeleteProfile(std::string_view name)
{
    if (IsSingleProfileMode() || !resources_)
        return;
    if (GetProfileList().size() < 2) {
        ReportWarning("Cannot delete only profile");
        return;
    }
    if (!resources_->DeleteProfile(name))
        return;
    if (name == currentName_) {
        const std::vector<std::string> left = GetProfileList();
        if (!left.empty())
            SetCurrentProfile(left.front());
    }
}

bool Profiles::ProfileExists(std::string_view name) const
{
    if (IsSingleProfileMode())
        return name == currentName_;
    return resources_ && resources_->FindProfile(name) >= 0;
}

std::vector<std::string> Profiles::GetProfileList() const
{
    if (IsSingleProfileMode())
        return {currentName_};
    return resources_ ? resources_->GetProfiles() : std::vector<std::string>();
}

} // namespace QOR
