// A saved game is shared between players, and the code of its handlers runs as the save is read.
// Code that gives the globals a metatable whose __index raises or never ends, and takes away a
// function the engine looks up, is met by the engine's own lookups right after it, outside any
// protected call: played through the game executable, the continued game goes on, and a quit ends
// it as an orderly end of the same game would.
#include "Foundation/Files/FileSystemTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

// Last: it includes Xlib, whose macros would rename what the headers above declare.
#include "ContinuingFirstGame.h"

namespace QOR {
namespace {

namespace fs = std::filesystem;

class HostileSave : public TestPlay::ContinuingFirstGame {
protected:
    // Writes the belfry's save as `saved` holds it, with a handler of the scene itself whose code
    // runs `source` while the save is read.
    void PutCodeInTheSave(const fs::path& file, std::string saved, const std::string& source)
    {
        const std::string none = "<EventHandlers></>";
        const size_t at = saved.find(none);
        ASSERT_NE(at, std::string::npos);
        saved.replace(at, none.size(),
            "<EventHandlers><elements count=\"1\"><e><EventHandler><EventName><![CDATA[Hostile]]></><Code>"
            "<SourceCode><![CDATA[" + source + " return function() end]]></></></></></></>");
        FileTests::WriteBytes(file.string(), saved);
        // A save from elsewhere keeps none of its code; taken for this installation's own (its key
        // made anew adopts every save in the folder), the code runs and meets the engine's lookups.
        for (const fs::path& key : UserFiles("save_key.bin"))
            fs::remove(key);
    }
};

TEST_F(HostileSave, MetamethodsOfTheGlobalsDoNotStopTheContinuedGame)
{
    // The belfry is saved at the end only once a frame has made it dirty: the quit waits for the
    // frames the cases below wait for too.
    const int64_t orderlyMs = TimeAnOrderlyEnd("Continued: ", 3);
    ASSERT_GE(orderlyMs, 0) << Output();
    const std::vector<fs::path> saves = UserFiles("scene-Belfry-save.xml");
    ASSERT_EQ(saves.size(), 1u);
    const std::string saved = FileTests::ReadBytes(saves[0].string());
    // No script runs when the quit comes: the engine adds no wait of its own to the end.
    const int64_t limitMs = QuitLimitMs(orderlyMs, 0);

    const struct {
        const char* name;
        const char* metamethod;
    } cases[] = {
        {"raising", "function(t, k) error('no global ' .. tostring(k)) end"},
        {"looping", "function() while true do end end"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(PutCodeInTheSave(saves[0], saved,
            std::string("InitializeGame = nil setmetatable(_G, {__index = ") + c.metamethod + "})"));
        Start();
        ASSERT_TRUE(Expect("The scripts define no function InitializeGame")) << Output();
        ASSERT_TRUE(display.FindGameWindow()) << Output();
        ASSERT_TRUE(display.WaitForFrames(3)) << Output();
        ExpectAnOrderlyQuitWithin(limitMs, orderlyMs);
    }
}

} // namespace
} // namespace QOR
