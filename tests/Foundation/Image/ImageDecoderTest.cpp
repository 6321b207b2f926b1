#include "Foundation/Image/ImageDecoder.h"

#include "Foundation/Image/ImageDecoderTestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

namespace QOR {
namespace {

using namespace ImageTestFiles;

// Fills every buffer with a marker, so that tests see which margin bytes the decoder left alone, and
// counts the buffers still held, so that tests see every failure path give its buffers back.
struct MarkingAllocator {
    static constexpr uint8_t kMarker = 0xAB;
    static inline int liveBuffers = 0;
    static inline size_t largestRequest = 0;
    static void* Allocate(size_t size)
    {
        largestRequest = std::max(largestRequest, size);
        void* buffer = std::malloc(size);
        if (buffer) {
            std::memset(buffer, kMarker, size);
            ++liveBuffers;
        }
        return buffer;
    }
    static void Free(void* buffer)
    {
        --liveBuffers;
        std::free(buffer);
    }
};
constexpr ImageAllocator kMarking = {MarkingAllocator::Allocate, MarkingAllocator::Free};

class ImageDecoderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MarkingAllocator::liveBuffers = 0;
        MarkingAllocator::largestRequest = 0;
    }
    void TearDown() override
    {
        ReleaseImageData(image, &kMarking);
        EXPECT_EQ(MarkingAllocator::liveBuffers, 0) << "a buffer was lost";
    }

    uint32_t Decode(const Bytes& file, uint32_t flags = 0)
    {
        return DecodeImageFromMemory(image, file.data(), file.size(), flags, &kMarking);
    }

    const uint8_t* Pixel(uint32_t x, uint32_t y) const
    {
        return image.pixels + (size_t(y) * image.textureWidth + x) * image.bytesPerPixel;
    }

    bool SamePixel(const uint8_t* a, const uint8_t* b) const { return std::memcmp(a, b, image.bytesPerPixel) == 0; }

    bool IsMarker(uint32_t x, uint32_t y) const
    {
        for (uint32_t c = 0; c < image.bytesPerPixel; ++c)
            if (Pixel(x, y)[c] != MarkingAllocator::kMarker)
                return false;
        return true;
    }

    // Each image row equals the tightly packed reference rows.
    void ExpectRows(const Bytes& reference, uint32_t channels)
    {
        ASSERT_EQ(image.bytesPerPixel, channels);
        for (uint32_t y = 0; y < image.height; ++y)
            ASSERT_EQ(0, std::memcmp(Pixel(0, y), reference.data() + size_t(y) * image.width * channels,
                                     size_t(image.width) * channels))
                << "row " << y;
    }

    ImageData image;
};

// Decodes a JPEG with libjpeg itself, as the engine asks for it, into tightly packed rows.
Bytes ReferenceJpeg(const Bytes& file, J_COLOR_SPACE space)
{
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, file.data(), file.size());
    jpeg_read_header(&info, TRUE);
    info.out_color_space = space;
    info.do_fancy_upsampling = FALSE;
    jpeg_start_decompress(&info);
    const size_t stride = size_t(info.output_width) * info.output_components;
    Bytes pixels(stride * info.output_height);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = pixels.data() + stride * info.output_scanline;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return pixels;
}

TEST_F(ImageDecoderTest, KindIsChosenByTheFirstBytes)
{
    Bytes png = EncodePng(4, 4, PNG_FORMAT_RGB, MakePattern(4, 4, 3));
    // Made whole at its size: growing a two-byte vector draws a false -Warray-bounds from GCC 12 in
    // optimised builds.
    Bytes brokenJpeg(64, 0);
    brokenJpeg[0] = 0xFF;
    brokenJpeg[1] = 0xD8;
    Bytes brokenPng(png.begin(), png.begin() + 16);
    struct Case {
        const char* name;
        Bytes file;
        uint32_t code;
    } cases[] = {
        {"15 bytes", Bytes(png.begin(), png.begin() + 15), ImageCode("IMGO")},
        {"16 bytes of text", Bytes{'T', 'h', 'i', 's', ' ', 'i', 's', ' ', 'n', 'o', ' ', 'i', 'm', 'a', 'g', 'e'},
         ImageCode("IMGP")},
        {"PNG", png, 0},
        {"PNG cut after its signature", brokenPng, ImageCode("IMGQ")},
        {"JPEG start and nothing else", brokenJpeg, ImageCode("IMGQ")},
        {"JJJJ shorter than its header", Bytes{'J', 'J', 'J', 'J', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         kImageDamagedContainer},
        {"HHHH shorter than its header", Bytes(24, 'H'), kImageDamagedContainer},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Decode(c.file), c.code) << c.name;
        EXPECT_EQ(image.pixels == nullptr, c.code != 0) << c.name;
    }
}

