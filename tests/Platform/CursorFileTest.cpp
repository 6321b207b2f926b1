#include "Platform/CursorFile.h"

#include "CursorTestFiles.h"
#include "Foundation/Files/FileSystemTestSupport.h"
#include "TestDisplay.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace QOR::Platform {
namespace {

using namespace QOR::CursorTest;

void ExpectPicture(const CursorImage& image, const Picture& picture, const char* what)
{
    ASSERT_EQ(image.width, picture.width) << what;
    ASSERT_EQ(image.height, picture.height) << what;
    ASSERT_EQ(image.pixels.size(), size_t(picture.width) * picture.height * 4) << what;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const uint8_t* p = image.pixels.data() + (size_t(y) * picture.width + x) * 4;
            Rgba expected = picture.At(x, y);
            if (expected.a == 0)
                expected = Rgba{0, 0, 0, 0};
            EXPECT_EQ((Rgba{p[0], p[1], p[2], p[3]}), expected) << what << " at " << x << "," << y;
        }
}

CursorFileError Read(const Bytes& file, CursorImage& image, int preferred = 32)
{
    return ReadCursorFile(file.data(), file.size(), image, preferred);
}

TEST(CursorFile, EveryBitmapDepthAndPngGiveTheSamePixelsTopRowFirst)
{
    struct Case {
        const char* name;
        Picture picture;
        Bytes image;
    };
    const Case cases[] = {
        {"1-bit", SamplePicture(2), EncodeBitmap(SamplePicture(2), 1)},
        {"4-bit", SamplePicture(16), EncodeBitmap(SamplePicture(16), 4)},
        {"4-bit with a short palette", SamplePicture(16), EncodeBitmap(SamplePicture(16), 4, false, BitmapOptions().ColoursUsed(4))},
        {"8-bit", SamplePicture(), EncodeBitmap(SamplePicture(), 8)},
        {"24-bit", SamplePicture(), EncodeBitmap(SamplePicture(), 24)},
        {"32-bit without alpha: the mask decides", SamplePicture(), EncodeBitmap(SamplePicture(), 32)},
        {"32-bit with alpha", SamplePicture(), EncodeBitmap(SamplePicture(), 32, true)},
        {"32-bit with alpha and no mask", SamplePicture(), EncodeBitmap(SamplePicture(), 32, true, BitmapOptions().WithoutMask())},
        {"larger header", SamplePicture(), EncodeBitmap(SamplePicture(), 24, false, BitmapOptions().Header(124))},
        {"PNG", SamplePicture(), EncodePng(SamplePicture())},
    };
    for (const Case& c : cases) {
        CursorImage image;
        ASSERT_EQ(Read(MakeCursorFile({{c.image, 5, 3, 2, 1}}), image), CursorFileError::None) << c.name;
        ExpectPicture(image, c.picture, c.name);
        EXPECT_EQ(image.hotSpotX, 2) << c.name;
        EXPECT_EQ(image.hotSpotY, 1) << c.name;
    }
}

TEST(CursorFile, AlphaIsKeptAndInvertingPixelsShowBlack)
{
    Picture soft = SamplePicture();
    soft.pixels[7] = Rgba{200, 100, 50, 128};
    CursorImage image;
    ASSERT_EQ(Read(MakeCursorFile({{EncodeBitmap(soft, 32, true), 5, 3}}), image), CursorFileError::None);
    ExpectPicture(image, soft, "half-transparent bitmap pixel");
    ASSERT_EQ(Read(MakeCursorFile({{EncodePng(soft), 5, 3}}), image), CursorFileError::None);
    ExpectPicture(image, soft, "half-transparent PNG pixel");

    // The text cursor's bar: mask set over white inverts the screen; a colour cursor shows black.
    Picture bar = SolidPicture(3, Rgba{255, 255, 255, 255});
    ASSERT_EQ(Read(MakeCursorFile({{EncodeBitmap(bar, 1, false, BitmapOptions().Inverted({{1, 0}, {1, 2}})), 3, 3}}), image),
              CursorFileError::None);
    Picture expected = bar;
    expected.pixels[1] = expected.pixels[7] = Rgba{0, 0, 0, 255};
    ExpectPicture(image, expected, "inverting pixels");
}

