#include "Foundation/Image/ImageDecoder.h"

#include "Foundation/Files/File.h"
#include "Foundation/Image/ImageBuffer.h"
#include "Foundation/Image/ImageContainer.h"
#include "Foundation/Image/JpegDecoder.h"
#include "Foundation/Image/PngDecoder.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace QOR {
namespace {

constexpr size_t kMinimumImageFileSize = 16;
constexpr size_t kEdgeRepeat = 8; // margin rows and columns that get the edge, enough for bilinear filtering

uint32_t DecodeByKind(ImageData& image, const uint8_t* data, size_t size, uint32_t flags,
                      const ImageAllocator* allocator)
{
    if (size < kMinimumImageFileSize)
        return kImageFileTooShort;
    static constexpr uint8_t kPngStart[4] = {0x89, 0x50, 0x4E, 0x47};
    if (std::memcmp(data, kPngStart, sizeof kPngStart) == 0)
        return DecodePng(image, data, size, flags, allocator);
    if (data[0] == 0xFF && data[1] == 0xD8)
        return DecodeJpeg(image, data, size, flags, allocator);
    const uint32_t magic = ReadU32LE(data);
    if (magic == kContainerJMagic)
        return DecodeImageContainerJ(image, data, size, flags, allocator);
    if (magic == kContainerHMagic)
        return DecodeImageContainerH(image, data, size, flags, allocator);
    return kImageUnknownKind;
}

// Files up to this size are read into the thread's buffer, which keeps its room between pictures.
constexpr int64_t kReadWholeLimit = 8 * 1024 * 1024;

std::vector<uint8_t>& ThreadFileBytes()
{
    thread_local std::vector<uint8_t> bytes;
    return bytes;
}

// The whole file into `bytes`, from its start; false, with the file back at its start, when its size
// is unknown, 0 or above the limit, or a read comes up short.
bool ReadWholeSmallFile(FS::File& file, std::vector<uint8_t>& bytes)
{
    if (file.Seek(0, FS::kSeekEnd) != 0)
        return false;
    const int64_t size = file.Tell();
    if (file.Seek(0, FS::kSeekStart) != 0)
        return false;
    if (size <= 0 || size > kReadWholeLimit)
        return false;
    bytes.resize(size_t(size));
    if (file.Read(bytes.data(), uint64_t(size)) != uint64_t(size)) {
        file.Seek(0, FS::kSeekStart);
        return false;
    }
    return true;
}

} // namespace

void ReleaseImageData(ImageData& image, const ImageAllocator* allocator)
{
    FreePixels(image, allocator);
    FreeImageBytes(allocator, image.extraChunk);
    image.extraChunk = nullptr;
    image.extraChunkSize = 0;
}

uint32_t DecodeImageFromMemory(ImageData& image, const uint8_t* data, size_t size, uint32_t flags,
                               const ImageAllocator* allocator)
{
    ReleaseImageData(image, allocator);
    const uint32_t result = DecodeByKind(image, data, size, flags, allocator);
    if (result != 0) {
        FreePixels(image, allocator);
        return result;
    }
    if (flags & kDecodePadToPowerOfTwo)
        PadImageEdges(image);
    return 0;
}

uint32_t DecodeImage(ImageData& image, const char* path, uint32_t flags, const ImageAllocator* allocator)
{
    ReleaseImageData(image, allocator);
    FS::FileRef file = FS::FileRef::Create();
    if (file->Open(path, FS::kOpenRead) != 0)
        return FS::kFileMapFailed; // Open has warned; as with any file that cannot be mapped
    // Most pictures are read whole into a buffer the thread keeps: a mapping costs page faults on
    // every read and, once let go, a flush of the other processors' address caches, which a loader
    // thread pays for every picture. A file that cannot be read so is mapped, as larger ones are.
    std::vector<uint8_t>& bytes = ThreadFileBytes();
    if (ReadWholeSmallFile(*file, bytes))
        return DecodeImageFromMemory(image, bytes.data(), bytes.size(), flags, allocator);
    FS::MappedRegion region;
    if (const uint32_t result = file->Map(region, 0, 0))
        return result;
    const uint32_t result = DecodeImageFromMemory(image, region.data, size_t(region.size), flags, allocator);
    file->Unmap(region);
    file->Close();
    return result;
}

const char* ImageResultMeaning(uint32_t result)
{
    switch (result) {
    case FS::kFileCannotOpen: return "the file cannot be opened";
    case FS::kFileMapFailed: return "the file cannot be read: it is missing, unreadable or empty";
    case FS::kFileSeekOnClosed:
    case FS::kFileSeekFailed: return "the file cannot be read";
    case kImageFileTooShort: return "the file is shorter than any picture";
    case kImageUnknownKind: return "the file is no PNG, JPEG or image container";
    case kImageStreamUnreadable: return "the PNG or JPEG library cannot read the picture: it is damaged";
    case kImageUnsupportedLayout:
        return "the picture's pixel format is not read: a PNG must be 8-bit grey, RGB or RGBA (not grey with alpha, "
               "not 16 bits)";
    case kImageUnknownSubFormat: return "the image container's format is not known";
    case kImageNoMemory: return "the picture is too large: at most 16384 pixels a side";
    case kImageDamagedContainer: return "the image container is damaged";
    default: return nullptr;
    }
}

void PadImageEdges(ImageData& image)
{
    if (!image.pixels || image.width == 0 || image.height == 0)
        return;
    const size_t pixelBytes = image.bytesPerPixel;
    const size_t stride = size_t(image.textureWidth) * pixelBytes;
    const size_t imageRowBytes = size_t(image.width) * pixelBytes;

    if (image.textureHeight > image.height) {
        const uint8_t* lastRow = image.pixels + stride * (image.height - 1);
        const uint32_t rows = std::min<uint32_t>(image.textureHeight - image.height, kEdgeRepeat);
        for (uint32_t i = 0; i < rows; ++i)
            std::memcpy(image.pixels + stride * (image.height + i), lastRow, imageRowBytes);
    }
    if (image.textureWidth > image.width) {
        const uint32_t columns = std::min<uint32_t>(image.textureWidth - image.width, kEdgeRepeat);
        for (uint32_t y = 0; y < image.height; ++y) {
            uint8_t* edge = image.pixels + stride * y + imageRowBytes - pixelBytes;
            for (uint32_t i = 1; i <= columns; ++i)
                std::memcpy(edge + pixelBytes * i, edge, pixelBytes);
        }
    }
}

} // namespace QOR
