#include "Graphics/Video.h"

#include "Foundation/Files/FileSystemTestSupport.h"
#include "Foundation/Lua/LuaHost.h"
#include "Foundation/Math/TransformStack.h"
#include "Foundation/Renderer/RendererTestSupport.h"
#include "GameText/TextTestSupport.h"
#include "Graphics/GraphicsContext.h"
#include "Graphics/VideoManager.h"
#include "Objects/Object.h"
#include "Platform/Theora/TheoraVideoManager.h"
#include "Platform/Theora/VideoTestFiles.h"
#include "Resources/ResourceManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace QOR {
namespace {

using namespace QOR::VideoTest;

constexpr double kFrame = 0.04; // the test clips run at 25 frames per second

// An object with a video in its slot, drawn by a renderer with a real window, its clips made by
// the test with libtheora's encoder into a data root of the test's own; the handlers of "VideoStart"
// and "VideoEnd" count in the main Lua state. Each frame runs as the game runs it: the video manager
// advances, the object updates (its queued events run), then it draws.
class VideoTest : public RendererTest::RendererGL {
protected:
    virtual int WorkerThreads() const { return 0; }

    void SetUp() override
    {
        Open(64, 64);
        folder = FileTests::MakeTestFolder();
        manager = std::make_unique<ResourceManager>();
        manager->SetDataRoot(folder + "/");
        context = std::make_unique<GraphicsContextScope>(GraphicsContext{manager.get(), nullptr});
        ASSERT_TRUE(CreateMainLuaState());
        CreateVideoManager(WorkerThreads());
        object.SetName("screen");
        object.SetSize({400.0f, 300.0f});
        ASSERT_TRUE(object.AddEventHandler("VideoStart", "return function(self) starts = (starts or 0) + 1 end"));
        ASSERT_TRUE(object.AddEventHandler("VideoEnd", "return function(self) ends = (ends or 0) + 1 end"));
        auto owned = std::make_unique<Video>();
        video = owned.get();
        object.SetGraphic(GraphicTypes::Video, std::move(owned));
    }
    void TearDown() override
    {
        object.SetGraphic(GraphicTypes::Video, nullptr);
        DestroyVideoManager();
        CloseMainLuaHost();
        context.reset();
        manager.reset();
        RendererGL::TearDown();
    }

    void WriteClip(const std::string& name, const Bytes& file)
    {
        const std::string path = folder + "/" + name;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        FileTests::WriteBytes(path, std::string(file.begin(), file.end()));
    }

    // Before each draw a worker-decoded clip is given the time to fill its queue, so that what is
    // due is decoded whatever the machine's load: the test checks timing, not decoding speed.
    virtual void BeforeDraw()
    {
        if (Platform::TheoraVideoClip* clip = video->GetClipRef().GetClip())
            clip->WaitForReadyFrames(clip->GetPrecachedFrameCount(), std::chrono::seconds(30));
    }

    void Draw(int times = 1)
    {
        renderer->BeginFrame();
        InitTransformStack();
        for (int i = 0; i < times; ++i) {
            BeforeDraw();
            object.Draw(1.0f);
        }
        renderer->EndFrame();
    }
    // One game frame.
    void Frame(double step = kFrame)
    {
        UpdateVideoManager(step);
        object.Update(step);
        Draw();
    }

    // The grey level shown: the red channel of the texture's first pixel, -1 without a texture.
    int Shown()
    {
        if (!video->GetTexture())
            return -1;
        renderer->ClearPixelCache();
        return int(renderer->ReadTexturePixel(video->GetTexture(), 0, 0) & 0xFF);
    }
    // The frame number the grey level stands for, or -1.
    int ShownFrame()
    {
        const int grey = Shown();
        for (int frame = 0; frame < 28; ++frame) {
            if (std::abs(grey - GreyRgbOf(frame)) <= 3)
                return frame;
        }
        return -1;
    }
    double Count(const char* global)
    {
        lua_State* state = MainLuaHost().State();
        lua_getglobal(state, global);
        const double value = lua_tonumber(state, -1);
        lua_pop(state, 1);
        return value;
    }
    size_t QuadsDrawn() const
    {
        size_t quads = 0;
        for (const auto& command : renderer->Commands().Commands())
            quads += command.type == kCommandDrawQuads ? command.second / 4 : 0;
        return quads;
    }

