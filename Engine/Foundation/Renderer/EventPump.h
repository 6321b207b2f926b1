#pragma once

#include <cstdint>
#include <vector>

union SDL_Event;

namespace QOR {

// Application events handed to the application frame: the low byte is the kind; a character carries
// its Unicode code point from bit 8 up.
enum AppEventCode : uint32_t {
    kAppEventQuit = 0,
    kAppEventMinimized = 1,
    kAppEventRestored = 3, // also: back in the foreground
    kAppEventFocusLost = 4,
    kAppEventFocusGained = 5,
    kAppEventResized = 6,
    kAppEventMouseUp = 7,
    kAppEventCharacter = 8,
};

constexpr uint32_t AppEventKind(uint32_t code) { return code & 0xFFu; }
constexpr uint32_t AppEventCharacter(uint32_t code) { return code >> 8; }
constexpr uint32_t MakeCharacterEvent(uint32_t codePoint) { return kAppEventCharacter + (codePoint << 8); }

// The mouse as the pumped events leave it: position in window pixels, and bit n of the button set
// while SDL mouse button n is held (1 left, 2 middle, 3 right). Written by the event pump, read on the
// main thread only.
//
// The game and the pause overlay sample the mouse once a frame, but events are pumped more than once
// a frame (by the application frame, by the renderer after the buffer swap, by every wait for
// loading), and a reader may come after any of those pumps. So the pumps only gather events into the
// current round, and TakeFrame, once a frame before anything reads, turns the round into the frame's
// view: the buttons and the position that every reader sees for the whole frame. Whatever happens
// between two frames still comes out as a frame with the button down and one with it up, in order: a
// quick click shows as down for one frame, and a button let go and pressed again shows as up for one
// frame before it shows down again. A burst faster than that (several clicks between two frames)
// comes out as one click.
struct MouseState {
    float x = 0.0f;
    float y = 0.0f;
    uint32_t buttons = 0;
    // Buttons pressed in the current round, released again or not (and presses held back from the
    // round before).
    uint32_t pressed = 0;
    // Buttons released in the current round.
    uint32_t released = 0;
    // Buttons pressed again after a release no frame has shown: shown up for this frame, their press
    // shown in the next.
    uint32_t heldBack = 0;
    // What the frame before the current round saw, and what was held when the round began.
    uint32_t shownBefore = 0;
    uint32_t heldBefore = 0;
    // Pressed, let go and held again within the last round while the frame before saw them up: that
    // frame shows the first press, the next must show the release before the button is down again.
    uint32_t owedRelease = 0;
    // The frame's view, fixed when the frame was taken.
    uint32_t frameButtons = 0;
    float frameX = 0.0f;
    float frameY = 0.0f;

    // The buttons the current frame sees as down.
    uint32_t FrameButtons() const { return frameButtons; }

    // Ends the round of events pumped since the frame before and makes it this frame's view, then
    // starts the next round. The application frame calls it once a frame, before the game's update.
    void TakeFrame()
    {
        EndRound();
        BeginRound();
    }
    // Ends the round without a frame that anyone reads. A wait for loading pumps events while no frame
    // runs: a click made entirely within the wait is dropped, as the player could not aim it at what
    // was not there yet, while a button still held when the wait ends shows as held.
    void DiscardRound() { TakeFrame(); }
    // The two halves of TakeFrame, around the events of one round.
    void BeginRound();
    void EndRound();
};
extern MouseState Mouse;

// Receives what SDL's events mean for the renderer and the layers above it.
class EventSink {
public:
    virtual void OnAppEvent(uint32_t code) = 0;
    virtual void OnPausedChanged(bool paused) = 0;
    virtual void OnResized() = 0;
    // The window's size may differ from what the renderer last took: SDL changed it or the window was
    // exposed again (a window manager's late resize is seen first by its exposure).
    virtual void OnSizeMayHaveChanged() = 0;
    virtual void OnFileDropped(const char* name) = 0;

protected:
    ~EventSink() = default;
};

// Translates one SDL event. Pure apart from the mouse state and the sink, so that tests feed it
// synthetic events.
void TranslateEvent(const SDL_Event& event, MouseState& mouse, EventSink& sink);

// Splits UTF-8 text into code points; malformed bytes and over-long forms are skipped.
// Calls out(codePoint) for each; allocates nothing.
template <typename Out>
void ForEachCodePoint(const char* text, Out&& out);

} // namespace QOR

#include "Foundation/Renderer/EventPump.inl"
