#pragma once

#include <cstdint>
#include <string>

namespace QOR {

class Game;

// The Game operations the application frame drives: loading, the frame, the exit road, the window
// size, the language, the cursor and the pause overlay's buttons. The frame reaches them only through
// this table, so that tests can put their own in place; an empty entry is skipped (for the exit, the
// frame's own ending runs instead). The defaults are the Game's own operations. Main thread only.
struct ApplicationGameCalls {
    // Loads the game's content; `useSavedState` false at start-up.
    void (*loadGame)(Game& game, bool useSavedState) = nullptr;
    // Saves and destroys the game side, then ends the process; must not return.
    void (*exitGame)(Game& game) = nullptr;
    void (*update)(Game& game, double timeStep) = nullptr;
    void (*draw)(Game& game) = nullptr;
    // Width and height 0: a size chosen from the desktop.
    void (*setResolution)(Game& game, int32_t width, int32_t height, bool fullscreen) = nullptr;
    void (*setLanguage)(Game& game, const std::string& code) = nullptr;
    void (*chooseLanguage)(Game& game) = nullptr;
    // The current language code; empty when the Game has none yet.
    std::string (*currentLanguage)(const Game& game) = nullptr;
    // Sets the named cursor; `forceHardware` as if the Game's hardware-cursor setting were on.
    void (*setCursor)(Game& game, const char* name, bool forceHardware) = nullptr;
    void (*exitToMainMenu)(Game& game) = nullptr;
    // A typed character for the Game's text input.
    void (*queueCharacter)(Game& game, uint32_t codePoint) = nullptr;
    // The Game asks for the program to end (its EndGame flag).
    bool (*endGameRequested)(const Game& game) = nullptr;
};

// The table in use; starts with the defaults.
ApplicationGameCalls& GameCalls();
// The defaults, for tests that changed the table.
ApplicationGameCalls DefaultGameCalls();

} // namespace QOR
