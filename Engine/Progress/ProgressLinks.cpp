// Installs the progress layer into the Game below it: every new Game gets one.

#include "Game/Game.h"
#include "Progress/ProgressLayer.h"

#include <memory>

namespace QOR {
namespace {

bool InstallProgressLinks()
{
    Game::SetProgressMaker([](Game& game) -> std::unique_ptr<GameProgress> { return std::make_unique<ProgressLayer>(game); });
    return true;
}

} // namespace
} // namespace QOR

// Nothing refers to this unit; every program requires this symbol so that the linker keeps it.
extern "C" {
bool qor_progress_links = QOR::InstallProgressLinks();
}
