#include "Foundation/Renderer/RendererTestSupport.h"

#include "Foundation/Config/CVars.h"
#include "Foundation/Renderer/TextureQueue.h"
#include "Foundation/Text/FourCharacterCode.h"
#include "Foundation/Report/Report.h"
#include "Platform/MessageBox.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <string>
#include <thread>
#include <utility>

namespace QOR::RendererTest {
namespace {

using RendererTexture = RendererGL;
// Tests that use a second thread; the test command also runs these under the thread checker.
using RendererTextureThreads = RendererGL;

// Each upload seems to take 8 ms: the clock reads 0 at the start and before the first command, then
// 8 ms more at every later reading.
std::atomic<uint64_t> clockReadings{0};
uint64_t EightMillisecondsPerCommand()
{
    const uint64_t reading = clockReadings++;
    return reading == 0 ? 0 : (reading - 1) * 8;
}

std::vector<uint8_t> Gradient(int width, int height, int channels)
{
    std::vector<uint8_t> pixels(size_t(width * height * channels));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c)
                pixels[size_t(((y * width) + x) * channels + c)] = uint8_t(x * 16 + y * 4 + c * 50);
    return pixels;
}

TEST_F(RendererTexture, LoadedImagesUploadWithTheirOwnChannels)
{
    Open(64, 64);
    const auto folder = TempFolder("channels");
    for (int channels : {1, 3, 4}) {
        SCOPED_TRACE(channels);
        const auto path = folder / ("image" + std::to_string(channels) + ".png");
        const std::vector<uint8_t> pixels = Gradient(5, 3, channels);
        ASSERT_TRUE(WritePng(path, 5, 3, channels, pixels));
        Texture* texture = renderer->LoadTexture(path.c_str());
        ASSERT_NE(texture, nullptr);
        EXPECT_TRUE(texture->uploaded);
        EXPECT_EQ(texture->channels, channels);
        EXPECT_EQ(texture->width, 5.0f);
        EXPECT_EQ(texture->fullHeight, 3.0f);
        const uint8_t* p = &pixels[size_t((2 * 5 + 4) * channels)];
        const uint32_t read = renderer->ReadTexturePixel(texture, 4, 2);
        if (channels == 1) {
            EXPECT_EQ(read, uint32_t(p[0]) * 0x010101u);
            EXPECT_EQ(texture->GetAlphaAt(4, 2), 255);
        } else {
            EXPECT_EQ(Channel(read, 0), p[0]);
            EXPECT_EQ(Channel(read, 2), p[2]);
            EXPECT_EQ(texture->GetAlphaAt(4, 2), channels == 4 ? p[3] : 255);
        }
        EXPECT_EQ(texture->GetAlphaAt(5, 0), 0); // one past the right edge
        EXPECT_EQ(texture->GetAlphaAt(0, -1), 0);
        EXPECT_EQ(renderer->ReadTexturePixel(texture, 0, 3), 0u);
        renderer->FreeTexture(texture);
    }
}

TEST_F(RendererTexture, WithoutNonPowerOfTwoTexturesArePadded)
{
    Open(64, 64, kCapNonPowerOfTwo);
    Texture* created = renderer->CreateTexture(1200, 797, 4);
    EXPECT_EQ(created->glWidth, 2048.0f);
    EXPECT_EQ(created->glHeight, 1024.0f);
    EXPECT_EQ(created->width, 1200.0f);
    EXPECT_EQ(created->fullHeight, 797.0f);
    renderer->FreeTexture(created);

    const auto path = TempFolder("padded") / "odd.png";
    ASSERT_TRUE(WritePng(path, 5, 3, 4, Gradient(5, 3, 4)));
    Texture* loaded = renderer->LoadTexture(path.c_str());
    EXPECT_EQ(loaded->glWidth, 8.0f);
    EXPECT_EQ(loaded->glHeight, 4.0f);
    EXPECT_EQ(loaded->width, 5.0f);
    // Sprite coordinates cover only the picture's part of the padded texture.
    renderer->BeginFrame();
    renderer->DrawSprite(loaded, {0, 0}, {0, 0}, {5, 3}, 1, 0, Color::White(), {0, 0}, {1, 1}, kBlendAlpha);
    EXPECT_FLOAT_EQ(renderer->Commands().Vertices()[2].u, 5.0f / 8.0f);
    EXPECT_FLOAT_EQ(renderer->Commands().Vertices()[2].v, 3.0f / 4.0f);
    EXPECT_EQ(Channel(renderer->ReadTexturePixel(loaded, 4, 2), 0), uint8_t(4 * 16 + 2 * 4));
    renderer->BeginFrame();
    renderer->FreeTexture(loaded);
}

TEST_F(RendererTextureThreads, QueueKeepsToItsTimeBudget)
{
    Open(64, 64);
    const auto path = TempFolder("budget") / "tile.png";
    ASSERT_TRUE(WritePng(path, 4, 4, 4, Gradient(4, 4, 4)));
    std::vector<Texture*> textures;
    std::thread([&] {
        for (int i = 0; i < 5; ++i)
            textures.push_back(renderer->LoadTexture(path.c_str()));
    }).join();
    EXPECT_EQ(renderer->QueuedTextureCommands(), 5u);
    for (Texture* texture : textures)
        EXPECT_FALSE(texture->uploaded);

    // A queued texture draws as whatever is bound and is not ready.
    renderer->BeginFrame();
    renderer->DrawSprite(textures[0], {0, 0}, {0, 0}, {4, 4}, 1, 0, Color::White(), {0, 0}, {1, 1}, kBlendAlpha);
    renderer->BeginFrame();

    renderer->SetTickSource(&EightMillisecondsPerCommand);
    cvMaximumTextureCommandProcessingTimeMS.Set(20);
    clockReadings = 0;
    renderer->ProcessTextureCommands();
    EXPECT_EQ(renderer->QueuedTextureCommands(), 2u);
    EXPECT_TRUE(textures[2]->uploaded);
    EXPECT_FALSE(textures[3]->uploaded);

    clockReadings = 0;
    renderer->ProcessTextureCommands();
    EXPECT_EQ(renderer->QueuedTextureCommands(), 0u);
    EXPECT_TRUE(textures[4]->uploaded);
    for (Texture* texture : textures)
        renderer->FreeTexture(texture);
}

TEST_F(RendererTextureThreads, NegativeBudgetNeverStops)
{
    Open(32, 32);
    std::thread([&] {
        for (int i = 0; i < 6; ++i)
            renderer->FreeTexture(renderer->CreateTexture(4, 4, 3));
    }).join();
    EXPECT_EQ(renderer->QueuedTextureCommands(), 6u); // each create is cancelled by its release
    renderer->SetTickSource(&EightMillisecondsPerCommand);
    cvMaximumTextureCommandProcessingTimeMS.Set(-1);
    clockReadings = 0;
    renderer->ProcessTextureCommands();
    cvMaximumTextureCommandProcessingTimeMS.Set(cvMaximumTextureCommandProcessingTimeMS.GetDefault());
    EXPECT_EQ(renderer->QueuedTextureCommands(), 0u);
}

TEST_F(RendererTextureThreads, FreedBeforeUploadDropsThePixels)
{
    // The leak checker sees whether the dropped upload's pixels and the record are freed.
    Open(32, 32);
    const auto path = TempFolder("dropped") / "tile.png";
    ASSERT_TRUE(WritePng(path, 4, 4, 3, Gradient(4, 4, 3)));
    Texture* kept = nullptr;
    std::thread([&] {
        Texture* dropped = renderer->LoadTexture(path.c_str());
        kept = renderer->LoadTexture(path.c_str());
        renderer->FreeTexture(dropped);
    }).join();
    ASSERT_EQ(renderer->QueuedTextureCommands(), 2u); // the kept upload and the release
    // Both in one go, however long the upload takes on a busy machine: the time budget is another
    // test's matter.
    cvMaximumTextureCommandProcessingTimeMS.Set(-1);
    renderer->ProcessTextureCommands();
    cvMaximumTextureCommandProcessingTimeMS.Set(cvMaximumTextureCommandProcessingTimeMS.GetDefault());
    EXPECT_EQ(renderer->QueuedTextureCommands(), 0u);
    EXPECT_TRUE(kept->uploaded);
    renderer->FreeTexture(kept);
}

TEST_F(RendererTextureThreads, FreeWaitsUntilTheRecordedFrameIsGone)
{
    Open(32, 32);
    Texture* texture = WhiteTexture();
    renderer->BeginFrame();
    renderer->DrawSprite(texture, {0, 0}, {0, 0}, {2, 2}, 1, 0, Color::White(), {0, 0}, {16, 16}, kBlendAlpha);
    renderer->EndFrame();
    renderer->FreeTexture(texture);
    // The loading screen presents the held frame once more; the texture must still be there.
    renderer->UpdateLoadingScreen(true);
    renderer->Render();

    // The same for a release posted by another thread and carried out while a frame is held.
    Texture* other = WhiteTexture();
    renderer->BeginFrame();
    renderer->DrawSprite(other, {0, 0}, {0, 0}, {2, 2}, 1, 0, Color::White(), {0, 0}, {16, 16}, kBlendAlpha);
    renderer->EndFrame();
    std::thread([&] { renderer->FreeTexture(other); }).join();
    renderer->ProcessTextureCommands();
    renderer->Render();
    renderer->BeginFrame();
    renderer->Render();
}

TEST_F(RendererTextureThreads, ReadBackCacheKeepsFourTextures)
{
    Open(32, 32);
    std::vector<Texture*> textures;
    for (int i = 0; i < 5; ++i) {
        textures.push_back(renderer->CreateTexture(4, 4, 4));
        const std::vector<uint8_t> pixels(64, uint8_t(10 * (i + 1)));
        renderer->UpdateTexture(textures.back(), 4, 4, pixels.data());
    }
    const GLBridge::Counters& counters = renderer->Bridge().GetCounters();
    renderer->Bridge().ResetCounters();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Channel(renderer->ReadTexturePixel(textures[size_t(i)], 1, 1), 0), 10 * (i + 1));
    EXPECT_EQ(counters.readBacks, 4u);
    renderer->ReadTexturePixel(textures[0], 0, 0); // texture 1 is now the one used longest ago
    EXPECT_EQ(counters.readBacks, 4u);
    EXPECT_EQ(Channel(renderer->ReadTexturePixel(textures[4], 2, 2), 0), 50);
    EXPECT_EQ(counters.readBacks, 5u);
    renderer->ReadTexturePixel(textures[0], 3, 3);
    EXPECT_EQ(counters.readBacks, 5u);
    renderer->ReadTexturePixel(textures[1], 3, 3);
    EXPECT_EQ(counters.readBacks, 6u);

