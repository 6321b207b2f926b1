#pragma once

#include <string>

namespace QOR::Scripting {

// Whether a path a script gives lies below the data root, "." and ".." resolved without asking the
// file system: a relative path (taken from `workingFolder`, as the file layer opens it) that ends
// up inside `dataRoot` and is not the root itself. Saved games carry code, so a script must not
// reach the player's other files through the engine.
bool IsBelowDataRoot(const std::string& path, const std::string& dataRoot, const std::string& workingFolder);

// Whether a path, relative (taken from `workingFolder`) or absolute, ends up below `folder` once
// "." and ".." are resolved, without being the folder itself. An empty folder holds nothing.
bool IsBelowFolder(const std::string& path, const std::string& folder, const std::string& workingFolder);

// The folder scripts read below: the current Game's data root, or "data/" before there is one.
std::string ScriptDataRoot();

// Whether a script may read the file `path` through the script function `function` (LoadTextFile,
// loadfile, dofile): only below the data root. A refusal is warned, naming the path.
bool ScriptMayReadFile(const char* function, const char* path);

// Whether a script may have the engine read the content file `name` (a path below the data root, as
// the resource manager names files) through the script function `function`: only when it leads to
// a file below the data root, symbolic links followed. A refusal is warned, naming the path.
bool ScriptMayReadContentFile(const char* function, const std::string& name);

// Whether CopyToMyPictures may copy the file at `path` (the path as it is opened): below the data
// root, or below the per-user folder where the game keeps its profiles and pictures it took. A
// refusal is warned, naming the path.
bool ScriptMayCopyFile(const std::string& path);

} // namespace QOR::Scripting
