// The Game as the root of the tree: its construction, the frame's update (time, mouse, keyboard),
// scene lookup by absolute path, picking through the active scenes, and the loaded share.
#include "Foundation/Config/CVars.h"
#include "Foundation/Renderer/EventPump.h"
#include "Foundation/Renderer/Renderer.h"
#include "GameText/GameText.h"
#include "GameText/LanguageChoice.h"
#include "Graphics/GraphicsContext.h"
#include "Objects/SceneTestSupport.h"
#include "TestDisplay.h"

#include <cstring>
#include <string>

namespace QOR {
namespace {

class GameFrame : public ObjectsTest::SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        std::memset(KeyboardState, 0, sizeof KeyboardState);
        std::memset(PreviousKeyboardState, 0, sizeof PreviousKeyboardState);
        Mouse = MouseState{};
    }
    void TearDown() override
    {
        std::memset(KeyboardState, 0, sizeof KeyboardState);
        std::memset(PreviousKeyboardState, 0, sizeof PreviousKeyboardState);
        Mouse = MouseState{};
        cvForceIsTablet.Set(cvForceIsTablet.GetDefault());
        cvMoveCursorWhenMouseUpOnTablets.Set(cvMoveCursorWhenMouseUpOnTablets.GetDefault());
        SceneTest::TearDown();
    }
    // One frame as the application runs it: the keyboard of this frame, then the update.
    void Frame(std::initializer_list<int> keysDown, double step = 0.0)
    {
        std::memcpy(PreviousKeyboardState, KeyboardState, sizeof KeyboardState);
        std::memset(KeyboardState, 0, sizeof KeyboardState);
        for (int key : keysDown)
            KeyboardState[key] = 1;
        game.Update(step);
    }
};

TEST_F(GameFrame, ConstructionGivesTheGameItsDefaultsAndAResourceManager)
{
    Game fresh;
    EXPECT_EQ(fresh.GetTypeableType(), MakeTypeCode("GAME"));
    EXPECT_EQ(fresh.GetPath(), "/");
    EXPECT_TRUE(fresh.IsActive());
    EXPECT_EQ(fresh.GetSize(), (Point{1024.0f, 768.0f}));
    EXPECT_EQ(fresh.GetItemSize(), (Point{72.0f, 60.0f}));
    EXPECT_EQ(fresh.GetDifficulty(), 1);
    EXPECT_TRUE(fresh.GetFullscreen());
    EXPECT_TRUE(fresh.GetUseHardwareCursors());
    EXPECT_TRUE(fresh.IsSaveDisabled());
    EXPECT_TRUE(fresh.IsNewGame());
    EXPECT_TRUE(fresh.GetFirstRun());
    EXPECT_FALSE(fresh.GetEndGame());
    EXPECT_FALSE(fresh.IsDirty());
    // Its own manager, whose loader waits until the application resumes it.
    ASSERT_NE(fresh.GetResourceManager(), nullptr);
    EXPECT_TRUE(fresh.GetResourceManager()->IsLoaderRunning());
    EXPECT_EQ(fresh.GetResourceManager()->GetResourceCount(), 0u);
}

TEST_F(GameFrame, TotalTimeIsTheSumOfTheSteps)
{
    for (double step : {0.016, 0.0, 0.5, 0.25})
        game.Update(step);
    EXPECT_DOUBLE_EQ(game.GetTotalGameTime(), 0.766);
}

TEST_F(GameFrame, KeysRaiseKeyPressedOnceWhenTheyGoDown)
{
    Handle(&game, "KeyPressed");
    game.RegisterGlobalEvent("KeyPressed", &game);
    Frame({4, 270, 271, 300}); // two scanned keys go down; 271 and above are never scanned
    Frame({4, 270});           // held: nothing new
    Frame({});
    Frame({5, 4});             // in ascending key order
    EXPECT_EQ(ObjectsTest::Journal(), ".KeyPressed(4) .KeyPressed(270) .KeyPressed(4) .KeyPressed(5)");
}

TEST_F(GameFrame, TypedCharactersGoOnlyToTheKeyboardFocusInOrder)
{
    Scene* room = AddScene("Room");
    room->SetActive(true);
    Object* field = AddObject(room, "Field");
    field->Activate();
    Handle(field, "CharPressed");
    Handle(&game, "KeyPressed");
    game.RegisterGlobalEvent("KeyPressed", &game);

    game.SetKeyboardFocusObject(field);
    for (uint32_t c : {104u, 105u, 0x263Au})
        game.QueueTypedCharacter(c);
    Frame({4});
    EXPECT_EQ(ObjectsTest::Journal(), "Field.CharPressed(104) Field.CharPressed(105) Field.CharPressed(9786)");
    EXPECT_TRUE(game.GetTypedCharacters().empty());

    // Without focus, characters are dropped and keys are raised again.
    ObjectsTest::Journal().clear();
    game.SetKeyboardFocusObject(nullptr);
    game.QueueTypedCharacter(106u);
    Frame({7});
    EXPECT_EQ(ObjectsTest::Journal(), ".KeyPressed(7)");
    EXPECT_TRUE(game.GetTypedCharacters().empty());
}