TEST_F(ImageDecoderTest, PngLayouts)
{
    const uint32_t w = 13, h = 7;
    const uint8_t palette[4 * 3] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 200, 210, 220};
    const uint8_t translucentPalette[4 * 4] = {10, 20, 30, 255, 40, 50, 60, 128, 70, 80, 90, 0, 1, 2, 3, 4};
    Bytes indices = MakePattern(w, h, 1);
    for (uint8_t& index : indices)
        index %= 4;
    Bytes paletteRgb, paletteRgba;
    for (uint8_t index : indices) {
        paletteRgb.insert(paletteRgb.end(), palette + index * 3, palette + index * 3 + 3);
        paletteRgba.insert(paletteRgba.end(), translucentPalette + index * 4, translucentPalette + index * 4 + 4);
    }
    std::vector<uint16_t> deep(size_t(w) * h, 0x1234);

    struct Case {
        const char* name;
        Bytes file;
        uint32_t flags;
        uint32_t code;
        uint32_t bytesPerPixel;
        Bytes expected;
    } cases[] = {
        {"grey", EncodePng(w, h, PNG_FORMAT_GRAY, MakePattern(w, h, 1)), 0, 0, 1, MakePattern(w, h, 1)},
        {"RGB", EncodePng(w, h, PNG_FORMAT_RGB, MakePattern(w, h, 3)), 0, 0, 3, MakePattern(w, h, 3)},
        {"RGBA", EncodePng(w, h, PNG_FORMAT_RGBA, MakePattern(w, h, 4)), 0, 0, 4, MakePattern(w, h, 4)},
        {"palette is colour", EncodePng(w, h, PNG_FORMAT_RGB_COLORMAP, indices.data(), palette, 4), 0, 0, 3,
         paletteRgb},
        {"palette with transparency is colour with alpha",
         EncodePng(w, h, PNG_FORMAT_RGBA_COLORMAP, indices.data(), translucentPalette, 4), 0, 0, 4, paletteRgba},
        {"RGB ignores the grey flag", EncodePng(w, h, PNG_FORMAT_RGB, MakePattern(w, h, 3)), kDecodeGreyAsAlpha, 0,
         3, MakePattern(w, h, 3)},
        {"grey with alpha", EncodePng(w, h, PNG_FORMAT_GA, MakePattern(w, h, 2)), 0, ImageCode("IMGR"), 0, {}},
        {"16-bit", EncodePng(w, h, PNG_FORMAT_LINEAR_Y, deep.data()), 0, ImageCode("IMGR"), 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.file.empty());
        ASSERT_EQ(Decode(c.file, c.flags), c.code);
        if (c.code != 0) {
            EXPECT_EQ(image.pixels, nullptr);
            continue;
        }
        EXPECT_EQ(image.kind, uint32_t(kImageKindPng));
        EXPECT_EQ(image.width, w);
        EXPECT_EQ(image.height, h);
        EXPECT_EQ(image.textureWidth, w);
        EXPECT_EQ(image.fullWidth, w);
        EXPECT_EQ(image.fullHeight, h);
        ExpectRows(c.expected, c.bytesPerPixel);
    }
}

TEST_F(ImageDecoderTest, GreyPngAsAlphaPutsGreyInTheFourthByte)
{
    const Bytes grey = MakePattern(9, 5, 1);
    ASSERT_EQ(Decode(EncodePng(9, 5, PNG_FORMAT_GRAY, grey), kDecodeGreyAsAlpha | kDecodePadToPowerOfTwo), 0u);
    ASSERT_EQ(image.bytesPerPixel, 4u);
    EXPECT_EQ(image.textureWidth, 16u);
    for (uint32_t y = 0; y < 5; ++y)
        for (uint32_t x = 0; x < 9; ++x)
            ASSERT_EQ(Pixel(x, y)[3], grey[y * 9 + x]) << x << "," << y;
    EXPECT_TRUE(SamePixel(Pixel(9, 4), Pixel(8, 4)));
}