    // A texture freed on another thread stays cached until its release runs here.
    std::thread([&] { renderer->FreeTexture(textures[0]); }).join();
    renderer->ProcessTextureCommands();
    Texture* replacement = renderer->CreateTexture(4, 4, 4);
    const std::vector<uint8_t> pixels(64, 99);
    renderer->UpdateTexture(replacement, 4, 4, pixels.data());
    EXPECT_EQ(Channel(renderer->ReadTexturePixel(replacement, 0, 0), 0), 99);
    for (size_t i = 1; i < textures.size(); ++i)
        renderer->FreeTexture(textures[i]);
    renderer->FreeTexture(replacement);
}

TEST_F(RendererTexture, HitMaskDecidesTheAlpha)
{
    Open(32, 32);
    Texture* texture = renderer->CreateTexture(10, 2, 4);
    // One bit per pixel by pixel index: pixel (x, y) is bit (10y + x).
    texture->hitMask = static_cast<uint8_t*>(SDL_malloc(3));
    texture->hitMaskSize = 2; // shorter than the 20 bits the image needs
    texture->hitMask[0] = 0x01; // pixel (0, 0)
    texture->hitMask[1] = 0x08; // index 11: pixel (1, 1)
    texture->hitMask[2] = 0xFF;
    EXPECT_EQ(texture->GetAlphaAt(0, 0), 255);
    EXPECT_EQ(texture->GetAlphaAt(1, 0), 0);
    EXPECT_EQ(texture->GetAlphaAt(1, 1), 255);
    EXPECT_EQ(texture->GetAlphaAt(9, 1), 0); // past the mask's bytes
    EXPECT_FALSE(texture->GetMaskBit(10, 0));
    EXPECT_FALSE(texture->GetMaskBit(-1, 0));
    renderer->FreeTexture(texture);
}

