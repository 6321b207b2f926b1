#include "Objects/Game.h"

#include "Foundation/Report/Report.h"

namespace QOR {

Game* CurrentGame = nullptr;
bool SkipNextFrameTime = false;

Game::Game()
{
    SetDefaults();
    ClearDirty();
}

Game::~Game()
{
    byteCodeFile_.Unmap();
    if (CurrentGame == this)
        CurrentGame = nullptr;
}

void Game::BlockInput()
{
    ++blockInputCounter_;
    // Unless the cursor is held, it goes back to "default_cursor" here once the Game's cursors
    // exist; while input is blocked no hover changes it.
}

void Game::UnblockInput()
{
    if (--blockInputCounter_ < 0)
        blockInputCounter_ = 0;
}

void Game::SetSoundVolume(const char* name, float volume)
{
    GetNamedSounds()->SetSoundVolume(name ? name : "", volume);
}

bool Game::IsSoundPlaying(const char* name)
{
    return GetNamedSounds()->IsSoundPlaying(name ? name : "");
}

void Game::AddLoadedSceneMemory(uint64_t bytes)
{
    const uint64_t room = UINT64_MAX - loadedSceneMemory_;
    loadedSceneMemory_ += bytes < room ? bytes : room;
}

void Game::SubtractLoadedSceneMemory(uint64_t bytes)
{
    loadedSceneMemory_ -= bytes < loadedSceneMemory_ ? bytes : loadedSceneMemory_;
}

} // namespace QOR