TEST_F(ImageDecoderTest, PaddingRepeatsEdgesIntoEightRowsAndColumns)
{
    const Bytes pattern = MakePattern(300, 200, 3);
    ASSERT_EQ(Decode(EncodePng(300, 200, PNG_FORMAT_RGB, pattern), kDecodePadToPowerOfTwo), 0u);
    EXPECT_EQ(image.textureWidth, 512u);
    EXPECT_EQ(image.textureHeight, 256u);
    EXPECT_EQ(image.fullWidth, 300u);
    ExpectRows(pattern, 3);
    for (uint32_t y = 0; y < 200; ++y) {
        for (uint32_t x = 300; x < 308; ++x)
            ASSERT_TRUE(SamePixel(Pixel(x, y), Pixel(299, y))) << x << "," << y;
        ASSERT_TRUE(IsMarker(308, y)) << y;
    }
    for (uint32_t y = 200; y < 208; ++y) {
        ASSERT_EQ(0, std::memcmp(Pixel(0, y), Pixel(0, 199), 300 * 3)) << y;
        ASSERT_TRUE(IsMarker(300, y)) << "the block right of the copied rows is not touched, row " << y;
    }
    EXPECT_TRUE(IsMarker(0, 208));
    EXPECT_TRUE(IsMarker(511, 255));
}

TEST_F(ImageDecoderTest, TextureSizes)
{
    struct Case {
        uint32_t width, height, flags, textureWidth, textureHeight;
    } cases[] = {
        {256, 256, kDecodePadToPowerOfTwo, 256, 256}, {1, 1, kDecodePadToPowerOfTwo, 1, 1},
        {3, 5, kDecodePadToPowerOfTwo, 4, 8},         {257, 2, kDecodePadToPowerOfTwo, 512, 2},
        {300, 200, 0, 300, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " flags " << c.flags);
        const Bytes pattern = MakePattern(c.width, c.height, 4);
        ASSERT_EQ(Decode(EncodePng(c.width, c.height, PNG_FORMAT_RGBA, pattern), c.flags), 0u);
        EXPECT_EQ(image.textureWidth, c.textureWidth);
        EXPECT_EQ(image.textureHeight, c.textureHeight);
        ExpectRows(pattern, 4);
        // A margin narrower than 8 is filled as far as it goes.
        for (uint32_t y = 0; y < c.height; ++y)
            for (uint32_t x = c.width; x < std::min(c.textureWidth, c.width + 8); ++x)
                ASSERT_TRUE(SamePixel(Pixel(x, y), Pixel(c.width - 1, y)));
        for (uint32_t y = c.height; y < std::min(c.textureHeight, c.height + 8); ++y)
            ASSERT_EQ(0, std::memcmp(Pixel(0, y), Pixel(0, c.height - 1), c.width * 4));
    }
}

TEST_F(ImageDecoderTest, JpegMatchesTheLibraryRowForRowInThePaddedBuffer)
{
    const Bytes colour = EncodeJpeg(37, 23, 3, MakePattern(37, 23, 3));
    const Bytes grey = EncodeJpeg(37, 23, 1, MakePattern(37, 23, 1));
    struct Case {
        const char* name;
        const Bytes& file;
        uint32_t flags;
        J_COLOR_SPACE space;
        uint32_t bytesPerPixel;
    } cases[] = {
        {"colour", colour, 0, JCS_RGB, 3},
        {"grey", grey, 0, JCS_GRAYSCALE, 1},
        {"colour as RGBX", colour, kDecodeJpegAsRgbx, JCS_EXT_RGBX, 4},
        {"grey as RGBX", grey, kDecodeJpegAsRgbx, JCS_EXT_RGBX, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Decode(c.file, c.flags | kDecodePadToPowerOfTwo), 0u);
        EXPECT_EQ(image.kind, uint32_t(kImageKindJpeg));
        EXPECT_EQ(image.textureWidth, 64u);
        EXPECT_EQ(image.textureHeight, 32u);
        ExpectRows(ReferenceJpeg(c.file, c.space), c.bytesPerPixel);
        if (c.bytesPerPixel == 4) {
            EXPECT_EQ(Pixel(5, 5)[3], 255);
        }
        EXPECT_TRUE(SamePixel(Pixel(44, 22), Pixel(36, 22)));
    }
}

