#include "Foundation/Renderer/MouseSequences.h"
#include "Foundation/Renderer/RendererTestSupport.h"

#include "Foundation/Config/CVars.h"
#include "Platform/GLDrawableSize.h"

#include <functional>

namespace QOR::RendererTest {
namespace {

using RendererWindow = RendererGL;
using RendererDraw = RendererGL;
// Tests that use a second thread; the test command also runs these under the thread checker.
using RendererWindowThreads = RendererGL;

TEST_F(RendererWindow, ContextOffersWhatTheEngineUses)
{
    Open(320, 200, 0, 1542, 1024);
    const uint32_t caps = renderer->Capabilities();
    EXPECT_TRUE(caps & kCapNonPowerOfTwo);
    EXPECT_TRUE(caps & kCapFramebufferCore);
    EXPECT_EQ(renderer->WindowWidth(), 320);
    EXPECT_EQ(renderer->WindowHeight(), 200);
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const Letterbox& box = renderer->Projection();
    EXPECT_EQ(viewport[0], box.viewportX);
    EXPECT_EQ(viewport[1], box.viewportY);
    EXPECT_EQ(viewport[2], box.viewportWidth);
    EXPECT_EQ(viewport[3], box.viewportHeight);
    GLint alignment = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    EXPECT_EQ(alignment, 1);
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    EXPECT_EQ(alignment, 1);
    EXPECT_FALSE(renderer->CheckGLError(__FILE__, __LINE__));
}

TEST_F(RendererWindow, SameVideoModeOnlyDropsTheCapture)
{
    Open(200, 100);
    renderer->BeginCapture();
    renderer->EndCapture();
    ASSERT_NE(renderer->CaptureTexture(), nullptr);
    const uint32_t generation = renderer->RenderTargetGeneration();
    renderer->SetVideoMode(200, 100, false);
    EXPECT_EQ(renderer->CaptureTexture(), nullptr);
    EXPECT_EQ(renderer->RenderTargetGeneration(), generation + 1);
    EXPECT_EQ(renderer->WindowWidth(), 200);

    renderer->SetVideoMode(300, 150, false);
    EXPECT_EQ(renderer->WindowWidth(), 300);
    EXPECT_EQ(renderer->Projection().viewportWidth, 300);
}

// Start-up sizes and places the window before anything is drawn; the window shows only with its
// first picture, so that those changes are not made (and waited for) on a shown window.
TEST_F(RendererWindow, WindowShowsWithItsFirstPicture)
{
    struct Case {
        const char* name;
        std::function<void(Renderer&)> firstPicture;
    };
    const Case cases[] = {
        {"a frame", [](Renderer& r) {
             r.BeginFrame();
             r.EndFrame();
         }},
        {"the loading screen", [](Renderer& r) { r.UpdateLoadingScreen(true); }},
    };
    for (const Case& c : cases) {
        Open(200, 100);
        SDL_Window* window = renderer->Window();
        EXPECT_TRUE(SDL_GetWindowFlags(window) & SDL_WINDOW_HIDDEN) << c.name;
        renderer->SetVideoMode(320, 200, false);
        renderer->UpdateLoadingScreen(false);
        EXPECT_TRUE(SDL_GetWindowFlags(window) & SDL_WINDOW_HIDDEN) << c.name << ": nothing drawn yet";
        EXPECT_EQ(renderer->WindowWidth(), 320) << c.name;
        c.firstPicture(*renderer);
        EXPECT_TRUE(SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN) << c.name;
        EXPECT_FALSE(SDL_GetWindowFlags(window) & SDL_WINDOW_HIDDEN) << c.name;
        renderer.reset();
    }
}

// Start-up makes the context with the first window and then gives the window the game's size, all
// before the first picture: that picture must fill the new size, not the size the context began with.
TEST_F(RendererWindow, WindowResizedBeforeItsFirstPictureDrawsAtItsNewSize)
{
    struct Case {
        const char* name;
        int width;
        int height;
    };
    const Case cases[] = {
        {"wider and taller", 320, 200},
        {"wider", 320, 100},
        {"taller", 200, 180},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open(200, 100);
        renderer->SetVideoMode(c.width, c.height, false);
        ASSERT_TRUE(SDL_GetWindowFlags(renderer->Window()) & SDL_WINDOW_HIDDEN);
        glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        // A pixel outside the buffer the driver draws into is not read at all.
        uint8_t corner[4] = {7, 7, 7, 7};
        glReadPixels(c.width - 1, c.height - 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, corner);
        EXPECT_EQ(corner[0], 255);
        EXPECT_EQ(corner[1], 0);
        EXPECT_EQ(corner[3], 255);
        EXPECT_FALSE(renderer->CheckGLError(__FILE__, __LINE__));
        renderer.reset();
    }
}

// A resized window is centred again on the first display; one that stands centred already stays.
TEST_F(RendererWindow, ResizedWindowIsCentredAgain)
{
    Open(200, 100);
    renderer->BeginFrame();
    renderer->EndFrame();
    SDL_Window* window = renderer->Window();
    SDL_Rect bounds;
    ASSERT_EQ(SDL_GetDisplayBounds(0, &bounds), 0) << SDL_GetError();
    const auto expectCentred = [&](const char* step) {
        int width = 0, height = 0, x = 0, y = 0;
        SDL_GetWindowSize(window, &width, &height);
        SDL_GetWindowPosition(window, &x, &y);
        EXPECT_EQ(x, bounds.x + (bounds.w - width) / 2) << step;
        EXPECT_EQ(y, bounds.y + (bounds.h - height) / 2) << step;
    };
    const auto resized = [&] {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.windowID = SDL_GetWindowID(window);
        event.window.event = SDL_WINDOWEVENT_RESIZED;
        SDL_PushEvent(&event);
        renderer->PumpEvents();
    };
    expectCentred("opened");
    SDL_SetWindowPosition(window, bounds.x + 3, bounds.y + 5);
    resized();
    expectCentred("moved aside, then resized");
    resized();
    expectCentred("resized where it stood centred");
    renderer->SetVideoMode(320, 240, false);
    expectCentred("a new size");
}

// The renderer's size and letterbox are those of the window's real pixels, whoever changed them: SDL
// behind the renderer's back, or a switch to fullscreen that an X server without a window manager
// (the test display) does not carry out while SDL reports the screen's size.
TEST_F(RendererWindow, SizeAndLetterboxFollowTheRealWindow)
{
    Open(200, 100, 0, 400, 200);
    const auto expectRealSize = [&](const char* step) {
        SCOPED_TRACE(step);
        int32_t width = 0;
        int32_t height = 0;
        ASSERT_TRUE(Platform::CurrentGLDrawableSize(width, height));
        EXPECT_EQ(renderer->WindowWidth(), width);
        EXPECT_EQ(renderer->WindowHeight(), height);
        LetterboxInput input;
        input.windowWidth = width;
        input.windowHeight = height;
        input.designWidth = 400;
        input.designHeight = 200;
        input.minRight = 400.0f;
        input.minBottom = 200.0f;
        const Letterbox expected = ComputeLetterbox(input);
        const Letterbox& box = renderer->Projection();
        EXPECT_EQ(box.viewportWidth, expected.viewportWidth);
        EXPECT_EQ(box.viewportHeight, expected.viewportHeight);
        EXPECT_EQ(box.offsetX, expected.offsetX);
        EXPECT_EQ(box.offsetY, expected.offsetY);
        EXPECT_EQ(box.farRight, expected.farRight);
        EXPECT_EQ(box.unitsPerPixel, expected.unitsPerPixel);
    };
    renderer->PumpEvents();

    SDL_SetWindowSize(renderer->Window(), 300, 100);
    renderer->PumpEvents();
    EXPECT_EQ(renderer->WindowWidth(), 300);
    expectRealSize("resized by SDL");
    EXPECT_GT(renderer->Projection().offsetX, 0.0f);

    renderer->SetVideoMode(300, 100, true);
    renderer->PumpEvents();
    expectRealSize("fullscreen");

    renderer->SetVideoMode(200, 160, false);
    renderer->PumpEvents();
    EXPECT_EQ(renderer->WindowWidth(), 200);
    EXPECT_EQ(renderer->WindowHeight(), 160);
    expectRealSize("windowed again");
}

TEST_F(RendererWindowThreads, OtherThreadsAreRefused)
{
    Open(64, 64);
    renderer->BeginFrame();
    testing::internal::CaptureStdout();
    std::thread([&] {
        renderer->Render();
        renderer->SetVideoMode(100, 100, false);
        EXPECT_FALSE(renderer->CheckGLError(__FILE__, __LINE__));
    }).join();
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_NE(output.find("Render started from another thread"), std::string::npos);
    EXPECT_NE(output.find("Cannot set video mode from another thread"), std::string::npos);
    EXPECT_EQ(renderer->WindowWidth(), 64);
}

TEST_F(RendererWindow, PumpedEventsBecomeApplicationEvents)
{
    Open(64, 64);
    struct Seen {
        std::vector<uint32_t> codes;
        std::vector<std::string> drops;
    } seen;
    renderer->hooks.appEvent = [](void* context, uint32_t code) { static_cast<Seen*>(context)->codes.push_back(code); };
    renderer->hooks.appEventContext = &seen;
    renderer->hooks.urlDropped = [](void* context, const std::string& name) {
        static_cast<Seen*>(context)->drops.push_back(name);
    };
    renderer->hooks.urlDroppedContext = &seen;
    renderer->PumpEvents();
    renderer->AppEvents().clear();
    seen.codes.clear();

    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    SDL_strlcpy(event.text.text, "\xC3\xA9", sizeof(event.text.text));
    SDL_PushEvent(&event);
    event = SDL_Event{};
    event.type = SDL_DROPFILE;
    event.drop.file = SDL_strdup("https://example.org/page");
    SDL_PushEvent(&event);
    event = SDL_Event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = SDL_WINDOWEVENT_MINIMIZED;
    SDL_PushEvent(&event);
    renderer->PumpEvents();
    EXPECT_TRUE(renderer->IsPaused());
    EXPECT_EQ(renderer->AppEvents(), (std::vector<uint32_t>{8 + 256 * 0xE9, 1}));
    EXPECT_EQ(seen.codes, renderer->AppEvents());
    EXPECT_EQ(seen.drops, std::vector<std::string>{"https://example.org/page"});

    event.window.event = SDL_WINDOWEVENT_RESTORED;
    SDL_PushEvent(&event);
    renderer->PumpEvents();
    EXPECT_FALSE(renderer->IsPaused());
}

// The table of button sequences, through the real pump: first with one pump a frame, then with the two
// pumps every frame has, each round's events split between them in several ways. A frame's view is
// taken once a frame, whichever pumps the events came through.
TEST_F(RendererWindow, APressWithinOneFrameShowsForThatFrameOnly)
{
    Open(64, 64);
    struct Plan {
        const char* name;
        bool twoPumps;
        size_t (*first)(size_t count);
    };
    std::vector<Plan> plans{{"one pump a frame", false, [](size_t count) { return count; }}};
    for (const MouseSequences::PumpSplit& split : MouseSequences::PumpSplits())
        plans.push_back({split.name, true, split.first});
    const auto push = [](const std::vector<MouseSequences::Step>& steps, size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            SDL_Event event{};
            event.type = steps[i].type;
            event.button.button = steps[i].button;
            event.button.x = 20;
            event.button.y = 30;
            ASSERT_EQ(SDL_PushEvent(&event), 1);
        }
    };
    for (const Plan& plan : plans) {
        SCOPED_TRACE(plan.name);
        Mouse = MouseState{};
        for (const MouseSequences::Sequence& c : MouseSequences::Sequences()) {
            SCOPED_TRACE(c.name);
            renderer->PumpEvents();
            Mouse.TakeFrame();
            for (size_t frame = 0; frame < c.frames.size(); ++frame) {
                SCOPED_TRACE(frame);
                renderer->AppEvents().clear();
                const std::vector<MouseSequences::Step> steps =
                    frame < c.rounds.size() ? c.rounds[frame] : std::vector<MouseSequences::Step>{};
                const size_t first = plan.first(steps.size());
                push(steps, 0, first);
                renderer->PumpEvents();
                if (plan.twoPumps) {
                    push(steps, first, steps.size());
                    renderer->PumpEvents();
                }
                Mouse.TakeFrame();
                EXPECT_EQ(Mouse.FrameButtons(), c.frames[frame]);
                size_t releases = 0;
                for (const MouseSequences::Step& step : steps)
                    releases += step.type == SDL_MOUSEBUTTONUP ? 1 : 0;
                EXPECT_EQ(renderer->AppEvents(), std::vector<uint32_t>(releases, kAppEventMouseUp));
            }
        }
    }
    Mouse = MouseState{};
}

TEST_F(RendererWindow, GoingToTheBackgroundCallsTheHookThenPauses)
{
    Open(64, 64);
    struct Seen {
        Renderer* renderer;
        bool pausedWhenCalled = true;
        int calls = 0;
    } seen{renderer.get()};
    renderer->hooks.background = [](void* context, int32_t code) {
        Seen& s = *static_cast<Seen*>(context);
        s.pausedWhenCalled = s.renderer->IsPaused();
        s.calls += code == 0 ? 1 : 100;
    };
    renderer->hooks.backgroundContext = &seen;
    SDL_Event event{};
    event.type = SDL_APP_WILLENTERBACKGROUND;
    SDL_PushEvent(&event); // the watch sees it as it is pushed
    EXPECT_EQ(seen.calls, 1);
    EXPECT_FALSE(seen.pausedWhenCalled);
    EXPECT_TRUE(renderer->IsPaused());
    event.type = SDL_APP_DIDENTERFOREGROUND;
    SDL_PushEvent(&event);
    renderer->PumpEvents();
    EXPECT_FALSE(renderer->IsPaused());
}

TEST_F(RendererWindowThreads, WhileMinimisedFramesAreNotExecutedButUploadsRun)
{
    Open(64, 64);
    Texture* white = WhiteTexture();
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = SDL_WINDOWEVENT_MINIMIZED;
    SDL_PushEvent(&event);
    renderer->PumpEvents();
    ASSERT_TRUE(renderer->IsPaused());

    Texture* queued = nullptr;
    std::thread([&] { queued = renderer->CreateTexture(8, 8, 4); }).join();
    renderer->Bridge().ResetCounters();
    renderer->BeginFrame();
    Fill(white, 0, 0, 64, 64, Color::White(), 1.0f, kBlendAlpha);
    renderer->Render();
    EXPECT_EQ(renderer->Bridge().GetCounters().drawCalls, 0u);
    EXPECT_TRUE(queued->uploaded);
    renderer->FreeTexture(queued);
    renderer->FreeTexture(white);
}

TEST_F(RendererWindow, FrameRateTitle)
{
    Open(64, 64);
    renderer->UpdateFPS(0.5);
    EXPECT_STREQ(SDL_GetWindowTitle(renderer->Window()), "QOR renderer test");
    cvShowFPS.Set(true);
    renderer->UpdateFPS(0.25);
    EXPECT_STREQ(SDL_GetWindowTitle(renderer->Window()), "QOR renderer test");
    renderer->UpdateFPS(0.25);
    EXPECT_STREQ(SDL_GetWindowTitle(renderer->Window()), "QOR renderer test (FPS: 3)");
    renderer->UpdateFPS(0.3);
    renderer->UpdateFPS(0.3);
    renderer->UpdateFPS(0.3);
    renderer->UpdateFPS(0.3);
    EXPECT_STREQ(SDL_GetWindowTitle(renderer->Window()), "QOR renderer test (FPS: 3.33333)");
    cvShowFPS.Set(cvShowFPS.GetDefault());
}

struct BlendCase {
    const char* name;
    int32_t mode;
    float r, g, b;
    bool warns;
};

TEST_F(RendererDraw, BlendModesOverAKnownBackground)
{
    // Background (0.2, 0.4, 0.6); the quad on top is red at half opacity.
    const BlendCase cases[] = {
        {"replace", kBlendReplace, 1.0f, 0.0f, 0.0f, false},
        {"alpha", kBlendAlpha, 0.6f, 0.2f, 0.3f, false},
        {"additive", kBlendAdditive, 0.7f, 0.4f, 0.6f, false},
        {"additive premultiplied falls back to alpha", kBlendAdditivePremultiplied, 0.6f, 0.2f, 0.3f, true},
        {"multiply premultiplied falls back to alpha", kBlendMultiplyPremultiplied, 0.6f, 0.2f, 0.3f, true},
    };
    Open(64, 64);
    Texture* white = WhiteTexture();
    for (const BlendCase& c : cases) {
        SCOPED_TRACE(c.name);
        renderer->BeginFrame();
        Fill(white, 0, 0, 64, 64, Color{0.2f, 0.4f, 0.6f, 1.0f}, 1.0f, kBlendReplace);
        Fill(white, 16, 16, 32, 32, Color{1.0f, 0.0f, 0.0f, 1.0f}, 0.5f, c.mode);
        testing::internal::CaptureStdout();
        renderer->Render();
        const std::string output = testing::internal::GetCapturedStdout();
        EXPECT_EQ(output.find("Blend mode " + std::to_string(c.mode) + " is not supported yet") != std::string::npos,
            c.warns);
        EXPECT_TRUE(RgbNear(WindowPixel(32, 32, 64), c.r, c.g, c.b));
        EXPECT_TRUE(RgbNear(WindowPixel(4, 4, 64), 0.2f, 0.4f, 0.6f));
    }
    renderer->FreeTexture(white);
}

// A picture without an alpha channel drawn whole with alpha blending needs no blending: it is drawn
// with blending off, to the same pixels, and whatever follows it in the frame is blended again.
TEST_F(RendererDraw, OpaquePicturesSkipBlendingWithTheSamePixels)
{
    struct Case {
        const char* name;
        int32_t channels;
        uint8_t pictureAlpha; // of every pixel, where the picture has alpha
        float alpha;
        int32_t mode;
        bool opaque;
        float r, g, b; // under the red picture, over the background (0.2, 0.4, 0.6)
    };
    const Case cases[] = {
        {"no alpha channel, drawn whole", 3, 255, 1.0f, kBlendAlpha, true, 1.0f, 0.0f, 0.0f},
        {"no alpha channel, half transparent", 3, 255, 0.5f, kBlendAlpha, false, 0.6f, 0.2f, 0.3f},
        {"half transparent pixels", 4, 128, 1.0f, kBlendAlpha, false, 0.6f, 0.2f, 0.3f},
        {"no alpha channel, additive", 3, 255, 1.0f, kBlendAdditive, false, 1.0f, 0.4f, 0.6f},
        {"no alpha channel, replacing", 3, 255, 1.0f, kBlendReplace, false, 1.0f, 0.0f, 0.0f},
    };
    Open(64, 64);
    Texture* white = WhiteTexture();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Texture* red = renderer->CreateTexture(2, 2, c.channels);
        std::vector<uint8_t> pixels;
        for (int i = 0; i < 4; ++i) {
            pixels.insert(pixels.end(), {0xFF, 0x00, 0x00});
            if (c.channels == 4)
                pixels.push_back(c.pictureAlpha);
        }
        renderer->UpdateTexture(red, 2, 2, pixels.data());
        renderer->BeginFrame();
        Fill(white, 0, 0, 64, 64, Color{0.2f, 0.4f, 0.6f, 1.0f}, 1.0f, kBlendReplace);
        Fill(red, 16, 16, 32, 32, Color::White(), c.alpha, c.mode);
        // Blue at half opacity in a corner, after the red picture.
        Fill(white, 0, 0, 8, 8, Color{0.0f, 0.0f, 1.0f, 1.0f}, 0.5f, kBlendAlpha);
        size_t opaqueCommands = 0;
        for (const RenderCommand& command : renderer->Commands().Commands())
            opaqueCommands += command.type == kCommandSetBlendMode && command.second == kDrawnOpaque ? 1 : 0;
        EXPECT_EQ(opaqueCommands, c.opaque ? 1u : 0u);
        renderer->Render();
        EXPECT_TRUE(RgbNear(WindowPixel(32, 32, 64), c.r, c.g, c.b));
        EXPECT_TRUE(RgbNear(WindowPixel(4, 4, 64), 0.1f, 0.2f, 0.8f));
        EXPECT_TRUE(glIsEnabled(GL_BLEND)) << "blending is on again between frames";
        renderer->BeginFrame();
        renderer->FreeTexture(red);
    }
    renderer->FreeTexture(white);
}

