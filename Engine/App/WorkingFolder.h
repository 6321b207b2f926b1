#pragma once

#include <string>
#include <vector>

// The files a game's working folder must hold for the engine to start: "data/" with the
// configuration scripts and the pictures of the loading screen and the pause overlay. They are
// looked for before anything starts, so that a folder that is not a game's is named for what it
// lacks rather than failing later on whatever needed the first missing file.

namespace QOR {

struct RequiredFile {
    std::string path;    // relative to the working folder
    std::string purpose; // what the engine uses it for
};

// Every required file, in the order the engine uses them.
const std::vector<RequiredFile>& RequiredWorkingFolderFiles();

// The required files that `exists` does not find, in the same order.
std::vector<RequiredFile> MissingWorkingFolderFiles(bool (*exists)(const std::string& path));

// The fatal report's text for the missing files: each with what it is for, and where to run from.
std::string MissingWorkingFolderFilesText(const std::vector<RequiredFile>& missing);

} // namespace QOR