TEST_F(ImageDecoderTest, JpegErrorsReturnACode)
{
    Bytes file = EncodeJpeg(16, 16, 3, MakePattern(16, 16, 3));
    // Zero the frame header's height and width: the library refuses an empty image.
    for (size_t i = 2; i + 8 < file.size(); ++i)
        if (file[i] == 0xFF && file[i + 1] == 0xC0) {
            std::memset(&file[i + 5], 0, 4);
            break;
        }
    EXPECT_EQ(Decode(file), ImageCode("IMGQ"));
    EXPECT_EQ(image.pixels, nullptr);
}

struct ContainerParts {
    static constexpr uint32_t kWidth = 24, kHeight = 16;
    Bytes jpeg = EncodeJpeg(kWidth, kHeight, 3, MakeSolid(kWidth, kHeight, {200, 100, 50}));
    Bytes alpha = MakePattern(kWidth, kHeight, 1, 3);
    Bytes alphaPng = EncodePng(kWidth, kHeight, PNG_FORMAT_GRAY, alpha);
    Bytes rgba = MakePattern(kWidth, kHeight, 4, 5);
    Bytes rgbaPng = EncodePng(kWidth, kHeight, PNG_FORMAT_RGBA, rgba);
    Bytes mask = MakePattern(kWidth * kHeight / 8, 1, 1, 7);
    Bytes extra = MakeExtraArea({{1, mask}});
};

TEST_F(ImageDecoderTest, ContainerJMergesJpegColourWithPngAlpha)
{
    ContainerParts parts;
    const Bytes file = MakeContainerJ(24, 16, parts.extra, parts.jpeg, parts.alphaPng);
    ASSERT_EQ(Decode(file, kDecodePadToPowerOfTwo), 0u);
    EXPECT_EQ(image.kind, uint32_t(kImageKindJpegWithAlpha));
    EXPECT_EQ(image.bytesPerPixel, 4u);
    EXPECT_EQ(image.textureWidth, 32u);
    EXPECT_EQ(image.textureHeight, 16u);
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 24; ++x) {
            const uint8_t* p = Pixel(x, y);
            ASSERT_NEAR(p[0], 200, 3);
            ASSERT_NEAR(p[1], 100, 3);
            ASSERT_NEAR(p[2], 50, 3);
            ASSERT_EQ(p[3], parts.alpha[y * 24 + x]) << x << "," << y;
        }
    EXPECT_TRUE(SamePixel(Pixel(31, 3), Pixel(23, 3)));
    ASSERT_NE(image.extraChunk, nullptr);
    ASSERT_EQ(image.extraChunkSize, parts.mask.size());
    EXPECT_EQ(0, std::memcmp(image.extraChunk, parts.mask.data(), parts.mask.size()));
}

TEST_F(ImageDecoderTest, ExtraChunks)
{
    ContainerParts parts;
    Bytes longer = parts.mask;
    longer.push_back(0x5A);
    const Bytes shorter(parts.mask.begin(), parts.mask.begin() + 5);
    const Bytes empty;
    struct Case {
        const char* name;
        std::vector<ExtraChunk> chunks;
        uint32_t flags;
        const Bytes* kept;
    } cases[] = {
        {"none", {}, 0, nullptr},
        {"other types are skipped", {{2, {1, 2, 3}}, {7, {}}}, 0, nullptr},
        {"the last hit mask wins and keeps its size", {{1, parts.mask}, {3, {9}}, {1, longer}}, 0, &longer},
        {"the drop flag keeps none", {{1, parts.mask}}, kDecodeDropExtraChunks, nullptr},
        {"a short mask does not matter when dropped", {{1, {1, 2}}}, kDecodeDropExtraChunks, nullptr},
        {"a mask shorter than the image is kept as it is", {{1, shorter}}, 0, &shorter},
        {"so is an empty one", {{1, {}}}, 0, &empty},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Decode(MakeContainerJ(24, 16, MakeExtraArea(c.chunks), parts.jpeg, parts.alphaPng), c.flags), 0u);
        if (!c.kept) {
            EXPECT_EQ(image.extraChunk, nullptr);
            continue;
        }
        ASSERT_NE(image.extraChunk, nullptr);
        ASSERT_EQ(image.extraChunkSize, c.kept->size());
        EXPECT_EQ(Bytes(image.extraChunk, image.extraChunk + image.extraChunkSize), *c.kept);
    }
}

