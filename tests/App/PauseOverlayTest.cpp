#include "App/Application.h"
#include "App/ApplicationGameCalls.h"
#include "Foundation/Renderer/EventPump.h"
#include "Foundation/Renderer/MouseSequences.h"
#include "Foundation/Renderer/Renderer.h"
#include "Foundation/Renderer/RendererTestSupport.h"
#include "Game/Game.h"
#include "TestDisplay.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace QOR {
namespace {

// The test programs of this folder run side by side and share "data/": each writes the pictures
// under a name of its own and renames them into place, so that another process loading them in
// between sees the whole old picture or the whole new one (the same bytes), never a cut one.
void WritePicture(const fs::path& path, int width, int height)
{
    fs::create_directories(path.parent_path());
    fs::path ownCopy = path;
    ownCopy += ".tmp" + std::to_string(getpid());
    ASSERT_TRUE(RendererTest::WritePng(ownCopy, width, height, 4, std::vector<uint8_t>(size_t(width) * size_t(height) * 4, 0xFF)));
    std::error_code error;
    fs::rename(ownCopy, path, error);
    ASSERT_FALSE(error) << path << ": " << error.message();
}

int gMainMenuCalls = 0;

// The overlay as the paused game shows it, in a real window: the pictures come from "data/" in the
// test's working folder, with a language folder of this process's own holding only the panel.
class PauseOverlayDrawing : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string reason = TestSupport::NoDisplayReason();
        if (!reason.empty())
            GTEST_SKIP() << reason;
        language = "t" + std::to_string(getpid());
        WritePicture("data/white.jpg", 8, 8);
        WritePicture("data/ps_bg.png", 400, 300);
        WritePicture("DataLocal/" + language + "/ps_bg.png", 100, 80);
        for (int button = 0; button < 3; ++button)
            for (int state = 0; state < 2; ++state)
                WritePicture("data/ps_button" + std::to_string(button) + std::to_string(state) + ".png",
                    200 + 20 * button, 50);
        renderer = std::make_unique<Renderer>();
        renderer->settings.loadingImagePath.clear();
        RendererParams params;
        params.title = "QOR pause overlay test";
        renderer->Init(params);
        ASSERT_TRUE(renderer->HasWindow());
        game = std::make_unique<Game>();
        GameCalls() = DefaultGameCalls();
        GameCalls().exitToMainMenu = [](Game&) { ++gMainMenuCalls; };
        GameCalls().setCursor = nullptr;
        gMainMenuCalls = 0;
        application.SetGame(game.get());
        application.Overlay().Load(language);
        renderer->ProcessTextureCommands();
    }
    void TearDown() override
    {
        GameCalls() = DefaultGameCalls();
        application.Overlay().Free();
        game.reset();
        if (renderer)
            renderer->Shutdown();
        renderer.reset();
        fs::remove_all("DataLocal/" + language);
        Mouse = MouseState{};
    }

    // Puts the pointer on a design point, buttons held or not, and draws one frame.
    void Frame(Point design, uint32_t buttons)
    {
        const Letterbox& box = renderer->Projection();
        Mouse.x = (design.x - box.visibleLeft) / box.unitsPerPixel + box.offsetX;
        Mouse.y = (design.y - box.visibleTop) / box.unitsPerPixel + box.offsetY;
        Mouse.buttons = buttons;
        Mouse.TakeFrame(); // the frame's view, as the application's update takes it
        application.Draw();
    }
    void Click(Point design)
    {
        Frame(design, 1);
        Frame(design, 0);
    }

    std::string language;
    std::unique_ptr<Renderer> renderer;
    std::unique_ptr<Game> game;
    Application application;
};

TEST_F(PauseOverlayDrawing, EachPictureFallsBackOnItsOwn)
{
    EXPECT_EQ(application.Overlay().Panel()->width, 100.0f); // the language folder's
    EXPECT_EQ(application.Overlay().ButtonImage(0, 0)->width, 200.0f); // "data/"
    EXPECT_EQ(application.Overlay().ButtonImage(2, 1)->width, 240.0f);
    EXPECT_EQ(PauseOverlay::PicturePath("DataLocal/" + language + "/", "ps_button00.png"), "data/ps_button00.png");
    EXPECT_EQ(PauseOverlay::PicturePath("DataLocal/" + language + "/", "ps_bg.png"),
        "DataLocal/" + language + "/ps_bg.png");
}

