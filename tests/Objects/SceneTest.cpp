// Scenes: lookups by name and path, activation, the per-frame update, drawing with its clip, and
// picking from the top down.
#include "Foundation/Math/TransformStack.h"
#include "Foundation/Renderer/Renderer.h"
#include "SceneTestSupport.h"

#include <string>

namespace QOR {
namespace {

using ObjectsTest::Journal;

using SceneLookups = ObjectsTest::SceneTest;

TEST_F(SceneLookups, PathsFromAScene)
{
    Scene* locations = AddScene("Locations");
    Scene* hall = AddScene("Hall", locations);
    Scene* room = AddScene("Room", hall);
    Object* door = AddObject(hall, "Door");
    Object* roomDoor = AddObject(room, "Door");
    Object* nameless = AddObject(hall, "");
    struct Case {
        Scene* from;
        std::string path;
        Object* expected;
        const char* warning;
    };
    const Case cases[] = {
        {room, "../Door", door, nullptr},
        {hall, "Room/Door", roomDoor, nullptr},
        {room, "/Locations/Hall/Door", door, nullptr},
        {room, "//Locations/Hall/Door", door, nullptr},
        {hall, "Room/", nullptr, nullptr}, // the object with the empty name of Room: there is none
        {locations, "Hall/", nameless, nullptr},
        {hall, "Nowhere/Door", nullptr, "No top scene in path `Nowhere/Door`"},
        {hall, std::string(256, 'x'), nullptr, "longer than 255 characters"},
        {hall, std::string(255, 'x'), nullptr, nullptr},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        Object* found = c.from->GetObject(c.path.c_str());
        const std::string reports = testing::internal::GetCapturedStdout();
        EXPECT_EQ(found, c.expected) << c.path;
        if (c.warning)
            EXPECT_NE(reports.find(c.warning), std::string::npos) << c.path << ": " << reports;
        else
            EXPECT_EQ(reports, "") << c.path;
    }
}

TEST_F(SceneLookups, NamesIndicesAndTheParent)
{
    Scene* hall = AddScene("Hall");
    Scene* room = AddScene("Room", hall);
    AddObject(hall, "Lamp");
    Object* door = AddObject(hall, "Door");
    AddObject(hall, "Door");
    EXPECT_EQ(hall->GetObjectByName("Door"), door);
    EXPECT_EQ(hall->GetObjectByName("door"), nullptr);
    EXPECT_EQ(hall->GetObjectByName("Doo"), nullptr);
    EXPECT_EQ(hall->GetObjectByNameIgnoreCase("dOOR"), door);
    EXPECT_EQ(hall->GetObjectIndex("Door"), 1);
    EXPECT_EQ(hall->GetObjectIndex("Window"), -1);
    EXPECT_EQ(room->GetSceneByName(".."), hall);
    EXPECT_EQ(room->GetSceneByName("..anything"), hall);
    EXPECT_EQ(hall->GetSceneByName("Room"), room);
    EXPECT_EQ(game.GetSceneByName(".."), nullptr);
    EXPECT_EQ(room->GetPath(), "/Hall/Room/");
}

class SceneLife : public ObjectsTest::SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        hall = AddScene("Hall");
        lamp = AddObject(hall, "Lamp");
        child = AddScene("Child", hall);
        childObject = AddObject(child, "Toy");
        for (Scriptable* target : std::initializer_list<Scriptable*>{hall, lamp, child, childObject})
            for (const char* event : {"Activate", "Deactivate", "Update", "Load"})
                Handle(target, event);
    }
    Scene* hall = nullptr;
    Object* lamp = nullptr;
    Scene* child = nullptr;
    Object* childObject = nullptr;
};

