#include "Scripting/DataRootPath.h"

#include "Platform/FileSystemPlatform.h"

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

} // namespace QOR::Scripting