TEST_F(RendererTexture, UpdateIgnoresWhatItCannotDo)
{
    Open(32, 32);
    Texture* texture = renderer->CreateTexture(4, 4, 4);
    std::vector<uint8_t> big(16 * 16 * 4, 200);
    renderer->UpdateTexture(texture, 16, 16, big.data()); // clipped to the texture
    EXPECT_EQ(Channel(renderer->ReadTexturePixel(texture, 3, 3), 0), 200);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(renderer->CheckGLError(__FILE__, __LINE__));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    renderer->FreeTexture(texture);
}

TEST_F(RendererTexture, UpdateFromALargerSourceKeepsItsRows)
{
    // A 16 x 16 gradient into a 4 x 4 texture: every texture pixel is the source pixel at the same
    // place, read along the source's own rows.
    Open(32, 32);
    for (int channels : {3, 4}) {
        Texture* texture = renderer->CreateTexture(4, 4, channels);
        const std::vector<uint8_t> source = Gradient(16, 16, channels);
        renderer->UpdateTexture(texture, 16, 16, source.data());
        renderer->ClearPixelCache();
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                for (int c = 0; c < channels; ++c)
                    EXPECT_EQ(Channel(renderer->ReadTexturePixel(texture, x, y), c),
                        source[size_t((y * 16 + x) * channels + c)])
                        << channels << " channels at " << x << ", " << y << ", channel " << c;
        renderer->FreeTexture(texture);
    }
    // Later updates of the texture's own width are not stretched by what the wider one set.
    Texture* texture = renderer->CreateTexture(4, 4, 4);
    const std::vector<uint8_t> exact = Gradient(4, 4, 4);
    renderer->UpdateTexture(texture, 4, 4, exact.data());
    EXPECT_EQ(Channel(renderer->ReadTexturePixel(texture, 1, 3), 0), exact[size_t((3 * 4 + 1) * 4)]);
    renderer->FreeTexture(texture);
}

