#pragma once

#include <string>

// Folder arithmetic on path text alone, as the commits of per-user files need it: no file system
// is asked.
namespace QOR::FS {

// The path without trailing separators ("/" stays "/").
inline std::string WithoutTrailingSeparator(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// The folder part of a path without a trailing separator: "" for a bare name, "/" for a name at the
// root.
inline std::string ParentFolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return std::string();
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

} // namespace QOR::FS
