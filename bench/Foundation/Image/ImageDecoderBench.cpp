/*
 * Builds synthetic 1024 by 1024 test images once each, as function-local statics: an RGBA PNG, an
 * RGB JPEG at quality 90, and a container holding that JPEG with a gray PNG. The engine benchmarks
 * decode these through DecodeImageFromMemory with different flags into one ImageData and release
 * it once after the loop. The baselines decode the same PNG with libpng's simplified API and the
 * same JPEG with a libjpeg scanline loop into preallocated buffers. Every benchmark reports the
 * same time-per-megapixel counter.
 */
#include "Foundation/Image/ImageDecoder.h"

#include "Foundation/Image/ImageDecoderTestFiles.h"

#include <benchmark/benchmark.h>

#include <cmath>

// Decoding speed of the engine's decoder beside the libraries decoding the same file straight into a
// buffer, as the time one megapixel takes. The gap is the decoder's own cost: kind detection, checks,
// padded strides and the alpha merge.
namespace QOR {
namespace {

using namespace ImageTestFiles;

// 1024 × 1024 = 1,048,576 pixels, about 1.05 megapixels per image.
constexpr uint32_t kSide = 1024;

// Smooth gradients with a little texture: compresses like a painted scene rather than like noise.
Bytes MakeScene(uint32_t channels)
{
    // One byte per channel per pixel; four channels make 4 MiB.
    Bytes pixels(size_t(kSide) * kSide * channels);
    for (uint32_t y = 0; y < kSide; ++y)
        for (uint32_t x = 0; x < kSide; ++x)
            for (uint32_t c = 0; c < channels; ++c) {
                // A sine across x at a different frequency for each channel times a cosine down y,
                // with amplitude 90.
                const double wave = std::sin(x * 0.013 * (c + 1)) * std::cos(y * 0.021) * 90.0;
                // Adds 0 to 7 of texture, so values stay within 38 to 225 and fit in a byte.
                pixels[(size_t(y) * kSide + x) * channels + c] = uint8_t(128 + wave + ((x * 31 + y * 17) & 7));
            }
    return pixels;
}

const Bytes& PngFile()
{
    // Encoded on first use and kept, so the encoding happens before the timed loop and only once.
    static const Bytes file = EncodePng(kSide, kSide, PNG_FORMAT_RGBA, MakeScene(4));
    return file;
}

const Bytes& JpegFile()
{
    static const Bytes file = EncodeJpeg(kSide, kSide, 3, MakeScene(3), 90);
    return file;
}

const Bytes& ContainerFile()
{
    // The alpha plane is a one-channel scene encoded as a gray PNG, packed beside the RGB JPEG.
    static const Bytes file =
        MakeContainerJ(kSide, kSide, {}, JpegFile(), EncodePng(kSide, kSide, PNG_FORMAT_GRAY, MakeScene(1)));
    return file;
}

void SetTimePerMegapixel(benchmark::State& state)
{
    // An iteration-invariant rate of megapixels, inverted: the time one megapixel takes.
    state.counters["time_per_MP"] = benchmark::Counter(double(kSide) * kSide / 1e6,
                                                     benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

void DecodeWithEngine(benchmark::State& state, const Bytes& file, uint32_t flags)
{
    // A single ImageData reused by every iteration and released once after the loop.
    ImageData image;
    for (auto _ : state) {
        // Any nonzero result counts as failure; the error is recorded and the loop is left at
        // once.
        if (DecodeImageFromMemory(image, file.data(), file.size(), flags, nullptr) != 0) {
            state.SkipWithError("decoding failed");
            break;
        }
        benchmark::DoNotOptimize(image.pixels);
    }
    ReleaseImageData(image, nullptr);
    SetTimePerMegapixel(state);
}

void EnginePng(benchmark::State& state) { DecodeWithEngine(state, PngFile(), 0); }
// The same PNG decoded with kDecodePadToPowerOfTwo set.
void EnginePngPadded(benchmark::State& state) { DecodeWithEngine(state, PngFile(), kDecodePadToPowerOfTwo); }
void EngineJpeg(benchmark::State& state) { DecodeWithEngine(state, JpegFile(), 0); }
void EngineJpegAlphaContainer(benchmark::State& state) { DecodeWithEngine(state, ContainerFile(), 0); }

void LibpngStraight(benchmark::State& state)
{
    const Bytes& file = PngFile();
    Bytes pixels(size_t(kSide) * kSide * 4);
    for (auto _ : state) {
        // The simplified API needs a zeroed png_image with its version set before each read.
        png_image png{};
        png.version = PNG_IMAGE_VERSION;
        png_image_begin_read_from_memory(&png, file.data(), file.size());
        // Set after the header is read so the output is RGBA whatever format the file holds.
        png.format = PNG_FORMAT_RGBA;
        // A row stride of 0 lets libpng work out the minimal stride from the width and format.
        png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr);
        benchmark::DoNotOptimize(pixels.data());
    }
    SetTimePerMegapixel(state);
}

void LibjpegStraight(benchmark::State& state)
{
    const Bytes& file = JpegFile();
    Bytes pixels(size_t(kSide) * kSide * 3);
    for (auto _ : state) {
        jpeg_decompress_struct info;
        jpeg_error_mgr errors;
        info.err = jpeg_std_error(&errors);
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, file.data(), file.size());
        jpeg_read_header(&info, TRUE);
        // Asks for RGB output and turns off fancy upsampling before decompression starts.
        info.out_color_space = JCS_RGB;
        info.do_fancy_upsampling = FALSE;
        jpeg_start_decompress(&info);
        while (info.output_scanline < info.output_height) {
            // Each scanline goes straight into the buffer at a stride of 1024 × 3 bytes.
            JSAMPROW row = pixels.data() + size_t(info.output_scanline) * kSide * 3;
            jpeg_read_scanlines(&info, &row, 1);
        }
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
        benchmark::DoNotOptimize(pixels.data());
    }
    SetTimePerMegapixel(state);
}

// Each engine benchmark is registered beside the library baseline for the same file.
BENCHMARK(EnginePng)->Unit(benchmark::kMillisecond);
BENCHMARK(EnginePngPadded)->Unit(benchmark::kMillisecond);
BENCHMARK(LibpngStraight)->Unit(benchmark::kMillisecond);
BENCHMARK(EngineJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(LibjpegStraight)->Unit(benchmark::kMillisecond);
BENCHMARK(EngineJpegAlphaContainer)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace QOR