TEST_F(PauseOverlayDrawing, VeilPanelAndButtonsAreLaidOutAroundTheMiddle)
{
    game->SetSaveDisabled(true);
    application.Pause();
    Frame(Point{-1000.0f, -1000.0f}, 0);
    const std::vector<Vertex>& vertices = renderer->Commands().Vertices();
    ASSERT_GE(vertices.size(), 20u);
    const size_t first = vertices.size() - 20; // veil, panel, bottom, middle, top: four corners each
    const float W = 1542.0f;
    const float H = 1024.0f;
    const float step = 50.0f + 10.0f;
    const float top = (H - (3.0f * step - 30.0f)) * 0.5f;
    struct Expected {
        const char* what;
        float x;
        float y;
        float alpha;
    };
    const Expected expected[] = {
        {"veil", 0.0f, 0.0f, 0.5f},
        {"panel", (W - 100.0f) * 0.5f + 24.0f, (H - 80.0f) * 0.5f, 1.0f},
        {"bottom, dimmed while saving is disabled", (W - 200.0f) * 0.5f + 6.0f, top + 2.0f * step, 0.5f},
        {"middle, dimmed without an interface scene", (W - 220.0f) * 0.5f + 6.0f, top + step, 0.5f},
        {"top", (W - 240.0f) * 0.5f + 6.0f, top, 1.0f},
    };
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(expected[i].what);
        float left = 1e9f;
        float upper = 1e9f;
        for (size_t corner = 0; corner < 4; ++corner) {
            left = std::min(left, vertices[first + 4 * i + corner].x);
            upper = std::min(upper, vertices[first + 4 * i + corner].y);
        }
        EXPECT_FLOAT_EQ(left, expected[i].x);
        EXPECT_FLOAT_EQ(upper, expected[i].y);
        EXPECT_FLOAT_EQ(vertices[first + 4 * i].a, expected[i].alpha);
    }
}

TEST_F(PauseOverlayDrawing, ButtonsResumeAfterTheFrameAndStartTheirOperation)
{
    const float W = 1542.0f;
    const float H = 1024.0f;
    const float step = 60.0f;
    const float top = (H - (3.0f * step - 30.0f)) * 0.5f;
    const Point topButton{W * 0.5f, top + 25.0f};
    const Point middleButton{W * 0.5f, top + step + 25.0f};
    const Point bottomButton{W * 0.5f, top + 2.0f * step + 25.0f};

    // Without the interface scenes the middle button is dimmed and clicks nothing.
    application.Pause();
    Click(middleButton);
    EXPECT_FALSE(application.IsActive());

    // While saving is disabled the bottom one does nothing either.
    game->SetSaveDisabled(true);
    Click(bottomButton);
    EXPECT_FALSE(application.IsActive());
    EXPECT_EQ(gMainMenuCalls, 0);

    game->SetSaveDisabled(false);
    Click(bottomButton);
    EXPECT_TRUE(application.IsActive());
    EXPECT_FALSE(application.IsOverlayShown());
    EXPECT_EQ(gMainMenuCalls, 1);

    application.Pause();
    // A press that begins on the top button and ends on the bottom one clicks neither.
    Frame(topButton, 1);
    Frame(bottomButton, 1);
    Frame(bottomButton, 0);
    EXPECT_FALSE(application.IsActive());
    Click(topButton);
    EXPECT_TRUE(application.IsActive());
    EXPECT_EQ(gMainMenuCalls, 1);
}

// Button events pushed for the real frame to pump: the ones before a frame reach the pump after the
// game's update, the ones staged for the frame's drawing reach the pump after the buffer swap.
std::vector<SDL_Event> gStaged;

SDL_Event ButtonEvent(const MouseSequences::Step& step, int x, int y)
{
    SDL_Event event{};
    event.type = step.type;
    event.button.button = step.button;
    event.button.x = x;
    event.button.y = y;
    return event;
}

class PauseOverlayFrames : public PauseOverlayDrawing {
protected:
    void SetUp() override
    {
        PauseOverlayDrawing::SetUp();
        if (IsSkipped())
            return;
        GameCalls().draw = [](Game&) {
            for (SDL_Event& event : gStaged)
                SDL_PushEvent(&event);
            gStaged.clear();
        };
        application.Pause();
    }
    void TearDown() override
    {
        gStaged.clear();
        PauseOverlayDrawing::TearDown();
    }
    // The window pixel of a design point.
    SDL_Point Pixel(Point design)
    {
        const Letterbox& box = renderer->Projection();
        return SDL_Point{int(std::lround((design.x - box.visibleLeft) / box.unitsPerPixel + box.offsetX)),
            int(std::lround((design.y - box.visibleTop) / box.unitsPerPixel + box.offsetY))};
    }
    // One frame of the application: `first` arrives before the frame, `second` while it draws.
    void RunFrame(const std::vector<SDL_Event>& first, const std::vector<SDL_Event>& second)
    {
        for (SDL_Event event : first)
            ASSERT_EQ(SDL_PushEvent(&event), 1);
        gStaged = second;
        application.RunFrame();
    }
};

