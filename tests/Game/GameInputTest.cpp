#include "Foundation/Lua/HostileMetatables.h"
#include "Foundation/Lua/LuaTestState.h"
#include "Foundation/Renderer/EventPump.h"
#include "Game/Game.h"
#include "Objects/Object.h"
#include "Objects/Scene.h"
#include "Objects/SceneTestSupport.h"
#include "Platform/SystemCursor.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace QOR::ObjectsTest {
namespace {

// A system cursor that is never there: the dispatch's cursor changes reach no window.
const Platform::SystemCursorPort kNoSystemCursor{
    [](const Platform::CursorImage&) -> SDL_Cursor* { return nullptr; },
    [](SDL_Cursor*) {},
    [](bool) {},
    [](SDL_Cursor*) {},
};

// Remove(object): its scene lets it go, which destroys it, as unloading a scene would.
int RemoveFromLua(lua_State* state)
{
    auto* object = dynamic_cast<Object*>(Typeable::FromAddress(lua_touserdata(state, 1)));
    if (object && object->GetParentScene())
        object->GetParentScene()->ReleaseObject(object);
    return 0;
}

struct MouseFrame {
    Point mouse;
    uint32_t buttons;
};

// Points over the objects of the fixture's tree.
constexpr Point kOverA{50, 50};
constexpr Point kOverB{250, 50};
constexpr Point kOverLocked{450, 50};
constexpr Point kOverField{650, 50};
constexpr Point kOverPlain{850, 50};
constexpr Point kOverCover{50, 350}; // "Cover" in the popup, over "Under" in the room
constexpr Point kNowhere{500, 600};

// A room scene with buttons, a popup scene above it and a drawn cursors scene, under the Game.
// Events that run at once note "<object>.<event>" through their handlers; queued events are read
// off the objects after each frame as "<object>:<event>", objects in a fixed order. Frames are
// joined with " | ".
class InputTest : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        Platform::SetSystemCursorPort(&kNoSystemCursor);
        game.SetUseHardwareCursors(false);
        Scene* cursors = AddScene("Cursors");
        game.SetCursorsScene(cursors);
        defaultCursor = AddObject(cursors, "default_cursor");
        hand = AddObject(cursors, "hand");
        // As the content has them: hidden until one is the cursor.
        defaultCursor->SetShown(false);
        hand->SetShown(false);

        Scene* room = AddScene("Room");
        Scene* popup = AddScene("Popup");
        for (Scene* scene : {room, popup}) {
            scene->SetSize(Point{1024, 768});
            scene->SetDrawSelf(true);
            scene->SetActive(true);
        }
        a = Button(room, "A", {0, 0});
        b = Button(room, "B", {200, 0});
        locked = Button(room, "Locked", {400, 0});
        locked->SetLocked(true);
        field = Button(room, "Field", {600, 0});
        field->SetFocusable(true);
        plain = Button(room, "Plain", {800, 0});
        under = Button(room, "Under", {0, 300});
        cover = Button(popup, "Cover", {0, 300});
        a->SetCursor(Symbol::Intern("hand"));

        Scene* inventory = AddScene("Inventory"); // not active: its items are never under the mouse
        key = AddObject(inventory, "Key");
        Run("function Game.StopUsingItem(g) Note('StopUsingItem') end");
        lua_register(state, "Remove", RemoveFromLua);
    }
    void TearDown() override
    {
        Platform::SetSystemCursorPort(nullptr);
        SceneTest::TearDown();
    }

    Object* Button(Scene* scene, const char* name, Point at)
    {
        Object* object = AddObject(scene, name);
        object->SetPosition(at);
        object->SetSize(Point{100, 100});
        object->SetPickingType(PickingType::Object);
        for (const char* event : {"MouseOver", "MouseOut", "FocusGained", "FocusLost"})
            Handle(object, event);
        buttons.push_back(object);
        return object;
    }

    // One frame of the Game's dispatch with the mouse there and those buttons down.
    void Frame(MouseFrame frame)
    {
        game.SetMousePositions(frame.mouse, frame.mouse);
        game.SetMouseButtons(frame.buttons, lastButtons);
        game.DispatchMouse();
        lastButtons = frame.buttons;
        for (Object* object : buttons) {
            for (const EventCall& call : object->GetReceivedEvents())
                Note(object->GetName() + ":" + call.name.c_str());
            object->MutableReceivedEvents().clear();
        }
    }
    std::string Play(const std::vector<MouseFrame>& frames)
    {
        std::string all;
        bool first = true;
        for (const MouseFrame& frame : frames) {
            Journal().clear();
            Frame(frame);
            all += (first ? "" : " | ") + Journal();
            first = false;
        }
        Journal().clear();
        return all;
    }

    uint32_t lastButtons = 0;
    std::vector<Object*> buttons;
    Object* defaultCursor = nullptr;
    Object* hand = nullptr;
    Object *a = nullptr, *b = nullptr, *locked = nullptr, *field = nullptr, *plain = nullptr;
    Object *under = nullptr, *cover = nullptr, *key = nullptr;
};

