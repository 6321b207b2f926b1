#pragma once

#include <cstddef>
#include <cstdint>

// What the image decoder hands out and the codes it answers with, shared by its entry point and the
// PNG, JPEG and container decoders beneath it.
namespace QOR {

// Four characters as one code, the first in the most significant byte.
constexpr uint32_t ImageCode(const char (&text)[5])
{
    return (uint32_t(uint8_t(text[0])) << 24) | (uint32_t(uint8_t(text[1])) << 16) |
           (uint32_t(uint8_t(text[2])) << 8) | uint32_t(uint8_t(text[3]));
}

// Results of the decoder; 0 is success. The file layer's codes pass through unchanged.
constexpr uint32_t kImageFileTooShort = ImageCode("IMGO");    // fewer than 16 bytes
constexpr uint32_t kImageUnknownKind = ImageCode("IMGP");     // first bytes match no known kind
constexpr uint32_t kImageStreamUnreadable = ImageCode("IMGQ"); // the PNG or JPEG library refused the stream
constexpr uint32_t kImageUnsupportedLayout = ImageCode("IMGR"); // pixel format, component count or alpha image
constexpr uint32_t kImageUnknownSubFormat = ImageCode("IMGS"); // 'HHHH' sub-format not known
constexpr uint32_t kImageNoMemory = ImageCode("IMGT");        // the pixel buffer could not be allocated,
                                                              // or would pass the size limit
// A container whose header, offsets, sizes or chunks do not fit the file or the streams inside.
constexpr uint32_t kImageDamagedContainer = ImageCode("IMGU");

// Decoding flags.
constexpr uint32_t kDecodePadToPowerOfTwo = 1;  // enlarge the buffer to powers of two, repeat the edges
constexpr uint32_t kDecodeJpegAsRgbx = 2;       // a plain JPEG gives 4-byte pixels, the fourth 255
constexpr uint32_t kDecodeGreyAsAlpha = 4;      // a plain grey PNG gives 4-byte pixels, grey in the fourth
constexpr uint32_t kDecodeDropExtraChunks = 8;  // do not keep the hit mask of a container

// What the decoded image is.
enum ImageKind : uint32_t {
    kImageKindPng = 0,
    kImageKindJpeg = 1,
    kImageKindJpegWithAlpha = 2,
};

// Through these the pixel buffer and the extra chunk are allocated, so that whoever takes them over
// (the renderer passes SDL's pair) frees them with the matching function.
struct ImageAllocator {
    void* (*allocate)(size_t byteCount);
    void (*free)(void* buffer);
};

// The decoder's output. Buffers belong to the caller, who releases them with the allocator that made them.
struct ImageData {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t textureWidth = 0;  // the buffer's row length in pixels
    uint32_t textureHeight = 0; // the buffer's row count
    uint32_t fullWidth = 0;     // the size the picture stands for ('HHHH'); else width and height
    uint32_t fullHeight = 0;
    uint8_t* pixels = nullptr;  // textureHeight rows of textureWidth pixels, top row first, no gaps
    uint32_t kind = kImageKindPng;
    uint32_t bytesPerPixel = 0; // 1 grey, 3 RGB, 4 RGBA or RGBX
    uint8_t* extraChunk = nullptr; // the container's hit mask, one bit per image pixel, or null
    uint32_t extraChunkSize = 0;   // bytes in extraChunk
};

// Bytes a hit mask needs for a width x height image: one bit per pixel, packed by pixel index.
constexpr uint64_t HitMaskByteCount(uint32_t width, uint32_t height)
{
    return (uint64_t(width) * height + 7) / 8;
}

} // namespace QOR