TEST(CursorFile, PictureNearestThePreferredSizeIsChosenThenTheOneWithMoreColours)
{
    const Bytes file = MakeCursorFile({
        {EncodeBitmap(SolidPicture(16, {1, 1, 1, 255}), 8), 16, 16, 1, 1},
        {EncodeBitmap(SolidPicture(32, {4, 4, 4, 255}), 4), 32, 32, 4, 4},
        {EncodeBitmap(SolidPicture(32, {32, 32, 32, 255}), 32, true), 32, 32, 5, 5},
        {EncodePng(SolidPicture(48, {48, 48, 48, 255})), 48, 48, 6, 6},
    });
    struct Case {
        int preferred;
        int side;
        uint8_t grey;
        int hotSpot;
    };
    const Case cases[] = {{32, 32, 32, 5}, {16, 16, 1, 1}, {20, 16, 1, 1}, {64, 48, 48, 6}, {0, 16, 1, 1}};
    for (const Case& c : cases) {
        CursorImage image;
        ASSERT_EQ(Read(file, image, c.preferred), CursorFileError::None) << c.preferred;
        EXPECT_EQ(image.width, c.side) << c.preferred;
        EXPECT_EQ(image.pixels[0], c.grey) << c.preferred;
        EXPECT_EQ(image.hotSpotX, c.hotSpot) << c.preferred;
    }
}

TEST(CursorFile, HotSpotOutsideThePictureIsKeptInsideIt)
{
    CursorImage image;
    ASSERT_EQ(Read(MakeCursorFile({{EncodeBitmap(SamplePicture(), 24), 5, 3, 100, 65535}}), image), CursorFileError::None);
    EXPECT_EQ(image.hotSpotX, 4);
    EXPECT_EQ(image.hotSpotY, 2);
}

