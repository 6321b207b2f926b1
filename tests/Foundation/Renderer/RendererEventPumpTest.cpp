#include "Foundation/Renderer/EventPump.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace QOR {
namespace {

struct RecordingSink final : EventSink {
    std::vector<uint32_t> codes;
    std::vector<std::string> dropped;
    std::vector<bool> pauses;
    int resizes = 0;
    int sizeChecks = 0;

    void OnAppEvent(uint32_t code) override { codes.push_back(code); }
    void OnPausedChanged(bool paused) override { pauses.push_back(paused); }
    void OnResized() override { ++resizes; }
    void OnSizeMayHaveChanged() override { ++sizeChecks; }
    void OnFileDropped(const char* name) override { dropped.emplace_back(name); }
};

SDL_Event WindowEvent(uint8_t kind)
{
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = kind;
    return event;
}

SDL_Event KeyDown(SDL_Keycode key, uint16_t mod)
{
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym.sym = key;
    event.key.keysym.mod = mod;
    return event;
}

SDL_Event TextInput(const char* text)
{
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    std::strncpy(event.text.text, text, sizeof(event.text.text) - 1);
    return event;
}

std::vector<uint32_t> Translate(const SDL_Event& event, MouseState& mouse, RecordingSink& sink)
{
    sink.codes.clear();
    TranslateEvent(event, mouse, sink);
    return sink.codes;
}

TEST(RendererEventPump, TypedTextArrivesAsWholeCharacters)
{
    MouseState mouse;
    RecordingSink sink;
    EXPECT_EQ(Translate(TextInput("a"), mouse, sink), std::vector<uint32_t>{8 + 256 * 'a'});
    // é is C3 A9 in UTF-8: the character, not its first byte.
    EXPECT_EQ(Translate(TextInput("\xC3\xA9"), mouse, sink), std::vector<uint32_t>{8 + 256 * 0xE9});
    EXPECT_EQ(Translate(TextInput("\xE2\x82\xAC\xF0\x9F\x98\x80"), mouse, sink),
        (std::vector<uint32_t>{8 + 256 * 0x20AC, 8 + 256 * 0x1F600}));
    // Broken sequences are skipped, the characters around them kept.
    EXPECT_EQ(Translate(TextInput("x\xC3y\x80z\xC0\xAF"), mouse, sink),
        (std::vector<uint32_t>{8 + 256 * 'x', 8 + 256 * 'y', 8 + 256 * 'z'}));
}

TEST(RendererEventPump, EditingKeysAndCloseChord)
{
    MouseState mouse;
    RecordingSink sink;
    struct KeyCase {
        SDL_Keycode key;
        uint16_t mod;
        std::vector<uint32_t> codes;
    };
    const KeyCase cases[] = {
        {SDLK_BACKSPACE, KMOD_NONE, {2056}},
        {SDLK_TAB, KMOD_LSHIFT, {2312}},
        {SDLK_RETURN, KMOD_NONE, {3336}},
        {SDLK_F4, KMOD_LALT, {kAppEventQuit}},
        {SDLK_F4, KMOD_RALT, {kAppEventQuit}},
        {SDLK_F4, KMOD_NONE, {}},
        {SDLK_F4, KMOD_LALT | KMOD_NUM, {}}, // Num Lock on: not exactly one Alt
        {SDLK_F4, KMOD_LALT | KMOD_LCTRL, {}},
        {SDLK_a, KMOD_NONE, {}},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.key << " mod " << c.mod);
        EXPECT_EQ(Translate(KeyDown(c.key, c.mod), mouse, sink), c.codes);
    }
}

