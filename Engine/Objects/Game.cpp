#include "Objects/Game.h"

namespace QOR {

Game* CurrentGame = nullptr;

Game::Game()
{
    SetActive(true);
}

Game::~Game()
{
    byteCodeFile_.Unmap();
    if (CurrentGame == this)
        CurrentGame = nullptr;
}

} // namespace QOR
