#include "Scripting/DataRootPath.h"

#include "Foundation/Report/Report.h"
#include "Game/Game.h"
#include "Platform/FileSystemPlatform.h"
#include "Resources/ResourceManager.h"

namespace QOR::Scripting {

bool IsBelowDataRoot(const std::string& path, const std::string& dataRoot, const std::string& workingFolder)
{
    if (path.empty() || path.front() == '/')
        return false;
    const std::string full = Platform::JoinPath(workingFolder, path);
    std::string root = Platform::JoinPath(workingFolder, dataRoot.empty() ? std::string(".") : dataRoot);
    if (root == ".")
        root.clear();
    if (!root.empty() && root.back() != '/')
        root += '/';
    // A relative result that still climbs out of the working folder is outside whatever the root is.
    if (full == ".." || full.rfind("../", 0) == 0 || full == ".")
        return false;
    return full.size() > root.size() && full.compare(0, root.size(), root) == 0;
}

bool IsBelowFolder(const std::string& path, const std::string& folder, const std::string& workingFolder)
{
    if (path.empty() || folder.empty())
        return false;
    if (path.front() != '/')
        return IsBelowDataRoot(path, folder, workingFolder);
    std::string root = Platform::JoinPath(workingFolder, folder);
    if (root.empty() || root.front() != '/')
        return false; // a relative folder holds no absolute path the working folder cannot place
    if (root.back() != '/')
        root += '/';
    const std::string full = Platform::JoinPath(std::string(), path);
    return full.size() > root.size() && full.compare(0, root.size(), root) == 0;
}

namespace {

// Whether the file the file layer would open for `path` (a path IsBelowFolder accepted for
// `folder`) really lies below the folder once every symbolic link on the way is followed: a link
// inside the data folder that leads out of it would otherwise hand its target to the script. The
// file layer finds a path's components ignoring case, so the path judged is the one it would find.
bool StaysBelowFolder(const std::string& path, const std::string& folder, const std::string& workingFolder)
{
    const std::string root = Platform::ResolveLinks(Platform::JoinPath(workingFolder, folder));
    if (path.empty())
        return false;
    // Not joined lexically: the system takes "link/.." as the link target's parent, and so must this.
    const std::string asOpened = path.front() == '/' ? path : workingFolder + "/" + path;
    const std::string full = Platform::ResolveLinks(Platform::FindPathIgnoringCase(asOpened));
    if (root.empty() || full.empty())
        return false;
    const std::string prefix = root.back() == '/' ? root : root + "/";
    return full.size() > prefix.size() && full.compare(0, prefix.size(), prefix) == 0;
}

bool IsReallyBelowFolder(const std::string& path, const std::string& folder, const std::string& workingFolder)
{
    return IsBelowFolder(path, folder, workingFolder) && StaysBelowFolder(path, folder, workingFolder);
}

} // namespace

std::string ScriptDataRoot()
{
    const ResourceManager* manager = CurrentGame != nullptr ? CurrentGame->GetResourceManager() : nullptr;
    return manager != nullptr ? manager->GetDataRoot() : std::string("data/");
}

bool ScriptMayReadFile(const char* function, const char* path)
{
    const std::string root = ScriptDataRoot();
    const std::string working = Platform::WorkingFolder();
    if (path != nullptr && IsBelowDataRoot(path, root, working) && StaysBelowFolder(path, root, working))
        return true;
    ReportWarning("%s reads only files below the data folder `%s`; `%s` is refused", function, root.c_str(),
        path != nullptr ? path : "");
    return false;
}

bool ScriptMayReadContentFile(const char* function, const std::string& name)
{
    const ResourceManager* manager = CurrentGame != nullptr ? CurrentGame->GetResourceManager() : nullptr;
    const std::string root = ScriptDataRoot();
    const std::string path = manager != nullptr ? manager->GetResourcePath(name) : root + name;
    if (IsReallyBelowFolder(path, root, Platform::WorkingFolder()))
        return true;
    ReportWarning("%s reads only files below the data folder `%s`; `%s` is refused", function, root.c_str(), path.c_str());
    return false;
}

bool ScriptMayCopyFile(const std::string& path)
{
    const std::string root = ScriptDataRoot();
    const std::string working = Platform::WorkingFolder();
    const ResourceManager* manager = CurrentGame != nullptr ? CurrentGame->GetResourceManager() : nullptr;
    const std::string userFolder = manager != nullptr ? manager->GetSavesFolder() : std::string();
    if ((IsBelowDataRoot(path, root, working) && StaysBelowFolder(path, root, working)) ||
        IsReallyBelowFolder(path, userFolder, working))
        return true;
    ReportWarning("CopyToMyPictures copies only files below the data folder `%s` or the player's game folder; "
                  "`%s` is refused",
        root.c_str(), path.c_str());
    return false;
}

} // namespace QOR::Scripting