TEST(CursorFile, DamagedFilesGiveTheirErrorAndNoPicture)
{
    const Bytes good = EncodeBitmap(SamplePicture(), 24);
    auto cut = [](Bytes bytes, size_t size) {
        bytes.resize(size);
        return bytes;
    };
    auto patched = [](Bytes bytes, size_t at, uint8_t value) {
        bytes[at] = value;
        return bytes;
    };
    const Bytes goodFile = MakeCursorFile({{good, 5, 3}});
    Bytes png = EncodePng(SamplePicture());
    for (size_t i = 40; i < png.size() - 12; ++i)
        png[i] ^= 0x5A; // the picture's data, after a sound header
    struct Case {
        const char* name;
        Bytes file;
        CursorFileError error;
    };
    const Case cases[] = {
        {"empty", {}, CursorFileError::NotACursor},
        {"shorter than the directory", {0, 0, 2, 0, 1}, CursorFileError::NotACursor},
        {"an icon, not a cursor", MakeCursorFile({{good, 5, 3}}, 1), CursorFileError::NotACursor},
        {"reserved word set", patched(goodFile, 0, 1), CursorFileError::NotACursor},
        {"a PNG file", EncodePng(SamplePicture()), CursorFileError::NotACursor},
        {"no entries", MakeCursorFile({}), CursorFileError::NoImage},
        {"directory past the end", cut(goodFile, 6 + 10), CursorFileError::Truncated},
        {"picture past the end", cut(goodFile, 6 + 16), CursorFileError::Truncated},
        {"header cut", cut(goodFile, 6 + 16 + 20), CursorFileError::NoImage},
        {"colour rows cut", cut(goodFile, goodFile.size() - 20), CursorFileError::Truncated},
        {"mask cut", cut(goodFile, goodFile.size() - 1), CursorFileError::Truncated},
        {"no mask without alpha", MakeCursorFile({{EncodeBitmap(SamplePicture(), 32, false, BitmapOptions().WithoutMask()), 5, 3}}),
         CursorFileError::Truncated},
        {"header size below 40", MakeCursorFile({{EncodeBitmap(SamplePicture(), 24, false, BitmapOptions().Header(20)), 5, 3}}),
         CursorFileError::NoImage},
        {"two planes", MakeCursorFile({{EncodeBitmap(SamplePicture(), 24, false, BitmapOptions().Planes(2)), 5, 3}}),
         CursorFileError::BadImage},
        {"more colours than the depth holds",
         MakeCursorFile({{EncodeBitmap(SamplePicture(16), 4, false, BitmapOptions().ColoursUsed(17)), 5, 3}}), CursorFileError::BadImage},
        {"negative height", MakeCursorFile({{EncodeBitmap(SamplePicture(), 24, false, BitmapOptions().HeightField(-6)), 5, 3}}),
         CursorFileError::NoImage},
        {"compressed rows", MakeCursorFile({{EncodeBitmap(SamplePicture(), 8, false, BitmapOptions().Compression(1)), 5, 3}}),
         CursorFileError::Unsupported},
        {"16-bit colours", MakeCursorFile({{patched(good, 14, 16), 5, 3}}), CursorFileError::Unsupported},
        {"wider than a cursor", MakeCursorFile({{patched(good, 5, 2), 0, 3}}), CursorFileError::Unsupported},
        {"damaged PNG data", MakeCursorFile({{png, 5, 3}}), CursorFileError::BadImage},
        {"huge PNG", MakeCursorFile({{EncodePng(SolidPicture(300, {1, 2, 3, 255})), 0, 0}}), CursorFileError::Unsupported},
    };
    for (const Case& c : cases) {
        CursorImage image;
        image.width = 7;
        EXPECT_EQ(Read(c.file, image), c.error) << c.name;
        EXPECT_EQ(image.width, 0) << c.name;
        EXPECT_TRUE(image.pixels.empty()) << c.name;
        EXPECT_STRNE(CursorFileErrorText(c.error), "") << c.name;
    }

    // Every cut of a good file is refused or read whole, never read past its end.
    const Bytes files[] = {goodFile, MakeCursorFile({{EncodePng(SamplePicture()), 5, 3}}),
                           MakeCursorFile({{EncodeBitmap(SamplePicture(), 32, true), 5, 3}})};
    for (const Bytes& file : files)
        for (size_t size = 0; size < file.size(); ++size) {
            const Bytes shorter(file.begin(), file.begin() + long(size));
            CursorImage image;
            if (Read(shorter, image) == CursorFileError::None) {
                EXPECT_EQ(image.pixels.size(), size_t(image.width) * image.height * 4) << size;
            }
        }
}

TEST(CursorFile, LoadsFromAFile)
{
    const std::string folder = QOR::FileTests::MakeTestFolder();
    const Bytes file = MakeCursorFile({{EncodeBitmap(SamplePicture(), 8), 5, 3, 3, 2}});
    QOR::FileTests::WriteBytes(folder + "/arrow.cur", std::string(file.begin(), file.end()));
    CursorImage image;
    ASSERT_EQ(LoadCursorFile(folder + "/arrow.cur", image), CursorFileError::None);
    ExpectPicture(image, SamplePicture(), "file");
    EXPECT_EQ(image.hotSpotX, 3);
    EXPECT_EQ(LoadCursorFile(folder + "/missing.cur", image), CursorFileError::CannotOpen);
    EXPECT_EQ(LoadCursorFile(folder, image), CursorFileError::CannotOpen) << "a folder";
}

TEST(CursorFile, BecomesAnSdlColourCursor)
{
    if (const std::string noDisplay = TestSupport::NoDisplayReason(); !noDisplay.empty())
        GTEST_SKIP() << noDisplay;
    CursorImage image;
    ASSERT_EQ(Read(MakeCursorFile({{EncodePng(SamplePicture()), 5, 3, 4, 2}}), image), CursorFileError::None);
    SDL_Cursor* cursor = CreateColorCursor(image);
    ASSERT_NE(cursor, nullptr) << SDL_GetError();
    SDL_SetCursor(cursor);
    EXPECT_EQ(SDL_GetCursor(), cursor);
    SDL_SetCursor(SDL_GetDefaultCursor());
    SDL_FreeCursor(cursor);

    EXPECT_EQ(CreateColorCursor(CursorImage()), nullptr);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

} // namespace
} // namespace QOR::Platform
