#include "Game/GameInput.h"

#include "Foundation/Lua/LuaHost.h"
#include "Foundation/Math/Matrix3.h"
#include "Game/Game.h"
#include "Objects/Object.h"

#include <string>

namespace QOR {
namespace {

// The item in hand: "selected_item" holding a live object; any other value means none.
Object* ItemInHand(const Property& selected)
{
    if (selected.GetKind() != Property::kScriptable)
        return nullptr;
    return dynamic_cast<Object*>(selected.GetObject());
}

// "StopUsingItem" of the script table "Game", called with the Game. An error in it, or a game
// without it, is the protected call's fatal report. It is looked up raw, outside the call: no
// metatable a script gave the globals or "Game" runs there.
void CallStopUsingItem(Game& game)
{
    LuaHost& host = MainLuaHost();
    lua_State* state = host.State();
    if (!state)
        return;
    const int top = lua_gettop(state);
    host.GetGlobalTableField("Game", "StopUsingItem");
    lua_pushlightuserdata(state, &game);
    host.ProtectedCall(1);
    lua_settop(state, top);
}

} // namespace

void GameInput::DispatchMouse()
{
    if (game_.GetBlockInputCounter() != 0)
        return;

    const Point mouse = game_.GetCurrentMousePos();
    // The hit is re-read after every script call: a handler may destroy it.
    WeakRef<Object> hit(game_.Pick(Matrix3::Identity(), mouse, true));

    // Hover: only a change of the object under the mouse runs events, the old one's first.
    if (hit.Get() != game_.GetMouseOverObject()) {
        if (Object* previous = game_.GetMouseOverObject())
            previous->ExecuteEvent("MouseOut", Property(mouse));
        game_.SetMouseOverObject(hit.Get());
        if (Object* now = hit.Get())
            now->ExecuteEvent("MouseOver", Property(mouse));
    }

    const uint32_t buttons = game_.GetCurrentButtons();
    const uint32_t lastButtons = game_.GetLastButtons();
    if (buttons != 0) {
        // A press is the frame the buttons go from none to some; a second button held with the
        // first is not a new one.
        if (lastButtons == 0 && hit.Get()) {
            const Property selected = game_.GetProperty("selected_item");
            if (Object* item = ItemInHand(selected)) {
                UseItemInHand(item, selected);
            } else if (Object* pressed = game_.GetMouseOverObject()) {
                const WeakRef<Object> pressedRef(pressed);
                SendMouseEvent(pressed, Property(game_.GetCurrentMousePos()), game_.GetCursorObject(), "MouseDown");
                pressed = pressedRef.Get();
                game_.SetMouseDownObject(pressed);
                if (pressed && pressed->IsFocusable())
                    FocusKeyboard(pressed);
                else
                    LoseKeyboardFocus(true);
            }
        }
    } else if (lastButtons != 0 && game_.GetMouseDownObject()) {
        // A release over empty space still tells the pressed object; a release over another object
        // tells both, and clicks neither.
        const WeakRef<Object> down(game_.GetMouseDownObject());
        Object* over = game_.GetMouseOverObject();
        if (over && !down.Is(over))
            SendMouseEvent(over, Property(game_.GetCurrentMousePos()), game_.GetCursorObject(), "MouseUp");
        if (Object* pressed = down.Get())
            SendMouseEvent(pressed, Property(game_.GetCurrentMousePos()), game_.GetCursorObject(), "MouseUp");
        over = game_.GetMouseOverObject();
        if (over && down.Is(over))
            SendMouseEvent(over, Property(game_.GetCurrentMousePos()), game_.GetCursorObject(),
                over->IsLocked() ? "LockedClick" : "Click");
        game_.SetMouseDownObject(nullptr);
    }

    if (!game_.IsCursorChangeDisabled()) {
        Object* now = hit.Get();
        game_.SetCursor(now ? now->GetCursor().c_str() : "default_cursor");
    }
}

void GameInput::UseItemInHand(Object* item, const Property& selected)
{
    Object* target = game_.GetMouseOverObject();
    if (!target)
        return;
    const WeakRef<Object> itemRef(item);
    const std::string path = item->GetPath();
    bool answer = true;
    std::string name = "UsedItem;" + path;
    if (target->FindEventHandler(name.c_str())) {
        answer = false;
    } else {
        name = "InfoItem;" + path;
        if (!target->FindEventHandler(name.c_str())) {
            name = "OtherInfoItem";
            if (!target->FindEventHandler(name.c_str()))
                name.clear();
        }
    }
    if (!name.empty())
        target->CallEvent(name.c_str(), selected);
    // The item is asked even when the object keeps it: its handler may react to the attempt.
    const bool itemAgrees = item->ExecuteQuestionEvent("Use", Property(static_cast<Scriptable*>(target)), true);
    answer = answer && itemAgrees;
    if (answer)
        CallStopUsingItem(game_);
}

void GameInput::SendMouseEvent(Object* target, const Property& argument, Object* cursorObject, const char* name)
{
    if (!target)
        return;
    if (cursorObject) {
        const WeakRef<Object> targetRef(target);
        if (cursorObject->ExecuteQuestionEvent(name, Property(static_cast<Scriptable*>(target)), false))
            return;
        target = targetRef.Get();
        if (!target)
            return;
    }
    target->CallEvent(name, argument);
}

void GameInput::FocusKeyboard(Object* object)
{
    Object* current = game_.GetKeyboardFocusObject();
    if (object == current)
        return;
    const WeakRef<Object> next(object);
    if (current) {
        current->SetHasKeyboardFocus(false);
        game_.SetKeyboardFocusObject(nullptr);
        current->ExecuteEvent("FocusLost", Property());
    }
    // "FocusLost" may have destroyed the object about to take focus.
    object = next.Get();
    game_.SetKeyboardFocusObject(object);
    if (object) {
        object->SetHasKeyboardFocus(true);
        object->ExecuteEvent("FocusGained", Property());
    }
}

void GameInput::LoseKeyboardFocus(bool notify)
{
    Object* current = game_.GetKeyboardFocusObject();
    if (!current)
        return;
    current->SetHasKeyboardFocus(false);
    game_.SetKeyboardFocusObject(nullptr);
    if (notify)
        current->ExecuteEvent("FocusLost", Property());
}

std::vector<Platform::TouchFinger> GameInput::GetFingers()
{
    std::vector<Platform::TouchFinger> fingers;
    Platform::GetTouchFingers(fingers);
    return fingers;
}

} // namespace QOR
