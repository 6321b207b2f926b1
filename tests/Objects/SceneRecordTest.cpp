// The saved records of objects, scenes and the Game: what is written, byte for byte, and that a
// record read back writes the same text again.
#include "Effects/Effect.h"
#include "SceneTestSupport.h"

#include <functional>
#include <string>
#include <vector>

namespace QOR {
namespace {

using ObjectsTest::JournalGraphic;

class SceneRecords : public ObjectsTest::SceneTest {
protected:
    std::string WrittenObject(Object& object)
    {
        Serializer out;
        out.BeginWriteToMemory();
        object.Serialize(out);
        std::string text = out.Output();
        out.End();
        return text;
    }
    // A child scene's file holding nothing but its element, so that reading its parent finds one.
    void EmptyDefinition(const std::string& scenePath, const char* name)
    {
        WriteFile(DefinitionPath(scenePath), SceneFile(name, ""));
    }
};

const char* const kDefaultTimers =
    "<Timers><elements count=\"8\"><e>0</><e>0</><e>0</><e>0</><e>0</><e>0</><e>0</><e>0</></></>";

TEST_F(SceneRecords, DefaultsWriteOnlyTheFieldsAlwaysWritten)
{
    Object door;
    door.SetName("Door");
    EXPECT_EQ(WrittenObject(door),
        std::string("<object name=\"Door\"><Name><![CDATA[Door]]></><Type><![CDATA[]]></>") + kDefaultTimers +
            "<PropertyList></><EventHandlers></><ReceivedEventsQueue></><Effects></><Sequences></><Shape></>"
            "<GraphicSlot><elements count=\"4\"><e>null</><e>null</><e>null</><e>null</></></>"
            "<GraphicSlotMap><elements count=\"4\"><e>0</><e>1</><e>2</><e>3</></></>"
            "<Transformation><Translation>0;0</><Rotation>0</><Scale>1;1</><Pivot>0;0</></>"
            "<DrawingModifications><UVOffset>0;0</><Clip>false</><ClipBounds>0;0;0;0</></></>");

    Scene empty;
    empty.SetName("Empty");
    EXPECT_EQ(Written(empty),
        std::string("<Name><![CDATA[Empty]]></><Type><![CDATA[]]></>") + kDefaultTimers +
            "<PropertyList></><EventHandlers></><ReceivedEventsQueue></>"
            "<EstimatedImagesSize>0</><EstimatedPaddedImagesSize>0</>"
            "<subscenes><elements count=\"0\"></></><objects><elements count=\"0\"></></>");

    // Names that would end an attribute are written as entities and read back whole.
    Object odd;
    odd.SetName("A \"B\" <&>");
    const std::string text = WrittenObject(odd);
    EXPECT_EQ(text.find("<object name=\"A &quot;B&quot; &lt;&amp;&gt;\">"), 0u) << text;
    Serializer in;
    ASSERT_TRUE(in.BeginReadText(text));
    EXPECT_EQ(in.ReadNameAttribute(), "A \"B\" <&>");
}

// One object per field kind, each differing from the defaults in that field only.
struct FieldCase {
    const char* object;
    std::function<void(Object&, Scene& hall)> change;
    const char* written; // a piece of the object's record
};

TEST_F(SceneRecords, SceneOfObjectsReadBackWritesTheSameText)
{
    Scene* hall = AddScene("Hall");
    hall->SetSize(Point{800.0f, 600.0f});
    Scene* closet = AddScene("Closet", hall);
    EmptyDefinition("/Hall/Closet/", "Closet");
    Object* base = AddObject(hall, "Base");

    Polygon triangle;
    triangle.points = {{0.0f, 0.0f}, {4.0f, 0.0f}, {0.0f, 3.0f}};
    triangle.triangles.push_back(Polygon::Triangle{{0, 1, 2}, 6.0});

    const std::vector<FieldCase> cases = {
        {"Flags", [](Object& o, Scene&) { o.SetFlags(0x8000000000000001ull); }, "<Flags>9223372036854775809</>"},
        {"Class", [&](Object& o, Scene&) { o.SetClass(base); }, "<Class><![CDATA[/Hall/Base]]></>"},
        {"Type", [](Object& o, Scene&) { o.SetType(Symbol::Intern("Item")); }, "<Type><![CDATA[Item]]></>"},
        {"Timers", [](Object& o, Scene&) { o.SetTimer(3, 2.5); }, "<e>0</><e>2.5</>"},
        {"Properties", [](Object& o, Scene&) { o.MutablePropertyList().Set(Symbol::Intern("key"), Property(3.0)); },
            "<property type=\"number\" name=\"key\">3</>"},
        {"Handlers", [](Object& o, Scene&) { o.AddEventHandler("Click", "return function() end"); },
            "<EventHandler><EventName><![CDATA[Click]]></>"},
        {"Queue", [](Object& o, Scene&) { o.CallEvent("Later", Property(1.0)); },
            "<EventCall><EventName><![CDATA[Later]]></>"},
        {"Sequenced",
            [](Object& o, Scene&) {
                Sequence walk;
                walk.Name = Symbol::Intern("walk");
                SequencePoint step;
                step.Type = TimeEvents::Time;
                step.Arg0 = Property(1.5);
                walk.Points.push_back(step);
                o.MutableSequences().push_back(walk);
                o.SetCurrentSequence(0);
            },
            "<CurrentSequence>0</>"},
        {"Picking", [](Object& o, Scene&) { o.SetPickingType(PickingType::Object); }, "<PickingType>1</>"},
        {"Hidden", [](Object& o, Scene&) { o.SetShown(false); }, "<Shown>false</>"},
        {"Locked", [](Object& o, Scene&) { o.SetLocked(true); }, "<Locked>true</>"},
        {"Cursor", [](Object& o, Scene&) { o.SetCursor(Symbol::Intern("hand")); }, "<Cursor><![CDATA[hand]]></>"},
        {"Alpha", [](Object& o, Scene&) { o.SetAlpha(0.25f); }, "<Alpha>0.25</>"},
        {"Group", [](Object& o, Scene&) { o.SetGroupName(Symbol::Intern("g")); }, "<GroupName><![CDATA[g]]></>"},
        {"Pause", [](Object& o, Scene&) { o.SetPause(ObjectPause::PauseTimers); }, "<Pause>16</>"},
        {"Focusable", [](Object& o, Scene&) { o.SetFocusable(true); }, "<Focusable>true</>"},
        {"Focus", [](Object& o, Scene&) { o.SetHasKeyboardFocus(true); }, "<HasKeyboardFocus>true</>"},
        {"ShapeType", [](Object& o, Scene&) { o.SetShapeType(ObjectShape::Ellipse); }, "<ShapeType>1</>"},
        {"Shape", [&](Object& o, Scene&) { o.SetShape(triangle); },
            "<Shape><Points count=\"3\">0;0;4;0;0;3;</><Indices count=\"3\">0;1;2;</><Areas count=\"1\">6;</></>"},
        {"Docking", [](Object& o, Scene&) { o.SetDocking(ObjectDocking::Left | ObjectDocking::Top); }, "<Docking>5</>"},
        {"Size", [](Object& o, Scene&) { o.SetSize(Point{10.0f, 0.0f}); }, "<Size>10;0</>"},
        {"Window", [&](Object& o, Scene&) { o.SetWindowedScene(closet); },
            "<WindowedScene><![CDATA[/Hall/Closet/]]></>"},
        {"Child", [&](Object& o, Scene&) { o.SetParentObject(base); }, "<ParentObject><![CDATA[/Hall/Base]]></>"},
        {"Blend", [](Object& o, Scene&) { o.SetBlendingMode(7); }, "<BlendingMode>7</>"},
        {"Tint", [](Object& o, Scene&) { o.SetBlendingColor(Color{1.0f, 1.0f, 1.0f, 0.5f}); },
            "<BlendingColor>1;1;1;0.5</>"},
        {"Particles", [](Object& o, Scene&) { o.SetTransformParticles(false); }, "<TransformParticles>false</>"},
        {"NoClip", [](Object& o, Scene&) { o.SetNoSceneClip(true); }, "<NoSceneClip>true</>"},
        {"SlotMap", [](Object& o, Scene&) { o.SetGraphicSlotPosition(0, 3); },
            "<GraphicSlotMap><elements count=\"4\"><e>3</><e>1</>"},
        {"Graphics",
            [](Object& o, Scene&) {
                o.SetGraphic(GraphicTypes::AnimationList, Graphic::Create("AnimationList"));
                o.SetGraphic(GraphicTypes::Label, Graphic::Create("Label"));
            },
            "<GraphicSlot><elements count=\"4\"><e><graphic type=\"AnimationList\">"},
        {"Loading", [](Object& o, Scene&) { o.SetObjectLoading(ObjectLoadingBehavior::WhenShown); },
            "<ObjectLoading>2</>"},
        {"NonHintable", [](Object& o, Scene&) { o.SetNonHintable(true); }, "<NonHintable>true</>"},
        {"HintTarget", [](Object& o, Scene&) { o.SetHintTarget(true); }, "<HintTarget>true</>"},
        {"FadeSpeed", [](Object& o, Scene&) { o.SetFadeSpeed(4.0f); }, "<FadeSpeed>4</>"},
        // Activated, then fading out halfway: every fade field leaves its default.
        {"Fading",
            [](Object& o, Scene&) {
                o.Activate();
                o.Hide();
                o.Update(0.01);
            },
            "<DestFade>0</><FadeAlpha>0.84</><Fading>true</><HideAfterFade>true</><Activated>true</>"},
        {"Placed",
            [](Object& o, Scene&) {
                o.SetPosition(Point{5.0f, 6.0f});
                o.SetRotation(0.5f);
                o.SetScale(Point{2.0f, 3.0f});
                o.SetPivot(Point{1.0f, 1.5f});
            },
            "<Transformation><Translation>5;6</><Rotation>0.5</><Scale>2;3</><Pivot>1;1.5</></>"},
        {"Effects",
            [](Object& o, Scene&) {
                for (const char* kind : {"Waver", "Flicker"}) {
                    std::unique_ptr<Effect> effect = Effect::Create(kind);
                    effect->Name = Symbol::Intern(kind);
                    effect->Started = true;
                    o.AddEffect(std::move(effect));
                }
            },
            "<Effects><elements count=\"2\"><e><effect type=\"Waver\">"},
        {"Clipped",
            [](Object& o, Scene&) {
                o.SetUVOffset(Point{1.0f, 2.0f});
                o.SetClip(true);
                o.SetClipBounds(Rect{1.0f, 2.0f, 30.0f, 40.0f});
            },
            "<DrawingModifications><UVOffset>1;2</><Clip>true</><ClipBounds>1;2;30;40</></>"},
    };
    for (const FieldCase& c : cases) {
        Object* object = AddObject(hall, c.object);
        c.change(*object, *hall);
    }
    // The scene's own fields, each away from its default.
    hall->SetVisited(true);
    hall->SetInterface(closet);
    hall->SetClipToSize(false);
    hall->SetDrawSelf(true);
    hall->SetSceneCacheColor(Color{1.0f, 1.0f, 1.0f, 0.5f});
    hall->SetCleanParticlesOnDeactivate(false);
    hall->SetMusic(Symbol::Intern("theme"));
    hall->SetPaused(PauseType::PauseSelfAndSubscenes);
    hall->SetActive(true);
    hall->SetLoadingBehavior(LoadingBehavior::AlwaysLoaded);
    hall->SetSaveBehavior(SaveBehaviorTypes::SaveAlways);
    hall->UpdateHasDockedChildren();
    const std::string first = Written(*hall);
    for (const char* field : {"<Visited>true</>", "<Interface><![CDATA[/Hall/Closet/]]></>",
             "<HasDockedChildren>true</>", "<ClipToSize>false</>", "<DrawSelf>true</>",
             "<SceneCacheColor>1;1;1;0.5</>", "<CleanParticlesOnDeactivate>false</>", "<Music><![CDATA[theme]]></>",
             "<Paused>2</>", "<Active>true</>", "<LoadingBehavior>1</>", "<SaveBehavior>2</>"})
        EXPECT_NE(first.substr(0, first.find("<objects>")).find(field), std::string::npos) << field << " in " << first;
    for (const FieldCase& c : cases) {
        const size_t start = first.find(std::string("<object name=\"") + c.object + "\">");
        ASSERT_NE(start, std::string::npos) << c.object;
        const size_t end = first.find("<object name=", start + 1);
        EXPECT_NE(first.substr(start, end - start).find(c.written), std::string::npos)
            << c.object << " lacks " << c.written << " in " << first.substr(start, end - start);
    }

    // The same paths read into a new tree: nothing of the first one is left to be found again.
    game.ReleaseScene(hall);
    ASSERT_EQ(Scriptable::FindByPath("/Hall/Base"), nullptr);
    Scene* again = AddScene("Hall");
    ReadText(*again, "<scene name=\"Hall\">" + first + "</>");
    EXPECT_EQ(Written(*again), first);

    // Spot checks of values that went through their text forms.
    auto* tint = static_cast<Object*>(Scriptable::FindByPath("/Hall/Tint"));
    ASSERT_NE(tint, nullptr);
    EXPECT_EQ(tint->GetBlendingColor().a, 0.5f);
    auto* window = static_cast<Object*>(Scriptable::FindByPath("/Hall/Window"));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->GetWindowedScene(), again->GetSceneByName("Closet"));
    auto* child = static_cast<Object*>(Scriptable::FindByPath("/Hall/Child"));
    EXPECT_EQ(child->GetParentObject(), again->GetObjectByName("Base"));
    EXPECT_EQ(child->GetParentScene(), again);
    auto* effects = static_cast<Object*>(Scriptable::FindByPath("/Hall/Effects"));
    ASSERT_NE(effects, nullptr);
    ASSERT_EQ(effects->GetEffects().size(), 2u);
    EXPECT_STREQ(effects->GetEffects()[1]->GetTypeName(), "Flicker");
    EXPECT_TRUE(effects->IsEffectStarted("Waver"));
    EXPECT_EQ(again->GetInterface(), again->GetSceneByName("Closet"));
    EXPECT_EQ(again->GetSceneCacheColor(), (Color{1.0f, 1.0f, 1.0f, 0.5f}));
    EXPECT_EQ(ObjectRegistry::UnownedCount(), 0u);
    EXPECT_FALSE(again->IsDirty());
}

TEST_F(SceneRecords, GameRecordWritesItsFieldsByTheirRules)
{
    const std::string sceneFields = std::string("<Type><![CDATA[]]></>") + kDefaultTimers +
        "<PropertyList></><EventHandlers></><ReceivedEventsQueue></>"
        "<EstimatedImagesSize>0</><EstimatedPaddedImagesSize>0</><Size>1024;768</><Active>true</>"
        "<subscenes><elements count=\"0\"></></><objects><elements count=\"0\"></></>";
    EXPECT_EQ(Written(game), sceneFields +
            "<BaseAchievements></><CursorIconAnimation><![CDATA[]]></><TaskList><Tasks></></>"
            "<CurrentMusic><![CDATA[]]></><QueuedMusic><![CDATA[]]></><SoundInstances><elements count=\"0\"></></>");

    // (72, 60) is the default and is not written; (72, 61) is.
    game.SetItemSize(Point{72.0f, 61.0f});
    game.SetSaveDisabled(false);
    game.SetNewGame(false);
    game.SetWaitForScenes(true);
    game.SetBlockInputCounter(2);
    game.SetMusicFade(0.5f);
    game.SetCursorName(Symbol::Intern("hand"));
    game.SetCursorChangeDisabled(true);
    game.SetCurrentProfileName("Player");
    Scene* hall = AddScene("Hall");
    WriteFile(DefinitionPath("/Hall/"),
        SceneFile("Hall", "<objects><elements count=\"1\"><e><object name=\"Lamp\"></></></></>"));
    Object* lamp = AddObject(hall, "Lamp");
    game.SetCurrentLocation(hall);
    game.SetInterfaceScene(hall);
    game.SetMouseOverObject(lamp);
    game.SetKeyboardFocusObject(lamp);
    const std::string first = Written(game);
    for (const char* piece :
        {"<WaitForScenes>true</><MouseOverObject><![CDATA[/Hall/Lamp]]></>"
         "<KeyboardFocusObject><![CDATA[/Hall/Lamp]]></><BlockInputCounter>2</><ItemSize>72;61</>"
         "<CurrentLocation><![CDATA[/Hall/]]></><InterfaceScene><![CDATA[/Hall/]]></><MusicFade>0.5</>"
         "<CursorName><![CDATA[hand]]></><CursorIconAnimation><![CDATA[]]></><CursorChangeDisabled>true</>"
         "<CurrentProfileName><![CDATA[Player]]></><SaveDisabled>false</><NewGame>false</>"}) {
        EXPECT_NE(first.find(piece), std::string::npos) << first;
    }

    // Reading gives every field its default first, then what the record says.
    game.SetDefaults();
    EXPECT_EQ(game.GetCurrentLocation(), nullptr);
    ReadText(game, "<game>" + first + "</>");
    EXPECT_EQ(Written(game), first);
    EXPECT_EQ(game.GetItemSize(), (Point{72.0f, 61.0f}));
    EXPECT_EQ(game.GetCurrentLocation(), game.GetSceneByName("Hall"));
}

TEST_F(SceneRecords, PresentButEmptyListsEmptyTheirListsAbsentOnesKeepThem)
{
    Scene* hall = AddScene("Hall");
    auto furnish = [&](Object& lamp) {
        lamp.MutablePropertyList().Set(Symbol::Intern("lit"), Property(true));
        lamp.AddEventHandler("Click", "return function() end");
        lamp.CallEvent("Later", Property());
        Polygon shape;
        shape.points = {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}};
        lamp.SetShape(shape);
        Give(&lamp, GraphicTypes::Label, "label");
    };
    struct Case {
        const char* record;
        bool emptied;
    };
    const Case cases[] = {
        {"<object name=\"Lamp\"></>", false},
        {"<object name=\"Lamp\"><PropertyList></><EventHandlers></><ReceivedEventsQueue></><Shape></>"
         "<GraphicSlot></></>",
            true},
    };
    for (const Case& c : cases) {
        Object* lamp = AddObject(hall, "Lamp");
        furnish(*lamp);
        ReadText(*lamp, c.record);
        EXPECT_EQ(lamp->GetPropertyList().Empty(), c.emptied) << c.record;
        EXPECT_EQ(lamp->GetEventHandlers().empty(), c.emptied) << c.record;
        EXPECT_EQ(lamp->GetReceivedEvents().empty(), c.emptied) << c.record;
        EXPECT_EQ(lamp->GetShape().points.empty(), c.emptied) << c.record;
        EXPECT_EQ(lamp->GetGraphic(GraphicTypes::Label) == nullptr, c.emptied) << c.record;
        hall->ReleaseObject(lamp);
    }
}