TEST_F(RendererTextureThreads, RenderThreadOperationsWarnElsewhere)
{
    Open(32, 32);
    Texture* texture = renderer->CreateTexture(4, 4, 4);
    std::vector<uint8_t> before(4 * 4 * 4, 200);
    renderer->UpdateTexture(texture, 4, 4, before.data());
    std::vector<uint8_t> other(4 * 4 * 4, 7);
    testing::internal::CaptureStdout();
    std::thread([&] {
        renderer->UpdateTexture(texture, 4, 4, other.data());
        renderer->ProcessTextureCommands();
        EXPECT_EQ(renderer->ReadTexturePixel(texture, 1, 1), 0u);
    }).join();
    const std::string output = testing::internal::GetCapturedStdout();
    for (const char* warning : {"Cannot update a texture from another thread",
             "Cannot process texture commands from another thread", "Cannot read a texture pixel from another thread"})
        EXPECT_NE(output.find(warning), std::string::npos) << warning << "\n" << output;
    renderer->ClearPixelCache();
    EXPECT_EQ(Channel(renderer->ReadTexturePixel(texture, 3, 3), 0), 200);
    renderer->FreeTexture(texture);
}

TEST_F(RendererTextureThreads, TexturesOutlivingTheWindowAreStillFreed)
{
    // The leak checker sees whether the records are let go.
    Open(32, 32);
    Texture* mine = renderer->CreateTexture(4, 4, 4);
    Texture* loaders = renderer->CreateTexture(4, 4, 4);
    renderer->Shutdown();
    EXPECT_FALSE(renderer->HasWindow());
    renderer->FreeTexture(mine);
    std::thread([&] { renderer->FreeTexture(loaders); }).join();
    EXPECT_EQ(renderer->QueuedTextureCommands(), 1u);
}

