#include "Platform/SystemCursor.h"

#include <SDL.h>

namespace QOR::Platform {
namespace {

// Once SDL's video has been quit its mouse still points at the video driver's cursor functions, which
// then reach a display that is gone; and the quit has freed every cursor made under it already.
bool VideoRuns()
{
    return SDL_WasInit(SDL_INIT_VIDEO) != 0;
}

SDL_Cursor* CreateSDLCursor(const CursorImage& image)
{
    if (!VideoRuns()) {
        SDL_SetError("No video subsystem for a cursor");
        return nullptr;
    }
    return CreateColorCursor(image);
}

void SetSDLCursor(SDL_Cursor* cursor)
{
    if (VideoRuns())
        SDL_SetCursor(cursor);
}

void ShowSDLCursor(bool shown)
{
    if (VideoRuns())
        SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
}

void FreeSDLCursor(SDL_Cursor* cursor)
{
    if (cursor != nullptr && VideoRuns())
        SDL_FreeCursor(cursor);
}

const SystemCursorPort kSDLPort{&CreateSDLCursor, &SetSDLCursor, &ShowSDLCursor, &FreeSDLCursor};
const SystemCursorPort* currentPort = &kSDLPort;

} // namespace

const SystemCursorPort& SDLSystemCursorPort()
{
    return kSDLPort;
}

const SystemCursorPort& CurrentSystemCursorPort()
{
    return *currentPort;
}

void SetSystemCursorPort(const SystemCursorPort* port)
{
    currentPort = port != nullptr ? port : &kSDLPort;
}

void StartTextInput()
{
    SDL_StartTextInput();
}

void StopTextInput()
{
    SDL_StopTextInput();
}

void GetTouchFingers(std::vector<TouchFinger>& fingers)
{
    const int devices = SDL_GetNumTouchDevices();
    for (int d = 0; d < devices; ++d) {
        const SDL_TouchID device = SDL_GetTouchDevice(d);
        const int count = SDL_GetNumTouchFingers(device);
        for (int i = 0; i < count; ++i) {
            TouchFinger finger;
            if (const SDL_Finger* read = SDL_GetTouchFinger(device, i)) {
                finger.id = int32_t(uint32_t(uint64_t(read->id) & 0xFFFFFFFFu));
                finger.x = read->x;
                finger.y = read->y;
                finger.pressure = read->pressure;
            }
            fingers.push_back(finger);
        }
    }
}

} // namespace QOR::Platform