TEST_F(RendererDraw, UnsupportedModeWarnsOncePerChange)
{
    Open(32, 32);
    Texture* white = WhiteTexture();
    renderer->BeginFrame();
    Fill(white, 0, 0, 8, 8, Color::White(), 1.0f, 2);
    Fill(white, 0, 0, 8, 8, Color::White(), 1.0f, 2);
    Fill(white, 0, 0, 8, 8, Color::White(), 1.0f, kBlendAlpha);
    Fill(white, 0, 0, 8, 8, Color::White(), 1.0f, 2);
    testing::internal::CaptureStdout();
    renderer->Render();
    const std::string output = testing::internal::GetCapturedStdout();
    size_t count = 0;
    for (size_t at = output.find("Blend mode 2"); at != std::string::npos; at = output.find("Blend mode 2", at + 1))
        ++count;
    EXPECT_EQ(count, 2u);
    renderer->FreeTexture(white);
}

TEST_F(RendererDraw, StateCacheSkipsRedundantCallsAndJoinsDraws)
{
    Open(64, 64);
    Texture* white = WhiteTexture();
    Texture* other = WhiteTexture(); // made last, so bound last
    renderer->Bridge().ResetCounters();
    renderer->BeginFrame();
    const Color color = Color::White();
    renderer->DrawSprite(white, {0, 0}, {0, 0}, {2, 2}, 1, 0, color, {0, 0}, {4, 4}, kBlendAlpha);
    renderer->DrawSprite(white, {8, 0}, {0, 0}, {2, 2}, 1, 0, color, {0, 0}, {4, 4}, kBlendAlpha);
    EXPECT_EQ(renderer->Commands().Commands().size(), 7u); // the clear, then bind, blend and quads twice
    renderer->Render();
    const GLBridge::Counters& counters = renderer->Bridge().GetCounters();
    EXPECT_EQ(counters.textureBinds, 1u);
    EXPECT_EQ(counters.blendChanges, 1u);
    EXPECT_EQ(counters.drawCalls, 1u);
    renderer->FreeTexture(white);
    renderer->FreeTexture(other);
}

