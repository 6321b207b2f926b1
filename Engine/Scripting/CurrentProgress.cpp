#include "Scripting/CurrentProgress.h"

#include "Game/Game.h"
#include "Progress/ProgressLayer.h"

namespace QOR::Scripting {

ProgressLayer* CurrentProgress()
{
    Game* game = CurrentGame;
    return game != nullptr ? ProgressLayer::Of(*game) : nullptr;
}

Typeable* FindTaskByPath(const char* path)
{
    ProgressLayer* progress = CurrentProgress();
    return progress != nullptr && path != nullptr ? progress->FindTask(path) : nullptr;
}

Typeable* FindAchievementByName(const char* name)
{
    ProgressLayer* progress = CurrentProgress();
    return progress != nullptr && name != nullptr ? progress->GetAchievement(name) : nullptr;
}

} // namespace QOR::Scripting