TEST_F(SceneLife, ActivationOrder)
{
    hall->Activate();
    // Objects, then active child scenes (none yet), then the load, then the scene's own event.
    EXPECT_EQ(Journal(), "Lamp.Activate Hall.Load(1) Hall.Activate");
    EXPECT_TRUE(hall->IsActive());
    EXPECT_TRUE(hall->GetWasActivated());
    EXPECT_TRUE(lamp->IsActivated());

    // Again: no "Activate" of its own, but its objects and its active children are activated again.
    child->SetActive(true);
    Journal().clear();
    hall->Activate();
    EXPECT_EQ(Journal(), "Lamp.Activate Toy.Activate Child.Load(1) Hall.Load(1)");

    // Deactivation leaves the child scenes as they are.
    Journal().clear();
    hall->Deactivate();
    EXPECT_EQ(Journal(), "Lamp.Deactivate Hall.Deactivate");
    EXPECT_TRUE(child->IsActive());
    Journal().clear();
    hall->Deactivate();
    EXPECT_EQ(Journal(), "");
}

TEST_F(SceneLife, UpdateOrderAndPause)
{
    hall->SetActive(true);
    child->SetActive(true);
    hall->SetTimer(0, 0.5);
    Handle(hall, "Timer");
    struct Case {
        int paused;
        const char* journal;
    };
    const Case cases[] = {
        {PauseType::NoPause, "Hall.Update(0.25) Child.Update(0.25) Toy.Update(0.25) Lamp.Update(0.25)"},
        // The scene's own time stops; its child scenes keep theirs.
        {PauseType::PauseSelf, "Hall.Update(0) Child.Update(0.25) Toy.Update(0.25) Lamp.Update(0)"},
        {PauseType::PauseSelfAndSubscenes, "Hall.Update(0) Child.Update(0) Toy.Update(0) Lamp.Update(0)"},
    };
    for (const Case& c : cases) {
        hall->SetPaused(c.paused);
        Journal().clear();
        hall->Update(0.25);
        EXPECT_EQ(Journal(), c.journal) << c.paused;
    }
    // The timers run with the scene's own step, after its "Update"; the event they queue runs at
    // the next update.
    hall->SetPaused(PauseType::NoPause);
    hall->Update(0.25);
    Journal().clear();
    hall->Update(0.25);
    EXPECT_EQ(Journal().rfind("Hall.Timer(0) Hall.Update(0.25)", 0), 0u) << Journal();

    // Inactive scenes do nothing, also when their parent updates them.
    child->SetActive(false);
    Journal().clear();
    hall->Update(0.25);
    EXPECT_EQ(Journal(), "Hall.Update(0.25) Lamp.Update(0.25)");
}

TEST_F(SceneLife, AHandlerThatDestroysItsSceneEndsTheWalk)
{
    hall->SetActive(true);
    // From here the scene belongs to the script: its first object's handler deletes it.
    Scene* doomed = game.ReleaseScene(hall).release();
    lua_pushlightuserdata(state, doomed);
    lua_setglobal(state, "HallScene");
    ASSERT_TRUE(lamp->AddEventHandler("Bye", "return function() Destroy(HallScene) end"));
    lamp->CallEvent("Bye", Property());
    Handle(AddObject(doomed, "After"), "Update");
    const WeakRef<Scene> watch(doomed);
    doomed->Update(0.1);
    EXPECT_FALSE(watch);
    EXPECT_EQ(Journal().find("After"), std::string::npos) << Journal();
}

class ScenePicking : public ObjectsTest::SceneTest {
protected:
    Object* Box(Scene* scene, const char* name, Rect r)
    {
        Object* object = AddObject(scene, name);
        object->SetPickingType(PickingType::Object);
        object->SetPosition(Point{r.left, r.top});
        object->SetSize(Point{r.Width(), r.Height()});
        return object;
    }
    Object* PickAt(Scene* scene, float x, float y) { return scene->Pick(Matrix3(), Point{x, y}, true); }
};