TEST_F(RendererDraw, AFrameSendsItsVerticesOnceAndLeavesNoBufferBound)
{
    Open(64, 64);
    Texture* white = WhiteTexture();
    for (int frame = 0; frame < 3; ++frame) {
        renderer->Bridge().ResetCounters();
        renderer->BeginFrame();
        // More vertices each frame, so that the buffer has to grow on the way.
        for (int i = 0; i <= frame * 50; ++i)
            Fill(white, float(i % 8) * 8, 0, 8, 8, Color{0.0f, 0.0f, 1.0f, 1.0f}, 1.0f, kBlendReplace);
        renderer->Render();
        EXPECT_EQ(renderer->Bridge().GetCounters().arraySetups, 1u) << frame;
        GLint bound = -1;
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
        EXPECT_EQ(bound, 0) << "client arrays drawn after the frame would read the buffer";
        EXPECT_TRUE(RgbNear(WindowPixel(4, 4, 64), 0, 0, 1)) << frame;
    }
    renderer->FreeTexture(white);
}

TEST_F(RendererDraw, FirstBlendModeIsAlwaysSet)
{
    // GL starts with (one, zero) for alpha too; replace must keep the destination alpha, so a cache that
    // assumed replace was already set would leave the target's alpha at the quad's.
    Open(32, 32);
    Texture* white = WhiteTexture();
    renderer->BeginCapture();
    renderer->Clear();
    Fill(white, 0, 0, 32, 32, Color{0.0f, 1.0f, 0.0f, 1.0f}, 0.25f, kBlendReplace);
    renderer->EndCapture();
    const uint32_t pixel = renderer->ReadTexturePixel(renderer->CaptureTexture(), 16, 16);
    EXPECT_TRUE(RgbNear(pixel, 0.0f, 1.0f, 0.0f));
    EXPECT_EQ(Channel(pixel, 3), 255);
    renderer->FreeTexture(white);
}

