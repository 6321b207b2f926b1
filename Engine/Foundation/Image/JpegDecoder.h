#pragma once

#include "Foundation/Image/ImageData.h"

#include <cstddef>
#include <cstdint>

namespace QOR {

// A plain JPEG file: RGB for colour, 1 byte for grey, or RGBX with kDecodeJpegAsRgbx. Kind 1.
uint32_t DecodeJpeg(ImageData& image, const uint8_t* data, size_t size, uint32_t flags,
                    const ImageAllocator* allocator);

// The JPEG of a container, decoded into a buffer of the size already set from the header, which the
// stream must match: RGB with bytesPerPixel 3, RGBX with 4.
uint32_t DecodeContainerJpeg(ImageData& image, const uint8_t* data, size_t size, uint32_t bytesPerPixel,
                             const ImageAllocator* allocator);

} // namespace QOR
