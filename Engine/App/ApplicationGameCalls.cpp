#include "App/ApplicationGameCalls.h"

#include "Foundation/Files/FileSystem.h"
#include "Game/Game.h"
#include "GameText/LanguageChoice.h"
#include "Resources/ResourceManager.h"
#include "Social/SocialManager.h"

namespace QOR {
namespace {

void LoadGame(Game& game, bool useSavedState)
{
    game.LoadGame(useSavedState);
}

void ExitGame(Game& game)
{
    game.ExitGame();
}

void Update(Game& game, double timeStep)
{
    game.Update(timeStep);
}

void Draw(Game& game)
{
    game.Draw();
}

void SetResolution(Game& game, int32_t width, int32_t height, bool fullscreen)
{
    game.SetResolution(width, height, fullscreen);
}

// The overlay's pause shows the cursor as the system's whatever the profile says, and leaves the
// setting as it found it.
void SetCursor(Game& game, const char* name, bool forceHardware)
{
    const bool useHardware = game.GetUseHardwareCursors();
    if (forceHardware)
        game.SetUseHardwareCursors(true);
    game.SetCursor(name);
    game.SetUseHardwareCursors(useHardware);
}

void SetLanguage(Game& game, const std::string& code)
{
    game.SetLanguage(code);
}

// The first of the player's preferred languages (the platform account's, else the system's) that the
// game has a translation table for, else the default.
void ChooseLanguage(Game& game)
{
    const ResourceManager* resources = game.GetResourceManager();
    const std::string code = ChooseLanguageCode(Social::CurrentIdentity().GetPreferredLanguages(),
        GetDefaultLanguage(), [resources](const std::string& candidate) {
            return resources != nullptr && FS::FileExists(resources->GetResourcePath(TranslationFileName(candidate)));
        });
    game.SetLanguage(code);
}

std::string CurrentLanguage(const Game& game)
{
    return game.GetLanguage();
}

void ExitToMainMenu(Game& game)
{
    game.ExitToMainMenu();
}

void QueueCharacter(Game& game, uint32_t codePoint)
{
    game.QueueTypedCharacter(codePoint);
}

bool EndGameRequested(const Game& game)
{
    return game.GetEndGame();
}

} // namespace

ApplicationGameCalls DefaultGameCalls()
{
    ApplicationGameCalls calls;
    calls.loadGame = &LoadGame;
    calls.exitGame = &ExitGame;
    calls.update = &Update;
    calls.draw = &Draw;
    calls.setResolution = &SetResolution;
    calls.setCursor = &SetCursor;
    calls.setLanguage = &SetLanguage;
    calls.chooseLanguage = &ChooseLanguage;
    calls.currentLanguage = &CurrentLanguage;
    calls.exitToMainMenu = &ExitToMainMenu;
    calls.queueCharacter = &QueueCharacter;
    calls.endGameRequested = &EndGameRequested;
    return calls;
}

ApplicationGameCalls& GameCalls()
{
    static ApplicationGameCalls calls = DefaultGameCalls();
    return calls;
}

} // namespace QOR