TEST(RendererEventPump, MinimiseAndRestorePauseAndResume)
{
    MouseState mouse;
    RecordingSink sink;
    EXPECT_EQ(Translate(WindowEvent(SDL_WINDOWEVENT_MINIMIZED), mouse, sink), std::vector<uint32_t>{1});
    EXPECT_EQ(Translate(WindowEvent(SDL_WINDOWEVENT_RESTORED), mouse, sink), std::vector<uint32_t>{3});
    SDL_Event foreground{};
    foreground.type = SDL_APP_DIDENTERFOREGROUND;
    EXPECT_EQ(Translate(foreground, mouse, sink), std::vector<uint32_t>{3});
    EXPECT_EQ(sink.pauses, (std::vector<bool>{true, false, false}));

    EXPECT_EQ(Translate(WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST), mouse, sink), std::vector<uint32_t>{4});
    EXPECT_EQ(Translate(WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED), mouse, sink), std::vector<uint32_t>{5});
    EXPECT_EQ(Translate(WindowEvent(SDL_WINDOWEVENT_RESIZED), mouse, sink), std::vector<uint32_t>{6});
    EXPECT_EQ(sink.resizes, 1);
    EXPECT_TRUE(Translate(WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED), mouse, sink).empty());
    EXPECT_TRUE(Translate(WindowEvent(SDL_WINDOWEVENT_EXPOSED), mouse, sink).empty());
    EXPECT_EQ(sink.sizeChecks, 2);
    EXPECT_EQ(sink.resizes, 1);
    EXPECT_TRUE(Translate(WindowEvent(SDL_WINDOWEVENT_MOVED), mouse, sink).empty());
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    EXPECT_EQ(Translate(quit, mouse, sink), std::vector<uint32_t>{0});
}

TEST(RendererEventPump, MouseButtonsAndPosition)
{
    MouseState mouse;
    RecordingSink sink;
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 12;
    motion.motion.y = 34;
    EXPECT_TRUE(Translate(motion, mouse, sink).empty());
    EXPECT_EQ(mouse.x, 12.0f);
    EXPECT_EQ(mouse.y, 34.0f);

    SDL_Event press{};
    press.type = SDL_MOUSEBUTTONDOWN;
    press.button.button = SDL_BUTTON_LEFT;
    press.button.x = 50;
    press.button.y = 60;
    Translate(press, mouse, sink);
    press.button.button = SDL_BUTTON_RIGHT;
    Translate(press, mouse, sink);
    EXPECT_EQ(mouse.buttons, (1u << 1) | (1u << 3));
    EXPECT_EQ(mouse.x, 50.0f);

    SDL_Event release = press;
    release.type = SDL_MOUSEBUTTONUP;
    release.button.button = SDL_BUTTON_LEFT;
    release.button.x = 70;
    EXPECT_EQ(Translate(release, mouse, sink), std::vector<uint32_t>{7});
    EXPECT_EQ(mouse.buttons, 1u << 3);
    EXPECT_EQ(mouse.x, 70.0f);
}

TEST(RendererEventPump, DroppedFileReachesTheSinkAndIsFreed)
{
    MouseState mouse;
    RecordingSink sink;
    SDL_Event drop{};
    drop.type = SDL_DROPFILE;
    drop.drop.file = SDL_strdup("/tmp/some file.png");
    TranslateEvent(drop, mouse, sink); // the leak checker sees whether SDL's copy is freed
    ASSERT_EQ(sink.dropped.size(), 1u);
    EXPECT_EQ(sink.dropped[0], "/tmp/some file.png");
    drop.type = SDL_DROPTEXT;
    drop.drop.file = SDL_strdup("text");
    TranslateEvent(drop, mouse, sink);
    EXPECT_EQ(sink.dropped.size(), 1u);
}

// A wait for loading pumps events with no frame of the game's own: what it gathered is discarded, so
// a click made entirely within it reaches nobody, while a button still held when it ends shows held.
TEST(RendererEventPump, AWaitForLoadingDropsItsClicksButNotAHeldButton)
{
    const uint32_t left = 1u << SDL_BUTTON_LEFT;
    struct WaitCase {
        const char* name;
        std::vector<uint32_t> duringWait;  // event types, all of the left button
        std::vector<uint32_t> frames;      // the buttons the frames after the wait see
    };
    const std::vector<WaitCase> cases = {
        {"a click", {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}, {0, 0}},
        {"a double click", {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}, {0, 0}},
        {"a press held past the wait", {SDL_MOUSEBUTTONDOWN}, {left, left}},
        {"a click, then a press held past the wait", {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP, SDL_MOUSEBUTTONDOWN},
            {0, left}},
        {"nothing", {}, {0, 0}},
    };
    for (const WaitCase& c : cases) {
        SCOPED_TRACE(c.name);
        MouseState mouse;
        RecordingSink sink;
        mouse.TakeFrame();
        for (uint32_t type : c.duringWait) {
            SDL_Event event{};
            event.type = type;
            event.button.button = SDL_BUTTON_LEFT;
            TranslateEvent(event, mouse, sink);
        }
        mouse.DiscardRound();
        for (uint32_t expected : c.frames) {
            mouse.TakeFrame();
            EXPECT_EQ(mouse.FrameButtons(), expected);
        }
    }
}

} // namespace
} // namespace QOR
