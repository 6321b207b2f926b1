#pragma once

#include "Foundation/Image/ImageData.h"

#include <cstddef>
#include <cstdint>

namespace QOR {

// A plain PNG file: 8-bit grey, RGB or RGBA (palette images count as colour). Kind 0.
uint32_t DecodePng(ImageData& image, const uint8_t* data, size_t size, uint32_t flags,
                   const ImageAllocator* allocator);

// The RGBA PNG of an 'HHHH' container. The image's sizes are already set from the header, which the
// stream must match.
uint32_t DecodeContainerPng(ImageData& image, const uint8_t* data, size_t size, const ImageAllocator* allocator);

// Reads an 8-bit grey PNG of the image's size into the fourth byte of its 4-byte pixels, leaving the
// first three as they are.
uint32_t MergePngAlpha(ImageData& image, const uint8_t* data, size_t size);

} // namespace QOR
