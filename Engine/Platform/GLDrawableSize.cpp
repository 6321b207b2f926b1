#include "Platform/GLDrawableSize.h"

#include <GL/glx.h>

namespace QOR::Platform {

bool CurrentGLDrawableSize(int32_t& width, int32_t& height)
{
    Display* display = glXGetCurrentDisplay();
    const GLXDrawable drawable = glXGetCurrentDrawable();
    if (display == nullptr || drawable == 0)
        return false;
    unsigned int queriedWidth = 0;
    unsigned int queriedHeight = 0;
    // The query asks the server, so a resize nobody has announced yet is already seen.
    glXQueryDrawable(display, drawable, GLX_WIDTH, &queriedWidth);
    glXQueryDrawable(display, drawable, GLX_HEIGHT, &queriedHeight);
    if (queriedWidth == 0 || queriedHeight == 0)
        return false;
    width = int32_t(queriedWidth);
    height = int32_t(queriedHeight);
    return true;
}

} // namespace QOR::Platform
