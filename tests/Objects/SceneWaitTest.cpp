// Scenes with a real window: waiting for a scene's graphics (the loader thread loads, the wait serves
// the texture queue through the loading screen, and a picture that fails to load never holds the
// game), and a scene drawn from one picture while the popup window covers it.
#include "Foundation/Renderer/RendererTestSupport.h"
#include "Resources/ImageResource.h"
#include "SceneTestSupport.h"
#include "TestDisplay.h"

#include <string>
#include <vector>

namespace QOR {
namespace {

using ObjectsTest::JournalGraphic;
using Priority = ResourceLoadRequestType;

// A graphic made of one picture from the resource manager, loaded when it is ready.
class PictureGraphic : public Graphic {
public:
    explicit PictureGraphic(ResourceRef picture) : picture(std::move(picture)) {}
    int Update(GraphicOwner&, double) override { return 0; }
    void Draw(const DrawingModifications&, float, const Color&, int) override {}
    void LoadGraphics(ResourceLoadRequestType type) override { picture->Request(type); }
    void UnloadGraphics() override { picture->Unload(); }
    bool IsLoaded() override { return picture->IsReady(); }
    // As big as several screens: the loading screen shows from the start.
    uint32_t BytesToLoad() override { return picture->IsReady() ? 0u : 64u << 20; }
    const char* GetTypeName() const override { return "Picture"; }

    ResourceRef picture;
};

// A scene of the Game with a real window, so that pictures reach the screen through the texture
// queue, and the loader thread running.
class SceneOnScreen : public ObjectsTest::SceneTest {
protected:
    static void SetUpTestSuite()
    {
        setenv("LP_NUM_THREADS", "0", 0);
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
        NoDisplay() = TestSupport::NoDisplayReason();
    }
    static std::string& NoDisplay()
    {
        static std::string reason;
        return reason;
    }
    void SetUp() override
    {
        SceneTest::SetUp();
        if (!NoDisplay().empty())
            GTEST_SKIP() << NoDisplay();
        TheRenderer = nullptr;
        renderer = std::make_unique<Renderer>();
        renderer->settings.loadingImagePath = "";
        RendererParams params;
        params.designWidth = params.windowWidth = 64;
        params.designHeight = params.windowHeight = 64;
        params.minVisibleRect[0] = params.minVisibleRect[1] = 0.0f;
        params.minVisibleRect[2] = params.minVisibleRect[3] = 64.0f;
        renderer->Init(params);
        ASSERT_TRUE(renderer->HasWindow());
        std::vector<uint8_t> pixels(4 * 4 * 4, 0xC0);
        ASSERT_TRUE(RendererTest::WritePng(dataRoot + "picture.png", 4, 4, 4, pixels));
        hall = AddScene("Hall");
        game.SetWaitForScenes(true);
        SkipNextFrameTime = false;
    }
    void TearDown() override
    {
        hall = nullptr;
        SceneTest::TearDown(); // the resources go while the renderer still exists
        renderer.reset();
        TheRenderer = nullptr;
        SkipNextFrameTime = false;
    }
    PictureGraphic* Picture(const char* object, const char* file)
    {
        auto graphic = std::make_unique<PictureGraphic>(resources->GetImage(file));
        PictureGraphic* raw = graphic.get();
        AddObject(hall, object)->SetGraphic(GraphicTypes::AnimationList, std::move(graphic));
        return raw;
    }