// Shareable pictures loaded and freed on a loader thread while the render thread loads and frees its
// own, carries out the queue and reads back: every kept picture reads its own pixels from its place,
// and once all are freed no page is left.
TEST_F(RendererTextureThreads, SharedPicturesComeAndGoOnBothThreads)
{
    Open(32, 32);
    renderer->settings.sharedPictureLargestSide = 64;
    const auto folder = TempFolder("shared");
    const int sizes[][2] = {{5, 3}, {16, 16}, {64, 9}};
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(WritePng(folder / (std::to_string(i) + ".png"), sizes[i][0], sizes[i][1], 4,
            Gradient(sizes[i][0], sizes[i][1], 4)));
    const auto load = [&](int i) {
        return renderer->LoadTexture((folder / (std::to_string(i % 3) + ".png")).c_str(), true);
    };
    constexpr int kLoads = 60;
    std::vector<Texture*> loaderKept;
    std::vector<Texture*> renderKept;
    std::atomic<bool> done{false};
    std::thread loader([&] {
        for (int i = 0; i < kLoads; ++i) {
            Texture* texture = load(i);
            if (i % 3 == 1)
                renderer->FreeTexture(texture);
            else
                loaderKept.push_back(texture);
        }
        done = true;
    });
    cvMaximumTextureCommandProcessingTimeMS.Set(-1);
    for (int i = 0; !done || i < kLoads; ++i) {
        renderer->ProcessTextureCommands();
        if (i < kLoads) {
            Texture* texture = load(i + 1);
            if (i % 4 == 0)
                renderer->FreeTexture(texture);
            else
                renderKept.push_back(texture);
        }
    }
    loader.join();
    renderer->ProcessTextureCommands();
    cvMaximumTextureCommandProcessingTimeMS.Set(cvMaximumTextureCommandProcessingTimeMS.GetDefault());
    EXPECT_GE(renderer->SharedPageCount(), 1u);
    for (const std::vector<Texture*>* kept : {&loaderKept, &renderKept}) {
        for (Texture* texture : *kept) {
            ASSERT_TRUE(texture->uploaded);
            ASSERT_NE(texture->page, nullptr);
            const int width = int(texture->width);
            const int height = int(texture->height);
            const std::vector<uint8_t> pixels = Gradient(width, height, 4);
            for (const auto& [x, y] : {std::pair{0, 0}, {width - 1, 0}, {0, height - 1}, {width - 1, height - 1}}) {
                const size_t at = size_t((y * width + x) * 4);
                const uint32_t expected = uint32_t(pixels[at]) | uint32_t(pixels[at + 1]) << 8 |
                                          uint32_t(pixels[at + 2]) << 16 | uint32_t(pixels[at + 3]) << 24;
                EXPECT_EQ(renderer->ReadTexturePixel(texture, x, y), expected) << width << " x " << height;
            }
            EXPECT_EQ(renderer->ReadTexturePixel(texture, width, 0), 0u) << "beside the place, in the border";
        }
    }
    std::thread([&] {
        for (Texture* texture : loaderKept)
            renderer->FreeTexture(texture);
    }).join();
    for (Texture* texture : renderKept)
        renderer->FreeTexture(texture);
    renderer->ProcessTextureCommands();
    EXPECT_EQ(renderer->SharedPageCount(), 0u);
}