TEST_F(InputTest, HoverPressReleaseAndClickThroughTheSceneTree)
{
    struct Case {
        const char* name;
        std::vector<MouseFrame> frames;
        const char* expected;
    };
    const Case cases[] = {
        {"hover moves from one object to the next, the old one told first",
            {{kOverA, 0}, {kOverB, 0}, {kNowhere, 0}},
            "A.MouseOver | A.MouseOut B.MouseOver | B.MouseOut"},
        {"staying over an object runs no more hover events", {{kOverA, 0}, {kOverA, 0}}, "A.MouseOver | "},
        {"press and release on one object clicks it",
            {{kOverA, 0}, {kOverA, 1}, {kOverA, 0}},
            "A.MouseOver | A:MouseDown | A:MouseUp A:Click"},
        {"hover and press in one frame: hover first", {{kOverA, 1}, {kOverA, 0}},
            "A.MouseOver A:MouseDown | A:MouseUp A:Click"},
        {"release over another object tells both and clicks neither",
            {{kOverA, 1}, {kOverB, 1}, {kOverB, 0}},
            "A.MouseOver A:MouseDown | A.MouseOut B.MouseOver | A:MouseUp B:MouseUp"},
        {"release over empty space still tells the pressed object",
            {{kOverA, 1}, {kNowhere, 0}},
            "A.MouseOver A:MouseDown | A.MouseOut A:MouseUp"},
        {"a locked object gets LockedClick", {{kOverLocked, 1}, {kOverLocked, 0}},
            "Locked.MouseOver Locked:MouseDown | Locked:MouseUp Locked:LockedClick"},
        {"a press that began over nothing clicks nothing", {{kNowhere, 1}, {kOverA, 1}, {kOverA, 0}},
            " | A.MouseOver | "},
        {"a second button held with the first is not a new press",
            {{kOverA, 1}, {kOverA, 3}, {kOverA, 2}, {kOverA, 0}},
            "A.MouseOver A:MouseDown |  |  | A:MouseUp A:Click"},
        {"the scene drawn last is picked first", {{kOverCover, 1}, {kOverCover, 0}},
            "Cover.MouseOver Cover:MouseDown | Cover:MouseUp Cover:Click"},
        {"pressing a focusable object gives it focus, pressing another takes it away",
            {{kOverField, 1}, {kOverField, 0}, {kOverPlain, 1}},
            "Field.MouseOver Field.FocusGained Field:MouseDown | Field:MouseUp Field:Click | "
            "Field.MouseOut Plain.MouseOver Field.FocusLost Plain:MouseDown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Play(c.frames), c.expected);
        // Back to a clean state for the next case.
        Play({{kNowhere, 0}});
        game.LoseKeyboardFocus(false);
    }
}

// The events of one round go through the pump's translation; no sink is needed.
struct IgnoringSink final : EventSink {
    void OnAppEvent(uint32_t) override {}
    void OnPausedChanged(bool) override {}
    void OnResized() override {}
    void OnSizeMayHaveChanged() override {}
    void OnFileDropped(const char*) override {}
};

// Presses and releases faster than the frames, as the pump hands them to the Game over A: each release
// the player made between two presses must come out as a Click.
TEST_F(InputTest, QuickPressesBetweenFramesStillClick)
{
    const bool down = true;
    const bool up = false;
    struct Case {
        const char* name;
        std::vector<std::vector<bool>> rounds; // the left button's events between two frames
        const char* expected;
    };
    const Case cases[] = {
        {"a click within one frame", {{down, up}, {}}, "A:MouseDown | A:MouseUp A:Click"},
        {"held, let go and pressed again within one frame", {{down}, {up, down}, {up}, {}},
            "A:MouseDown | A:MouseUp A:Click | A:MouseDown | A:MouseUp A:Click"},
        {"a click in each of two frames", {{down, up}, {down, up}, {}, {}},
            "A:MouseDown | A:MouseUp A:Click | A:MouseDown | A:MouseUp A:Click"},
        {"clicked and pressed again within one frame", {{down, up, down}, {}, {up}, {}},
            "A:MouseDown | A:MouseUp A:Click | A:MouseDown | A:MouseUp A:Click"},
    };
    Play({{kOverA, 0}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MouseState mouse;
        IgnoringSink sink;
        std::vector<MouseFrame> frames;
        for (const std::vector<bool>& round : c.rounds) {
            mouse.BeginRound();
            for (bool press : round) {
                SDL_Event event{};
                event.type = press ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
                event.button.button = SDL_BUTTON_LEFT;
                event.button.x = int(kOverA.x);
                event.button.y = int(kOverA.y);
                TranslateEvent(event, mouse, sink);
            }
            mouse.EndRound();
            frames.push_back({kOverA, mouse.FrameButtons()});
        }
        EXPECT_EQ(Play(frames), c.expected);
    }
}

TEST_F(InputTest, CursorFollowsTheHoveredObjectUnlessHeld)
{
    Play({{kOverA, 0}});
    EXPECT_STREQ(game.GetCursorName().c_str(), "hand");
    EXPECT_EQ(game.GetCursorObject(), hand);
    EXPECT_TRUE(hand->GetShown());
    EXPECT_FALSE(defaultCursor->GetShown());
    // An object without a cursor of its own shows the default one.
    Play({{kOverB, 0}});
    EXPECT_STREQ(game.GetCursorName().c_str(), "default_cursor");
    EXPECT_FALSE(hand->GetShown());

    game.SetCursorChangeDisabled(true);
    Play({{kOverA, 0}});
    EXPECT_STREQ(game.GetCursorName().c_str(), "default_cursor");
}

TEST_F(InputTest, CursorObjectMayConsumeMouseEvents)
{
    // The cursor object is asked first with the target; a true answer keeps the event from it.
    for (Object* cursor : {defaultCursor, hand})
        ASSERT_TRUE(cursor->AddEventHandler("MouseDown", "return function(self, target) Note('cursor?MouseDown') "
                                                         "return true end"));
    Play({{kNowhere, 0}}); // the cursor object of the frame before the press is the one asked
    EXPECT_EQ(Play({{kOverField, 1}, {kOverField, 0}}),
        "Field.MouseOver cursor?MouseDown Field.FocusGained | Field:MouseUp Field:Click");
    // The press still counted: the release clicked, and the focus moved.
    EXPECT_EQ(game.GetKeyboardFocusObject(), field);
    EXPECT_TRUE(field->HasKeyboardFocus());
}

TEST_F(InputTest, ItemInHandIsUsedOnTheClickedObject)
{
    const std::string usedKey = "UsedItem;" + key->GetPath();
    const std::string infoKey = "InfoItem;" + key->GetPath();
    struct Case {
        const char* name;
        std::vector<std::string> targetHandles;
        const char* useAnswer; // the Lua value the key's "Use" question returns
        const char* expected;
    };
    const Case cases[] = {
        {"UsedItem wins over OtherInfoItem, and the object keeps the item", {usedKey, "OtherInfoItem"}, "true",
            "A.MouseOver Key.Use A:UsedItem;/Inventory/Key"},
        {"InfoItem, and the item goes back", {infoKey}, "nil",
            "A.MouseOver Key.Use StopUsingItem A:InfoItem;/Inventory/Key"},
        {"InfoItem, but the item refuses", {infoKey}, "false",
            "A.MouseOver Key.Use A:InfoItem;/Inventory/Key"},
        {"InfoItem wins over OtherInfoItem", {"OtherInfoItem", infoKey}, "true",
            "A.MouseOver Key.Use StopUsingItem A:InfoItem;/Inventory/Key"},
        {"only OtherInfoItem", {"OtherInfoItem"}, "true", "A.MouseOver Key.Use StopUsingItem A:OtherInfoItem"},
        {"no handler: the item is still asked, and goes back", {}, "true", "A.MouseOver Key.Use StopUsingItem"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        a->MutableEventHandlers().clear();
        key->MutableEventHandlers().clear();
        for (const char* event : {"MouseOver", "MouseOut"})
            Handle(a, event);
        for (const std::string& event : c.targetHandles)
            ASSERT_TRUE(a->AddEventHandler(event.c_str(), "return function() end"));
        ASSERT_TRUE(key->AddEventHandler("Use",
            std::string("return function(self, target) Note('Key.Use') return ") + c.useAnswer + " end"));
        game.SetProperty("selected_item", Property(static_cast<Scriptable*>(key)));
        game.SetMouseDownObject(nullptr);

        game.SetMousePositions(kOverA, kOverA);
        game.SetMouseButtons(1, 0);
        game.DispatchMouse();
        // The queued event carries the item.
        for (const EventCall& call : a->GetReceivedEvents()) {
            Note(std::string("A:") + call.name.c_str());
            EXPECT_EQ(call.argument.GetObject(), key);
        }
        a->MutableReceivedEvents().clear();
        EXPECT_EQ(Journal(), c.expected);
        Journal().clear();
        // No press was begun: releasing clicks nothing.
        EXPECT_EQ(game.GetMouseDownObject(), nullptr);
        lastButtons = 1;
        EXPECT_EQ(Play({{kOverA, 0}, {kNowhere, 0}}), " | A.MouseOut");
    }

    // A "selected_item" that is not an object is no item: the press is an ordinary one.
    game.SetProperty("selected_item", Property("Key"));
    EXPECT_EQ(Play({{kOverB, 1}, {kOverB, 0}}), "B.MouseOver B:MouseDown | B:MouseUp B:Click");
}

// "StopUsingItem" is looked up raw, outside any protected call: metamethods that a script gave the
// globals or the table "Game" never run there. The function is found where it stands, and a "Game"
// without one is the protected call's fatal report, as when no metatable is in the way.
TEST_F(InputTest, StopUsingItemIsFoundWithoutTheScriptsMetamethods)
{
    const struct {
        const char* armed;
        const char* stopUsingItem;
        const char* expected;
        bool fatal;
    } cases[] = {
        {"_G", "function(g) Note('StopUsingItem') end", "Key.Use StopUsingItem", false},
        {"Game", "function(g) Note('StopUsingItem') end", "Key.Use StopUsingItem", false},
        {"Game", "nil", "Key.Use", true},
    };
    ASSERT_TRUE(key->AddEventHandler("Use", "return function(self, target) Note('Key.Use') end"));
    for (const LuaTest::HostileMetamethod& kind : LuaTest::kHostileMetamethods) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(kind.name) + " on " + c.armed + ", StopUsingItem " + c.stopUsingItem);
            Run((std::string("Game.StopUsingItem = ") + c.stopUsingItem).c_str());
            Play({{kOverPlain, 0}});
            game.SetProperty("selected_item", Property(static_cast<Scriptable*>(key)));
            std::string reports;
            {
                LuaTest::HostileScope hostile(state);
                lua_getglobal(state, c.armed);
                hostile.Arm(-1, kind);
                lua_pop(state, 1);
                LuaTest::ContinueAfterFatalErrors answerYes;
                std::string thrown;
                reports = FileTests::CaptureReports([&] {
                    try {
                        Frame({kOverPlain, 1});
                    } catch (const std::exception& error) {
                        thrown = error.what();
                    }
                });
                EXPECT_EQ(thrown, "");
                EXPECT_EQ(LuaTest::HostileScope::Ran(), 0);
                lua_getglobal(state, c.armed);
                lua_pushnil(state);
                lua_setmetatable(state, -2);
                lua_pop(state, 1);
            }
            EXPECT_EQ(Journal(), c.expected);
            EXPECT_EQ(reports.find("[[ERROR]]") != std::string::npos, c.fatal) << reports;
            EXPECT_EQ(reports.find("attempt to call a nil value") != std::string::npos, c.fatal) << reports;
            Journal().clear();
            Frame({kOverPlain, 0});
            game.SetProperty("selected_item", Property());
        }
    }
}

