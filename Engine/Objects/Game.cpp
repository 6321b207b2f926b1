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
    if (!name)
        name = "";
    if (namedSounds_)
        namedSounds_->SetSoundVolume(name, volume);
    else
        ReportWarning("Could not find sound `%s`", name);
}

bool Game::IsSoundPlaying(const char* name)
{
    if (!name)
        name = "";
    if (namedSounds_)
        return namedSounds_->IsSoundPlaying(name);
    ReportWarning("Could not find sound `%s`", name);
    return false;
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