// Shared pictures still held when the window goes are freed from either thread, pages and all.
TEST_F(RendererTextureThreads, SharedPicturesOutlivingTheWindowAreStillFreed)
{
    // The leak checker sees whether the records and the pages are let go.
    Open(32, 32);
    renderer->settings.sharedPictureLargestSide = 64;
    const auto path = TempFolder("shared-outliving") / "tile.png";
    ASSERT_TRUE(WritePng(path, 4, 4, 4, Gradient(4, 4, 4)));
    Texture* mine = renderer->LoadTexture(path.c_str(), true);
    Texture* loaders = nullptr;
    std::thread([&] { loaders = renderer->LoadTexture(path.c_str(), true); }).join();
    ASSERT_NE(mine->page, nullptr);
    EXPECT_EQ(loaders->page, mine->page);
    renderer->Shutdown();
    renderer->FreeTexture(mine);
    EXPECT_EQ(renderer->SharedPageCount(), 1u);
    std::thread([&] { renderer->FreeTexture(loaders); }).join();
}

TEST(RendererTextureFailure, UndecodableImageIsFatalAndGivesNoTexture)
{
    const auto path = TempFolder("undecodable") / "broken.png";
    {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fputs("this is not an image, only text long enough", file);
        std::fclose(file);
    }
    // Choosing to debug lets the fatal report return to the caller.
    Platform::SetMessageBoxAnswerHook([](const char*, const char*, int, int) { return int(kAnswerYes); });
    Renderer renderer;
    testing::internal::CaptureStdout();
    EXPECT_EQ(renderer.LoadTexture(path.c_str()), nullptr);
    const std::string output = testing::internal::GetCapturedStdout();
    Platform::SetMessageBoxAnswerHook(nullptr);
    EXPECT_NE(output.find("Loading image " + path.string() + " failed: " + std::to_string(0x494D4750u)),
        std::string::npos)
        << output;
}

