// Feeds arbitrary bytes to the image decoder's memory entry, with the decoding flags taken from the
// first byte: PNG, JPEG and the 'JJJJ' and 'HHHH' containers with their hit-mask chunks. A result
// is an error code with no pixels, or pixels that fill the sizes it reports.
#include "Foundation/Image/ImageDecoder.h"
#include "Foundation/Image/ImageDecoderTestFiles.h"
#include "FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// A header that claims a picture past the decoder's size limit is refused ("IMGT") before anything is
// allocated; should a library's own allocation still fail, the sanitizer must let it fail rather than
// stop the run.
extern "C" const char* __asan_default_options()
{
    return "allocator_may_return_null=1";
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    using namespace QOR::ImageTestFiles;
    QOR::Fuzz::ContinueAfterReports();
    if (std::getenv("QOR_FUZZ_SEEDS") == nullptr)
        return 0;
    const uint32_t w = 12, h = 8;
    const Bytes jpeg = EncodeJpeg(w, h, 3, MakeSolid(w, h, {200, 100, 50}));
    const Bytes grey = EncodeJpeg(w, h, 1, MakePattern(w, h, 1));
    const Bytes alphaPng = EncodePng(w, h, PNG_FORMAT_GRAY, MakePattern(w, h, 1, 3));
    const Bytes rgbaPng = EncodePng(w, h, PNG_FORMAT_RGBA, MakePattern(w, h, 4, 5));
    const Bytes rgbPng = EncodePng(w, h, PNG_FORMAT_RGB, MakePattern(w, h, 3, 2));
    const Bytes extra = MakeExtraArea({{1, MakePattern(w * h / 8, 1, 1, 7)}, {9, {1, 2, 3}}});
    auto seed = [](uint8_t flags, Bytes file) {
        file.insert(file.begin(), flags);
        return file;
    };
    QOR::Fuzz::WriteSeedsIfAsked({
        seed(0, rgbaPng),
        seed(1, rgbPng),
        seed(4, alphaPng),
        seed(2, jpeg),
        seed(0, grey),
        seed(1, MakeContainerJ(w, h, extra, jpeg, alphaPng)),
        seed(8, MakeContainerJ(w, h, {}, jpeg, alphaPng)),
        seed(0, MakeContainerH(FourCharacters("JPEG"), w, h, 2 * w, 2 * h, extra, jpeg)),
        seed(1, MakeContainerH(FourCharacters("PNGI"), w, h, w, h, extra, rgbaPng)),
        seed(0, MakeContainerH(FourCharacters("JPGA"), w, h, w, h, extra, MakeJpegAlphaData(jpeg, alphaPng))),
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    QOR::ImageData image;
    const uint32_t flags = data[0] & 0x0F;
    const uint32_t result = QOR::DecodeImageFromMemory(image, data + 1, size - 1, flags, nullptr);
    if (result != 0 && image.pixels != nullptr)
        std::abort();
    if (result == 0) {
        if (image.pixels == nullptr || image.width == 0 || image.height == 0 || image.textureWidth < image.width ||
            image.textureHeight < image.height || (image.bytesPerPixel != 1 && image.bytesPerPixel != 3 &&
                                                      image.bytesPerPixel != 4))
            std::abort();
        // Touch the first and last byte of the buffer the sizes describe.
        volatile uint8_t first = image.pixels[0];
        volatile uint8_t last = image.pixels[size_t(image.textureWidth) * image.textureHeight * image.bytesPerPixel - 1];
        (void)first;
        (void)last;
    }
    if (image.extraChunk != nullptr && image.extraChunkSize > 0) {
        volatile uint8_t last = image.extraChunk[image.extraChunkSize - 1];
        (void)last;
    }
    QOR::ReleaseImageData(image, nullptr);
    return 0;
}