TEST_F(ImageDecoderTest, ContainerJWithColourAlphaLeavesNoBuffer)
{
    ContainerParts parts;
    const Bytes rgbPng = EncodePng(24, 16, PNG_FORMAT_RGB, MakePattern(24, 16, 3));
    EXPECT_EQ(Decode(MakeContainerJ(24, 16, parts.extra, parts.jpeg, rgbPng)), ImageCode("IMGR"));
    EXPECT_EQ(image.pixels, nullptr);
    EXPECT_NE(image.extraChunk, nullptr) << "a mask kept before the failure stays";
}

TEST_F(ImageDecoderTest, ContainerHSubFormats)
{
    ContainerParts parts;
    const uint32_t jpeg = FourCharacters("JPEG"), png = FourCharacters("PNGI"), jpga = FourCharacters("JPGA");
    const Bytes rgbPng = EncodePng(24, 16, PNG_FORMAT_RGB, MakePattern(24, 16, 3));
    const Bytes greyJpeg = EncodeJpeg(24, 16, 1, MakePattern(24, 16, 1));
    struct Case {
        const char* name;
        Bytes file;
        uint32_t code;
        uint32_t kind;
        uint32_t bytesPerPixel;
    } cases[] = {
        {"JPEG", MakeContainerH(jpeg, 24, 16, 48, 32, parts.extra, parts.jpeg), 0, kImageKindJpeg, 3},
        {"PNGI", MakeContainerH(png, 24, 16, 48, 32, parts.extra, parts.rgbaPng), 0, kImageKindPng, 4},
        {"JPGA", MakeContainerH(jpga, 24, 16, 48, 32, parts.extra, MakeJpegAlphaData(parts.jpeg, parts.alphaPng)), 0,
         kImageKindJpegWithAlpha, 4},
        {"PNGI without alpha", MakeContainerH(png, 24, 16, 48, 32, parts.extra, rgbPng), ImageCode("IMGR"), 0, 0},
        {"JPGA with colour alpha", MakeContainerH(jpga, 24, 16, 48, 32, parts.extra, MakeJpegAlphaData(parts.jpeg, rgbPng)),
         ImageCode("IMGR"), 0, 0},
        {"unknown sub-format", MakeContainerH(FourCharacters("WXYZ"), 24, 16, 48, 32, parts.extra, parts.jpeg),
         ImageCode("IMGS"), 0, 0},
        {"JPEG with one component", MakeContainerH(jpeg, 24, 16, 48, 32, parts.extra, greyJpeg), ImageCode("IMGR"), 0,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Decode(c.file, kDecodePadToPowerOfTwo), c.code);
        ASSERT_NE(image.extraChunk, nullptr) << "the hit mask is kept before the data is looked at";
        EXPECT_EQ(image.extraChunkSize, parts.mask.size());
        if (c.code != 0) {
            EXPECT_EQ(image.pixels, nullptr);
            continue;
        }
        EXPECT_EQ(image.kind, c.kind);
        EXPECT_EQ(image.bytesPerPixel, c.bytesPerPixel);
        EXPECT_EQ(image.width, 24u);
        EXPECT_EQ(image.height, 16u);
        EXPECT_EQ(image.fullWidth, 48u);
        EXPECT_EQ(image.fullHeight, 32u);
        EXPECT_EQ(image.textureWidth, 32u);
        if (c.kind == kImageKindPng)
            ExpectRows(parts.rgba, 4);
        if (c.kind == kImageKindJpegWithAlpha) {
            EXPECT_EQ(Pixel(5, 7)[3], parts.alpha[7 * 24 + 5]);
        }
        if (c.kind != kImageKindPng) {
            EXPECT_NEAR(Pixel(5, 7)[0], 200, 3);
        }
    }
}

