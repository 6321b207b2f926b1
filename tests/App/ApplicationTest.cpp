#include "App/Application.h"
#include "App/ApplicationGameCalls.h"
#include "Foundation/Renderer/EventPump.h"
#include "Foundation/Renderer/Projection.h"
#include "Foundation/Renderer/Renderer.h"
#include "Game/Game.h"
#include "Social/ResultCallback.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace QOR {
namespace {

// ---- environment options ------------------------------------------------------------------------

std::map<std::string, std::string>* gEnvironment = nullptr;

const char* LookUp(const char* name)
{
    auto found = gEnvironment->find(name);
    return found == gEnvironment->end() ? nullptr : found->second.c_str();
}

TEST(EnvironmentOptions, EachOptionIsReadAsTheGameExpects)
{
    struct Case {
        const char* what;
        std::map<std::string, std::string> environment;
        EnvironmentOptions expected;
    };
    auto with = [](auto change) {
        EnvironmentOptions options;
        change(options);
        return options;
    };
    const Case cases[] = {
        {"nothing set", {}, EnvironmentOptions{}},
        {"data root", {{"qorroot", "games/other/"}}, with([](auto& o) { o.dataRootOverride = "games/other/"; })},
        {"verbose exactly true", {{"verbose", "true"}}, with([](auto& o) { o.verbose = true; })},
        {"verbose in capitals is not true", {{"verbose", "TRUE"}}, EnvironmentOptions{}},
        {"preview exactly true", {{"preview", "true"}}, with([](auto& o) { o.preview = true; })},
        {"preview 1 is not true", {{"preview", "1"}}, EnvironmentOptions{}},
        {"preview size", {{"previewres", "1024;768"}}, with([](auto& o) {
             o.previewWidth = 1024.0f;
             o.previewHeight = 768.0f;
         })},
        {"a size without the semicolon changes only the width", {{"previewres", "800"}},
            with([](auto& o) { o.previewWidth = 800.0f; })},
        {"a size that is no number changes nothing", {{"previewres", "wide;tall"}}, EnvironmentOptions{}},
        {"sizes no window can have keep the defaults", {{"previewres", "1e30;nan"}}, EnvironmentOptions{}},
        {"negative and zero sizes keep the defaults", {{"previewres", "-640;0"}}, EnvironmentOptions{}},
        {"a forced language", {{"forcedlang", "de"}}, with([](auto& o) {
             o.languageForced = true;
             o.forcedLanguage = "de";
         })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::map<std::string, std::string> environment = c.environment;
        gEnvironment = &environment;
        EnvironmentOptions read;
        ReadEnvironmentOptions(&LookUp, read);
        EXPECT_EQ(read.dataRootOverride, c.expected.dataRootOverride);
        EXPECT_EQ(read.verbose, c.expected.verbose);
        EXPECT_EQ(read.preview, c.expected.preview);
        EXPECT_EQ(read.previewWidth, c.expected.previewWidth);
        EXPECT_EQ(read.previewHeight, c.expected.previewHeight);
        EXPECT_EQ(read.languageForced, c.expected.languageForced);
        EXPECT_EQ(read.forcedLanguage, c.expected.forcedLanguage);
    }
    gEnvironment = nullptr;
}

TEST(EnvironmentOptions, VerboseAbsentTurnsAnEarlierTrueOff)
{
    std::map<std::string, std::string> environment;
    gEnvironment = &environment;
    EnvironmentOptions options;
    options.verbose = true;
    ReadEnvironmentOptions(&LookUp, options);
    EXPECT_FALSE(options.verbose);
    gEnvironment = nullptr;
}

// ---- time steps ---------------------------------------------------------------------------------

TEST(FrameStep, StepsAreCutToOneSecondSkippedAfterPausesAndNeverNegative)
{
    struct Case {
        const char* what;
        uint64_t last;
        uint64_t now;
        bool skip;
        int64_t step;
    };
    const Case cases[] = {
        {"a plain frame", 1000, 1016, false, 16},
        {"no time passed", 500, 500, false, 0},
        {"a stall of 5 seconds gives exactly one second", 1000, 6000, false, 1000},
        {"exactly one second stays", 0, 1000, false, 1000},
        {"after a resume, a save or a scene wait", 1000, 6000, true, 0},
        {"a tick count that went back", 6000, 1000, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uint64_t last = c.last;
        bool skip = c.skip;
        EXPECT_EQ(NextFrameStep(c.now, last, skip), c.step);
        EXPECT_EQ(last, c.now);
        EXPECT_FALSE(skip);
    }
}

// ---- scene memory budget ------------------------------------------------------------------------

TEST(SceneMemoryBudget, ThreeEighthsAboveHalfAGigabyteWithinTheLimits)
{
    constexpr uint64_t MiB = 1024 * 1024;
    constexpr uint64_t GiB = 1024 * MiB;
    constexpr uint64_t minimum = 256 * MiB;
    constexpr uint64_t maximum = 1 * GiB;
    struct Case {
        const char* what;
        uint64_t configured;
        uint64_t physical;
        uint64_t budget;
    };
    const Case cases[] = {
        {"1 GiB: 192 MiB raised to the minimum", 0, 1 * GiB, minimum},
        {"4 GiB: 1344 MiB lowered to the maximum", 0, 4 * GiB, maximum},
        {"2 GiB: 576 MiB as it is", 0, 2 * GiB, 576 * MiB},
        {"less than 512 MiB counts as none", 0, 256 * MiB, minimum},
        {"unknown memory", 0, 0, minimum},
        {"a configured limit is used unchanged", 100 * MiB, 64 * GiB, 100 * MiB},
        {"the largest memory does not overflow", 0, UINT64_MAX, maximum},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SceneMemoryBudget(c.configured, c.physical, minimum, maximum), c.budget);
    }
    // Without a maximum in the way the product is exact even near the top of the range.
    EXPECT_EQ(SceneMemoryBudget(0, UINT64_MAX, 0, UINT64_MAX), (UINT64_MAX - 536870912) / 8 * 3);
}

// ---- data root ----------------------------------------------------------------------------------

const std::vector<std::string>* gExisting = nullptr;

bool Exists(const std::string& path)
{
    for (const std::string& existing : *gExisting)
        if (existing == path)
            return true;
    return false;
}

TEST(DataRoot, OverrideThenTheShortNameLowerCasedThenTheDefault)
{
    struct Case {
        const char* what;
        std::string override;
        std::vector<std::string> existing;
        std::string root;
    };
    const Case cases[] = {
        {"the override wins", "other/", {"./mygame/"}, "other/"},
        {"an override without a separator gets one", "/games/other", {}, "/games/other/"},
        {"the short name's folder, lower-cased", "", {"./mygame/"}, "./mygame/"},
        {"no such folder", "", {}, "Gloamwick/"},
        {"only the lower-cased name counts", "", {"./MyGame/"}, "Gloamwick/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gExisting = &c.existing;
        EXPECT_EQ(ChooseDataRoot(c.override, "MyGame", &Exists), c.root);
    }
    gExisting = nullptr;
}

// ---- SDL's log ----------------------------------------------------------------------------------

TEST(SDLLog, CategoriesAreNamedByNumber)
{
    const std::pair<int, const char*> cases[] = {{0, "Application"}, {1, "Error"}, {2, "Assert"}, {3, "System"},
        {4, "Audio"}, {5, "Video"}, {6, "Render"}, {7, "Input"}, {8, "Test"}, {9, "Other"}, {19, "Other"},
        {-1, "Other"}};
    for (const auto& [category, name] : cases)
        EXPECT_STREQ(SDLLogCategoryName(category), name) << category;
}

// ---- application events, pause and resume --------------------------------------------------------

std::vector<uint32_t> gTyped;
std::vector<std::string> gCursors;

class ApplicationEvents : public ::testing::Test {
protected:
    void SetUp() override
    {
        gTyped.clear();
        gCursors.clear();
        GameCalls() = DefaultGameCalls();
        GameCalls().queueCharacter = [](Game&, uint32_t codePoint) { gTyped.push_back(codePoint); };
        GameCalls().setCursor = [](Game&, const char* name, bool forceHardware) {
            gCursors.push_back(std::string(name) + (forceHardware ? " (hardware)" : ""));
        };
        application.SetGame(&game);
        SkipNextFrameTime = false;
    }
    void TearDown() override { GameCalls() = DefaultGameCalls(); }

    void Deliver(std::vector<uint32_t> codes)
    {
        renderer.AppEvents() = std::move(codes);
        application.HandleAppEvents();
        EXPECT_TRUE(renderer.AppEvents().empty());
    }

    Renderer renderer; // no window: only its list of pumped events is used
    Game game;
    Application application;
};

TEST_F(ApplicationEvents, LosingTheFocusPausesAndRegainingItDoesNot)
{
    Deliver({kAppEventFocusLost});
    EXPECT_FALSE(application.IsActive());
    EXPECT_TRUE(application.IsOverlayShown());
    EXPECT_EQ(gCursors, std::vector<std::string>{"default_cursor (hardware)"});

    Deliver({kAppEventFocusGained, kAppEventRestored, kAppEventResized, kAppEventMouseUp});
    EXPECT_FALSE(application.IsActive());
    EXPECT_TRUE(application.IsOverlayShown());
    EXPECT_FALSE(application.IsQuitRequested());
}

TEST_F(ApplicationEvents, AQuitWhilePausedResumesFirst)
{
    Deliver({kAppEventFocusLost});
    Deliver({kAppEventQuit});
    EXPECT_TRUE(application.IsActive());
    EXPECT_FALSE(application.IsOverlayShown());
    EXPECT_TRUE(application.IsQuitRequested());
    EXPECT_TRUE(SkipNextFrameTime);
}

TEST_F(ApplicationEvents, OnlyCharacterCodesReachTheGamesQueue)
{
    Deliver({MakeCharacterEvent('a'), kAppEventMouseUp, MakeCharacterEvent(0x00E9), kAppEventFocusGained,
        MakeCharacterEvent(0x20AC), kAppEventResized});
    EXPECT_EQ(gTyped, (std::vector<uint32_t>{'a', 0x00E9, 0x20AC}));
}

TEST_F(ApplicationEvents, ResumingSkipsTheTimeSpentPaused)
{
    application.Pause();
    EXPECT_FALSE(SkipNextFrameTime);
    application.Resume();
    EXPECT_TRUE(application.IsActive());
    EXPECT_FALSE(application.IsOverlayShown());
    EXPECT_TRUE(SkipNextFrameTime);
}

TEST_F(ApplicationEvents, ThePlatformOverlayOpeningPausesTheApplicationItNames)
{
    Social::ResultCallback record;
    Application::OnOverlayActivated(&application, record, 331, "anything", "detail", 7);
    EXPECT_FALSE(application.IsActive());
    EXPECT_TRUE(application.IsOverlayShown());
}

// ---- the overlay's buttons ----------------------------------------------------------------------

// One frame of the pointer over three buttons laid out as the overlay lays them: the bottom at y 300,
// the middle at 200, the top at 100, each 100 x 50 at x 100.
struct Frame {
    int32_t x;
    int32_t y;
    uint32_t down;
};

int32_t RunButtons(OverlayPointer& pointer, const Frame& frame, bool bottomEnabled, OverlayButtonLook looks[3])
{
    // An identity letterbox: window pixels are design units.
    Letterbox box;
    box.farRight = 2000.0f;
    box.farBottom = 2000.0f;
    BeginOverlayFrame(pointer, float(frame.x), float(frame.y), frame.down, box);
    int32_t clicked = 0;
    const float ys[3] = {300.0f, 200.0f, 100.0f};
    for (int32_t id = 1; id <= 3; ++id)
        if (OverlayButton(pointer, id, Point{100.0f, ys[id - 1]}, Point{100.0f, 50.0f}, id != 1 || bottomEnabled,
                looks[id - 1]))
            clicked = id;
    EndOverlayFrame(pointer);
    return clicked;
}

TEST(PauseOverlayButtons, AClickIsAPressAndAReleaseOnTheSameButton)
{
    struct Case {
        const char* what;
        std::vector<Frame> frames;
        bool bottomEnabled;
        int32_t clicked; // in the last frame; no earlier frame clicks
    };
    const Case cases[] = {
        {"press and release on the top button", {{150, 120, 0}, {150, 120, 1}, {150, 120, 0}}, true, 3},
        {"press on the top, release on the bottom", {{150, 120, 1}, {150, 320, 1}, {150, 320, 0}}, true, 0},
        {"a press begun outside every button dragged onto one", {{20, 20, 1}, {150, 120, 1}, {150, 120, 0}}, true,
            0},
        {"a press on the top released beside it", {{150, 120, 1}, {250, 120, 0}}, true, 0},
        {"the bottom button while saving is disabled", {{150, 320, 1}, {150, 320, 0}}, false, 0},
        {"the bottom button while enabled", {{150, 320, 1}, {150, 320, 0}}, true, 1},
        {"the right edge belongs to the next pixel", {{200, 120, 1}, {200, 120, 0}}, true, 0},
        {"the left and top edges belong to the button", {{100, 100, 1}, {100, 100, 0}}, true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OverlayPointer pointer;
        OverlayButtonLook looks[3];
        for (size_t i = 0; i < c.frames.size(); ++i) {
            const int32_t clicked = RunButtons(pointer, c.frames[i], c.bottomEnabled, looks);
            EXPECT_EQ(clicked, i + 1 == c.frames.size() ? c.clicked : 0) << "frame " << i;
        }
    }
}

TEST(PauseOverlayButtons, LooksFollowTheHoverAndThePress)
{
    OverlayPointer pointer;
    OverlayButtonLook looks[3];
    RunButtons(pointer, {150, 120, 0}, false, looks);
    EXPECT_TRUE(looks[2].highlighted);
    EXPECT_EQ(looks[2].offset.x, -1.0f); // hovered
    EXPECT_FALSE(looks[0].highlighted);
    EXPECT_EQ(looks[0].alpha, 0.5f); // disabled bottom button
    EXPECT_EQ(looks[2].alpha, 1.0f);

    RunButtons(pointer, {150, 120, 1}, false, looks);
    EXPECT_TRUE(looks[2].highlighted);
    EXPECT_EQ(looks[2].offset.x, 1.0f); // pressed
    EXPECT_EQ(looks[2].offset.y, 1.0f);

    // A disabled button never highlights, even under a press.
    RunButtons(pointer, {150, 320, 0}, false, looks);
    RunButtons(pointer, {150, 320, 1}, false, looks);
    EXPECT_FALSE(looks[0].highlighted);
    EXPECT_EQ(looks[0].offset.x, 0.0f);
}

TEST(PauseOverlayButtons, APressOutsideTheLetterboxedPictureIsNoPress)
{
    // A window with bars of 100 pixels at the left and the right; the picture maps 1:1 after them.
    Letterbox box;
    box.offsetX = 100.0f;
    box.farRight = 900.0f;
    box.farBottom = 600.0f;
    OverlayPointer pointer;
    BeginOverlayFrame(pointer, 50.0f, 300.0f, 1, box);
    EXPECT_EQ(pointer.mouseDown, 0u);
    EXPECT_EQ(pointer.mouseX, -50);
    BeginOverlayFrame(pointer, 150.0f, 300.0f, 1, box);
    EXPECT_EQ(pointer.mouseDown, 1u);
    EXPECT_EQ(pointer.mouseX, 50);
    EXPECT_EQ(pointer.mouseY, 300);
    EndOverlayFrame(pointer);
    EXPECT_EQ(pointer.active, -1); // began away from every button
}

} // namespace
} // namespace QOR

namespace QOR {
namespace {

TEST(ApplicationGameCalls, PausingForcesTheSystemCursorOnlyForThatCall)
{
    Game game;
    for (bool setting : {false, true}) {
        game.SetUseHardwareCursors(setting);
        DefaultGameCalls().setCursor(game, "default_cursor", true);
        EXPECT_EQ(game.GetUseHardwareCursors(), setting);
    }
}

} // namespace
} // namespace QOR
