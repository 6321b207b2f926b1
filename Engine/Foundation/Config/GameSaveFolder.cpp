#include "Foundation/Config/GameSaveFolder.h"

#include "Foundation/Config/CVars.h"
#include "Foundation/Files/FileSystem.h"

namespace QOR::FS {

std::string GetSaveFolder()
{
    return GetSaveFolder(cvPublisherName.ToString(), cvGameName.ToString());
}

std::string GetSaveFolderQuietly()
{
    return GetSaveFolderQuietly(cvPublisherName.ToString(), cvGameName.ToString());
}

} // namespace QOR::FS