TEST_F(GameFrame, MouseAndTheUntouchedTabletScreen)
{
    struct Case {
        bool tablet;
        bool moveCursor;
        uint32_t lastButtons;
        uint32_t buttons;
        bool hidden;
    };
    const Case cases[] = {
        {true, true, 0, 0, true},    // no touch in two frames: nothing is hovered
        {true, true, 2, 0, false},   // the finger just lifted
        {true, true, 0, 2, false},   // touching
        {true, false, 0, 0, false},  // either variable off: the position stays
        {false, true, 0, 0, false},
    };
    for (const Case& c : cases) {
        cvForceIsTablet.Set(c.tablet);
        cvMoveCursorWhenMouseUpOnTablets.Set(c.moveCursor);
        game.SetMouseButtons(c.lastButtons, c.lastButtons);
        Mouse = MouseState{30.0f, 40.0f, c.buttons};
        Mouse.TakeFrame(); // as the application frame does before the update
        game.Update(0.0);
        const Point expected = c.hidden ? Point{-1000.0f, -1000.0f} : Point{30.0f, 40.0f};
        EXPECT_EQ(game.GetCurrentMousePos(), expected) << c.tablet << c.moveCursor << c.lastButtons << c.buttons;
        // The update ends by making this frame the previous one.
        EXPECT_EQ(game.GetLastMousePos(), expected);
        EXPECT_EQ(game.GetLastButtons(), c.buttons);
    }
}

TEST_F(GameFrame, MouseThroughTheLetterboxAndPressesOnItsBars)
{
    setenv("LP_NUM_THREADS", "0", 0);
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
    if (const std::string reason = TestSupport::NoDisplayReason(); !reason.empty())
        GTEST_SKIP() << reason;
    // A square design in a window twice as wide: bars of 50 pixels at the left and the right.
    Renderer renderer;
    renderer.settings.loadingImagePath = "";
    RendererParams params;
    params.designWidth = params.designHeight = 100;
    params.windowWidth = 200;
    params.windowHeight = 100;
    params.minVisibleRect[0] = params.minVisibleRect[1] = 0.0f;
    params.minVisibleRect[2] = params.minVisibleRect[3] = 100.0f;
    renderer.Init(params);
    ASSERT_TRUE(renderer.HasWindow());
    Renderer* previous = TheRenderer;
    TheRenderer = &renderer;
    struct Case {
        float x, y;
        uint32_t buttons;
        Point position;
        uint32_t seen;
    };
    const Case cases[] = {
        {60.0f, 30.0f, 2, {10.0f, 30.0f}, 2},    // inside the picture
        {50.0f, 0.0f, 2, {0.0f, 0.0f}, 2},       // its edges count as inside
        {150.0f, 100.0f, 6, {100.0f, 100.0f}, 6},
        {20.0f, 30.0f, 2, {-30.0f, 30.0f}, 0},   // held on a bar: no press
        {180.0f, 30.0f, 2, {130.0f, 30.0f}, 0},
        {20.0f, 30.0f, 0, {-30.0f, 30.0f}, 0},
    };
    for (const Case& c : cases) {
        Mouse = MouseState{c.x, c.y, c.buttons};
        Mouse.TakeFrame();
        game.Update(0.0);
        EXPECT_EQ(game.GetCurrentMousePos(), c.position) << c.x << "," << c.y;
        EXPECT_EQ(game.GetCurrentButtons(), c.seen) << c.x << "," << c.y;
    }
    TheRenderer = previous;
}

