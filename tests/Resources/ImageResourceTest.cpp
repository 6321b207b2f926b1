#include "Foundation/Files/FileSystemTestSupport.h"
#include "Foundation/Math/TransformStack.h"
#include "Foundation/Renderer/RendererTestSupport.h"
#include "ResourceTestSupport.h"
#include "Resources/ImageResource.h"
#include "Resources/ResourceManager.h"
#include "Resources/Transformation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace QOR {
namespace {

using Resource::Image;
using Resource::State;
using Priority = ResourceLoadRequestType;

// A 4 x 2 picture whose pixels all differ: red = 10 x column + 1, green = 10 x row + 2, blue 7,
// alpha 255 in the top row and 128 in the bottom one.
constexpr int kWidth = 4;
constexpr int kHeight = 2;

uint32_t PatternPixel(int x, int y)
{
    return uint32_t(10 * x + 1) | uint32_t(10 * y + 2) << 8 | 7u << 16 | uint32_t(y == 0 ? 255 : 128) << 24;
}

// A renderer with a window, a manager whose data root is the test's own folder, and the picture.
class ImageResourceTest : public RendererTest::RendererGL {
protected:
    void SetUp() override
    {
        Open(64, 64);
        folder = FileTests::MakeTestFolder();
        std::vector<uint8_t> pixels;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                for (int i = 0; i < 4; ++i)
                    pixels.push_back(uint8_t(PatternPixel(x, y) >> (8 * i)));
        ASSERT_TRUE(RendererTest::WritePng(folder + "/pattern.png", kWidth, kHeight, 4, pixels));
        manager = std::make_unique<ResourceManager>();
        manager->SetDataRoot(folder + "/");
        InitTransformStack();
    }
    void TearDown() override
    {
        manager.reset(); // frees the textures while the renderer is still there
        RendererGL::TearDown();
    }

    Image* ReadyImage(ResourceRef& ref, const char* name = "Pattern.PNG")
    {
        ref = manager->GetImage(name);
        ref->Request(Priority::Synchronous);
        return ref.As<Image>();
    }

    // The quads recorded since the frame began, four vertices each.
    const std::vector<Vertex>& Recorded() const { return renderer->Commands().Vertices(); }

    std::string folder;
    std::unique_ptr<ResourceManager> manager;
};

TEST_F(ImageResourceTest, SynchronousLoadOnTheRenderThreadIsReadyAtOnce)
{
    ResourceRef ref;
    Image* image = ReadyImage(ref);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetState(), State::Ready);
    EXPECT_TRUE(image->IsReady());
    EXPECT_EQ(image->GetPixelSize(), (Point{float(kWidth), float(kHeight)}));
    EXPECT_EQ(image->GetType(), Resource::kTypeImage);
}

// A scene loaded at once pumps no events until its last picture is in. A window resized meanwhile (a
// window manager's late full screen) shows the loading picture at its new place from the next picture
// loaded on, not at its old place until the load ends.
TEST_F(ImageResourceTest, APictureLoadedAtOnceAfterAResizeShowsTheLoadingPictureAtTheNewSize)
{
    const std::string loading = folder + "/loading.png";
    ASSERT_TRUE(RendererTest::WriteLoadingPicture(loading));
    renderer.reset();
    Open(400, 300, 0, 400, 300, loading.c_str());
    renderer->UpdateLoadingScreen(true);
    ASSERT_EQ(RendererTest::DrawnBox(400, 300), RendererTest::PlacedLoadingPicture(400));
    SDL_SetWindowSize(renderer->Window(), 600, 300);
    ResourceRef ref;
    ASSERT_NE(ReadyImage(ref), nullptr);
    EXPECT_EQ(RendererTest::DrawnBox(600, 300), RendererTest::PlacedLoadingPicture(600));
}