TEST_F(SceneRecords, IndicesReadFromRecordsAreChecked)
{
    Scene* hall = AddScene("Hall");
    Object* lamp = AddObject(hall, "Lamp");
    testing::internal::CaptureStdout();
    ReadText(*lamp,
        "<object name=\"Lamp\"><CurrentSequence>3</>"
        "<GraphicSlotMap><elements count=\"4\"><e>9</><e>-1</><e>1</><e>2</></></>"
        "<GraphicSlot><elements count=\"6\"><e>null</><e>null</><e>null</><e>null</><e>null</><e>null</></></>"
        "<Timers><elements count=\"10\"><e>1</><e>2</><e>3</><e>4</><e>5</><e>6</><e>7</><e>8</><e>9</><e>10</></></></>");
    const std::string reports = testing::internal::GetCapturedStdout();
    EXPECT_EQ(lamp->GetCurrentSequence(), -1);
    EXPECT_NE(reports.find("names sequence 3 as current, but has 0 sequences"), std::string::npos) << reports;
    // Positions whose slot does not exist keep the slot they drew.
    EXPECT_EQ(lamp->GetGraphicSlotMap(), (std::array<int, 4>{0, 1, 1, 2}));
    EXPECT_NE(reports.find("draws graphic slot 9 at position 0"), std::string::npos) << reports;
    EXPECT_NE(reports.find("draws graphic slot -1 at position 1"), std::string::npos) << reports;
    EXPECT_EQ(lamp->GetTimer(7), 8.0);

    // The record's "Timers" stops the first timer as soon as it is there.
    lamp->SetTimer(0, 4.0);
    lamp->SetTimer(1, 4.0);
    ReadText(*lamp, "<object name=\"Lamp\"><Timers></></>");
    EXPECT_EQ(lamp->GetTimer(0), 0.0);
    EXPECT_EQ(lamp->GetTimer(1), 4.0);
}