// Every field of a container that could send a reader outside the file or a writer outside the buffer.
TEST_F(ImageDecoderTest, LyingContainersGiveCodes)
{
    ContainerParts parts;
    const Bytes j = MakeContainerJ(24, 16, parts.extra, parts.jpeg, parts.alphaPng);
    const Bytes h = MakeContainerH(FourCharacters("JPGA"), 24, 16, 24, 16, parts.extra,
                                   MakeJpegAlphaData(parts.jpeg, parts.alphaPng));
    const Bytes hPng = MakeContainerH(FourCharacters("PNGI"), 24, 16, 24, 16, {}, parts.rgbaPng);
    const size_t jExtra = 28, hExtra = 32, hData = 32 + parts.extra.size();
    const uint32_t size = uint32_t(j.size());
    const uint32_t damaged = kImageDamagedContainer;
    using Edit = std::function<void(Bytes&)>;
    struct Case {
        const char* name;
        const Bytes& base;
        Edit edit;
        uint32_t code;
    } cases[] = {
        {"J cut inside its header", j, [](Bytes& f) { f.resize(20); }, damaged},
        {"J extra area past the end", j, [&](Bytes& f) { SetU32(f, kJExtraSize, size); }, damaged},
        {"J more chunks than the area holds", j, [&](Bytes& f) { SetU32(f, jExtra, 2); }, damaged},
        {"J chunk longer than the area", j, [&](Bytes& f) { SetU32(f, jExtra + 8, 0xFFFFFFF0u); }, damaged},
        {"J extra area shorter than its count", j, [&](Bytes& f) { SetU32(f, kJExtraSize, 3); }, damaged},
        {"J JPEG past the end", j, [&](Bytes& f) { SetU32(f, kJJpegSize, size); }, damaged},
        {"J PNG offset wrapping around", j,
         [&](Bytes& f) {
             SetU32(f, kJPngOffset, 0xFFFFFFF0u);
             SetU32(f, kJPngSize, 0x20);
         },
         damaged},
        {"J PNG past the end", j, [&](Bytes& f) { SetU32(f, kJPngSize, size); }, damaged},
        {"J PNG cut short", j, [&](Bytes& f) { SetU32(f, kJPngSize, uint32_t(parts.alphaPng.size() / 2)); },
         ImageCode("IMGQ")},
        {"J wider than its JPEG", j, [&](Bytes& f) { SetU32(f, kJWidth, 25); }, damaged},
        {"J huge size", j,
         [&](Bytes& f) {
             SetU32(f, kJWidth, 60000);
             SetU32(f, kJHeight, 60000);
             SetU32(f, kJExtraSize, 0);
             SetU32(f, kJPngOffset, uint32_t(28 + parts.jpeg.size()));
             f.erase(f.begin() + 28, f.begin() + 28 + parts.extra.size());
         },
         damaged},
        {"J size past 32 bits, with its short mask", j, [&](Bytes& f) { SetU32(f, kJWidth, 0x80000001u); },
         kImageNoMemory},
        {"J size past 32 bits when padded", j,
         [&](Bytes& f) {
             SetU32(f, kJWidth, 0x80000001u);
             SetU32(f, jExtra, 0);
         },
         kImageNoMemory},
        {"J alpha of another size", j, [&](Bytes& f) { SetU32(f, kJHeight, 8); SetU32(f, jExtra + 8, 24); },
         damaged},
        {"H cut inside its header", h, [](Bytes& f) { f.resize(30); }, damaged},
        {"H extra area past the end", h, [&](Bytes& f) { SetU32(f, kHExtraSize, uint32_t(f.size())); }, damaged},
        {"H data past the end", h, [&](Bytes& f) { SetU32(f, kHDataSize, uint32_t(f.size())); }, damaged},
        {"H JPGA data too small for its sizes", h,
         [&](Bytes& f) {
             f.resize(hData + 8);
             SetU32(f, kHDataSize, 8);
         },
         damaged},
        {"H JPGA JPEG past the end", h, [&](Bytes& f) { SetU32(f, hData, 0xFFFFFFFFu); }, damaged},
        {"H JPGA PNG offset past the end", h, [&](Bytes& f) { SetU32(f, hData + 4, 0xFFFFFFF0u); }, damaged},
        {"H JPGA PNG past the end", h, [&](Bytes& f) { SetU32(f, hData + 8, uint32_t(f.size())); }, damaged},
        {"H taller than its JPEG", h, [&](Bytes& f) { SetU32(f, kHHeight, 17); SetU32(f, hExtra + 8, 51); },
         damaged},
        {"H PNG taller than its header says", hPng, [&](Bytes& f) { SetU32(f, kHHeight, 15); }, damaged},
        {"H PNG huge size", hPng,
         [&](Bytes& f) {
             SetU32(f, kHWidth, 0xFFFFFFFFu);
             SetU32(f, kHHeight, 0xFFFFFFFFu);
         },
         kImageNoMemory},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = c.base;
        c.edit(file);
        EXPECT_EQ(Decode(file, kDecodePadToPowerOfTwo), c.code);
        EXPECT_EQ(image.pixels, nullptr);
        ReleaseImageData(image, &kMarking);
    }
}