// The decoder's code is shown as its four characters with what it means, beside the number that
// the report has always given.
TEST(RendererTextureFailure, TheCodeOfAFailureIsShownAsItsCharactersAndItsMeaning)
{
    const auto folder = TempFolder("failures");
    {
        std::FILE* file = std::fopen((folder / "text.png").c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fputs("this is not an image, only text long enough", file);
        std::fclose(file);
        // Grey with alpha is a PNG the decoder does not read.
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        image.width = 4;
        image.height = 4;
        image.format = PNG_FORMAT_GA;
        const std::vector<uint8_t> pixels(32, 128);
        ASSERT_TRUE(png_image_write_to_file(&image, (folder / "greyalpha.png").c_str(), 0, pixels.data(), 0, nullptr));
        png_image_free(&image);
    }
    const struct {
        const char* file;
        uint32_t code;
        const char* shown;
    } cases[] = {
        {"text.png", 0x494D4750u, "(\"IMGP\": the file is no PNG, JPEG or image container)"},
        {"greyalpha.png", 0x494D4752u, "(\"IMGR\": the picture's pixel format is not read: a PNG must be 8-bit grey, RGB"},
        {"missing.png", 0x46494C48u, "(\"FILH\": the file cannot be read: it is missing, unreadable or empty)"},
    };
    Platform::SetMessageBoxAnswerHook([](const char*, const char*, int, int) { return int(kAnswerYes); });
    Renderer renderer;
    for (const auto& c : cases) {
        const std::string path = (folder / c.file).string();
        testing::internal::CaptureStdout();
        EXPECT_EQ(renderer.LoadTexture(path.c_str()), nullptr);
        const std::string output = testing::internal::GetCapturedStdout();
        EXPECT_NE(output.find("Loading image " + path + " failed: " + std::to_string(c.code) + " " + c.shown),
            std::string::npos) << output;
    }
    Platform::SetMessageBoxAnswerHook(nullptr);
}

TEST(FourCharacterCode, CodesOfPrintableCharactersReadAsTheirCharacters)
{
    EXPECT_EQ(FourCharacterCodeText(1179208776u), "FILH");
    EXPECT_EQ(FourCharacterCodeText(0x4F424A45u), "OBJE");
    EXPECT_EQ(FourCharacterCodeText(0x20207E21u), "  ~!");
    EXPECT_EQ(FourCharacterCodeText(0u), "") << "0 is success, no code";
    EXPECT_EQ(FourCharacterCodeText(0x46494C0Au), "") << "a control character";
    EXPECT_EQ(FourCharacterCodeText(0xC9494C48u), "") << "a byte above ASCII";
}

// Under a window manager the size start-up sets is carried out later, and its news arrives later still:
// the first loading frames must still place the picture where the frames after the news place it.
TEST_F(RendererTexture, LoadingFramePlacesItsPictureFromTheWindowsSizeNow)
{
    const auto path = TempFolder("loading-size") / "loading.png";
    ASSERT_TRUE(WriteLoadingPicture(path));
    Open(200, 100, 0, 400, 300, path.c_str());
    renderer->SetVideoMode(400, 300, false);
    // The window grows with nobody told: its size-change events are dropped.
    SDL_EventState(SDL_WINDOWEVENT, SDL_IGNORE);
    SDL_SetWindowSize(renderer->Window(), 600, 300);
    SDL_GL_SwapWindow(renderer->Window());
    renderer->UpdateLoadingScreen(true);
    const std::array<int, 4> first = DrawnBox(600, 300);
    SDL_EventState(SDL_WINDOWEVENT, SDL_ENABLE);
    SDL_Event news{};
    news.type = SDL_WINDOWEVENT;
    news.window.windowID = SDL_GetWindowID(renderer->Window());
    news.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
    SDL_PushEvent(&news);
    renderer->UpdateLoadingScreen(true);
    const std::array<int, 4> later = DrawnBox(600, 300);
    EXPECT_EQ(renderer->WindowWidth(), 600);
    EXPECT_EQ(first, later);
    EXPECT_EQ(later, PlacedLoadingPicture(600));
}

// Paints the buffer the next picture would be drawn into: a picture drawn after it covers the paint.
void PaintBackBuffer()
{
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f); // the renderer's own, set once
    if (scissor)
        glEnable(GL_SCISSOR_TEST);
}

constexpr uint32_t kPaint = 0xFF00FF00u;