    std::string folder;
    std::unique_ptr<ResourceManager> manager;
    std::unique_ptr<GraphicsContextScope> context;
    Object object;
    Video* video = nullptr;
};

TEST_F(VideoTest, FramesShowInOrderAtTheClipsRateAndTheEndComesOnce)
{
    // Content authored with capitals is found by its lower-cased name.
    WriteClip("Clips/Intro.OGV", EncodeClip({.frames = 10}).File());
    video->SetParams(object, "Clips/Intro.OGV", false);
    EXPECT_EQ(video->GetClipRef().GetPath(), folder + "/clips/intro.ogv");
    EXPECT_TRUE(video->IsLoaded());
    video->Play();

    std::vector<int> shown;
    int endedAt = -1;
    for (int frame = 0; frame < 16; ++frame) {
        if (frame > 0)
            Frame();
        else
            Draw(); // the play's own frame: the clip opens and its first frame shows
        shown.push_back(ShownFrame());
        if (endedAt < 0 && Count("ends") > 0)
            endedAt = frame;
    }
    EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 9, 9, 9, 9, 9}));
    EXPECT_EQ(Count("starts"), 1);
    EXPECT_EQ(Count("ends"), 1);
    // The last frame has shown for its whole duration after ten frames of the clip's rate.
    EXPECT_EQ(endedAt, 10);
    EXPECT_FALSE(video->IsPlaying());
    EXPECT_EQ(video->GetClipWidth(), 32);
    EXPECT_EQ(video->GetClipHeight(), 16);
    // The last frame stays drawn until the video is stopped.
    EXPECT_GT(QuadsDrawn(), 0u);
    video->Stop();
    Frame();
    EXPECT_EQ(QuadsDrawn(), 0u);
}

TEST_F(VideoTest, TheVideoCoversTheOwnersRectangle)
{
    WriteClip("intro.ogv", EncodeClip({.frames = 3}).File());
    video->SetParams(object, "intro.ogv", false);
    video->Play();
    Frame(0.0);
    EXPECT_EQ(video->GetRectangle(), (Rect{0.0f, 0.0f, 400.0f, 300.0f}));
    // Drawn under the object's placement: the corners are the rectangle's, moved and scaled.
    object.SetPosition({10.0f, 20.0f});
    object.SetScale({0.5f, 0.5f});
    Frame(0.0);
    const auto& vertices = renderer->Commands().Vertices();
    ASSERT_GE(vertices.size(), 4u);
    const Vertex& topLeft = vertices[vertices.size() - 4];
    const Vertex& bottomRight = vertices[vertices.size() - 2];
    EXPECT_FLOAT_EQ(topLeft.x, 10.0f);
    EXPECT_FLOAT_EQ(topLeft.y, 20.0f);
    EXPECT_FLOAT_EQ(bottomRight.x, 210.0f);
    EXPECT_FLOAT_EQ(bottomRight.y, 170.0f);
}

TEST_F(VideoTest, DrawingTwiceInOneFrameTakesOneFrame)
{
    WriteClip("intro.ogv", EncodeClip({.frames = 10}).File());
    video->SetParams(object, "intro.ogv", false);
    video->Play();
    Draw();
    Frame();
    EXPECT_EQ(ShownFrame(), 1);
    // A scene cache and the screen in one frame: the clock has moved on, but the frame stays.
    UpdateVideoManager(kFrame);
    Draw(2);
    EXPECT_EQ(ShownFrame(), 1);
    object.Update(kFrame);
    Draw();
    EXPECT_EQ(ShownFrame(), 2);
}

TEST_F(VideoTest, PausingEveryVideoStopsTheClockAndAStoppedVideoStaysStopped)
{
    WriteClip("a.ogv", EncodeClip({.frames = 20}).File());
    video->SetParams(object, "a.ogv", false);
    video->Play();
    Draw();
    Frame();
    Frame();
    ASSERT_EQ(ShownFrame(), 2);
    EXPECT_EQ(PlayingVideoSet::Count(), 1u);

    Video::PauseAll(true);
    for (int i = 0; i < 5; ++i)
        Frame();
    EXPECT_EQ(ShownFrame(), 2);
    EXPECT_TRUE(video->IsPlaying());
    Video::PauseAll(false);
    Frame();
    EXPECT_EQ(ShownFrame(), 3);

    video->Stop();
    EXPECT_EQ(PlayingVideoSet::Count(), 0u);
    Video::PauseAll(false);
    Frame();
    Frame();
    EXPECT_FALSE(video->IsPlaying());
    EXPECT_EQ(QuadsDrawn(), 0u);
    // Played again, it starts from its first frame.
    video->Play();
    Draw();
    EXPECT_EQ(ShownFrame(), 0);
    EXPECT_EQ(Count("starts"), 2);
    EXPECT_EQ(Count("ends"), 0);
}