    std::unique_ptr<Renderer> renderer;
    Scene* hall = nullptr;
};

using SceneWaitThreads = SceneOnScreen;

TEST_F(SceneWaitThreads, EndsWhenThePicturesAreUpAlsoWhenOneFailed)
{
    ResourceTest::ContinueAfterFatalErrors continueAfterFatalErrors;
    PictureGraphic* present = Picture("Present", "picture.png");
    PictureGraphic* missing = Picture("Missing", "nowhere.png");
    hall->Load(Priority::Normal);
    const std::string reports = FileTests::CaptureReports([&] {
        resources->ResumeLoader();
        hall->WaitForSceneLoad();
    });
    EXPECT_NE(reports.find("Could not load image"), std::string::npos) << reports;
    EXPECT_TRUE(present->picture->IsReady());
    EXPECT_EQ(missing->picture->GetState(), Resource::State::Failed);
    EXPECT_TRUE(SkipNextFrameTime);
}

TEST_F(SceneWaitThreads, ReturnsAtOnceWhenNotAskedToWait)
{
    // The loader stays suspended: nothing would ever arrive.
    JournalGraphic* never = Give(AddObject(hall, "Never"), GraphicTypes::AnimationList, "Never");
    never->loaded = false;
    game.SetWaitForScenes(false);
    hall->Load(Priority::Normal);
    hall->WaitForSceneLoad();
    game.SetWaitForScenes(true);
    hall->Unload();
    hall->WaitForSceneLoad(); // not loaded: nothing to wait for
    EXPECT_FALSE(SkipNextFrameTime);
}

TEST_F(SceneWaitThreads, AQuitDuringTheWaitEndsTheGame)
{
    // The loader is held inside a load, so the wait would go on; a quit comes from the window.
    ResourceTest::Gate gate;
    ResourceRef busy = resources->GetOrCreate<ResourceTest::CountingResource>("busy");
    ResourceTest::Counting(busy)->gate = &gate;
    busy->Request(Priority::Normal);
    resources->ResumeLoader();
    gate.WaitForArrival();
    JournalGraphic* never = Give(AddObject(hall, "Never"), GraphicTypes::AnimationList, "Never");
    never->loaded = false;
    static int exits = 0;
    exits = 0;
    game.SetExitHandler([](Game&) { ++exits; });
    renderer->AppEvents().push_back(0); // the application-event code of a quit
    hall->Load(Priority::Normal);
    hall->WaitForSceneLoad();
    EXPECT_EQ(exits, 1);
    gate.Open();
    resources->WaitForQueue();
}

using SceneCache = SceneOnScreen;

TEST_F(SceneCache, AnAdventureSceneUnderThePopupShowsOnePictureWhileItKeepsUpdating)
{
    Scene* interface = AddScene("Interface");
    game.SetInterfaceScene(interface);
    Object* popup = AddObject(interface, "popup_window");
    hall->SetType(Symbol::Intern("Adventure"));
    hall->SetActive(true);
    hall->SetSize(Point{64.0f, 64.0f});
    Give(AddObject(hall, "Lamp"), GraphicTypes::AnimationList, "Lamp");
    auto captureQuads = [&] {
        int quads = 0;
        for (const RenderCommand& command : renderer->Commands().Commands())
            quads += command.type == kCommandBindTexture && command.TextureArgument() == renderer->CaptureTexture();
        return quads;
    };

    renderer->BeginFrame();
    hall->Draw(1.0f); // the picture is taken
    EXPECT_EQ(ObjectsTest::Journal(), "Lamp.draw");
    EXPECT_NE(hall->GetCacheGeneration(), 0u);
    EXPECT_EQ(hall->GetCacheGeneration(), renderer->RenderTargetGeneration());
    EXPECT_EQ(captureQuads(), 1);

    ObjectsTest::Journal().clear();
    hall->Update(0.5);
    renderer->EndFrame();
    renderer->BeginFrame();
    hall->Draw(1.0f);
    EXPECT_EQ(ObjectsTest::Journal(), "Lamp.update(0.5)"); // updated, drawn only as the picture
    EXPECT_EQ(captureQuads(), 1);
    renderer->EndFrame();

    // The popup going (or fading out) ends the picture; so does a scene of another type.
    for (int step = 0; step < 2; ++step) {
        if (step == 0) {
            popup->Activate();
            popup->Hide(); // fading out: drawn normally already
        } else {
            popup->SetShown(true);
            hall->SetType(Symbol::Intern("Popup"));
        }
        ObjectsTest::Journal().clear();
        renderer->BeginFrame();
        hall->Draw(1.0f);
        EXPECT_EQ(ObjectsTest::Journal(), "Lamp.draw") << step;
        EXPECT_EQ(hall->GetCacheGeneration(), 0u) << step;
        renderer->EndFrame();
    }
}

} // namespace
} // namespace QOR
