#include "AssetFiles.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <memory>
// libjpeg's header needs the standard IO types first.
#include <jpeglib.h>

namespace QorDemo {

bool MakeParentFolders(const std::string& path, std::string& error)
{
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (parent.empty())
        return true;
    std::error_code code;
    std::filesystem::create_directories(parent, code);
    if (code) {
        error = "cannot create folder " + parent.string() + ": " + code.message();
        return false;
    }
    return true;
}

namespace {
struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

FilePtr OpenForWriting(const std::string& path, std::string& error)
{
    if (!MakeParentFolders(path, error))
        return nullptr;
    FilePtr file(std::fopen(path.c_str(), "wb"));
    if (!file)
        error = "cannot open " + path + " for writing";
    return file;
}

bool Close(FilePtr file, const std::string& path, std::string& error)
{
    const bool flushed = std::fflush(file.get()) == 0 && !std::ferror(file.get());
    const bool closed = std::fclose(file.release()) == 0;
    if (!flushed || !closed) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}
} // namespace

bool WriteBytes(const std::string& path, const void* data, size_t size, std::string& error)
{
    FilePtr file = OpenForWriting(path, error);
    if (!file)
        return false;
    if (size > 0 && std::fwrite(data, 1, size, file.get()) != size) {
        error = "cannot write " + path;
        return false;
    }
    return Close(std::move(file), path, error);
}

bool WriteText(const std::string& path, const std::string& text, std::string& error)
{
    return WriteBytes(path, text.data(), text.size(), error);
}

bool WritePng(const std::string& path, const Canvas& canvas, std::string& error)
{
    if (!MakeParentFolders(path, error))
        return false;
    const std::vector<uint8_t> pixels = canvas.ToRgba8();
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(canvas.Width());
    image.height = png_uint_32(canvas.Height());
    image.format = PNG_FORMAT_RGBA;
    if (!png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr)) {
        error = "cannot write PNG " + path + ": " + image.message;
        png_image_free(&image);
        return false;
    }
    return true;
}

namespace {
// libjpeg's default error handler ends the process; this one jumps back to the writer instead. The
// function that sets the jump point holds plain data only, so that nothing is skipped on the way.
struct JpegError {
    jpeg_error_mgr manager;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void JpegFail(j_common_ptr info)
{
    JpegError* error = reinterpret_cast<JpegError*>(info->err);
    (*info->err->format_message)(info, error->message);
    longjmp(error->jump, 1);
}

bool CompressRgb(FILE* file, const uint8_t* pixels, int width, int height, int quality, char* message, size_t messageSize)
{
    jpeg_compress_struct info;
    JpegError jerr;
    info.err = jpeg_std_error(&jerr.manager);
    jerr.manager.error_exit = JpegFail;
    jerr.message[0] = 0;
    if (setjmp(jerr.jump)) {
        jpeg_destroy_compress(&info);
        std::snprintf(message, messageSize, "%s", jerr.message);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    const size_t stride = size_t(width) * 3;
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(pixels + info.next_scanline * stride);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}
} // namespace

bool WriteJpeg(const std::string& path, const Canvas& canvas, int quality, std::string& error)
{
    FilePtr file = OpenForWriting(path, error);
    if (!file)
        return false;
    const std::vector<uint8_t> pixels = canvas.ToRgb8();
    char message[JMSG_LENGTH_MAX] = {};
    if (!CompressRgb(file.get(), pixels.data(), canvas.Width(), canvas.Height(), quality, message, sizeof message)) {
        error = "cannot write JPEG " + path + ": " + message;
        return false;
    }
    return Close(std::move(file), path, error);
}

} // namespace QorDemo
