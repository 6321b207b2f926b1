#pragma once

#include "Foundation/Math/Geometry.h"

#include <cstdint>

namespace QOR {

// A picture known to the renderer. Images, fonts, video frames, scene caches and render targets hold one.
// The sizes and the hit mask are set when the texture is made and never change afterwards (an empty
// texture asked for off the render thread gets its sizes when the render thread makes it); glName and
// uploaded are written only on the render thread under the renderer's GL lock.
struct Texture {
    float width = 0.0f;      // the stored picture in pixels
    float height = 0.0f;
    float glWidth = 0.0f;    // the GL texture; larger (powers of two) when the GL needs it, picture top-left
    float glHeight = 0.0f;
    float fullWidth = 0.0f;  // the picture the stored pixels stand for; sprite sources are given in it
    float fullHeight = 0.0f;
    int32_t channels = 0;    // 1 grey, 3 RGB, 4 RGBA
    uint32_t glName = 0;     // 0 while there is no GL texture
    bool uploaded = false;   // the GL texture holds the picture
    uint8_t* hitMask = nullptr; // one bit per image pixel, packed by pixel index; owned, freed with SDL_free
    uint32_t hitMaskSize = 0;   // bytes in hitMask; bits beyond it read as clear
    // A picture in a stack of pictures of its own size (TextureStacks): the stack, and the picture's layer
    // in it. Null for a texture of its own.
    Texture* page = nullptr;
    int32_t layer = 0;
    bool stacked = false; // a stack, or a picture in one; set before the texture is handed out
    // A stack's GL texture holds this many layers (a power of two; it grows as pictures join). Render
    // thread only.
    int32_t depth = 0;

    // The third texture coordinate of the picture's quads: the middle of its layer, counted in layers
    // (the GL texture matrix divides it by the stack's depth). 0 for a flat texture, which ignores it.
    float LayerCoordinate() const { return stacked ? float(layer) + 0.5f : 0.0f; }

    // Opacity 0-255 of an image pixel as picking sees it: the hit mask when there is one, else the
    // alpha of the uploaded picture (255 for pictures without alpha). Render thread only.
    uint8_t GetAlphaAt(int32_t x, int32_t y) const;
    // The hit-mask bit of an image pixel; false outside the image or the mask.
    bool GetMaskBit(int32_t x, int32_t y) const;
    // The GL texture coordinates (uLeft, vTop, uRight, vBottom) of a source rectangle given in
    // full-picture pixels. Inline: every quad drawn from a picture comes here.
    void SourceRect(Point sourcePosition, Point sourceSize, float texRect[4]) const
    {
        const Point end = sourcePosition + sourceSize;
        // The stored picture may be smaller than the full one, and sits in the top-left part of a GL
        // texture that may be larger. A layer of a stack is as large as its picture, and its
        // coordinates are the ones a texture of the picture's own would have.
        const float u = width / (fullWidth * glWidth);
        const float v = height / (fullHeight * glHeight);
        texRect[0] = sourcePosition.x * u;
        texRect[1] = sourcePosition.y * v;
        texRect[2] = end.x * u;
        texRect[3] = end.y * v;
    }
};

} // namespace QOR
