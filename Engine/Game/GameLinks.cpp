// Installs the Game into the modules below it: the maker of the root scene "/", the running game as
// objects and scenes see it, its named sounds for the effects and its "bytecode.dat" for saved code.

#include "Effects/NamedSounds.h"
#include "Game/Game.h"
#include "Objects/ObjectRegistry.h"
#include "Records/CompiledCode.h"

namespace QOR {
namespace {

bool InstallGameLinks()
{
    ObjectRegistry::SetGameMaker([]() -> Scriptable* { return new Game(); });
    SetGameHostLookup([]() -> GameHost* { return CurrentGame; });
    SetNamedSoundsLookup([]() -> NamedSounds* { return CurrentGame ? CurrentGame->GetNamedSounds() : nullptr; });
    SetCurrentByteCodeFileLookup(
        []() -> const ByteCodeFile* { return CurrentGame ? &CurrentGame->GetByteCodeFile() : nullptr; });
    return true;
}

} // namespace
} // namespace QOR

// Nothing refers to this unit; every program requires this symbol so that the linker keeps it.
extern "C" {
bool qor_game_links = QOR::InstallGameLinks();
}
