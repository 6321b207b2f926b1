#pragma once

// The guide's smallest game, played through the game executable, with a start that continues the
// saved game every time. Include it after every other header: it includes Xlib (PlayedGame.h).

#include "PlayedGame.h"

namespace QOR::TestPlay {

inline constexpr GameLooks kFirstGame{"First Game", 800.0, 600.0};

// Every start continues the saved game of the player's profile (the first one, without a save, starts
// from the definitions) and says what the bell's label shows then.
inline constexpr const char* kContinuingStart = R"(
function InitializeGame()
    Game:SetCVar("cvVSync", true)
    if not Continued then
        Continued = true
        if not Game:ProfileExists("Player") then
            Game:CreateProfile("Player")
        end
        Game:SetCurrentProfile("Player")
        Game:LoadGame(true)
        return
    end
    Game:SetSaveDisabled(false)
    print("Continued: " .. Object.GetLabelUTF8Text("/Belfry/bell"))
end
)";

class ContinuingFirstGame : public PlayedGame {
protected:
    ContinuingFirstGame() : PlayedGame(kFirstGame, QOR_SOURCE_DIR "/docs/first-game") {}

    void SetUp() override
    {
        PlayedGame::SetUp();
        const fs::path script = game / "firstgame" / "script" / "main.lua";
        FileTests::WriteBytes(script.string(), FileTests::ReadBytes(script.string()) + kContinuingStart);
    }
};

} // namespace QOR::TestPlay
