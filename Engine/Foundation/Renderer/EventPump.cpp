#include "Foundation/Renderer/EventPump.h"

#include <SDL.h>

namespace QOR {

MouseState Mouse;

void MouseState::BeginRound()
{
    shownBefore = frameButtons;
    heldBefore = buttons;
    // Presses seen by the previous round have had their frame; held-back ones get theirs now.
    pressed = heldBack;
    released = 0;
    heldBack = 0;
}

void MouseState::EndRound()
{
    // Buttons the last frame saw down that have been up since: that frame showed a press already let
    // go, or they were released in this round and are held again. Pressed now, they wait a frame. A
    // burst that ends released is left to the press latch (down this frame, up the next).
    const uint32_t letGo = (shownBefore & ~heldBefore) | (shownBefore & released & buttons);
    // A release owed from the round before shows now, whatever this round did; the press after it
    // gets the next frame.
    heldBack = (letGo & pressed) | owedRelease;
    frameButtons = (buttons | pressed) & ~heldBack;
    frameX = x;
    frameY = y;
    owedRelease = frameButtons & ~shownBefore & released & buttons;
}

void TranslateEvent(const SDL_Event& event, MouseState& mouse, EventSink& sink)
{
    switch (event.type) {
    case SDL_QUIT:
        sink.OnAppEvent(kAppEventQuit);
        break;
    case SDL_APP_DIDENTERFOREGROUND:
        sink.OnPausedChanged(false);
        sink.OnAppEvent(kAppEventRestored);
        break;
    case SDL_WINDOWEVENT:
        switch (event.window.event) {
        case SDL_WINDOWEVENT_FOCUS_LOST:
            sink.OnAppEvent(kAppEventFocusLost);
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            sink.OnAppEvent(kAppEventFocusGained);
            break;
        case SDL_WINDOWEVENT_RESIZED:
            sink.OnAppEvent(kAppEventResized);
            sink.OnResized();
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_EXPOSED:
            sink.OnSizeMayHaveChanged();
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            sink.OnPausedChanged(true);
            sink.OnAppEvent(kAppEventMinimized);
            break;
        case SDL_WINDOWEVENT_RESTORED:
            sink.OnPausedChanged(false);
            sink.OnAppEvent(kAppEventRestored);
            break;
        default:
            break;
        }
        break;
    case SDL_KEYDOWN: {
        const SDL_Keycode key = event.key.keysym.sym;
        if (key == SDLK_BACKSPACE || key == SDLK_TAB || key == SDLK_RETURN) {
            sink.OnAppEvent(MakeCharacterEvent(uint32_t(key)));
        } else if (key == SDLK_F4) {
            // Only a lone Alt: with Num Lock or another modifier also down this is not the close chord.
            const uint16_t mod = event.key.keysym.mod;
            if (mod == KMOD_LALT || mod == KMOD_RALT)
                sink.OnAppEvent(kAppEventQuit);
        }
        break;
    }
    case SDL_TEXTINPUT:
        ForEachCodePoint(event.text.text, [&](uint32_t codePoint) { sink.OnAppEvent(MakeCharacterEvent(codePoint)); });
        break;
    case SDL_MOUSEMOTION:
        mouse.x = float(event.motion.x);
        mouse.y = float(event.motion.y);
        break;
    case SDL_MOUSEBUTTONDOWN:
        if (event.button.button < 32) {
            mouse.buttons |= 1u << event.button.button;
            mouse.pressed |= 1u << event.button.button;
        }
        mouse.x = float(event.button.x);
        mouse.y = float(event.button.y);
        break;
    case SDL_MOUSEBUTTONUP:
        if (event.button.button < 32) {
            mouse.buttons &= ~(1u << event.button.button);
            mouse.released |= 1u << event.button.button;
        }
        mouse.x = float(event.button.x);
        mouse.y = float(event.button.y);
        sink.OnAppEvent(kAppEventMouseUp);
        break;
    case SDL_DROPFILE:
        if (event.drop.file != nullptr)
            sink.OnFileDropped(event.drop.file);
        SDL_free(event.drop.file);
        break;
    case SDL_DROPTEXT:
        // Not used, but SDL hands over its copy of the text.
        SDL_free(event.drop.file);
        break;
    default:
        break;
    }
}

} // namespace QOR