TEST_F(InputTest, BlockCounterStopsDispatchUntilEveryBlockIsUndone)
{
    game.UnblockInput();
    EXPECT_EQ(game.GetBlockInputCounter(), 0);

    Play({{kOverA, 0}});
    EXPECT_STREQ(game.GetCursorName().c_str(), "hand");
    game.BlockInput();
    // Blocking shows the default cursor, since no hover will change it meanwhile.
    EXPECT_STREQ(game.GetCursorName().c_str(), "default_cursor");
    game.BlockInput();
    EXPECT_EQ(game.GetBlockInputCounter(), 2);
    EXPECT_EQ(Play({{kOverB, 0}, {kOverB, 1}}), " | ");
    game.UnblockInput();
    EXPECT_EQ(Play({{kOverB, 1}}), "");
    game.UnblockInput();
    EXPECT_EQ(game.GetBlockInputCounter(), 0);
    // The press made while blocked is not seen, nor its end.
    EXPECT_EQ(Play({{kOverB, 1}, {kOverB, 0}}), "A.MouseOut B.MouseOver | ");

    // A press made before blocking loses its release and click; the press stays recorded.
    Play({{kOverA, 1}});
    game.BlockInput();
    EXPECT_EQ(Play({{kOverA, 0}}), "");
    game.UnblockInput();
    EXPECT_EQ(game.GetMouseDownObject(), a);

    // Blocking with the cursor held leaves the cursor alone.
    game.SetCursorChangeDisabled(true);
    game.SetCursor("hand");
    game.BlockInput();
    EXPECT_STREQ(game.GetCursorName().c_str(), "hand");
    game.UnblockInput();
}

