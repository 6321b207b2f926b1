#include "Foundation/Image/PngDecoder.h"

#include "Foundation/Image/ImageBuffer.h"

#include <png.h>

#include <memory>
#include <new>

namespace QOR {
namespace {

// Owns a libpng simplified-reading record; finishing a read frees it too, and freeing twice is harmless.
class PngReader {
public:
    PngReader() { image_.version = PNG_IMAGE_VERSION; }
    ~PngReader() { png_image_free(&image_); }
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;

    bool Begin(const uint8_t* data, size_t size)
    {
        return png_image_begin_read_from_memory(&image_, data, size) != 0;
    }

    // The file's own pixel format when it is one the engine takes (palette folded into colour), else -1.
    int AcceptedFormat() const
    {
        const uint32_t format = image_.format & ~uint32_t(PNG_FORMAT_FLAG_COLORMAP);
        if (format == PNG_FORMAT_GRAY || format == PNG_FORMAT_RGB || format == PNG_FORMAT_RGBA)
            return int(format);
        return -1;
    }

    // Reads with the given output format; stride counts bytes, as every accepted format has 1-byte channels.
    bool Finish(uint32_t format, uint8_t* buffer, uint32_t stride)
    {
        image_.format = format;
        return png_image_finish_read(&image_, nullptr, buffer, png_int_32(stride), nullptr) != 0;
    }

    uint32_t Width() const { return image_.width; }
    uint32_t Height() const { return image_.height; }

private:
    png_image image_{};
};

// Spreads the grey bytes at the start of each row into the fourth byte of 4-byte pixels, back to front so
// that no grey value is overwritten before it is read. The colour bytes become white: alpha-only images
// are tinted when drawn, and the buffer should not carry whatever the allocation held.
void SpreadGreyIntoAlpha(ImageData& image)
{
    const size_t rowBytes = size_t(image.textureWidth) * 4;
    for (uint32_t y = 0; y < image.height; ++y) {
        uint8_t* row = image.pixels + rowBytes * y;
        for (uint32_t x = image.width; x-- > 0;) {
            const uint8_t grey = row[x];
            uint8_t* pixel = row + size_t(x) * 4;
            pixel[0] = 255;
            pixel[1] = 255;
            pixel[2] = 255;
            pixel[3] = grey;
        }
    }
}

} // namespace

uint32_t DecodePng(ImageData& image, const uint8_t* data, size_t size, uint32_t flags,
                   const ImageAllocator* allocator)
{
    PngReader reader;
    if (!reader.Begin(data, size))
        return kImageStreamUnreadable;
    const int format = reader.AcceptedFormat();
    if (format < 0)
        return kImageUnsupportedLayout;
    const uint32_t channels = PNG_IMAGE_PIXEL_CHANNELS(uint32_t(format));
    const bool greyAsAlpha = format == PNG_FORMAT_GRAY && (flags & kDecodeGreyAsAlpha);
    const uint32_t bytesPerPixel = greyAsAlpha ? 4 : channels;

    if (!SetImageSize(image, reader.Width(), reader.Height(), flags))
        return kImageNoMemory;
    if (const uint32_t result = AllocatePixels(image, bytesPerPixel, allocator))
        return result;
    if (!reader.Finish(uint32_t(format), image.pixels, image.textureWidth * bytesPerPixel)) {
        FreePixels(image, allocator);
        return kImageStreamUnreadable;
    }
    if (greyAsAlpha)
        SpreadGreyIntoAlpha(image);
    image.kind = kImageKindPng;
    return 0;
}

uint32_t DecodeContainerPng(ImageData& image, const uint8_t* data, size_t size, const ImageAllocator* allocator)
{
    PngReader reader;
    if (!reader.Begin(data, size))
        return kImageStreamUnreadable;
    if (reader.AcceptedFormat() != PNG_FORMAT_RGBA)
        return kImageUnsupportedLayout;
    if (reader.Width() != image.width || reader.Height() != image.height)
        return kImageDamagedContainer;
    if (const uint32_t result = AllocatePixels(image, 4, allocator))
        return result;
    if (!reader.Finish(PNG_FORMAT_RGBA, image.pixels, image.textureWidth * 4)) {
        FreePixels(image, allocator);
        return kImageStreamUnreadable;
    }
    image.kind = kImageKindPng;
    return 0;
}

uint32_t MergePngAlpha(ImageData& image, const uint8_t* data, size_t size)
{
    PngReader reader;
    if (!reader.Begin(data, size))
        return kImageStreamUnreadable;
    if (reader.AcceptedFormat() != PNG_FORMAT_GRAY)
        return kImageUnsupportedLayout;
    if (reader.Width() != image.width || reader.Height() != image.height || image.bytesPerPixel != 4)
        return kImageDamagedContainer;

    // The library writes whole pixels only, so the grey image lands in a scratch plane first.
    const size_t pixelCount = size_t(image.width) * image.height;
    std::unique_ptr<uint8_t[]> grey(new (std::nothrow) uint8_t[pixelCount]);
    if (!grey)
        return kImageNoMemory;
    if (!reader.Finish(PNG_FORMAT_GRAY, grey.get(), image.width))
        return kImageStreamUnreadable;

    const size_t rowBytes = size_t(image.textureWidth) * 4;
    for (uint32_t y = 0; y < image.height; ++y) {
        const uint8_t* source = grey.get() + size_t(image.width) * y;
        uint8_t* alpha = image.pixels + rowBytes * y + 3;
        for (uint32_t x = 0; x < image.width; ++x, alpha += 4)
            *alpha = source[x];
    }
    return 0;
}

} // namespace QOR
