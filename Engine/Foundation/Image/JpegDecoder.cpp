#include "Foundation/Image/JpegDecoder.h"

#include "Foundation/Image/ImageBuffer.h"
#include "Foundation/Report/Report.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace QOR {
namespace {

// The library reports a fatal stream error by calling error_exit, which must not return; the trap turns
// it into a jump back to the decoder, which then gives an error code instead of ending the process.
struct JpegErrorTrap {
    jpeg_error_mgr manager; // first, so that the library's pointer to it is a pointer to the trap
    std::jmp_buf jump;
};

[[noreturn]] void LeaveOnJpegError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegErrorTrap*>(info->err)->jump, 1);
}

// Recoverable damage (a stream cut short is finished in grey) goes to the log, not to standard error.
void LogJpegMessage(j_common_ptr info)
{
    char text[JMSG_LENGTH_MAX];
    info->err->format_message(info, text);
    Log("JPEG: %s\n", text);
}

// Bounds the library's own working memory (whole-image coefficient arrays of progressive streams): asking
// for more makes it fail with an error rather than allocate without limit.
constexpr long kJpegWorkingMemoryBytes = long(1) << 31;
constexpr int kRowsPerRead = 16;

// What to produce: the stream's own colour space (or RGBX when the flags ask), or a fixed one for the containers.
enum class JpegOutput { StreamColoursOrRgbx, Rgb, Rgbx };

struct JpegJob {
    ImageData& image;
    const uint8_t* data;
    size_t size;
    JpegOutput output;
    bool sizeFromStream; // plain files take their size from the stream, containers from their header
    uint32_t flags;
    const ImageAllocator* allocator;
};

// Runs between setjmp and the library's calls, so nothing in this frame may need a destructor.
uint32_t ReadJpeg(jpeg_decompress_struct& info, const JpegJob& job)
{
    jpeg_mem_src(&info, job.data, static_cast<unsigned long>(job.size));
    jpeg_read_header(&info, TRUE);
    if (info.jpeg_color_space != JCS_GRAYSCALE && info.jpeg_color_space != JCS_YCbCr &&
        info.jpeg_color_space != JCS_RGB)
        return kImageUnsupportedLayout; // CMYK and YCCK have no RGB rendering here

    const bool grey = info.jpeg_color_space == JCS_GRAYSCALE;
    // The containers' plain "JPEG" data is colour: a grey stream is a layout they do not hold, as
    // much as a CMYK one.
    if (grey && job.output == JpegOutput::Rgb)
        return kImageUnsupportedLayout;
    switch (job.output) {
    case JpegOutput::StreamColoursOrRgbx:
        info.out_color_space = (job.flags & kDecodeJpegAsRgbx) ? JCS_EXT_RGBX : (grey ? JCS_GRAYSCALE : JCS_RGB);
        break;
    case JpegOutput::Rgb:
        info.out_color_space = JCS_RGB;
        break;
    case JpegOutput::Rgbx:
        info.out_color_space = JCS_EXT_RGBX;
        break;
    }
    info.do_fancy_upsampling = FALSE;
    info.mem->max_memory_to_use = kJpegWorkingMemoryBytes;
    jpeg_calc_output_dimensions(&info);

    const uint32_t components = uint32_t(info.output_components);
    if (job.sizeFromStream) {
        if (!SetImageSize(job.image, info.output_width, info.output_height, job.flags))
            return kImageNoMemory;
    } else {
        if (components != job.image.bytesPerPixel)
            return kImageUnsupportedLayout;
        if (info.output_width != job.image.width || info.output_height != job.image.height)
            return kImageDamagedContainer;
    }
    if (const uint32_t result = AllocatePixels(job.image, components, job.allocator))
        return result;

    jpeg_start_decompress(&info);
    const size_t stride = size_t(job.image.textureWidth) * components;
    JSAMPROW rows[kRowsPerRead];
    while (info.output_scanline < info.output_height) {
        const uint32_t first = info.output_scanline;
        uint32_t count = info.output_height - first;
        if (count > kRowsPerRead)
            count = kRowsPerRead;
        for (uint32_t i = 0; i < count; ++i)
            rows[i] = job.image.pixels + stride * (first + i);
        if (jpeg_read_scanlines(&info, rows, count) == 0)
            return kImageStreamUnreadable; // a memory source never suspends; no progress means a broken stream
    }
    jpeg_finish_decompress(&info);
    return 0;
}

uint32_t RunJpegJob(const JpegJob& job)
{
    jpeg_decompress_struct info;
    JpegErrorTrap trap;
    info.err = jpeg_std_error(&trap.manager);
    trap.manager.error_exit = LeaveOnJpegError;
    trap.manager.output_message = LogJpegMessage;
    if (setjmp(trap.jump)) {
        jpeg_destroy_decompress(&info);
        FreePixels(job.image, job.allocator);
        return kImageStreamUnreadable;
    }
    jpeg_create_decompress(&info);
    const uint32_t result = ReadJpeg(info, job);
    jpeg_destroy_decompress(&info);
    if (result != 0)
        FreePixels(job.image, job.allocator);
    return result;
}

} // namespace

uint32_t DecodeJpeg(ImageData& image, const uint8_t* data, size_t size, uint32_t flags,
                    const ImageAllocator* allocator)
{
    const uint32_t result =
        RunJpegJob({image, data, size, JpegOutput::StreamColoursOrRgbx, true, flags, allocator});
    if (result == 0)
        image.kind = kImageKindJpeg;
    return result;
}

uint32_t DecodeContainerJpeg(ImageData& image, const uint8_t* data, size_t size, uint32_t bytesPerPixel,
                             const ImageAllocator* allocator)
{
    if (bytesPerPixel != 3 && bytesPerPixel != 4)
        return kImageUnsupportedLayout;
    image.bytesPerPixel = bytesPerPixel;
    const JpegOutput output = bytesPerPixel == 4 ? JpegOutput::Rgbx : JpegOutput::Rgb;
    const uint32_t result = RunJpegJob({image, data, size, output, false, 0, allocator});
    if (result == 0)
        image.kind = kImageKindJpeg;
    return result;
}

} // namespace QOR
