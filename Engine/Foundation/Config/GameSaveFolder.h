#pragma once

#include <string>

namespace QOR::FS {

// The per-user save folder (FS::GetSaveFolder) of the configured cvPublisherName and cvGameName.
std::string GetSaveFolder();
// The same without the warning and without changing PerUserFolderMissing (FS::GetSaveFolderQuietly).
std::string GetSaveFolderQuietly();

} // namespace QOR::FS
