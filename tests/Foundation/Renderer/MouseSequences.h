#pragma once

// Mouse-button events faster than the frames, and the buttons each frame must see: the renderer's
// event pump and every reader of the mouse (the game, the pause overlay) are held to the same table.

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace QOR::MouseSequences {

struct Step {
    uint32_t type; // SDL_MOUSEBUTTONDOWN or SDL_MOUSEBUTTONUP
    uint8_t button;
};

// Each row: rounds of button events, one round between two frames, and the buttons each frame sees
// as down (frames past the last round get no new events). Rows run in order: a button held at the
// end of one row is still held at the start of the next. Whatever happens between two frames, every
// press must show as a down frame and a release between two presses as an up frame.
struct Sequence {
    const char* name;
    std::vector<std::vector<Step>> rounds;
    std::vector<uint32_t> frames;
};

inline std::vector<Sequence> Sequences()
{
    const uint32_t left = 1u << SDL_BUTTON_LEFT;
    const uint32_t right = 1u << SDL_BUTTON_RIGHT;
    const Step downLeft{SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT};
    const Step upLeft{SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT};
    const Step downRight{SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT};
    const Step upRight{SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT};
    return {
        {"click", {{downLeft, upLeft}}, {left, 0}},
        {"held", {{downLeft}}, {left, left}},
        {"release of a held button", {{upLeft}}, {0, 0}},
        {"right clicked while left held", {{downLeft, downRight, upRight}}, {left | right, left}},
        {"double click", {{upLeft, downLeft, upLeft, downLeft, upLeft}}, {left, 0}},
        {"held, let go and pressed again within one frame", {{downLeft}, {upLeft, downLeft}, {upLeft}},
            {left, 0, left, 0}},
        {"a click in each of two frames", {{downLeft, upLeft}, {downLeft, upLeft}}, {left, 0, left, 0}},
        {"a click, then a press held on the next frame", {{downLeft, upLeft}, {downLeft}, {}, {}, {upLeft}},
            {left, 0, left, left, 0}},
        {"clicked and pressed again within one frame", {{downLeft, upLeft, downLeft}, {}, {upLeft}},
            {left, 0, left, 0}},
        {"clicked and pressed again, then let go at once", {{downLeft, upLeft, downLeft}, {upLeft}},
            {left, 0, left, 0}},
        {"left let go and pressed again while right held",
            {{downLeft, downRight}, {upLeft, downLeft}, {upLeft, upRight}}, {left | right, right, left, 0}},
    };
}

// Every frame pumps events twice (the application frame after the game's update, the renderer after
// the buffer swap), so a round's events may all reach the first pump, all the second, or be split.
struct PumpSplit {
    const char* name;
    // How many of a round's events come before the first pump; the rest come before the second.
    size_t (*first)(size_t count);
};

inline std::vector<PumpSplit> PumpSplits()
{
    return {
        {"all in the first pump", [](size_t count) { return count; }},
        {"all in the second pump", [](size_t) { return size_t(0); }},
        {"the first event in the first pump", [](size_t count) { return count < 1 ? count : size_t(1); }},
        {"half in each pump", [](size_t count) { return count / 2; }},
    };
}

} // namespace QOR::MouseSequences