TEST_F(ImageResourceTest, PixelAndAlphaQueriesAtTheEdges)
{
    ResourceRef ref;
    Image* image = ReadyImage(ref);
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        Point point;
        uint32_t pixel; // 0: no pixel there
    } cases[] = {
        {"top-left corner", {0.0f, 0.0f}, PatternPixel(0, 0)},
        {"bottom-right corner", {3.0f, 1.0f}, PatternPixel(3, 1)},
        {"fractions are cut", {3.99f, 1.99f}, PatternPixel(3, 1)},
        {"just left of the picture cuts to its first column", {-0.5f, 0.0f}, PatternPixel(0, 0)},
        {"one past the right edge", {4.0f, 0.0f}, 0},
        {"one past the bottom edge", {0.0f, 2.0f}, 0},
        {"left of the picture", {-1.0f, 0.0f}, 0},
        {"far away", {1e20f, -1e20f}, 0},
        {"not a number", {kNaN, 0.0f}, 0},
        {"infinite", {0.0f, kInfinity}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(image->GetPixel(c.point), c.pixel);
        EXPECT_EQ(image->GetAlpha(c.point), uint8_t(c.pixel >> 24));
    }
}

TEST_F(ImageResourceTest, ImageLoadedByTheLoaderIsReadyOnlyAfterItsUploadRan)
{
    ResourceRef ref = manager->GetImage("pattern.png");
    Image* image = ref.As<Image>();
    ref->Request(Priority::Normal);
    manager->ResumeLoader();
    ASSERT_TRUE(manager->WaitForQueue());
    EXPECT_EQ(image->GetState(), State::Loaded);
    EXPECT_EQ(image->GetPixelSize(), Point{});
    EXPECT_EQ(image->GetPixel({1.0f, 1.0f}), 0u);
    renderer->ProcessTextureCommands();
    EXPECT_TRUE(image->IsReady());
    EXPECT_EQ(image->GetState(), State::Ready);
    EXPECT_EQ(image->GetPixel({1.0f, 1.0f}), PatternPixel(1, 1));
}

TEST_F(ImageResourceTest, MissingImageFailsCountsAsDoneAndDrawsNothing)
{
    ResourceTest::ContinueAfterFatalErrors continueAfterFatalErrors;
    ResourceRef missing = manager->GetImage("nowhere.png");
    ResourceRef present = manager->GetImage("pattern.png");
    missing->Request(Priority::Normal);
    present->Request(Priority::Normal);
    const std::string reports = FileTests::CaptureReports([&] {
        manager->ResumeLoader();
        ASSERT_TRUE(manager->WaitForQueue());
    });
    EXPECT_NE(reports.find("Could not load image {" + folder + "/nowhere.png}"), std::string::npos) << reports;
    EXPECT_EQ(missing->GetState(), State::Failed);
    EXPECT_EQ(manager->GetLoadedCount(), 2);
    EXPECT_EQ(manager->GetFailedCount(), 1);
    Image* image = missing.As<Image>();
    renderer->BeginFrame();
    image->Draw(Transformation{}, DrawingModifications{}, 1.0f, Color::White(), kBlendAlpha);
    EXPECT_TRUE(Recorded().empty());
    EXPECT_EQ(image->GetPixelSize(), Point{});
    EXPECT_EQ(image->GetAlpha({0.0f, 0.0f}), 0);
}

TEST_F(ImageResourceTest, UnloadFreesTheTextureAndANewRequestLoadsItAgain)
{
    ResourceRef ref;
    Image* image = ReadyImage(ref);
    ref->Unload();
    EXPECT_EQ(image->GetState(), State::Unloaded);
    EXPECT_EQ(image->GetTexture(), nullptr);
    ref->Request(Priority::Synchronous);
    EXPECT_TRUE(image->IsReady());
    EXPECT_EQ(image->GetPixel({2.0f, 0.0f}), PatternPixel(2, 0));
}

// Each drawn piece: where it lands (x range on screen) and which columns of the picture it shows.
struct Piece {
    float left, right;             // screen x of its left and right edges (y spans the picture)
    float sourceLeft, sourceRight; // picture columns
};

