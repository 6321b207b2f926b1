#pragma once

#include "Foundation/Image/ImageData.h"

#include <cstddef>
#include <cstdint>

// Size and allocation rules shared by the PNG, JPEG and container decoders.
namespace QOR {

// The largest picture the decoder takes: at most 16384 pixels a side (the largest texture drivers
// offer) and a pixel buffer of at most 256 MiB (an 8192 x 8192 RGBA texture), forty times a
// full-screen picture at the design size. A header asking for more is a damaged or hostile file: a
// JPEG of a few hundred bytes can claim 18504 x 18504 pixels, which libjpeg would fill with grey for
// seconds in a gigabyte of memory. Refusing it before anything is allocated or decoded keeps a lie
// from costing more than its header.
constexpr uint32_t kMaxImageSide = 16384;
constexpr uint64_t kMaxImageBufferBytes = uint64_t(1) << 28;

// Smallest power of two not below value (at least 1); 0 when it does not fit 32 bits.
uint32_t NextPowerOfTwo(uint32_t value);

// Sets the image size, the full size (the same) and the texture size, padded to powers of two when the
// flags ask for it. False when a padded side does not fit 32 bits.
bool SetImageSize(ImageData& image, uint32_t width, uint32_t height, uint32_t flags);

// Allocates textureWidth x textureHeight x bytesPerPixel bytes into image.pixels and sets bytesPerPixel.
// Returns 0, or kImageNoMemory when a side passes kMaxImageSide, the size passes kMaxImageBufferBytes or
// allocation fails.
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
