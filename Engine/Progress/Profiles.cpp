#include "Progress/Profiles.h"

#include "Foundation/Files/AtomicWriter.h"
#include "Foundation/Report/Report.h"
#include "Progress/AchievementList.h"
#include "Resources/ResourceManager.h"
#include "Social/SocialManager.h"
#include "Social/SocialModules.h"

namespace QOR {
namespace {

// The changes of a profile operation as one set, committed however the operation ends: what it
// changed in memory lands on disk together or not at all.
class OperationSet {
public:
    OperationSet() = default;
    OperationSet(const OperationSet&) = delete;
    OperationSet& operator=(const OperationSet&) = delete;
    ~OperationSet() { set_.Commit(); }

private:
    FS::FileReplacementSet set_;
};

} // namespace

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
            // The file holds the player's progress in a form we cannot read: it is kept aside for
            // someone to see, and only then replaced by the defaults, the copy and the new file as one,
            // so that the next start (or Continue) reads a whole file instead of copying it again.
            const OperationSet set;
            const std::string copy = KeepDamagedFileAside(path);
            ReportWarning("Profile file {%s} is damaged (%s); it was kept as {%s}, and the profile starts "
                          "from the default settings",
                path.c_str(), reason.c_str(), copy.empty() ? "(no copy could be made)" : copy.c_str());
            settings_ = ProfileSettings();
            achievements_.RestoreDefinitions();
            // Without a copy the damaged file is the only one there is: it stays.
            if (!copy.empty())
                SaveProfileData();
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
    // The list naming the profile and the profile's first file land together.
    const OperationSet set;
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
    {
        // The folder, the list and the profile's first file land together; the switch below reads
        // the file back, so it comes after the commit.
        const OperationSet set;
        if (!resources_->CreateProfile(name) || !resources_->SetCurrentProfile(name))
            return;
        achievements_.ResetAchievements();
        SaveProfileData();
    }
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
    // The profile's folder goes together with the switch to another profile.
    const OperationSet set;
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
