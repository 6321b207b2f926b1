#pragma once

#include "Foundation/Image/ImageData.h"

#include <cstddef>
#include <cstdint>

// The image module turns PNG, JPEG and the asset tool's 'JJJJ' and 'HHHH' containers into pixel
// buffers (and a container's hit mask) that the renderer makes textures of. This header is its entry
// point: it maps the file, picks the decoder by the first bytes and pads the buffer's edges; the
// decoders beneath it (PngDecoder, JpegDecoder, ImageContainer) share only ImageData.h. The module
// keeps no shared state: the loader thread and the main thread decode at the same time, each into
// its own ImageData.
namespace QOR {

// Frees the pixel buffer and the extra chunk (null allocator: the C library's pair) and clears both.
void ReleaseImageData(ImageData& image, const ImageAllocator* allocator);

// Decodes the PNG, JPEG, 'JJJJ' or 'HHHH' file at path. Returns 0 or an error code; on failure the image
// holds no pixel buffer (a hit mask kept before the failure stays). Previous buffers are released first.
// A picture wider or taller than 16384 pixels, or whose buffer would pass 256 MiB, is refused with
// "IMGT" from its header alone (kMaxImageSide, kMaxImageBufferBytes).
uint32_t DecodeImage(ImageData& image, const char* path, uint32_t flags, const ImageAllocator* allocator);

// The same over bytes already in memory.
uint32_t DecodeImageFromMemory(ImageData& image, const uint8_t* data, size_t size, uint32_t flags,
                               const ImageAllocator* allocator);

// What a result of DecodeImage means, for a report: "the file cannot be opened" for "FILF", and
// so on; null for 0 and for codes the decoder does not give.
const char* ImageResultMeaning(uint32_t result);

// Repeats the last row and column into up to 8 rows and columns of the margin of a padded buffer.
void PadImageEdges(ImageData& image);

} // namespace QOR