TEST_F(SceneRecords, ReadingAShorterListDestroysTheChildrenThatGo)
{
    Scene* hall = AddScene("Hall");
    for (const char* child : {"X", "Y"})
        EmptyDefinition(std::string("/Hall/") + child + "/", child);
    ReadText(*hall,
        "<scene name=\"Hall\"><subscenes><elements count=\"2\"><e><![CDATA[X]]></><e><![CDATA[Y]]></></></>"
        "<objects><elements count=\"3\"><e><object name=\"A\"></></><e><object name=\"B\"></></>"
        "<e><object name=\"C\"></></></></></>");
    ASSERT_EQ(hall->GetScenes().size(), 2u);
    ASSERT_EQ(hall->GetObjectCount(), 3u);
    const WeakRef<Scene> x(hall->GetSceneByName("X"));
    const WeakRef<Scene> y(hall->GetSceneByName("Y"));
    const WeakRef<Object> a(hall->GetObjectByName("A"));
    const WeakRef<Object> b(hall->GetObjectByName("B"));
    const WeakRef<Object> c(hall->GetObjectByName("C"));
    EXPECT_EQ(y.Get()->GetPath(), "/Hall/Y/");
    EXPECT_EQ(Scriptable::FindByPath("/Hall/Y/"), y.Get());

    // The same object named twice is one object; the second entry is left out.
    testing::internal::CaptureStdout();
    ReadText(*hall,
        "<scene name=\"Hall\"><subscenes><elements count=\"1\"><e><![CDATA[Y]]></></></>"
        "<objects><elements count=\"2\"><e><object name=\"B\"></></><e><object name=\"B\"></></></></></>");
    const std::string reports = testing::internal::GetCapturedStdout();
    EXPECT_NE(reports.find("cannot hold `/Hall/B` as an object"), std::string::npos) << reports;
    EXPECT_FALSE(x);
    EXPECT_FALSE(a);
    EXPECT_FALSE(c);
    EXPECT_EQ(Scriptable::FindByPath("/Hall/X/"), nullptr);
    EXPECT_EQ(Scriptable::FindByPath("/Hall/A"), nullptr);
    ASSERT_TRUE(y && b);
    EXPECT_EQ(hall->GetScenes().size(), 1u);
    EXPECT_EQ(hall->GetObjectCount(), 1u);
    EXPECT_EQ(hall->GetNthObject(0), b.Get());

    // A list written empty leaves nothing, and so does one that is not there.
    ReadText(*hall, "<scene name=\"Hall\"><subscenes></><objects></></>");
    EXPECT_FALSE(y);
    EXPECT_FALSE(b);
    EXPECT_EQ(hall->GetObjectCount(), 0u);
}

