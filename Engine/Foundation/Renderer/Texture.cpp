/*
 * Answers hit tests on a texture's pixels. Alpha comes from the hit mask when there is one, from a
 * read-back through the renderer for four-channel textures, and is otherwise taken as opaque.
 */
#include "Foundation/Renderer/Texture.h"

#include "Foundation/Renderer/Renderer.h"

namespace QOR {

namespace {

bool InsideImage(const Texture& texture, int32_t x, int32_t y)
{
    return x >= 0 && y >= 0 && float(x) < texture.width && float(y) < texture.height;
}

} // namespace

bool Texture::GetMaskBit(int32_t x, int32_t y) const
{
    if (hitMask == nullptr || !InsideImage(*this, x, y))
        return false;
    // Row-major bit index in 64 bits, eight bits per byte, lowest bit first; width 10, (3, 2)
    // gives index 23, byte 2, bit 7.
    const uint64_t index = uint64_t(uint32_t(width)) * uint64_t(y) + uint64_t(x);
    // A mask shorter than the image (damaged container) must not be read past its end.
    if (index / 8 >= hitMaskSize)
        return false;
    return (hitMask[index / 8] >> (index % 8)) & 1u;
}

uint8_t Texture::GetAlphaAt(int32_t x, int32_t y) const
{
    if (glName == 0 || !InsideImage(*this, x, y))
        return 0;
    if (hitMask != nullptr)
        return GetMaskBit(x, y) ? 255 : 0;
    if (channels != 4 || TheRenderer == nullptr)
        return 255;
    // The alpha is the read pixel's top byte.
    return uint8_t(TheRenderer->ReadTexturePixel(this, x, y) >> 24);
}

} // namespace QOR