// Damage anywhere in a file, header or streams, ends in a code or a picture, never in a stray access.
TEST_F(ImageDecoderTest, DamagedFilesStayInsideTheirBuffers)
{
    ContainerParts parts;
    const Bytes files[] = {
        MakeContainerJ(24, 16, parts.extra, parts.jpeg, parts.alphaPng),
        MakeContainerH(FourCharacters("JPGA"), 24, 16, 24, 16, parts.extra,
                       MakeJpegAlphaData(parts.jpeg, parts.alphaPng)),
        MakeContainerH(FourCharacters("PNGI"), 24, 16, 24, 16, parts.extra, parts.rgbaPng),
        parts.jpeg,
        parts.rgbaPng,
    };
    uint32_t state = 12345;
    auto next = [&state] { return state = state * 1664525u + 1013904223u; };
    for (const Bytes& original : files) {
        for (int round = 0; round < 150; ++round) {
            Bytes file = original;
            // Mostly the first bytes, where the headers and sizes live; sometimes anywhere.
            const size_t reach = (round % 3 == 0) ? file.size() : std::min<size_t>(file.size(), 64);
            for (int flips = 1 + int(next() % 3); flips > 0; --flips)
                file[next() % reach] ^= uint8_t(1 + next() % 255);
            const uint32_t code = Decode(file, round % 2 ? kDecodePadToPowerOfTwo : 0);
            ASSERT_EQ(image.pixels == nullptr, code != 0) << "round " << round;
            ReleaseImageData(image, &kMarking);
        }
    }
}

TEST_F(ImageDecoderTest, LyingPngHeaders)
{
    Bytes huge = EncodePng(10, 10, PNG_FORMAT_RGBA, MakePattern(10, 10, 4));
    SetPngHeaderSize(huge, 100000, 100000);
    EXPECT_EQ(Decode(huge), ImageCode("IMGT")) << "refused before any allocation";
    EXPECT_EQ(image.pixels, nullptr);

    Bytes larger = EncodePng(10, 10, PNG_FORMAT_RGBA, MakePattern(10, 10, 4));
    SetPngHeaderSize(larger, 300, 300);
    EXPECT_EQ(Decode(larger), ImageCode("IMGQ")) << "the data runs out, the buffer is freed";
    EXPECT_EQ(image.pixels, nullptr);
}

