#include "Platform/SystemCursor.h"

#include <SDL.h>

namespace QOR::Platform {
namespace {

void SetSDLCursor(SDL_Cursor* cursor)
{
    SDL_SetCursor(cursor);
}

void ShowSDLCursor(bool shown)
{
    SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
}

void FreeSDLCursor(SDL_Cursor* cursor)
{
    if (cursor != nullptr)
        SDL_FreeCursor(cursor);
}

const SystemCursorPort kSDLPort{&CreateColorCursor, &SetSDLCursor, &ShowSDLCursor, &FreeSDLCursor};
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