std::vector<Piece> Pieces(const std::vector<Vertex>& vertices)
{
    std::vector<Piece> pieces;
    for (size_t i = 0; i + 3 < vertices.size(); i += 4) {
        // Corners from the top-left, clockwise; the picture is 4 wide and its texture too.
        pieces.push_back({vertices[i].x, vertices[i + 1].x, vertices[i].u * kWidth, vertices[i + 1].u * kWidth});
    }
    return pieces;
}

TEST_F(ImageResourceTest, ScrollWrapsAroundAndClipCutsThePicture)
{
    ResourceRef ref;
    Image* image = ReadyImage(ref);
    const float w = float(kWidth);
    struct Case {
        const char* name;
        Point uvOffset;
        bool clip;
        Rect clipBounds;
        float scale;
        std::vector<Piece> pieces;
    } cases[] = {
        {"no scroll draws the whole picture", {0, 0}, false, {}, 1.0f, {{0, w, 0, w}}},
        {"half a width shows the right half first", {w / 2, 0}, false, {}, 1.0f, {{0, 2, 2, 4}, {2, 4, 0, 2}}},
        {"a whole width draws it unscrolled", {w, 0}, false, {}, 1.0f, {{0, w, 0, w}}},
        {"a negative scroll wraps the other way", {-1, 0}, false, {}, 1.0f, {{0, 1, 3, 4}, {1, 4, 0, 3}}},
        {"the scroll is in owner units", {4, 0}, false, {}, 2.0f, {{0, 4, 2, 4}, {4, 8, 0, 2}}},
        {"clip without scroll cuts one piece", {0, 0}, true, {1, -10, 3, 10}, 1.0f, {{1, 3, 1, 3}}},
        {"a picture left of the clip is not drawn", {0, 0}, true, {5, -10, 9, 10}, 1.0f, {}},
        {"a picture touching the clip's left edge is drawn with no width", {0, 0}, true, {4, -10, 9, 10}, 1.0f,
            {{4, 4, 4, 4}}},
        {"a picture scaled to nothing is not drawn", {1, 0}, true, {0, 0, 9, 9}, 0.0f, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Transformation transformation;
        transformation.Scale = {c.scale, c.scale};
        DrawingModifications mods;
        mods.UVOffset = c.uvOffset;
        mods.Clip = c.clip;
        mods.ClipBounds = c.clipBounds;
        renderer->BeginFrame();
        InitTransformStack();
        // The caller places the frame; here that is its scale.
        PushTransform(Matrix3::Scale(c.scale, c.scale));
        image->Draw(transformation, mods, 1.0f, Color::White(), kBlendAlpha);
        PopTransform();
        EXPECT_EQ(TransformStackDepth(), 0u);
        const std::vector<Piece> pieces = Pieces(Recorded());
        ASSERT_EQ(pieces.size(), c.pieces.size());
        for (size_t i = 0; i < pieces.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_FLOAT_EQ(pieces[i].left, c.pieces[i].left);
            EXPECT_FLOAT_EQ(pieces[i].right, c.pieces[i].right);
            EXPECT_FLOAT_EQ(pieces[i].sourceLeft, c.pieces[i].sourceLeft);
            EXPECT_FLOAT_EQ(pieces[i].sourceRight, c.pieces[i].sourceRight);
        }
    }
}

// The whole picture's corners are worked out without the products of zero: they must be the
// points the matrix maps the picture's corners to, for placements of every kind.
TEST_F(ImageResourceTest, WholePictureLandsOnTheCornersItsMatrixMapsTo)
{
    ResourceRef ref;
    Image* image = ReadyImage(ref);
    const Matrix3 matrices[] = {Matrix3(), Matrix3::Translation(-7.25f, 3.5f), Matrix3::Scale(-2.0f, 0.5f),
        Matrix3::Rotation(0.7f) * Matrix3::Translation(100.0f, -40.0f),
        Matrix3::Scale(3.0f, 1.5f) * Matrix3::Rotation(-2.5f) * Matrix3::Translation(0.0f, 1e6f),
        Matrix3(0.3f, -1.2f, 0.0f, 2.5f, 0.9f, 0.0f, -0.0f, 0.0f, 1.0f)};
    for (const Matrix3& placed : matrices) {
        SCOPED_TRACE(testing::Message() << placed.m0 << " " << placed.m1 << " " << placed.m3 << " " << placed.m4
                                        << " " << placed.m6 << " " << placed.m7);
        renderer->BeginFrame();
        image->DrawWhole(placed, Transformation{}, 1.0f, Color::White(), kBlendAlpha);
        const std::vector<Vertex>& vertices = Recorded();
        ASSERT_EQ(vertices.size(), 4u);
        const Point corners[4] = {{0.0f, 0.0f}, {float(kWidth), 0.0f}, {float(kWidth), float(kHeight)},
            {0.0f, float(kHeight)}};
        for (int i = 0; i < 4; ++i) {
            const Point expected = placed.TransformPoint(corners[i]);
            EXPECT_EQ(vertices[size_t(i)].x, expected.x) << "corner " << i;
            EXPECT_EQ(vertices[size_t(i)].y, expected.y) << "corner " << i;
        }
    }
}

TEST_F(ImageResourceTest, ScrolledDrawingShowsBothHalvesOnScreen)
{
    ResourceRef ref;
    Image* image = ReadyImage(ref);
    DrawingModifications mods;
    mods.UVOffset = {2.0f, 0.0f};
    renderer->BeginFrame();
    InitTransformStack();
    PushTransform(Matrix3::Scale(8.0f, 8.0f)); // each picture pixel becomes 8 x 8 window pixels
    Transformation transformation;
    image->Draw(transformation, mods, 1.0f, Color::White(), kBlendReplace);
    PopTransform();
    renderer->Render();
    // Column 2 of the picture is now at the left edge, column 1 at the right.
    EXPECT_TRUE(RendererTest::RgbNear(WindowPixel(4, 4, 64), 21 / 255.0f, 2 / 255.0f, 7 / 255.0f));
    EXPECT_TRUE(RendererTest::RgbNear(WindowPixel(28, 4, 64), 11 / 255.0f, 2 / 255.0f, 7 / 255.0f));
}

// Images decoded on the loader thread reach the main thread through the texture queue while the main
// thread draws, asks for some of the same images at once and drops others.
class ImageResourceThreads : public ImageResourceTest {};

TEST_F(ImageResourceThreads, LoaderDecodesWhileTheMainThreadUploadsDrawsAndUnloads)
{
    constexpr int kImages = 60;
    for (int i = 0; i < kImages; ++i)
        std::filesystem::copy_file(folder + "/pattern.png", folder + "/p" + std::to_string(i) + ".png");
    std::vector<ResourceRef> refs;
    for (int i = 0; i < kImages; ++i) {
        refs.push_back(manager->GetImage(std::string("P").append(std::to_string(i)).append(".png")));
        refs.back()->Request(i % 4 == 0 ? Priority::Prioritized : Priority::Normal);
    }
    manager->ResumeLoader();
    for (int i = 0; i < kImages; ++i) {
        renderer->BeginFrame();
        renderer->ProcessTextureCommands();
        if (i % 3 == 0)
            refs[size_t(kImages - 1 - i)]->Request(Priority::Synchronous);
        if (i % 7 == 0)
            refs[size_t(i)]->Unload();
        for (ResourceRef& ref : refs)
            ref.As<Image>()->Draw(Transformation{}, DrawingModifications{}, 1.0f, Color::White(), kBlendAlpha);
        renderer->Render();
    }
    ASSERT_TRUE(manager->WaitForQueue());
    renderer->ProcessTextureCommands();
    for (int i = 0; i < kImages; ++i) {
        Image* image = refs[size_t(i)].As<Image>();
        if (image->GetState() == State::Unloaded)
            continue;
        EXPECT_TRUE(image->IsReady()) << i;
        EXPECT_EQ(image->GetPixel({3.0f, 1.0f}), PatternPixel(3, 1)) << i;
    }
}

} // namespace
} // namespace QOR