TEST_F(InputTest, KeyboardFocusMovesWithItsEvents)
{
    struct Step {
        Object* focus; // null: FocusKeyboard(null)
        const char* expected;
    };
    const Step steps[] = {
        {field, "Field.FocusGained"},
        {field, ""}, // already focused
        {plain, "Field.FocusLost Plain.FocusGained"},
        {nullptr, "Plain.FocusLost"},
        {nullptr, ""},
    };
    for (const Step& step : steps) {
        Journal().clear();
        game.FocusKeyboard(step.focus);
        EXPECT_EQ(Journal(), step.expected);
        EXPECT_EQ(game.GetKeyboardFocusObject(), step.focus);
    }
    EXPECT_FALSE(field->HasKeyboardFocus());
    EXPECT_FALSE(plain->HasKeyboardFocus());

    game.FocusKeyboard(field);
    Journal().clear();
    game.LoseKeyboardFocus(false);
    EXPECT_EQ(Journal(), "");
    EXPECT_FALSE(field->HasKeyboardFocus());
    game.FocusKeyboard(field);
    Journal().clear();
    game.LoseKeyboardFocus(true);
    EXPECT_EQ(Journal(), "Field.FocusLost");
    game.LoseKeyboardFocus(true);
    EXPECT_EQ(Journal(), "Field.FocusLost");
    EXPECT_EQ(game.GetKeyboardFocusObject(), nullptr);
}

