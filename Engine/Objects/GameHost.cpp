#include "Objects/GameHost.h"

namespace QOR {
namespace {

// Constant-initialised, so an installation from another unit's dynamic initialiser holds in any order.
constinit GameHostLookup gameHostLookup = nullptr;

} // namespace

bool SkipNextFrameTime = false;

GameHost* CurrentGameHost()
{
    return gameHostLookup ? gameHostLookup() : nullptr;
}

void SetGameHostLookup(GameHostLookup lookup)
{
    gameHostLookup = lookup;
}

} // namespace QOR