// The pump's table of quick presses, through the overlay as the running frame serves it: both pumps
// of a frame, with a round's events in either or split between them. The pointer rests on the panel
// away from every button, so the overlay's own press state never hides what it was given.
TEST_F(PauseOverlayFrames, EverySequenceOfPressesReachesTheOverlay)
{
    const SDL_Point away = Pixel(Point{200.0f, 200.0f});
    for (const MouseSequences::PumpSplit& split : MouseSequences::PumpSplits()) {
        SCOPED_TRACE(split.name);
        for (const MouseSequences::Sequence& c : MouseSequences::Sequences()) {
            SCOPED_TRACE(c.name);
            RunFrame({}, {});
            // Round i is pumped during frame i and seen by the overlay in frame i + 1.
            std::vector<uint32_t> seen;
            for (size_t frame = 0; frame <= c.frames.size(); ++frame) {
                std::vector<SDL_Event> first;
                std::vector<SDL_Event> second;
                if (frame < c.rounds.size()) {
                    const std::vector<MouseSequences::Step>& steps = c.rounds[frame];
                    const size_t splitAt = split.first(steps.size());
                    for (size_t i = 0; i < steps.size(); ++i)
                        (i < splitAt ? first : second).push_back(ButtonEvent(steps[i], away.x, away.y));
                }
                RunFrame(first, second);
                if (frame > 0)
                    seen.push_back(application.Overlay().Pointer().mouseDown);
            }
            EXPECT_EQ(seen, c.frames);
            EXPECT_FALSE(application.IsActive()) << "a press away from the buttons resumes nothing";
        }
    }
}

// A click whose press and release come together (as touchpads send them) resumes the game, whichever
// pump of the frame takes it.
TEST_F(PauseOverlayFrames, AClickWhosePressAndReleaseComeTogetherResumes)
{
    const float H = 1024.0f;
    const SDL_Point topButton = Pixel(Point{1542.0f * 0.5f, (H - (3.0f * 60.0f - 30.0f)) * 0.5f + 25.0f});
    const MouseSequences::Step down{SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT};
    const MouseSequences::Step up{SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT};
    const std::vector<SDL_Event> click{ButtonEvent(down, topButton.x, topButton.y),
        ButtonEvent(up, topButton.x, topButton.y)};
    for (bool whileDrawing : {false, true}) {
        SCOPED_TRACE(whileDrawing ? "pumped after the buffer swap" : "pumped after the game's update");
        application.Pause();
        RunFrame({}, {});
        RunFrame(whileDrawing ? std::vector<SDL_Event>{} : click, whileDrawing ? click : std::vector<SDL_Event>{});
        for (int frame = 0; frame < 3 && !application.IsActive(); ++frame)
            RunFrame({}, {});
        EXPECT_TRUE(application.IsActive());
    }
}

} // namespace
} // namespace QOR

namespace QOR {
namespace {

Scene* AddScene(Scene& parent, const char* name, bool active)
{
    auto scene = std::make_unique<Scene>();
    scene->SetName(name);
    scene->SetActive(active);
    return parent.AddScene(std::move(scene));
}

TEST_F(PauseOverlayDrawing, TheOptionsButtonNeedsTheInterfaceItsHintAndUnblockedInput)
{
    const float H = 1024.0f;
    const float step = 60.0f;
    const Point middleButton{1542.0f * 0.5f, (H - (3.0f * step - 30.0f)) * 0.5f + step + 25.0f};
    Scene* interface = AddScene(*game, "Interface", true);
    Scene* hint = AddScene(*interface, "InterfaceHint", false);
    Scene* options = AddScene(*game, "OptionBox", false);

    struct Case {
        const char* what;
        bool interfaceActive;
        bool hintActive;
        int blocks;
        bool resumes;
    };
    const Case cases[] = {
        {"the hint scene inactive", true, false, 0, false},
        {"the interface inactive", false, true, 0, false},
        {"input blocked", true, true, 1, false},
        {"all there", true, true, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        interface->SetActive(c.interfaceActive);
        hint->SetActive(c.hintActive);
        game->SetBlockInputCounter(c.blocks);
        application.Pause();
        Click(middleButton);
        EXPECT_EQ(application.IsActive(), c.resumes);
        EXPECT_EQ(options->IsActive(), c.resumes);
    }
    EXPECT_EQ(gMainMenuCalls, 0);
}

} // namespace
} // namespace QOR