TEST_F(ScenePicking, TopmostFirstAcrossChildScenes)
{
    Scene* hall = AddScene("Hall");
    hall->SetSize(Point{100.0f, 100.0f});
    Object* floor = Box(hall, "Floor", {0, 0, 100, 100});
    Object* table = Box(hall, "Table", {10, 10, 50, 50});
    Scene* popup = AddScene("Popup", hall);
    popup->SetSize(Point{100.0f, 100.0f});
    popup->SetActive(true);
    popup->SetDrawSelf(true);
    Object* button = Box(popup, "Button", {40, 40, 60, 60});
    Scene* hidden = AddScene("Hidden", hall);
    hidden->SetSize(Point{100.0f, 100.0f});
    hidden->SetActive(true); // without DrawSelf: neither drawn nor picked by its parent
    Box(hidden, "Cover", {0, 0, 100, 100});

    // Two overlapping objects: the later one; a child scene that draws itself before both.
    EXPECT_EQ(PickAt(hall, 20, 20), table);
    EXPECT_EQ(PickAt(hall, 80, 80), floor);
    EXPECT_EQ(PickAt(hall, 45, 45), button);
    EXPECT_EQ(button->GetLocalMousePos(), (Point{5.0f, 5.0f}));
    // The last child scene is asked first.
    Scene* over = AddScene("Over", hall);
    over->SetSize(Point{100.0f, 100.0f});
    over->SetActive(true);
    over->SetDrawSelf(true);
    Object* veil = Box(over, "Veil", {40, 40, 50, 50});
    EXPECT_EQ(PickAt(hall, 45, 45), veil);
    over->SetActive(false);
    EXPECT_EQ(PickAt(hall, 45, 45), button);

    // Hidden, fading-out and unpickable objects let the point through.
    button->SetShown(false);
    EXPECT_EQ(PickAt(hall, 45, 45), table);
    table->Activate();
    table->Hide();
    EXPECT_EQ(PickAt(hall, 45, 45), floor);
    floor->SetPickingType(PickingType::None);
    EXPECT_EQ(PickAt(hall, 45, 45), nullptr);
    EXPECT_EQ(hall->GetLocalMousePos(), (Point{45.0f, 45.0f}));
}

TEST_F(ScenePicking, ClipToSizeAndWindowedScenes)
{
    Scene* hall = AddScene("Hall");
    hall->SetSize(Point{50.0f, 50.0f});
    Object* wide = Box(hall, "Wide", {0, 0, 100, 100});
    EXPECT_EQ(PickAt(hall, 70, 70), nullptr); // outside the scene's size
    wide->SetNoSceneClip(true);
    EXPECT_EQ(PickAt(hall, 70, 70), wide);
    hall->SetClipToSize(false);
    wide->SetNoSceneClip(false);
    EXPECT_EQ(PickAt(hall, 70, 70), wide);

    // A window onto a scene twice the object's size, placed at (10, 10): picked through the scene.
    Scene* shown = AddScene("Shown");
    shown->SetSize(Point{40.0f, 40.0f});
    Object* inside = Box(shown, "Inside", {20, 20, 40, 40});
    Object* window = Box(hall, "Window", {10, 10, 30, 30});
    ASSERT_TRUE(window->SetWindowedScene(shown));
    EXPECT_EQ(PickAt(hall, 25, 25), wide); // inactive window: the object itself is not picked
    shown->SetActive(true);
    EXPECT_EQ(PickAt(hall, 25, 25), inside); // scene point (30, 30)
    EXPECT_EQ(PickAt(hall, 12, 12), wide);   // nothing in the window there: the objects below
    window->SetLocked(true);
    EXPECT_EQ(PickAt(hall, 25, 25), window); // locked: picked as itself
}