TEST_F(SceneRecords, ReferencesReadBeforeTheirRecordAreTheObjectsTheRecordPlaces)
{
    Scene* hall = AddScene("Hall");
    // "Lamp" names "Base" as its parent before the record of "Base" is read, and its class
    // "/Classes/Light" is never placed by any scene read here.
    ReadText(*hall,
        "<scene name=\"Hall\"><objects><elements count=\"2\">"
        "<e><object name=\"Lamp\"><Class><![CDATA[/Classes/Light]]></><ParentObject><![CDATA[/Hall/Base]]></></></>"
        "<e><object name=\"Base\"><Alpha>0.5</></></></></></>");
    Object* lamp = hall->GetObjectByName("Lamp");
    Object* base = hall->GetObjectByName("Base");
    ASSERT_TRUE(lamp && base);
    EXPECT_EQ(lamp->GetParentObject(), base);
    EXPECT_EQ(base->GetAlpha(), 0.5f);
    // The class waits, owned by the registry, for the scene that will place it.
    ASSERT_NE(lamp->GetClass(), nullptr);
    EXPECT_TRUE(ObjectRegistry::IsUnowned(lamp->GetClass()));
    EXPECT_EQ(ObjectRegistry::UnownedCount(), 1u);
    // Saved again, the reference still names the path it was read with.
    EXPECT_NE(Written(*hall).find("<Class><![CDATA[/Classes/Light]]></>"), std::string::npos);
}

} // namespace
} // namespace QOR
