#pragma once

// Builders of PNG, JPEG and container files for the image decoder's tests and benchmark.

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace QOR::ImageTestFiles {

using Bytes = std::vector<uint8_t>;

// A deterministic pattern that differs from pixel to pixel and channel to channel.
inline Bytes MakePattern(uint32_t width, uint32_t height, uint32_t channels, uint32_t seed = 1)
{
    Bytes pixels(size_t(width) * height * channels);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            for (uint32_t c = 0; c < channels; ++c)
                pixels[(size_t(y) * width + x) * channels + c] = uint8_t(x * 7 + y * 13 + c * 61 + seed * 29);
    return pixels;
}

// Writes pixels of the libpng simplified format (PNG_FORMAT_*) as a PNG file; colormap only for the
// colour-mapped formats.
inline Bytes EncodePng(uint32_t width, uint32_t height, uint32_t format, const void* pixels,
                       const void* colormap = nullptr, uint32_t colormapEntries = 0)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = format;
    image.colormap_entries = colormapEntries;
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels, 0, colormap))
        return {};
    Bytes file(size);
    if (!png_image_write_to_memory(&image, file.data(), &size, 0, pixels, 0, colormap))
        return {};
    file.resize(size);
    return file;
}

inline Bytes EncodePng(uint32_t width, uint32_t height, uint32_t format, const Bytes& pixels)
{
    return EncodePng(width, height, format, pixels.data());
}

// Compresses 1- or 3-component pixels as a baseline JPEG.
inline Bytes EncodeJpeg(uint32_t width, uint32_t height, uint32_t components, const Bytes& pixels,
                        int quality = 95)
{
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = int(components);
    info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<uint8_t*>(pixels.data()) + size_t(info.next_scanline) * width * components;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    Bytes file(buffer, buffer + size);
    std::free(buffer);
    return file;
}

// Solid colour pixels, which a JPEG keeps almost exactly.
inline Bytes MakeSolid(uint32_t width, uint32_t height, std::initializer_list<uint8_t> pixel)
{
    Bytes pixels;
    pixels.reserve(size_t(width) * height * pixel.size());
    for (size_t i = 0; i < size_t(width) * height; ++i)
        pixels.insert(pixels.end(), pixel);
    return pixels;
}

inline void PutU32(Bytes& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

inline void PutBytes(Bytes& out, const Bytes& bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

inline void SetU32(Bytes& out, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[offset + i] = uint8_t(value >> (8 * i));
}

struct ExtraChunk {
    uint32_t type;
    Bytes data;
};

// The extra area: chunk count, then type, size and data of each chunk; empty without chunks.
inline Bytes MakeExtraArea(const std::vector<ExtraChunk>& chunks)
{
    Bytes area;
    if (chunks.empty())
        return area;
    PutU32(area, uint32_t(chunks.size()));
    for (const ExtraChunk& chunk : chunks) {
        PutU32(area, chunk.type);
        PutU32(area, uint32_t(chunk.data.size()));
        PutBytes(area, chunk.data);
    }
    return area;
}

// Field offsets of the 'JJJJ' header.
constexpr size_t kJWidth = 4, kJHeight = 8, kJExtraSize = 12, kJJpegSize = 16, kJPngOffset = 20, kJPngSize = 24;

inline Bytes MakeContainerJ(uint32_t width, uint32_t height, const Bytes& extra, const Bytes& jpeg, const Bytes& png)
{
    Bytes file = {'J', 'J', 'J', 'J'};
    PutU32(file, width);
    PutU32(file, height);
    PutU32(file, uint32_t(extra.size()));
    PutU32(file, uint32_t(jpeg.size()));
    PutU32(file, uint32_t(28 + extra.size() + jpeg.size()));
    PutU32(file, uint32_t(png.size()));
    PutBytes(file, extra);
    PutBytes(file, jpeg);
    PutBytes(file, png);
    return file;
}

// Field offsets of the 'HHHH' header.
constexpr size_t kHSubFormat = 4, kHWidth = 8, kHHeight = 12, kHExtraSize = 24, kHDataSize = 28;

constexpr uint32_t FourCharacters(const char (&text)[5])
{
    return (uint32_t(uint8_t(text[0])) << 24) | (uint32_t(uint8_t(text[1])) << 16) |
           (uint32_t(uint8_t(text[2])) << 8) | uint32_t(uint8_t(text[3]));
}

inline Bytes MakeContainerH(uint32_t subFormat, uint32_t width, uint32_t height, uint32_t fullWidth,
                            uint32_t fullHeight, const Bytes& extra, const Bytes& data)
{
    Bytes file = {'H', 'H', 'H', 'H'};
    PutU32(file, subFormat);
    PutU32(file, width);
    PutU32(file, height);
    PutU32(file, fullWidth);
    PutU32(file, fullHeight);
    PutU32(file, uint32_t(extra.size()));
    PutU32(file, uint32_t(data.size()));
    PutBytes(file, extra);
    PutBytes(file, data);
    return file;
}

// The data of a "JPGA" sub-format: JPEG size, PNG offset from the JPEG's start, PNG size, the streams.
inline Bytes MakeJpegAlphaData(const Bytes& jpeg, const Bytes& png)
{
    Bytes data;
    PutU32(data, uint32_t(jpeg.size()));
    PutU32(data, uint32_t(jpeg.size()));
    PutU32(data, uint32_t(png.size()));
    PutBytes(data, jpeg);
    PutBytes(data, png);
    return data;
}

inline uint32_t Crc32(const uint8_t* data, size_t size)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

// Rewrites the size in a PNG's header chunk, with a valid checksum, so that the header lies about the data.
inline void SetPngHeaderSize(Bytes& png, uint32_t width, uint32_t height)
{
    // Signature (8), chunk length (4), "IHDR" (4), then width and height big-endian.
    auto putBig = [&](size_t offset, uint32_t value) {
        for (int i = 0; i < 4; ++i)
            png[offset + i] = uint8_t(value >> (24 - 8 * i));
    };
    putBig(16, width);
    putBig(20, height);
    putBig(29, Crc32(png.data() + 12, 17));
}

// Rewrites the size in a baseline JPEG's frame header, so that the header lies about the data.
inline void SetJpegHeaderSize(Bytes& jpeg, uint16_t width, uint16_t height)
{
    // Marker FF C0, length (2), precision (1), then height and width big-endian.
    for (size_t i = 2; i + 8 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
            jpeg[i + 5] = uint8_t(height >> 8);
            jpeg[i + 6] = uint8_t(height);
            jpeg[i + 7] = uint8_t(width >> 8);
            jpeg[i + 8] = uint8_t(width);
            return;
        }
}

inline bool WriteFile(const std::string& path, const Bytes& bytes)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}

} // namespace QOR::ImageTestFiles
