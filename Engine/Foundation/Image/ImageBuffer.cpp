/*
 * Sizes image buffers and allocates and frees their bytes, through the given allocator or through
 * malloc and free when it is null. A buffer must be freed with the same allocator that made it.
 */
#include "Foundation/Image/ImageBuffer.h"

#include <cstdlib>

namespace QOR {

uint32_t NextPowerOfTwo(uint32_t value)
{
    // Above 2^31 no 32-bit power of two is large enough. Otherwise 0 gives 1, and 100 gives 128.
    if (value > (uint32_t(1) << 31))
        return 0;
    uint32_t result = 1;
    while (result < value)
        result <<= 1;
    return result;
}

bool SetImageSize(ImageData& image, uint32_t width, uint32_t height, uint32_t flags)
{
    image.width = width;
    image.height = height;
    image.fullWidth = width;
    image.fullHeight = height;
    if (flags & kDecodePadToPowerOfTwo) {
        image.textureWidth = NextPowerOfTwo(width);
        image.textureHeight = NextPowerOfTwo(height);
        return image.textureWidth != 0 && image.textureHeight != 0;
    }
    // Without padding the sides are kept as they are; a zero side is refused later by
    // AllocatePixels.
    image.textureWidth = width;
    image.textureHeight = height;
    return true;
}

void* AllocateImageBytes(const ImageAllocator* allocator, size_t byteCount)
{
    return allocator ? allocator->allocate(byteCount) : std::malloc(byteCount);
}

void FreeImageBytes(const ImageAllocator* allocator, void* buffer)
{
    if (!buffer)
        return;
    if (allocator)
        allocator->free(buffer);
    else
        std::free(buffer);
}

uint32_t AllocatePixels(ImageData& image, uint32_t bytesPerPixel, const ImageAllocator* allocator)
{
    // Frees any earlier buffer first, so a refusal leaves pixels null and a repeated call does not
    // leak.
    FreePixels(image, allocator);
    image.bytesPerPixel = bytesPerPixel;
    // Each factor is below 2^32, so two products of 64-bit values are enough to see an overflow coming.
    const uint64_t pixelCount = uint64_t(image.textureWidth) * image.textureHeight;
    // Side limits apply to the unpadded size, but the byte limit to the padded texture, and
    // dividing avoids overflow. 8192 x 8192 at 4 bytes is exactly 2^28 and passes, while a padded
    // width of 8193 becomes 16384, doubles the count and is refused.
    if (pixelCount == 0 || image.width > kMaxImageSide || image.height > kMaxImageSide ||
        pixelCount > kMaxImageBufferBytes / bytesPerPixel)
        return kImageNoMemory;
    image.pixels = static_cast<uint8_t*>(AllocateImageBytes(allocator, size_t(pixelCount * bytesPerPixel)));
    return image.pixels ? 0 : kImageNoMemory;
}

void FreePixels(ImageData& image, const ImageAllocator* allocator)
{
    FreeImageBytes(allocator, image.pixels);
    image.pixels = nullptr;
}

} // namespace QOR
