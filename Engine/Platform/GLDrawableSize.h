#pragma once

#include <cstdint>

namespace QOR::Platform {

// The size in pixels of the drawable the calling thread's current OpenGL context draws into, as the
// window system has it. SDL's own figure is what it asked for: on an X server without a window manager
// a switch to fullscreen leaves the window as it was while SDL reports the screen's size. False when
// the thread has no current context on this window system; the sizes are then left alone.
bool CurrentGLDrawableSize(int32_t& width, int32_t& height);

} // namespace QOR::Platform