TEST_F(InputTest, HandlersThatDestroyObjectsUnderTheMouse)
{
    // A's "MouseOut" destroys B, the object the mouse has just reached; B's events never run.
    a->MutableEventHandlers().clear();
    Handle(a, "MouseOver");
    ASSERT_TRUE(a->AddEventHandler("MouseOut", "return function(self) Note('A.MouseOut') Remove(Game.B) end"));
    lua_getglobal(state, "Game");
    lua_pushlightuserdata(state, b);
    lua_setfield(state, -2, "B");
    lua_pop(state, 1);
    buttons.erase(std::find(buttons.begin(), buttons.end(), b));
    EXPECT_EQ(Play({{kOverA, 0}, {kOverB, 1}}), "A.MouseOver | A.MouseOut");
    EXPECT_EQ(game.GetMouseOverObject(), nullptr);
    EXPECT_EQ(game.GetMouseDownObject(), nullptr);

    // Field's "FocusGained" destroys Field itself while it is being pressed.
    field->MutableEventHandlers().clear();
    ASSERT_TRUE(field->AddEventHandler("FocusGained", "return function(self) Note('Field.FocusGained') Remove(self) end"));
    buttons.erase(std::find(buttons.begin(), buttons.end(), field));
    EXPECT_EQ(Play({{kNowhere, 0}, {kOverField, 1}, {kOverField, 0}}), " | Field.FocusGained | ");
    EXPECT_EQ(game.GetKeyboardFocusObject(), nullptr);
    EXPECT_EQ(game.GetMouseDownObject(), nullptr);
}

} // namespace
} // namespace QOR::ObjectsTest
