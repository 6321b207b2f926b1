#include "Foundation/Image/ImageContainer.h"

#include "Foundation/Image/ImageBuffer.h"
#include "Foundation/Image/JpegDecoder.h"
#include "Foundation/Image/PngDecoder.h"

#include <cstring>

namespace QOR {
namespace {

// True when [offset, offset + length) lies inside a file of fileSize bytes. The sums are taken in 64 bits,
// so no header value can wrap around.
bool InsideFile(uint64_t offset, uint64_t length, size_t fileSize)
{
    return offset <= fileSize && length <= fileSize - offset;
}

// Walks the extra area and keeps a copy of the last hit mask, unless the flags drop it. The whole area is
// checked before anything is kept, so a damaged area leaves no half-read mask behind.
uint32_t ReadExtraArea(ImageData& image, const uint8_t* area, size_t areaSize, uint32_t flags,
                       const ImageAllocator* allocator)
{
    if (areaSize == 0)
        return 0;
    if (areaSize < 4)
        return kImageDamagedContainer;
    const uint32_t count = ReadU32LE(area);
    size_t position = 4;
    const uint8_t* mask = nullptr;
    uint32_t maskSize = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (areaSize - position < 8)
            return kImageDamagedContainer;
        const uint32_t type = ReadU32LE(area + position);
        const uint32_t chunkSize = ReadU32LE(area + position + 4);
        position += 8;
        if (chunkSize > areaSize - position)
            return kImageDamagedContainer;
        if (type == kExtraChunkHitMask) {
            mask = area + position;
            maskSize = chunkSize;
        }
        position += chunkSize;
    }
    if (!mask || (flags & kDecodeDropExtraChunks))
        return 0;
    // A mask shorter than the image is kept as it is: the texture reads the bits past its end as
    // clear, and files with such masks are valid.

    void* copy = AllocateImageBytes(allocator, maskSize ? maskSize : 1);
    if (!copy)
        return kImageNoMemory;
    std::memcpy(copy, mask, maskSize);
    FreeImageBytes(allocator, image.extraChunk);
    image.extraChunk = static_cast<uint8_t*>(copy);
    image.extraChunkSize = maskSize;
    return 0;
}

} // namespace

uint32_t DecodeContainerJpegAlpha(ImageData& image, const uint8_t* jpeg, size_t jpegSize, const uint8_t* png,
                                  size_t pngSize, const ImageAllocator* allocator)
{
    uint32_t result = DecodeContainerJpeg(image, jpeg, jpegSize, 4, allocator);
    if (result == 0)
        result = MergePngAlpha(image, png, pngSize);
    if (result != 0) {
        FreePixels(image, allocator);
        return result;
    }
    image.kind = kImageKindJpegWithAlpha;
    return 0;
}

uint32_t DecodeImageContainerJ(ImageData& image, const uint8_t* data, size_t size, uint32_t flags,
                               const ImageAllocator* allocator)
{
    if (size < kContainerJHeaderSize)
        return kImageDamagedContainer;
    const uint32_t width = ReadU32LE(data + 4);
    const uint32_t height = ReadU32LE(data + 8);
    const uint32_t extraSize = ReadU32LE(data + 12);
    const uint32_t jpegSize = ReadU32LE(data + 16);
    const uint32_t pngOffset = ReadU32LE(data + 20);
    const uint32_t pngSize = ReadU32LE(data + 24);

    if (!InsideFile(kContainerJHeaderSize, extraSize, size))
        return kImageDamagedContainer;
    if (const uint32_t result =
            ReadExtraArea(image, data + kContainerJHeaderSize, extraSize, flags, allocator))
        return result;

    const uint64_t jpegOffset = uint64_t(kContainerJHeaderSize) + extraSize;
    if (!InsideFile(jpegOffset, jpegSize, size) || !InsideFile(pngOffset, pngSize, size))
        return kImageDamagedContainer;
    if (!SetImageSize(image, width, height, flags))
        return kImageNoMemory;
    return DecodeContainerJpegAlpha(image, data + jpegOffset, jpegSize, data + pngOffset, pngSize, allocator);
}

uint32_t DecodeImageContainerH(ImageData& image, const uint8_t* data, size_t size, uint32_t flags,
                               const ImageAllocator* allocator)
{
    if (size < kContainerHHeaderSize)
        return kImageDamagedContainer;
    const uint32_t subFormat = ReadU32LE(data + 4);
    const uint32_t width = ReadU32LE(data + 8);
    const uint32_t height = ReadU32LE(data + 12);
    const uint32_t fullWidth = ReadU32LE(data + 16);
    const uint32_t fullHeight = ReadU32LE(data + 20);
    const uint32_t extraSize = ReadU32LE(data + 24);
    const uint32_t dataSize = ReadU32LE(data + 28);

    if (!InsideFile(kContainerHHeaderSize, extraSize, size))
        return kImageDamagedContainer;
    if (const uint32_t result =
            ReadExtraArea(image, data + kContainerHHeaderSize, extraSize, flags, allocator))
        return result;
    if (subFormat != kSubFormatJpeg && subFormat != kSubFormatPng && subFormat != kSubFormatJpegAlpha)
        return kImageUnknownSubFormat;

    const uint64_t dataOffset = uint64_t(kContainerHHeaderSize) + extraSize;
    if (!InsideFile(dataOffset, dataSize, size))
        return kImageDamagedContainer;
    if (!SetImageSize(image, width, height, flags))
        return kImageNoMemory;
    image.fullWidth = fullWidth;
    image.fullHeight = fullHeight;
    const uint8_t* payload = data + dataOffset;

    if (subFormat == kSubFormatJpeg)
        return DecodeContainerJpeg(image, payload, dataSize, 3, allocator);
    if (subFormat == kSubFormatPng)
        return DecodeContainerPng(image, payload, dataSize, allocator);

    // "JPGA": JPEG size, PNG offset counted from the JPEG's start, PNG size, then the two streams.
    if (dataSize < 12)
        return kImageDamagedContainer;
    const uint32_t jpegSize = ReadU32LE(payload);
    const uint32_t pngOffset = ReadU32LE(payload + 4);
    const uint32_t pngSize = ReadU32LE(payload + 8);
    const uint64_t jpegOffset = dataOffset + 12;
    const uint64_t pngStart = jpegOffset + pngOffset;
    if (!InsideFile(jpegOffset, jpegSize, size) || !InsideFile(pngStart, pngSize, size))
        return kImageDamagedContainer;
    return DecodeContainerJpegAlpha(image, data + jpegOffset, jpegSize, data + pngStart, pngSize, allocator);
}

} // namespace QOR