TEST_F(RendererDraw, ScissorMapsThroughTheBars)
{
    // Design 200 x 100 in a 400 x 100 window: bars of 100 pixels at either side.
    Open(400, 100, 0, 200, 100);
    ASSERT_EQ(renderer->Projection().offsetX, 100.0f);
    Texture* white = WhiteTexture();
    renderer->BeginFrame();
    renderer->SetClipRect(50, 25, 150, 75);
    Fill(white, 0, 0, 200, 100, Color{1, 0, 0, 1}, 1.0f, kBlendAlpha);
    renderer->ResetClipRect();
    renderer->Render();
    struct Probe {
        int x, y;
        bool red;
    };
    const Probe probes[] = {{149, 50, false}, {150, 50, true}, {249, 50, true}, {250, 50, false}, {200, 24, false},
        {200, 25, true}, {200, 74, true}, {200, 75, false}, {50, 50, false}};
    for (const Probe& p : probes)
        EXPECT_TRUE(RgbNear(WindowPixel(p.x, p.y, 100), p.red ? 1.0f : 0.0f, 0, 0)) << p.x << "," << p.y;
    renderer->FreeTexture(white);
}

TEST_F(RendererDraw, ClipRectanglesOutsideOrInsideOutClipEverything)
{
    Open(100, 100);
    Texture* white = WhiteTexture();
    const int32_t rects[][4] = {{-100, -100, -10, -10}, {-50, 10, 0, 90}, {80, 75, 20, 25}};
    for (const auto& rect : rects) {
        SCOPED_TRACE(testing::Message() << rect[0] << "," << rect[1] << "," << rect[2] << "," << rect[3]);
        renderer->BeginFrame();
        renderer->SetClipRect(rect[0], rect[1], rect[2], rect[3]);
        Fill(white, 0, 0, 100, 100, Color{1, 1, 1, 1}, 1.0f, kBlendAlpha);
        renderer->ResetClipRect();
        testing::internal::CaptureStdout();
        renderer->Render();
        EXPECT_EQ(testing::internal::GetCapturedStdout().find("OpenGL Error"), std::string::npos);
        EXPECT_TRUE(RgbNear(WindowPixel(50, 50, 100), 0, 0, 0));
        EXPECT_TRUE(RgbNear(WindowPixel(1, 1, 100), 0, 0, 0));
    }
    renderer->FreeTexture(white);
}

