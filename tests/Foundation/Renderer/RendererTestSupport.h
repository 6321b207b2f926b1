#pragma once

#include "Foundation/Renderer/Renderer.h"
#include "TestDisplay.h"

#include <GL/glew.h>
#include <SDL.h>
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace QOR::RendererTest {

// A renderer with a real window and context under the test display. Its design equals the window
// size unless a test asks otherwise, so that one design unit is one pixel.
class RendererGL : public ::testing::Test {
protected:
    // Video stays initialised until the program ends: closing the display unloads the GL driver, and
    // the leak checker could then no longer tell the driver's own caches by their library's name.
    // The software rasteriser draws on the calling thread, and the driver keeps no on-disk shader cache
    // (whose writer thread may still be ending when the program exits, and whose files every test program
    // would share): the tests run many programs side by side, and the leak checker stops every thread at
    // exit, which driver threads make fragile. So the only thread left at exit is the test's own.
    // Without a display the tests are skipped with the reason: in SetUp, and in Open for fixtures
    // whose own SetUp opens the window (a skip there keeps the test's body from running).
    static void SetUpTestSuite()
    {
        setenv("LP_NUM_THREADS", "0", 0);
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
        NoDisplay() = TestSupport::NoDisplayReason();
    }

    void SetUp() override
    {
        if (!NoDisplay().empty())
            GTEST_SKIP() << NoDisplay();
    }

    void TearDown() override { renderer.reset(); }

    static std::string& NoDisplay()
    {
        static std::string reason;
        return reason;
    }

    void Open(int windowWidth, int windowHeight, uint32_t withheld = 0, int designWidth = 0, int designHeight = 0,
        const char* loadingImage = "")
    {
        renderer = std::make_unique<Renderer>();
        if (!NoDisplay().empty())
            GTEST_SKIP() << NoDisplay();
        renderer->settings.loadingImagePath = loadingImage;
        renderer->WithholdCapabilities(withheld);
        RendererParams params;
        params.designWidth = designWidth != 0 ? designWidth : windowWidth;
        params.designHeight = designHeight != 0 ? designHeight : windowHeight;
        params.windowWidth = windowWidth;
        params.windowHeight = windowHeight;
        params.minVisibleRect[0] = 0.0f;
        params.minVisibleRect[1] = 0.0f;
        params.minVisibleRect[2] = float(params.designWidth);
        params.minVisibleRect[3] = float(params.designHeight);
        params.title = "QOR renderer test";
        renderer->Init(params);
        ASSERT_TRUE(renderer->HasWindow());
    }

    // A small opaque white texture that leaves the vertex colour as it is.
    Texture* WhiteTexture()
    {
        Texture* texture = renderer->CreateTexture(2, 2, 4);
        const std::vector<uint8_t> white(2 * 2 * 4, 0xFF);
        renderer->UpdateTexture(texture, 2, 2, white.data());
        return texture;
    }

    void Fill(Texture* texture, float x, float y, float width, float height, const Color& color, float alpha,
        int32_t blendMode)
    {
        const Point corners[4] = {{x, y}, {x + width, y}, {x + width, y + height}, {x, y + height}};
        const float texRect[4] = {0.0f, 0.0f, 1.0f, 1.0f};
        renderer->DrawQuad(texture, corners, texRect, alpha, color, blendMode);
    }

    // A window pixel counted from the top-left, read from the back buffer the frame was drawn into.
    static uint32_t WindowPixel(int x, int y, int windowHeight)
    {
        uint8_t rgba[4] = {0, 0, 0, 0};
        glReadBuffer(GL_BACK);
        glReadPixels(x, windowHeight - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return uint32_t(rgba[0]) | uint32_t(rgba[1]) << 8 | uint32_t(rgba[2]) << 16 | uint32_t(rgba[3]) << 24;
    }

    std::unique_ptr<Renderer> renderer;
};

inline uint8_t Channel(uint32_t pixel, int index)
{
    return uint8_t(pixel >> (8 * index));
}

// Compares the colour channels of a packed pixel with expected values in 0..1, within two steps.
inline ::testing::AssertionResult RgbNear(uint32_t pixel, float r, float g, float b)
{
    const float expected[3] = {r, g, b};
    for (int i = 0; i < 3; ++i) {
        const int want = int(expected[i] * 255.0f + 0.5f);
        if (std::abs(int(Channel(pixel, i)) - want) > 2)
            return ::testing::AssertionFailure() << "pixel " << std::hex << pixel << " channel " << i << " is "
                                                 << std::dec << int(Channel(pixel, i)) << ", wanted " << want;
    }
    return ::testing::AssertionSuccess();
}

// A fresh folder under the test program's work folder.
inline std::filesystem::path TempFolder(const std::string& name)
{
    const char* root = std::getenv("QOR_TEST_TMP");
    std::filesystem::path folder = std::filesystem::path(root != nullptr ? root : "/tmp") / ("renderer-" + name);
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

// Writes 1-, 3- or 4-channel pixels as a PNG file.
inline bool WritePng(const std::filesystem::path& path, int width, int height, int channels,
    const std::vector<uint8_t>& pixels)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = uint32_t(width);
    image.height = uint32_t(height);
    image.format = channels == 1 ? PNG_FORMAT_GRAY : channels == 3 ? PNG_FORMAT_RGB : PNG_FORMAT_RGBA;
    const bool written = png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return written;
}

// The box of the pixels a frame drew (left, top, right, bottom from the window's top-left), read from
// the buffer it was swapped from.
inline std::array<int, 4> DrawnBox(int width, int height)
{
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    std::array<int, 4> box{width, height, -1, -1};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t* pixel = &pixels[(size_t(y) * size_t(width) + size_t(x)) * 4];
            if (pixel[0] + pixel[1] + pixel[2] == 0)
                continue;
            const int top = height - 1 - y;
            box = {std::min(box[0], x), std::min(box[1], top), std::max(box[2], x), std::max(box[3], top)};
        }
    return box;
}

// A white 256 x 256 loading picture, whose animation frame is 199 x 172 pixels.
inline bool WriteLoadingPicture(const std::filesystem::path& path)
{
    return WritePng(path, 256, 256, 4, std::vector<uint8_t>(256 * 256 * 4, 255));
}

// Where a loading frame places that picture in a window `width` pixels wide and 300 high showing a
// 400 x 300 design: the design stands centred between equal bars, and the picture's frame starts its
// own width and 25 more in from the design's right, its height up from the bottom.
inline std::array<int, 4> PlacedLoadingPicture(int width)
{
    const int left = (width - 400) / 2 + 400 - 281;
    return {left, 300 - 256, left + 199 - 1, 300 - 256 + 172 - 1};
}

} // namespace QOR::RendererTest