// A few hundred bytes of JPEG or PNG can claim a picture of a gigabyte; the decoder refuses any side
// past 16384 pixels and any buffer past 256 MiB from the header alone, before a pixel buffer is asked
// for or a row decoded. Pictures up to the limit are still read.
TEST_F(ImageDecoderTest, OversizedHeadersAreRefusedBeforeDecoding)
{
    const Bytes jpeg = EncodeJpeg(16, 16, 3, MakePattern(16, 16, 3));
    const Bytes png = EncodePng(10, 10, PNG_FORMAT_RGBA, MakePattern(10, 10, 4));
    auto jpegClaiming = [&](uint16_t width, uint16_t height) {
        Bytes file = jpeg;
        SetJpegHeaderSize(file, width, height);
        return file;
    };
    auto pngClaiming = [&](uint32_t width, uint32_t height) {
        Bytes file = png;
        SetPngHeaderSize(file, width, height);
        return file;
    };
    struct Case {
        const char* name;
        Bytes file;
        uint32_t flags;
        uint32_t code;
    } cases[] = {
        {"JPEG of 18504 x 18504 RGB, about 1 GB", jpegClaiming(18504, 18504), 0, ImageCode("IMGT")},
        {"JPEG one pixel wider than the widest side", jpegClaiming(16385, 8), 0, ImageCode("IMGT")},
        {"JPEG one pixel taller than the tallest side", jpegClaiming(8, 16385), 0, ImageCode("IMGT")},
        {"JPEG of 9000 x 9000 RGBX, over 256 MiB", jpegClaiming(9000, 9000), kDecodeJpegAsRgbx, ImageCode("IMGT")},
        {"PNG of 8193 x 8192 RGBA, just over 256 MiB", pngClaiming(8193, 8192), 0, ImageCode("IMGT")},
        {"PNG padded from 8193 to 16384 wide", pngClaiming(8193, 4097), kDecodePadToPowerOfTwo, ImageCode("IMGT")},
        // At the limit the header is believed, and the stream runs out of data instead.
        {"PNG at the widest side", pngClaiming(16384, 4), 0, ImageCode("IMGQ")},
        {"JPEG at the widest side", jpegClaiming(16384, 16), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MarkingAllocator::largestRequest = 0;
        const uint32_t code = Decode(c.file, c.flags);
        EXPECT_EQ(code, c.code);
        if (code == ImageCode("IMGT"))
            EXPECT_EQ(MarkingAllocator::largestRequest, 0u) << "refused before any allocation";
        else
            EXPECT_GT(MarkingAllocator::largestRequest, 0u);
        EXPECT_EQ(image.pixels == nullptr, code != 0);
        ReleaseImageData(image, &kMarking);
    }
}

TEST_F(ImageDecoderTest, DecodingAgainReleasesThePreviousBuffers)
{
    ContainerParts parts;
    const Bytes file = MakeContainerJ(24, 16, parts.extra, parts.jpeg, parts.alphaPng);
    ASSERT_EQ(Decode(file), 0u);
    EXPECT_EQ(MarkingAllocator::liveBuffers, 2);
    ASSERT_EQ(Decode(EncodePng(4, 4, PNG_FORMAT_GRAY, MakePattern(4, 4, 1))), 0u);
    EXPECT_EQ(MarkingAllocator::liveBuffers, 1);
    EXPECT_EQ(image.extraChunk, nullptr);
}

TEST_F(ImageDecoderTest, DecodesFilesByPath)
{
    const char* root = std::getenv("QOR_TEST_TMP");
    const std::filesystem::path folder = std::filesystem::path(root ? root : "/tmp") / "image-decoder-by-path";
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "picture.png").string();
    const Bytes pattern = MakePattern(5, 3, 3);
    ASSERT_TRUE(WriteFile(path, EncodePng(5, 3, PNG_FORMAT_RGB, pattern)));

    ASSERT_EQ(DecodeImage(image, path.c_str(), 0, &kMarking), 0u);
    ExpectRows(pattern, 3);
    // Through the file layer, content authored with other capitals is found.
    ASSERT_EQ(DecodeImage(image, (folder / "PICTURE.png").string().c_str(), 0, &kMarking), 0u);
    ExpectRows(pattern, 3);
    EXPECT_EQ(DecodeImage(image, (folder / "missing.png").string().c_str(), 0, &kMarking), ImageCode("FILH"));
    EXPECT_EQ(image.pixels, nullptr);

    const std::string empty = (folder / "empty.png").string();
    ASSERT_TRUE(WriteFile(empty, {}));
    EXPECT_EQ(DecodeImage(image, empty.c_str(), 0, &kMarking), ImageCode("FILH"));

    // Small files are read whole into a buffer kept between pictures, large ones (over 8 MiB) are
    // mapped: noise that does not compress gives a file of each kind, and each decodes to its pixels,
    // the small one also after the large one has grown the buffer.
    for (const uint32_t side : {64u, 1600u}) {
        SCOPED_TRACE(side);
        Bytes noise(size_t(side) * side * 4);
        uint32_t state = side;
        for (uint8_t& byte : noise) {
            state = state * 1664525u + 1013904223u;
            byte = uint8_t(state >> 24);
        }
        const Bytes encoded = EncodePng(side, side, PNG_FORMAT_RGBA, noise);
        EXPECT_EQ(encoded.size() > 8u * 1024 * 1024, side == 1600u);
        const std::string noisy = (folder / ("noise" + std::to_string(side) + ".png")).string();
        ASSERT_TRUE(WriteFile(noisy, encoded));
        ASSERT_EQ(DecodeImage(image, noisy.c_str(), 0, &kMarking), 0u);
        ExpectRows(noise, 4);
    }
    ASSERT_EQ(DecodeImage(image, path.c_str(), 0, &kMarking), 0u);
    ExpectRows(pattern, 3);

    // Without an allocator the C library's pair serves.
    ImageData plain;
    ASSERT_EQ(DecodeImage(plain, path.c_str(), 0, nullptr), 0u);
    ReleaseImageData(plain, nullptr);
    EXPECT_EQ(plain.pixels, nullptr);
}

} // namespace
} // namespace QOR
