#pragma once

namespace QOR {

class ProgressLayer;
class Typeable;

namespace Scripting {

// The running Game's progress layer (tasks, achievements, profiles, hints); null without a Game or
// before the layer is installed.
ProgressLayer* CurrentProgress();

// The lookups of a string given where a task node or an achievement is wanted: a "/"-separated
// path of IDs from a top-level task, and an achievement's name. Null when nothing has that name.
Typeable* FindTaskByPath(const char* path);
Typeable* FindAchievementByName(const char* name);

} // namespace Scripting
} // namespace QOR
