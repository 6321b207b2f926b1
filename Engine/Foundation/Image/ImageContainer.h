#pragma once

#include "Foundation/Image/ImageData.h"

#include <cstddef>
#include <cstdint>

// The two container formats of the game's asset tool. All integers are 32-bit little-endian.
//
// 'JJJJ': magic, width, height, extra size, JPEG size, PNG offset, PNG size; the extra area at 28, the JPEG
// right after it, the grey alpha PNG at its offset from the start of the file.
//
// 'HHHH': magic, sub-format, width, height, full width, full height, extra size, data size; the extra area
// at 32, the sub-format's data right after it. The sub-format is a four-character code stored as a 32-bit
// value with its first character in the most significant byte.
//
// Extra area: a chunk count, then chunks of type, size and data. Type 1 is the hit mask: one bit per
// image pixel, bit (x mod 8) of byte (pixel index div 8) for the pixel at index width x y + x.
namespace QOR {

constexpr uint32_t kContainerJMagic = ImageCode("JJJJ");
constexpr uint32_t kContainerHMagic = ImageCode("HHHH");
constexpr uint32_t kSubFormatJpeg = ImageCode("JPEG");
constexpr uint32_t kSubFormatPng = ImageCode("PNGI");
constexpr uint32_t kSubFormatJpegAlpha = ImageCode("JPGA");
constexpr uint32_t kExtraChunkHitMask = 1;

constexpr size_t kContainerJHeaderSize = 28;
constexpr size_t kContainerHHeaderSize = 32;

uint32_t DecodeImageContainerJ(ImageData& image, const uint8_t* data, size_t size, uint32_t flags,
                               const ImageAllocator* allocator);
uint32_t DecodeImageContainerH(ImageData& image, const uint8_t* data, size_t size, uint32_t flags,
                               const ImageAllocator* allocator);

// A JPEG colour stream and a grey PNG alpha stream into one RGBA buffer of the size set from the header.
// Kind 2.
uint32_t DecodeContainerJpegAlpha(ImageData& image, const uint8_t* jpeg, size_t jpegSize, const uint8_t* png,
                                  size_t pngSize, const ImageAllocator* allocator);

} // namespace QOR
