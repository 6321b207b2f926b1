#pragma once

// The window the drawing benchmarks open: the design at the window's own size, nothing letterboxed,
// no loading picture, no vertical sync.

#include "Foundation/Renderer/Renderer.h"

#include <SDL.h>

#include <memory>

namespace QOR::Bench {

// Starts SDL's video and makes `renderer` with a width x height window. False where there is no
// display; whatever was made stays with the caller, whose teardown ends SDL's video when `renderer`
// is set.
inline bool OpenBenchWindow(std::unique_ptr<Renderer>& renderer, int width, int height, const char* title)
{
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return false;
    renderer = std::make_unique<Renderer>();
    renderer->settings.loadingImagePath.clear();
    RendererParams params;
    params.designWidth = width;
    params.designHeight = height;
    params.windowWidth = width;
    params.windowHeight = height;
    params.minVisibleRect[2] = float(width);
    params.minVisibleRect[3] = float(height);
    params.title = title;
    renderer->Init(params);
    if (!renderer->HasWindow())
        return false;
    SDL_GL_SetSwapInterval(0);
    return true;
}

} // namespace QOR::Bench