TEST_F(VideoTest, ALoopedVideoStartsAgainAndNeverEnds)
{
    WriteClip("loop.ogv", EncodeClip({.frames = 4}).File());
    video->SetParams(object, "loop.ogv", false);
    video->SetLooped(true);
    video->Play();
    Draw();
    std::vector<int> shown{ShownFrame()};
    for (int i = 0; i < 9; ++i) {
        Frame();
        shown.push_back(ShownFrame());
    }
    EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 3, 0, 1, 2, 3, 0, 1}));
    EXPECT_EQ(Count("ends"), 0);
    EXPECT_TRUE(video->IsPlaying());
}

TEST_F(VideoTest, ClipsThatCannotBeOpenedWarnDrawNothingAndEndOnce)
{
    GraphicsTest::RecordReports reports;
    const EncodedClip encoded = EncodeClip({.frames = 3});
    EncodedClip zeroSize = encoded;
    Page& first = zeroSize.pages[0];
    for (int i = 0; i < 6; ++i)
        first[BodyOffset(first) + 14 + size_t(i)] = 0; // the picture's width and height
    FixChecksum(first);
    Bytes garbage(4000);
    uint32_t state = 3;
    for (uint8_t& byte : garbage)
        byte = uint8_t((state = state * 1103515245u + 12345u) >> 24);

    struct Case {
        const char* name;
        const char* file;
        Bytes bytes; // empty: no file written
        const char* report;
    } cases[] = {
        {"missing", "missing.ogv", {}, "does not exist!"},
        {"not a video", "garbage.ogv", garbage, "cannot be played"},
        {"0 x 0 picture", "empty.ogv", zeroSize.File(), "cannot be played"},
    };
    double ends = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reports.Clear();
        if (!c.bytes.empty())
            WriteClip(c.file, c.bytes);
        video->SetParams(object, c.file, false);
        video->Play();
        Draw();
        EXPECT_EQ(reports.Count(), 1u);
        EXPECT_TRUE(reports.Saw(std::string("Video file {") + folder + "/" + c.file + "}")) << reports.All()[0];
        EXPECT_TRUE(reports.Saw(c.report));
        EXPECT_EQ(QuadsDrawn(), 0u);
        EXPECT_EQ(video->GetTexture(), nullptr);
        Frame();
        Frame();
        EXPECT_EQ(Count("ends"), ++ends);
        EXPECT_FALSE(video->IsPlaying());
        // One warning per attempt: the ended video does not try again.
        EXPECT_EQ(reports.Count(), 1u);
    }
    EXPECT_EQ(Count("starts"), 0);
}

TEST_F(VideoTest, ADamagedStreamEndsTheVideoAtItsLastGoodFrame)
{
    EncodedClip encoded = EncodeClip({.frames = 8});
    // Every data page from the fourth frame's on is overwritten with noise of a valid page checksum.
    for (size_t i = encoded.headerPages + 3; i < encoded.pages.size(); ++i) {
        Page& page = encoded.pages[i];
        for (size_t at = BodyOffset(page); at < page.size(); ++at)
            page[at] = uint8_t(at * 37 + i);
        FixChecksum(page);
    }
    WriteClip("damaged.ogv", encoded.File());
    video->SetParams(object, "damaged.ogv", false);
    video->Play();
    Draw();
    int frames = 0;
    while (video->IsPlaying() && frames < 40) {
        Frame();
        ++frames;
    }
    EXPECT_FALSE(video->IsPlaying());
    EXPECT_LT(frames, 40);
    EXPECT_EQ(Count("ends"), 1);
    EXPECT_EQ(Count("starts"), 1);
    EXPECT_TRUE(video->GetClipRef().GetClip()->HasFailed() || video->GetClipRef().GetClip()->IsDone());
}