struct TargetCase {
    const char* name;
    uint32_t withheld;
};

TEST_F(RendererDraw, RenderToTextureWithAndWithoutFramebufferObjects)
{
    const TargetCase cases[] = {
        {"framebuffer objects", 0},
        {"EXT framebuffer entry points only", kCapFramebufferCore},
        {"copy from the back buffer", kCapFramebuffers},
        {"copy into a power-of-two texture", kCapFramebuffers | kCapNonPowerOfTwo},
    };
    for (const TargetCase& c : cases) {
        SCOPED_TRACE(c.name);
        Open(200, 100, c.withheld);
        EXPECT_EQ(renderer->Capabilities() & kCapFramebuffers, ~c.withheld & kCapFramebuffers);
        Texture* white = WhiteTexture();
        renderer->BeginCapture();
        renderer->Clear();
        Fill(white, 0, 0, 100, 100, Color{1, 0, 0, 1}, 1.0f, kBlendAlpha);  // left half red
        Fill(white, 0, 0, 200, 20, Color{0, 0, 1, 1}, 1.0f, kBlendAlpha);   // top band blue
        testing::internal::CaptureStdout();
        renderer->EndCapture();
        EXPECT_EQ(testing::internal::GetCapturedStdout().find("Framebuffer"), std::string::npos);
        Texture* capture = renderer->CaptureTexture();
        ASSERT_NE(capture, nullptr);
        EXPECT_TRUE(capture->uploaded);
        const bool padded = (c.withheld & kCapNonPowerOfTwo) != 0;
        EXPECT_EQ(capture->glWidth, padded ? 256.0f : 200.0f);
        EXPECT_EQ(capture->glHeight, padded ? 128.0f : 100.0f);
        // GL rows run bottom-up: the top band is at rows 80 to 99.
        EXPECT_TRUE(RgbNear(renderer->ReadTexturePixel(capture, 10, 10), 1, 0, 0));
        EXPECT_TRUE(RgbNear(renderer->ReadTexturePixel(capture, 150, 10), 0, 0, 0));
        EXPECT_TRUE(RgbNear(renderer->ReadTexturePixel(capture, 150, 95), 0, 0, 1));

        // Drawn back upright over the whole window at half brightness.
        renderer->BeginFrame();
        float texRect[4] = {0.0f, 1.0f, 1.0f, 0.0f};
        renderer->DrawCapture({0, 0}, {200, 100}, texRect, 1.0f, Color{0.5f, 0.5f, 0.5f, 1.0f});
        EXPECT_FLOAT_EQ(texRect[1], padded ? 100.0f / 128.0f : 1.0f);
        renderer->Render();
        EXPECT_TRUE(RgbNear(WindowPixel(10, 50, 100), 0.5f, 0, 0));
        EXPECT_TRUE(RgbNear(WindowPixel(150, 5, 100), 0, 0, 0.5f));
        EXPECT_TRUE(RgbNear(WindowPixel(150, 50, 100), 0, 0, 0));
        renderer->FreeTexture(white);
        renderer.reset();
    }
}

TEST_F(RendererDraw, DrawCaptureGrowsOverTheBars)
{
    Open(400, 100, 0, 200, 100);
    renderer->BeginCapture();
    renderer->EndCapture();
    renderer->BeginFrame();
    float texRect[4] = {0.0f, 1.0f, 1.0f, 0.0f};
    renderer->DrawCapture({0, 0}, {200, 100}, texRect, 1.0f, Color::White());
    const std::vector<Vertex>& v = renderer->Commands().Vertices();
    ASSERT_EQ(v.size(), 4u);
    EXPECT_FLOAT_EQ(v[0].x, -100.0f);
    EXPECT_FLOAT_EQ(v[2].x, 300.0f);
    EXPECT_FLOAT_EQ(v[2].y, 100.0f);
}

} // namespace
} // namespace QOR::RendererTest