TEST_F(GameFrame, ScenesByAbsolutePath)
{
    Scene* locations = AddScene("Locations");
    Scene* logos = AddScene("Logos", locations);
    const std::string longName(300, 'x');
    struct Case {
        std::string path;
        Scene* expected;
    };
    const Case cases[] = {
        {"/", &game},
        {"/Locations/", locations},
        {"/Locations/Logos/", logos},
        {"/Locations/Logos/../", locations},
        {"/Nowhere/", nullptr},
        {"/Locations/Nowhere/", nullptr},
        {"/" + longName + "/", nullptr},
        // An empty component gives the scene reached so far; no scene is looked up by the empty name.
        {"/Locations//", locations},
        {"/Locations//Logos/", locations},
        {"//", &game},
        {"//Locations/", &game},
        {"/Locations/Logos//", logos},
        // Not absolute scene paths: a warning and null.
        {"Locations/", nullptr},
        {"/Locations", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(game.GetScene(c.path), c.expected) << c.path;
}

// Pictures, labels and videos find their files and texts through the current graphics context: the
// Game's own manager and text services while it updates, and whatever was current before afterwards.
TEST_F(GameFrame, ItsManagerAndTextsAreTheGraphicsContextWhileItUpdates)
{
    WriteFile(dataRoot + "translations/de.csv", "key,metadata,,,text\n[menu]\nnew_game,,,,Neues Spiel\n");
    game.SetLanguage("de");
    EXPECT_EQ(game.GetLanguage(), "de");
    EXPECT_NE(game.GetText().GetTranslationRecord("[menu]new_game"), nullptr);

    Scene* hall = AddScene("Hall");
    hall->SetActive(true);
    ObjectsTest::JournalGraphic* graphic = Give(AddObject(hall, "Lamp"), GraphicTypes::AnimationList, "Lamp");
    GraphicsContext seen;
    graphic->onUpdate = [&](Object&) { seen = CurrentGraphicsContext(); };
    const GraphicsContext before = CurrentGraphicsContext();
    game.Update(0.02);
    EXPECT_EQ(seen.resources, resources.get());
    EXPECT_EQ(seen.text, &game.GetText());
    EXPECT_EQ(CurrentGraphicsContext().resources, before.resources);
    EXPECT_EQ(CurrentGraphicsContext().text, before.text);

    // A code that could lead outside the translations folder gives way to the default language.
    WriteFile(dataRoot + "translations/" + GetDefaultLanguage() + ".csv", "key,metadata,,,text\n");
    const std::string reports = FileTests::CaptureReports([&] { game.SetLanguage("../de"); });
    EXPECT_EQ(game.GetLanguage(), GetDefaultLanguage()) << reports;
}

TEST_F(GameFrame, PickingWalksTheActiveScenesFromTheTop)
{
    auto box = [&](Scene* scene, const char* name) {
        Object* object = AddObject(scene, name);
        object->SetPickingType(PickingType::Object);
        object->SetSize(Point{100.0f, 100.0f});
        return object;
    };
    Scene* lower = AddScene("Lower");
    lower->SetSize(Point{100.0f, 100.0f});
    lower->SetActive(true);
    Object* floor = box(lower, "Floor");
    Scene* upper = AddScene("Upper");
    upper->SetSize(Point{50.0f, 50.0f});
    upper->SetActive(true);
    Object* lid = box(upper, "Lid");
    // The Game's own objects are never picked.
    box(&game, "Everywhere");

    EXPECT_EQ(game.Pick(Matrix3(), Point{20.0f, 20.0f}, true), lid);
    // Outside the upper scene's size the lower one answers.
    EXPECT_EQ(game.Pick(Matrix3(), Point{70.0f, 70.0f}, true), floor);
    upper->SetActive(false);
    EXPECT_EQ(game.Pick(Matrix3(), Point{20.0f, 20.0f}, true), floor);
    // Under a matrix the point is taken into the scenes' space first.
    EXPECT_EQ(game.Pick(Matrix3::Translation(200.0f, 0.0f), Point{220.0f, 20.0f}, true), floor);
    EXPECT_EQ(game.Pick(Matrix3::Translation(200.0f, 0.0f), Point{20.0f, 20.0f}, true), nullptr);
    lower->SetActive(false);
    EXPECT_EQ(game.Pick(Matrix3(), Point{20.0f, 20.0f}, true), nullptr);
}

TEST_F(GameFrame, LoadedShareIsARatioAndFullWithNothingToLoad)
{
    Game fresh;
    ResourceManager& resources = *fresh.GetResourceManager();
    // Nothing asked for: complete, not 0/0.
    EXPECT_EQ(fresh.GetLoadedPercent(), 1.0);
    ResourceRef first = resources.GetOrCreate<ResourceTest::CountingResource>("first");
    ResourceRef second = resources.GetOrCreate<ResourceTest::CountingResource>("second");
    EXPECT_EQ(fresh.GetLoadedPercent(), 0.0);
    first->Request(ResourceLoadRequestType::Normal);
    resources.ResumeLoader();
    ASSERT_TRUE(resources.WaitForQueue());
    EXPECT_EQ(fresh.GetLoadedPercent(), 0.5);
}

} // namespace
} // namespace QOR