TEST_F(VideoTest, PreloadOpensAheadAndUnloadingLetsGo)
{
    WriteClip("intro.ogv", EncodeClip({.frames = 5}).File());
    video->SetParams(object, "intro.ogv", true);
    EXPECT_FALSE(video->IsLoaded());
    video->LoadGraphics(ResourceLoadRequestType::Normal);
    EXPECT_TRUE(video->IsLoaded());
    ASSERT_NE(video->GetTexture(), nullptr);
    EXPECT_FLOAT_EQ(video->GetTexture()->width, 32.0f);
    EXPECT_EQ(CurrentVideoManager()->GetClipCount(), 1u);
    // Opened ahead, nothing shows until it is played.
    Frame();
    EXPECT_EQ(QuadsDrawn(), 0u);
    EXPECT_EQ(Count("starts"), 0);
    video->Play();
    EXPECT_EQ(PlayingVideoSet::Count(), 1u);
    Frame(0.0);
    EXPECT_EQ(ShownFrame(), 0);
    EXPECT_EQ(Count("starts"), 1);

    video->UnloadGraphics();
    EXPECT_FALSE(video->IsPlaying());
    EXPECT_EQ(video->GetTexture(), nullptr);
    EXPECT_EQ(CurrentVideoManager()->GetClipCount(), 0u);
    EXPECT_EQ(PlayingVideoSet::Count(), 0u);
    EXPECT_FALSE(video->IsLoaded());
    Frame();
    EXPECT_EQ(Count("ends"), 0);
}

TEST_F(VideoTest, AVideoWithNothingToLoadAheadNeverHoldsUpItsScene)
{
    GraphicsTest::RecordReports reports;
    video->SetParams(object, "later.ogv", false);
    EXPECT_TRUE(video->IsLoaded());
    video->SetParams(object, "missing.ogv", true);
    video->LoadGraphics(ResourceLoadRequestType::Synchronous);
    EXPECT_TRUE(reports.Saw("does not exist!"));
    EXPECT_TRUE(video->IsLoaded());
}

TEST_F(VideoTest, AClipGoneWithItsManagerEndsTheVideo)
{
    WriteClip("intro.ogv", EncodeClip({.frames = 10}).File());
    video->SetParams(object, "intro.ogv", false);
    video->Play();
    Draw();
    ASSERT_EQ(ShownFrame(), 0);
    DestroyVideoManager();
    Video::PauseAll(true);
    Frame();
    EXPECT_FALSE(video->IsPlaying());
    EXPECT_EQ(Count("ends"), 1);
    EXPECT_EQ(video->GetClipRef().GetClip(), nullptr);
    // Unloading and destroying it afterwards touch nothing that went.
    video->UnloadGraphics();
    object.SetGraphic(GraphicTypes::Video, nullptr);
}

TEST_F(VideoTest, AnotherFileLetsTheOldClipGo)
{
    WriteClip("small.ogv", EncodeClip({.frames = 3}).File());
    WriteClip("large.ogv", EncodeClip({.width = 48, .height = 32, .frames = 3}).File());
    video->SetParams(object, "small.ogv", false);
    video->Play();
    Draw();
    ASSERT_NE(video->GetTexture(), nullptr);
    video->SetParams(object, "large.ogv", false);
    EXPECT_EQ(video->GetTexture(), nullptr);
    EXPECT_EQ(CurrentVideoManager()->GetClipCount(), 0u);
    Frame(0.0);
    ASSERT_NE(video->GetTexture(), nullptr);
    EXPECT_FLOAT_EQ(video->GetTexture()->width, 48.0f);
    EXPECT_EQ(ShownFrame(), 0);
    EXPECT_EQ(Count("starts"), 2);
}

// The same playback with the video manager's worker thread decoding the frames.
class VideoThreads : public VideoTest {
protected:
    int WorkerThreads() const override { return 1; }
};

TEST_F(VideoThreads, FramesShowInOrderAtTheClipsRateWhileTheWorkerDecodes)
{
    ASSERT_EQ(CurrentVideoManager()->GetNumWorkerThreads(), 1);
    WriteClip("intro.ogv", EncodeClip({.frames = 12}).File());
    video->SetParams(object, "intro.ogv", false);
    video->Play();
    Draw();
    std::vector<int> shown{ShownFrame()};
    while (video->IsPlaying() && shown.size() < 30) {
        Frame();
        shown.push_back(ShownFrame());
    }
    EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 11}));
    EXPECT_EQ(Count("starts"), 1);
    EXPECT_EQ(Count("ends"), 1);
    // Stopping, playing again and pausing every video while the worker runs.
    video->Stop();
    video->Play();
    Draw();
    EXPECT_EQ(ShownFrame(), 0);
    Video::PauseAll(true);
    Frame();
    Frame();
    EXPECT_EQ(ShownFrame(), 0);
    Video::PauseAll(false);
    Frame();
    EXPECT_EQ(ShownFrame(), 1);
}

} // namespace
} // namespace QOR
