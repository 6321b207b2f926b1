#pragma once

#include "Foundation/Image/ImageData.h"

#include <cstddef>
#include <cstdint>

// Size and allocation rules shared by the PNG, JPEG and container decoders.
namespace QOR {

// The largest pixel buffer the decoder makes: a 16384 x 16384 RGBA texture. A header asking for more is
// a damaged or hostile file, and refusing it keeps a lie from becoming a huge allocation.
constexpr uint64_t kMaxImageBufferBytes = uint64_t(1) << 30;

// Smallest power of two not below value (at least 1); 0 when it does not fit 32 bits.
uint32_t NextPowerOfTwo(uint32_t value);

// Sets the image size, the full size (the same) and the texture size, padded to powers of two when the
// flags ask for it. False when a padded side does not fit 32 bits.
bool SetImageSize(ImageData& image, uint32_t width, uint32_t height, uint32_t flags);

// Allocates textureWidth x textureHeight x bytesPerPixel bytes into image.pixels and sets bytesPerPixel.
// Returns 0, or kImageNoMemory when the size overflows, passes kMaxImageBufferBytes or allocation fails.
uint32_t AllocatePixels(ImageData& image, uint32_t bytesPerPixel, const ImageAllocator* allocator);
void FreePixels(ImageData& image, const ImageAllocator* allocator);

void* AllocateImageBytes(const ImageAllocator* allocator, size_t byteCount);
void FreeImageBytes(const ImageAllocator* allocator, void* buffer);

// Little-endian 32-bit value at data; the caller has checked that four bytes are there.
inline uint32_t ReadU32LE(const uint8_t* data)
{
    return uint32_t(data[0]) | (uint32_t(data[1]) << 8) | (uint32_t(data[2]) << 16) | (uint32_t(data[3]) << 24);
}

} // namespace QOR
