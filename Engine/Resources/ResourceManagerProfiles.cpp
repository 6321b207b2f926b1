// The resource manager's file paths of saved and defined state, and the player profiles.
#include "Resources/ResourceManager.h"

#include "Foundation/Config/GameSaveFolder.h"
#include "Foundation/Config/PreviewMode.h"
#include "Foundation/Files/AtomicWriter.h"
#include "Foundation/Files/FileSystem.h"
#include "Foundation/Lifetime/Typeable.h"
#include "Foundation/Report/Report.h"
#include "Resources/ProfileList.h"

#include <algorithm>

namespace QOR {
namespace {

constexpr uint32_t kGameTypeCode = MakeTypeCode("GAME");

// The warning for a name no profile folder may have, with its control characters made visible.
void WarnRefusedName(std::string_view name)
{
    ReportWarning("Profile name `%s` is not allowed.", ProfileList::Printable(name).c_str());
}

// The list file's lines: the profiles, then the current one.
std::vector<std::string> ProfileListLines(const std::vector<std::string>& profiles, const std::string& current)
{
    std::vector<std::string> lines = profiles;
    lines.push_back(current);
    return lines;
}

} // namespace

// ---- Saved state and definition files ----

std::string ResourceManager::GetSceneFilePath(uint32_t flags, const Scriptable* scriptable, std::string_view path) const
{
    std::string scenePath = path.empty() && scriptable != nullptr ? TheObjectPaths().PathOf(*scriptable) : std::string(path);
    const bool writing = (flags & FS::kOpenWrite) != 0;
    if (writing || useSavedState_) {
        std::string flattened = scenePath;
        std::replace(flattened.begin(), flattened.end(), '/', '-');
        std::string saved = profileFolder_ + "scene" + flattened + "save.xml";
        if (writing || FS::FileExists(saved))
            return saved;
    }
    const bool isGame = scriptable != nullptr ? TheObjectPaths().EntryOf(scriptable)->GetTypeableType() == kGameTypeCode : scenePath == "/";
    if (isGame)
        return GetResourcePath(PreviewMode ? "game.preview" : "game.xml");
    return GetResourcePath("Scenes" + scenePath + (PreviewMode ? "scene.preview" : "scene.xml"));
}

FS::FileRef ResourceManager::OpenSceneFile(uint32_t flags, const Scriptable* scriptable, std::string_view path) const
{
    FS::FileRef file = FS::FileRef::Create();
    const std::string filePath = GetSceneFilePath(flags, scriptable, path);
    if ((flags & 3) == FS::kOpenRead || (flags & 3) == 3) {
        file->Open(filePath, flags);
        return file;
    }
    ReportWarning("Scene file {%s} is written whole by the serializer, not opened for writing", filePath.c_str());
    return file;
}

// ---- Profiles ----

std::string ResourceManager::GetUserDirectory(std::string_view profileName)
{
    if (!profileName.empty() && !ProfileList::IsValidName(profileName)) {
        WarnRefusedName(profileName);
        return std::string();
    }
    const std::string saves = FS::GetSaveFolder();
    if (saves.empty() || profileName.empty())
        return saves;
    return saves + std::string(profileName) + "/";
}

int ResourceManager::FindProfile(std::string_view name) const
{
    const auto found = std::find(profiles_.begin(), profiles_.end(), name);
    return found != profiles_.end() ? int(found - profiles_.begin()) : -1;
}

bool ResourceManager::CreateProfile(std::string_view name)
{
    if (!ProfileList::IsValidName(name)) {
        WarnRefusedName(name);
        return false;
    }
    const std::string text(name);
    if (FindProfile(name) >= 0) {
        ReportWarning("Profile `%s` already exists.", text.c_str());
        return false;
    }
    profiles_.push_back(text);
    // The folder and the list that names it land together. Without a saves folder the profile
    // lives in memory only: the folder would land in the working directory.
    FS::FileReplacementSet set;
    if (!savesFolder_.empty())
        FS::CreatePerUserFolder(savesFolder_ + text + "/");
    SaveProfileList();
    set.Commit();
    return true;
}

bool ResourceManager::DeleteProfile(std::string_view name)
{
    const int index = FindProfile(name);
    if (index < 0) {
        ReportWarning("Profile `%s` does not exist.", ProfileList::Printable(name).c_str());
        return false;
    }
    const std::string text(name);
    profiles_.erase(profiles_.begin() + index);
    // The folder goes with its name in the list, or neither does. Only names that are plain folder
    // names ever enter the list, so this folder lies inside the saves folder and the pattern matches
    // its own files only.
    FS::FileReplacementSet set;
    if (!savesFolder_.empty() && ProfileList::IsValidName(text)) {
        const std::string folder = savesFolder_ + text + "/";
        FS::DeletePerUserFiles(folder, "*");
        FS::RemovePerUserFolder(folder);
    }
    if (currentProfile_ == text) {
        currentProfile_.clear();
        profileFolder_ = savesFolder_;
    }
    SaveProfileList();
    set.Commit();
    return true;
}

bool ResourceManager::SetCurrentProfile(std::string_view name)
{
    if (FindProfile(name) < 0) {
        ReportWarning("Profile `%s` does not exist.", ProfileList::Printable(name).c_str());
        return false;
    }
    currentProfile_ = std::string(name);
    profileFolder_ = savesFolder_.empty() ? savesFolder_ : savesFolder_ + currentProfile_ + "/";
    // Every load of a game chooses its profile again, most often the one the list names already: a
    // list that holds these very bytes is left as it is rather than replaced durably by the same.
    if (!savesFolder_.empty() &&
        FS::FileHoldsLines(savesFolder_ + std::string(ProfileList::kListFileName),
            ProfileListLines(profiles_, currentProfile_)))
        return true;
    SaveProfileList();
    return true;
}

void ResourceManager::LoadProfileList()
{
    profiles_.clear();
    currentProfile_.clear();
    if (savesFolder_.empty())
        return;
    const std::string path = savesFolder_ + std::string(ProfileList::kListFileName);
    if (!FS::FileExists(path)) {
        FS::CreateDirectory(savesFolder_);
        SaveProfileList();
        return;
    }
    // The file layer warns when the list cannot be read; no profile is known then.
    const FS::FileBuffer text = FS::ReadFileToBuffer(path);
    if (!text)
        return;
    const size_t refused =
        ProfileList::Parse(std::string_view(text.Data(), text.Size()), profiles_, currentProfile_);
    if (refused > 0) {
        ReportWarning("Profile list {%s} holds %zu names that cannot be profile folders; they are left out",
            path.c_str(), refused);
    }
}

bool ResourceManager::SaveProfileList()
{
    if (savesFolder_.empty())
        return false;
    return FS::WriteLines(savesFolder_ + std::string(ProfileList::kListFileName),
        ProfileListLines(profiles_, currentProfile_));
}

} // namespace QOR