// The window changes its size during a load, after the last loading picture was drawn: by the engine's
// own change of video mode (a profile's full screen), or by a window manager, whose news waits in the
// queue while the load pumps nothing. The picture is drawn again at once where the frames after the
// load will place it, not left at its old place until the load ends.
TEST_F(RendererTexture, LoadingPictureFollowsASizeChangeMadeWhileALoadIsInHand)
{
    const auto path = TempFolder("loading-resize") / "loading.png";
    ASSERT_TRUE(WriteLoadingPicture(path));
    struct Case {
        const char* how;
        void (*resize)(Renderer& renderer);
    };
    const Case cases[] = {
        {"by the video mode", [](Renderer& renderer) { renderer.SetVideoMode(600, 300, false); }},
        {"by the window, with news",
            [](Renderer& renderer) {
                SDL_SetWindowSize(renderer.Window(), 600, 300);
                renderer.FollowWindowSizeWhileLoading();
            }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        renderer.reset();
        Open(400, 300, 0, 400, 300, path.c_str());
        renderer->UpdateLoadingScreen(true);
        ASSERT_EQ(DrawnBox(400, 300), PlacedLoadingPicture(400));
        c.resize(*renderer);
        EXPECT_EQ(renderer->WindowWidth(), 600);
        EXPECT_EQ(DrawnBox(600, 300), PlacedLoadingPicture(600));
    }
}

// Following the window's size during a load handles no input: the player's events wait in the queue
// for the game's own pump. Nothing is drawn while the size stays, nor once a frame of the game shows.
TEST_F(RendererTexture, FollowingTheSizeDuringALoadKeepsTheEventsAndDrawsOnlyForANewSize)
{
    const auto path = TempFolder("loading-events") / "loading.png";
    ASSERT_TRUE(WriteLoadingPicture(path));
    Open(400, 300, 0, 400, 300, path.c_str());
    renderer->UpdateLoadingScreen(true);
    // What showing the window brought was pumped with the picture.
    renderer->AppEvents().clear();
    Mouse = MouseState{};
    SDL_Event press{};
    press.type = SDL_MOUSEBUTTONDOWN;
    press.button.windowID = SDL_GetWindowID(renderer->Window());
    press.button.button = SDL_BUTTON_LEFT;
    press.button.state = SDL_PRESSED;
    ASSERT_EQ(SDL_PushEvent(&press), 1);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&quit), 1);

    PaintBackBuffer();
    renderer->FollowWindowSizeWhileLoading();
    EXPECT_EQ(WindowPixel(0, 0, 300), kPaint) << "drawn again at the same size";

    SDL_SetWindowSize(renderer->Window(), 600, 300);
    renderer->FollowWindowSizeWhileLoading();
    EXPECT_EQ(DrawnBox(600, 300), PlacedLoadingPicture(600));
    // The same news, still waiting, is no new size.
    PaintBackBuffer();
    renderer->FollowWindowSizeWhileLoading();
    EXPECT_EQ(WindowPixel(0, 0, 300), kPaint) << "drawn again for news already followed";

    EXPECT_EQ(Mouse.buttons, 0u);
    EXPECT_TRUE(renderer->AppEvents().empty());
    renderer->PumpEvents();
    EXPECT_NE(Mouse.buttons & (1u << SDL_BUTTON_LEFT), 0u);
    EXPECT_NE(std::find(renderer->AppEvents().begin(), renderer->AppEvents().end(), uint32_t(kAppEventQuit)),
        renderer->AppEvents().end());

    // A frame of the game shows: its own frames follow the size from now on.
    renderer->BeginFrame();
    renderer->EndFrame();
    SDL_SetWindowSize(renderer->Window(), 500, 300);
    PaintBackBuffer();
    renderer->FollowWindowSizeWhileLoading();
    EXPECT_EQ(WindowPixel(0, 0, 300), kPaint) << "a loading picture over the game's frame";
    Mouse = MouseState{};
    renderer->AppEvents().clear();
}

TEST_F(RendererTexture, LoadingScreenDrawsTheAnimation)
{
    const auto path = TempFolder("loading") / "loading.png";
    ASSERT_TRUE(WritePng(path, 256, 256, 4, std::vector<uint8_t>(256 * 256 * 4, 255)));
    Open(400, 300, 0, 400, 300, path.c_str());
    ASSERT_NE(renderer->LoadingTexture(), nullptr);
    EXPECT_TRUE(renderer->LoadingTexture()->uploaded);
    int ticks = 0;
    renderer->hooks.socialUpdate = [](void* context) { ++*static_cast<int*>(context); };
    renderer->hooks.socialContext = &ticks;
    renderer->BeginCapture();
    renderer->EndCapture();
    renderer->UpdateLoadingScreen(true);
    EXPECT_GE(ticks, 1);
    EXPECT_TRUE(renderer->Commands().IsEmpty());
    EXPECT_FALSE(renderer->CheckGLError(__FILE__, __LINE__));
}

} // namespace
} // namespace QOR::RendererTest
