#pragma once

#include "Foundation/Lua/Property.h"
#include "Platform/SystemCursor.h"

#include <vector>

namespace QOR {

class Game;
class Object;

// Turns the Game's mouse state into events on objects once per frame: hover changes at once,
// presses, releases and clicks queued on their objects (or consumed by the cursor object), and the
// use of an item held in hand on the object clicked. Also the keyboard focus and text input.
//
// It keeps no state of its own: the pointers it moves (MouseOverObject, MouseDownObject,
// KeyboardFocusObject) and the block counter are the Game's saved fields. Handlers run from inside
// the dispatch may destroy any object, the ones under the mouse included; every pointer is read
// again through the Game's WeakRefs after each call into a script. Main thread only.
class GameInput {
public:
    explicit GameInput(Game& game) : game_(game) {}
    GameInput(const GameInput&) = delete;
    GameInput& operator=(const GameInput&) = delete;

    // Does nothing at all while input is blocked; otherwise picks, runs the hover events, handles
    // a press or a release of this frame and sets the cursor of what is under the mouse.
    void DispatchMouse();
    // Offers the event to the cursor object as a question (a true answer consumes it); otherwise
    // queues it on the target, whose next update runs it.
    void SendMouseEvent(Object* target, const Property& argument, Object* cursorObject, const char* name);

    // Moves the focus, running "FocusLost" on the old object and "FocusGained" on the new one at
    // once; the object that has focus already changes nothing.
    void FocusKeyboard(Object* object);
    // Takes the focus from its object, with "FocusLost" when `notify`.
    void LoseKeyboardFocus(bool notify);

    // While on, typed characters reach the Game's TypedCharacters through the application frame.
    static void StartTextInput() { Platform::StartTextInput(); }
    static void StopTextInput() { Platform::StopTextInput(); }
    static std::vector<Platform::TouchFinger> GetFingers();

private:
    // The press of this frame with the item in hand: the event the clicked object handles, the
    // item's "Use" question and, unless the object kept the item, "StopUsingItem".
    void UseItemInHand(Object* item, const Property& selected);

    Game& game_;
};

} // namespace QOR