// Recording only: a renderer without a window keeps the commands a draw gives.
class SceneDrawing : public ObjectsTest::SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        InitTransformStack();
        TheRenderer = nullptr;
        renderer = std::make_unique<Renderer>();
    }
    void TearDown() override
    {
        renderer.reset();
        TheRenderer = nullptr;
        InitTransformStack();
        SceneTest::TearDown();
    }
    // The clip commands in order: a rectangle "l,t,r,b" or "off".
    std::string Clips() const
    {
        std::string text;
        const CommandList& list = renderer->Commands();
        for (const RenderCommand& command : list.Commands()) {
            if (command.type != kCommandScissor)
                continue;
            if (!text.empty())
                text += ' ';
            if (command.argument == 0) {
                text += "off";
                continue;
            }
            const int32_t* r = &list.Clips()[command.second + 1];
            text += std::to_string(r[0]) + "," + std::to_string(r[1]) + "," + std::to_string(r[2]) + "," +
                std::to_string(r[3]);
        }
        return text;
    }
    std::unique_ptr<Renderer> renderer;
};

TEST_F(SceneDrawing, ClipChangesOnlyBetweenRunsAndEndsOff)
{
    Scene* hall = AddScene("Hall");
    hall->SetActive(true);
    hall->SetSize(Point{200.5f, 100.0f});
    for (const char* name : {"A", "B", "Free", "C"}) {
        Object* object = AddObject(hall, name);
        Give(object, GraphicTypes::AnimationList, name);
    }
    hall->GetObjectByName("Free")->SetNoSceneClip(true);
    Handle(hall, "BeginDraw");
    Handle(hall, "EndDraw");
    PushTransform(Matrix3::Translation(10.0f, 20.0f));
    hall->Draw(1.0f);
    PopTransform();
    EXPECT_EQ(Clips(), "10,20,210,120 off 10,20,210,120 off");
    EXPECT_EQ(Journal(), "Hall.BeginDraw A.draw B.draw Free.draw C.draw Hall.EndDraw");
    EXPECT_EQ(hall->GetScreenRectCache(), (Rect{10.0f, 20.0f, 210.5f, 120.0f}));
    // Without a window the whole design area shows; in the scene's coordinates it is moved back.
    EXPECT_EQ(hall->GetSceneBoundsOnScreen(), (Rect{-10.0f, -20.0f, 1532.0f, 1004.0f}));

    // A mirrored scene still clips to its rectangle, corners put in order.
    renderer->Commands();
    hall->GetObjectByName("Free")->SetNoSceneClip(false);
    CommandList before = renderer->Commands();
    PushTransform(Matrix3::Scale(-1.0f, 1.0f));
    hall->Draw(1.0f);
    PopTransform();
    const std::string clips = Clips();
    EXPECT_NE(clips.find("-200,0,0,100 off"), std::string::npos) << clips;

    // Without ClipToSize no clip is set at all.
    hall->SetClipToSize(false);
    const size_t commands = renderer->Commands().Commands().size();
    hall->Draw(1.0f);
    for (size_t i = commands; i < renderer->Commands().Commands().size(); ++i)
        EXPECT_NE(renderer->Commands().Commands()[i].type, uint32_t(kCommandScissor));
}

TEST_F(SceneDrawing, ChildScenesThatDrawThemselvesComeLast)
{
    Scene* hall = AddScene("Hall");
    hall->SetActive(true);
    hall->SetClipToSize(false);
    Give(AddObject(hall, "Lamp"), GraphicTypes::AnimationList, "Lamp");
    Scene* drawn = AddScene("Drawn", hall);
    drawn->SetActive(true);
    drawn->SetDrawSelf(true);
    Give(AddObject(drawn, "Toy"), GraphicTypes::AnimationList, "Toy");
    Scene* notDrawn = AddScene("NotDrawn", hall);
    notDrawn->SetActive(true);
    Give(AddObject(notDrawn, "Ghost"), GraphicTypes::AnimationList, "Ghost");
    hall->Draw(1.0f);
    EXPECT_EQ(Journal(), "Lamp.draw Toy.draw");
    hall->SetActive(false);
    Journal().clear();
    hall->Draw(1.0f);
    EXPECT_EQ(Journal(), "");
}

} // namespace
} // namespace QOR
