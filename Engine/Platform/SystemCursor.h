#pragma once

#include "Platform/CursorFile.h"

#include <vector>

struct SDL_Cursor;

namespace QOR::Platform {

// The system's mouse cursor as the game drives it: the picture it shows, whether it shows at all,
// and the text input that brings typed characters. Tests put a port of their own in place of SDL's
// to watch the calls without a window.
struct SystemCursorPort {
    // A cursor of the picture; null (with SDL's error set) when the system cannot make one.
    SDL_Cursor* (*create)(const CursorImage& image) = nullptr;
    void (*set)(SDL_Cursor* cursor) = nullptr;
    void (*show)(bool shown) = nullptr;
    void (*free)(SDL_Cursor* cursor) = nullptr;
};

// SDL's cursor functions. Without SDL's video subsystem (never started, or quit) they do nothing and
// create makes no cursor: the quit has freed the cursors made before it.
const SystemCursorPort& SDLSystemCursorPort();
// The port in use: SDL's unless a test set its own. Main thread only.
const SystemCursorPort& CurrentSystemCursorPort();
// Null puts SDL's back. The port must outlive its use.
void SetSystemCursorPort(const SystemCursorPort* port);

// Typed characters arrive as text events while text input is on.
void StartTextInput();
void StopTextInput();

// One touch point: SDL's normalised coordinates and pressure; id -1 when the finger could not be
// read.
struct TouchFinger {
    int32_t id = -1;
    float x = 0.0f;
    float y = 0.0f;
    float pressure = 0.0f;
};
// Appends the touch points of every touch device, device by device.
void GetTouchFingers(std::vector<TouchFinger>& fingers);

} // namespace QOR::Platform
