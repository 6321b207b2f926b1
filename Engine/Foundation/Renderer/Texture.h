#pragma once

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

    // Opacity 0-255 of an image pixel as picking sees it: the hit mask when there is one, else the
    // alpha of the uploaded picture (255 for pictures without alpha). Render thread only.
    uint8_t GetAlphaAt(int32_t x, int32_t y) const;
    // The hit-mask bit of an image pixel; false outside the image or the mask.
    bool GetMaskBit(int32_t x, int32_t y) const;
};

} // namespace QOR
