#pragma once

#include <string>

namespace QOR::Scripting {

// Whether a path a script gives lies below the data root, "." and ".." resolved without asking the
// file system: a relative path (taken from `workingFolder`, as the file layer opens it) that ends
// up inside `dataRoot` and is not the root itself. Saved games carry code, so a script must not
// reach the player's other files through the engine.
bool IsBelowDataRoot(const std::string& path, const std::string& dataRoot, const std::string& workingFolder);

} // namespace QOR::Scripting
