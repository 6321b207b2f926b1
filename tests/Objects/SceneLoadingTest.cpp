// Loading and unloading scenes, the Game's estimate of their image memory, the location events and
// saving a scene to its file.
#include "Foundation/Lua/LuaTestState.h"
#include "Foundation/Renderer/Renderer.h"
#include "SceneTestSupport.h"

#include <filesystem>
#include <string>

namespace QOR {
namespace {

using ObjectsTest::Journal;
using ObjectsTest::JournalGraphic;
using Priority = ResourceLoadRequestType;

class SceneLoading : public ObjectsTest::SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        hall = AddScene("Hall");
        Handle(hall, "Load");
        Handle(hall, "Unload");
    }
    Object* WithGraphic(const char* name, int loading, bool shown = true)
    {
        Object* object = AddObject(hall, name);
        Give(object, GraphicTypes::AnimationList, name);
        object->SetObjectLoading(loading);
        object->SetShown(shown);
        return object;
    }
    Scene* hall = nullptr;
};

TEST_F(SceneLoading, LoadRequestsGraphicsOncePerPriorityAndAlwaysRunsLoad)
{
    WithGraphic("Auto", ObjectLoadingBehavior::Automatic);
    WithGraphic("Manual", ObjectLoadingBehavior::Manual);
    WithGraphic("Shown", ObjectLoadingBehavior::WhenShown);
    Object* hidden = WithGraphic("Hidden", ObjectLoadingBehavior::WhenShown, false);
    Journal().clear();

    hall->Load(Priority::Normal);
    EXPECT_EQ(Journal(), "Auto.load(0) Shown.load(0) Hall.Load(0)");
    EXPECT_TRUE(hall->IsLoaded());
    EXPECT_TRUE(hall->HasLoadedGraphics());
    Journal().clear();
    hall->Load(Priority::Normal);
    EXPECT_EQ(Journal(), "Hall.Load(0)");
    Journal().clear();
    hall->Load(Priority::Prioritized);
    EXPECT_EQ(Journal(), "Auto.load(1) Shown.load(1) Hall.Load(1)");
    EXPECT_EQ(hall->GetLoadPriority(), 1);
    Journal().clear();
    hall->Load(Priority::Normal); // the priority only grows while loaded
    EXPECT_EQ(Journal(), "Hall.Load(0)");
    EXPECT_EQ(hall->GetLoadPriority(), 1);

    // A hidden WhenShown object loads when it is shown, at once.
    Journal().clear();
    hidden->SetShown(true);
    EXPECT_EQ(Journal(), "Hidden.load(2)");

    // Unloading leaves the graphics alone.
    Journal().clear();
    hall->Unload();
    EXPECT_EQ(Journal(), "Hall.Unload");
    EXPECT_FALSE(hall->IsLoaded());
    EXPECT_TRUE(hall->HasLoadedGraphics());
    Journal().clear();
    hall->UnloadGraphics();
    EXPECT_EQ(Journal(), "Auto.unload Manual.unload Shown.unload Hidden.unload");
}

// The Game reads its scenes' records into the same scenes when it loads again in one run; their
// new graphics must be asked for by the next load, and the estimate counted once.
TEST_F(SceneLoading, ARecordReadIntoALoadedSceneIsLoadedAgainByItsNextLoad)
{
    WithGraphic("Auto", ObjectLoadingBehavior::Automatic);
    hall->SetEstimatedImagesSizes(400, 512);
    hall->Load(Priority::Prioritized);
    ASSERT_EQ(game.GetEstimatedTotalLoadedSceneMemorySize(), 400u);
    WriteFile(DefinitionPath("/Hall/"),
        SceneFile("Hall", "<EstimatedImagesSize>400</><EstimatedPaddedImagesSize>512</>"
                          "<objects><elements count=\"1\"><e><object name=\"Auto\"></></></></>"));

    Journal().clear();
    ASSERT_TRUE(hall->ReadSceneFile());
    EXPECT_EQ(Journal(), "Auto.unload");
    EXPECT_FALSE(hall->IsLoaded());
    EXPECT_FALSE(hall->HasLoadedGraphics());
    EXPECT_EQ(game.GetEstimatedTotalLoadedSceneMemorySize(), 0u);

    // A weaker load than the one before still loads: nothing of the old load is left.
    Object* again = hall->GetObjectByName("Auto");
    ASSERT_NE(again, nullptr);
    Give(again, GraphicTypes::AnimationList, "Again");
    again->SetObjectLoading(ObjectLoadingBehavior::Automatic);
    Journal().clear();
    hall->Load(Priority::Normal);
    EXPECT_EQ(Journal(), "Again.load(0) Hall.Load(0)");
    EXPECT_TRUE(hall->HasLoadedGraphics());
    EXPECT_EQ(game.GetEstimatedTotalLoadedSceneMemorySize(), 400u);

    // A scene read while unloaded is left as it was.
    hall->Unload();
    hall->UnloadGraphics();
    Journal().clear();
    ASSERT_TRUE(hall->ReadSceneFile());
    EXPECT_EQ(Journal(), "");
}

TEST_F(SceneLoading, ChildScenesLoadWhenActiveOrAlwaysLoaded)
{
    Scene* active = AddScene("Active", hall);
    active->SetActive(true);
    Scene* always = AddScene("Always", hall);
    always->SetLoadingBehavior(LoadingBehavior::AlwaysLoaded);
    Scene* never = AddScene("Never", hall);
    never->SetLoadingBehavior(LoadingBehavior::NeverLoaded);
    Scene* idle = AddScene("Idle", hall);
    for (Scene* child : {active, always, never, idle}) {
        Handle(child, "Load");
        Handle(child, "Unload");
    }
    Journal().clear();
    hall->Load(Priority::Prioritized);
    // From the last child to the first.
    EXPECT_EQ(Journal(), "Always.Load(1) Active.Load(1) Hall.Load(1)");
    never->Load(Priority::Normal);
    Journal().clear();
    hall->Unload();
    EXPECT_EQ(Journal(), "Active.Unload Always.Unload Never.Unload Hall.Unload");
    EXPECT_FALSE(never->IsLoaded());

    // A NeverLoaded scene lets its graphics go when it is deactivated.
    never->Activate();
    EXPECT_TRUE(never->HasLoadedGraphics());
    never->Deactivate();
    EXPECT_FALSE(never->HasLoadedGraphics());
}

TEST_F(SceneLoading, MemoryEstimateTakesBackWhatEachSceneAdded)
{
    Scene* other = AddScene("Other");
    Scene* inner = AddScene("Inner", hall);
    hall->SetEstimatedImagesSizes(1000, 2048);
    other->SetEstimatedImagesSizes(300, 512);
    inner->SetEstimatedImagesSizes(20, 32);
    auto total = [&] { return game.GetEstimatedTotalLoadedSceneMemorySize(); };

    for (int cycle = 0; cycle < 50; ++cycle) {
        hall->LoadGraphics(Priority::Normal, false);
        hall->LoadGraphics(Priority::Normal, false);
        other->LoadGraphics(Priority::Normal, true);
        ASSERT_EQ(total(), 1300u);
        hall->UnloadGraphics();
        hall->UnloadGraphics(); // once only
        ASSERT_EQ(total(), 300u);
        other->UnloadGraphics();
        ASSERT_EQ(total(), 0u);
    }

    // Sizes read again while loaded do not change what is taken back.
    hall->LoadGraphics(Priority::Normal, true);
    EXPECT_EQ(total(), 1020u);
    hall->SetEstimatedImagesSizes(7000, 8192);
    inner->SetEstimatedImagesSizes(1, 1);
    hall->UnloadGraphics();
    EXPECT_EQ(total(), 0u);

    // A loaded scene that is destroyed takes its share with it; the total never wraps below 0.
    other->LoadGraphics(Priority::Normal, false);
    game.SubtractLoadedSceneMemory(1000000);
    EXPECT_EQ(total(), 0u);
    other->UnloadGraphics();
    EXPECT_EQ(total(), 0u);
    other->LoadGraphics(Priority::Normal, false);
    EXPECT_EQ(total(), 300u);
    game.ReleaseScene(other);
    EXPECT_EQ(total(), 0u);

    // A renderer that needs power-of-two textures counts the padded sizes.
    Renderer* previous = TheRenderer;
    TheRenderer = nullptr;
    {
        Renderer renderer; // no context: no capability, so padded
        hall->SetEstimatedImagesSizes(1000, 2048);
        EXPECT_EQ(hall->GetEstimatedImagesSize(), 2048u);
        hall->LoadGraphics(Priority::Normal, false);
        EXPECT_EQ(total(), 2048u);
        hall->UnloadGraphics();
    }
    TheRenderer = previous;
    EXPECT_EQ(total(), 0u);
}

TEST_F(SceneLoading, LocationEvents)
{
    Object* lamp = AddObject(hall, "Lamp");
    Scene* inner = AddScene("Inner", hall);
    for (Scriptable* target : std::initializer_list<Scriptable*>{hall, lamp, inner})
        for (const char* event : {"FirstEnterLocation", "EnterLocation", "ExitLocation"})
            Handle(target, event);
    Journal().clear();
    EXPECT_EQ(hall->GetLastVisited(), -1);
    hall->EnterLocation();
    EXPECT_EQ(Journal(),
        "Hall.FirstEnterLocation Lamp.FirstEnterLocation Hall.EnterLocation Lamp.EnterLocation");
    EXPECT_GE(hall->GetLastVisited(), 0);
    EXPECT_FALSE(hall->GetVisited());

    hall->ClearDirty();
    Journal().clear();
    hall->ExitLocation();
    EXPECT_EQ(Journal(), "Hall.ExitLocation Lamp.ExitLocation");
    EXPECT_TRUE(hall->GetVisited());
    EXPECT_TRUE(hall->IsDirty());

    Journal().clear();
    hall->EnterLocation();
    EXPECT_EQ(Journal(), "Hall.EnterLocation Lamp.EnterLocation");
}

using SceneSaving = SceneLoading;

TEST_F(SceneSaving, SavesChildrenFirstByTheirSaveBehaviour)
{
    Object* lamp = AddObject(hall, "Lamp");
    Scene* clean = AddScene("Clean", hall);
    Scene* dirty = AddScene("Dirty", hall);
    Scene* never = AddScene("Never", hall);
    Scene* always = AddScene("Always", hall);
    never->SetSaveBehavior(SaveBehaviorTypes::NoSave);
    always->SetSaveBehavior(SaveBehaviorTypes::SaveAlways);
    for (Scene* scene : {hall, clean, dirty, never, always})
        scene->ClearDirty();
    lamp->ClearDirty();
    dirty->SetSize(Point{1.0f, 2.0f});
    lamp->SetAlpha(0.5f); // the hall is dirty through its object

    ASSERT_TRUE(hall->SaveScene(true));
    auto saved = [&](const char* path) { return std::filesystem::exists(SavePath(path)); };
    EXPECT_TRUE(saved("/Hall/"));
    EXPECT_FALSE(saved("/Hall/Clean/"));
    EXPECT_TRUE(saved("/Hall/Dirty/"));
    EXPECT_FALSE(saved("/Hall/Never/"));
    EXPECT_TRUE(saved("/Hall/Always/"));
    EXPECT_FALSE(hall->IsDirty());
    EXPECT_FALSE(lamp->IsDirty());
    EXPECT_FALSE(dirty->IsDirty());

    // The file is the header, the scene element and the record; no temporary file is left.
    const std::string text = FileTests::ReadBytes(SavePath("/Hall/"));
    EXPECT_EQ(text, "<?xml version=\"1.0\" ?><scene name=\"Hall\">" + Written(*hall) + "</>");
    // Beside them only their marks.
    for (const auto& entry : std::filesystem::directory_iterator(resources->GetProfileFolder())) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == SaveMarks::kMarksFileName || name.rfind("scene", 0) == 0) << entry.path();
    }

    // A full save writes the clean scenes too, never the NoSave one.
    ASSERT_TRUE(hall->SaveScene(false));
    EXPECT_TRUE(saved("/Hall/Clean/"));
    EXPECT_FALSE(saved("/Hall/Never/"));
}

TEST_F(SceneSaving, AFailedWriteKeepsTheOldFileAndTheChangesMarked)
{
    Object* lamp = AddObject(hall, "Lamp");
    // Something that a file cannot replace stands where the save goes.
    const std::string blocked = SavePath("/Hall/");
    std::filesystem::create_directories(blocked + "/inside");
    lamp->SetAlpha(0.25f);
    std::string reports = FileTests::CaptureReports([&] { EXPECT_FALSE(hall->SaveScene(true)); });
    EXPECT_FALSE(reports.empty());
    EXPECT_TRUE(hall->IsDirty());
    EXPECT_TRUE(lamp->IsDirty());
    EXPECT_TRUE(std::filesystem::is_directory(blocked + "/inside"));

    // Once the way is clear the next save writes it.
    std::filesystem::remove_all(blocked);
    EXPECT_TRUE(hall->SaveScene(true));
    EXPECT_FALSE(lamp->IsDirty());
    EXPECT_NE(FileTests::ReadBytes(blocked).find("<Alpha>0.25</>"), std::string::npos);
}

class SceneFiles : public ObjectsTest::SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        hall = AddScene("Hall");
        WriteFile(DefinitionPath("/Hall/"),
            SceneFile("Hall", "<Size>100;100</><objects><elements count=\"1\"><e><object name=\"Def\"></></></></>"));
    }
    Scene* hall = nullptr;
};

TEST_F(SceneFiles, SavedStateComesBeforeTheDefinition)
{
    WriteFile(SavePath("/Hall/"),
        SceneFile("Hall", "<Size>300;300</><objects><elements count=\"1\"><e><object name=\"Saved\"></></></></>"));
    ASSERT_TRUE(hall->ReadSceneFile());
    EXPECT_EQ(hall->GetSize(), (Point{300.0f, 300.0f}));
    EXPECT_NE(hall->GetObjectByName("Saved"), nullptr);
    EXPECT_EQ(hall->GetObjectByName("Def"), nullptr);

    resources->SetUseSavedState(false);
    ASSERT_TRUE(hall->ReadSceneFile());
    EXPECT_EQ(hall->GetSize(), (Point{100.0f, 100.0f}));
    EXPECT_NE(hall->GetObjectByName("Def"), nullptr);
    EXPECT_EQ(hall->GetObjectByName("Saved"), nullptr);

    resources->SetUseSavedState(true);
    std::filesystem::remove(SavePath("/Hall/"));
    ASSERT_TRUE(hall->ReadSceneFile());
    EXPECT_EQ(hall->GetSize(), (Point{100.0f, 100.0f}));
}

TEST_F(SceneFiles, DamagedSaveGivesAWarningAndTheDefinition)
{
    const std::string whole =
        SceneFile("Hall", "<Size>300;300</><objects><elements count=\"1\"><e><object name=\"Saved\"><Alpha>0.5</>"
                          "</></></></>");
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"unparsable", "<scene name=\"Hall\"><Size>300;300</"},
        {"truncated", whole.substr(0, whole.size() / 2)},
        {"empty", ""},
        {"another record", "<game><Size>300;300</></>"},
        {"unknown kind",
            SceneFile("Hall", "<Size>300;300</><objects><elements count=\"1\"><e><object name=\"Saved\">"
                              "<GraphicSlot><elements count=\"1\"><e><graphic type=\"Nonsense\"></></></></>"
                              "</></></></>")},
    };
    for (const Case& c : cases) {
        WriteFile(SavePath("/Hall/"), c.text);
        hall->SetSize(Point{1.0f, 1.0f});
        std::string reports;
        reports = FileTests::CaptureReports([&] { EXPECT_TRUE(hall->ReadSceneFile()) << c.name; });
        EXPECT_NE(reports.find("Saved scene {" + SavePath("/Hall/") + "} is damaged"), std::string::npos)
            << c.name << ": " << reports;
        EXPECT_EQ(reports.find("[[ERROR]]"), std::string::npos) << c.name << ": " << reports;
        EXPECT_EQ(hall->GetSize(), (Point{100.0f, 100.0f})) << c.name;
        EXPECT_NE(hall->GetObjectByName("Def"), nullptr) << c.name;
        EXPECT_EQ(hall->GetObjectByName("Saved"), nullptr) << c.name;
        EXPECT_EQ(Scriptable::FindByPath("/Hall/Saved"), nullptr) << c.name;
    }
}

TEST_F(SceneFiles, WrongTypedSaveFieldsGiveTheDefinition)
{
    auto saveWith = [](const char* sceneFields, const char* objectFields) {
        return SceneFile("Hall", std::string("<Size>300;300</>") + sceneFields +
                                     "<objects><elements count=\"1\"><e><object name=\"Saved\">" + objectFields +
                                     "</></></></>");
    };
    struct Case {
        const char* name;
        std::string text;
    };
    const Case damaged[] = {
        {"a number field", saveWith("", "<Alpha>abc</>")},
        {"an int field", saveWith("", "<PickingType>yes</>")},
        {"a list of ints", saveWith("", "<GraphicSlotMap><elements count=\"1\"><e>two</></></>")},
        {"a colour", saveWith("", "<BlendingColor>1;1;x;1</>")},
        {"a point", saveWith("<Paused>0</>", "<Size>12;tall</>")},
        {"a scene's int field", saveWith("<Paused>none</>", "")},
    };
    for (const Case& c : damaged) {
        WriteFile(SavePath("/Hall/"), c.text);
        hall->SetSize(Point{1.0f, 1.0f});
        std::string reports = FileTests::CaptureReports([&] { EXPECT_TRUE(hall->ReadSceneFile()) << c.name; });
        EXPECT_NE(reports.find("Saved scene {" + SavePath("/Hall/") + "} is damaged"), std::string::npos)
            << c.name << ": " << reports;
        EXPECT_NE(reports.find("which is not a number"), std::string::npos) << c.name << ": " << reports;
        EXPECT_EQ(reports.find("[[ERROR]]"), std::string::npos) << c.name << ": " << reports;
        EXPECT_EQ(hall->GetSize(), (Point{100.0f, 100.0f})) << c.name;
        EXPECT_NE(hall->GetObjectByName("Def"), nullptr) << c.name;
        EXPECT_EQ(hall->GetObjectByName("Saved"), nullptr) << c.name;
    }

    // Well-typed values, the forms the C conversions also take, and empty fields are read.
    WriteFile(SavePath("/Hall/"),
        saveWith("<Paused>1</>", "<Alpha> 0.25 </><PickingType>1</><BlendingColor>1;0.5;0;1</>"
                                 "<GraphicSlotMap><elements count=\"1\"><e>2</></></><DestFade></><FadeAlpha>inf</>"));
    std::string reports = FileTests::CaptureReports([&] { EXPECT_TRUE(hall->ReadSceneFile()); });
    EXPECT_EQ(reports.find("is damaged"), std::string::npos) << reports;
    EXPECT_EQ(hall->GetSize(), (Point{300.0f, 300.0f}));
    Object* saved = hall->GetObjectByName("Saved");
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->GetAlpha(), 0.25f);
    EXPECT_EQ(saved->GetPickingType(), 1);
    EXPECT_EQ(saved->GetBlendingColor(), (Color{1.0f, 0.5f, 0.0f, 1.0f}));

    // A definition keeps reading such a text leniently, as 0.
    resources->SetUseSavedState(false);
    WriteFile(DefinitionPath("/Hall/"), saveWith("", "<Alpha>abc</>"));
    ASSERT_TRUE(hall->ReadSceneFile());
    ASSERT_NE(hall->GetObjectByName("Saved"), nullptr);
    EXPECT_EQ(hall->GetObjectByName("Saved")->GetAlpha(), 0.0f);
}

TEST_F(SceneFiles, DamagedDefinitionIsFatal)
{
    ResourceTest::ContinueAfterFatalErrors continueAfterFatalErrors;
    WriteFile(DefinitionPath("/Hall/"), "<scene name=\"Hall\"><Size>");
    hall->SetSize(Point{7.0f, 7.0f});
    std::string reports = FileTests::CaptureReports([&] { EXPECT_FALSE(hall->ReadSceneFile()); });
    EXPECT_NE(reports.find("Error parsing XML"), std::string::npos) << reports;
    EXPECT_EQ(hall->GetSize(), (Point{7.0f, 7.0f}));
}

TEST_F(SceneFiles, ChildScenesComeFromTheirOwnFiles)
{
    WriteFile(DefinitionPath("/Hall/"),
        SceneFile("Hall", "<subscenes><elements count=\"1\"><e><![CDATA[Closet]]></></></>"
                          "<objects><elements count=\"1\"><e><object name=\"Lamp\">"
                          "<WindowedScene><![CDATA[/Hall/Closet/]]></></></></></>"));
    WriteFile(DefinitionPath("/Hall/Closet/"),
        SceneFile("Closet", "<DrawSelf>true</><objects><elements count=\"1\"><e><object name=\"Box\"></></></></>"));
    ASSERT_TRUE(hall->ReadSceneFile());
    Scene* closet = hall->GetSceneByName("Closet");
    ASSERT_NE(closet, nullptr);
    EXPECT_EQ(closet->GetParentScene(), hall);
    EXPECT_TRUE(closet->GetDrawSelf());
    EXPECT_NE(closet->GetObjectByName("Box"), nullptr);
    EXPECT_EQ(hall->GetObjectByName("Lamp")->GetWindowedScene(), closet);
    EXPECT_EQ(Scriptable::FindByPath("/Hall/Closet/Box"), closet->GetObjectByName("Box"));

    // A folder that leads back into itself cannot make the reading endless.
    const std::string loop = DefinitionPath("/Loop/");
    WriteFile(loop, SceneFile("Loop", "<subscenes><elements count=\"1\"><e><![CDATA[Loop]]></></></>"));
    std::filesystem::create_directory_symlink(".", std::filesystem::path(loop).parent_path() / "loop");
    Scene* looping = AddScene("Loop");
    std::string reports = FileTests::CaptureReports([&] { looping->ReadSceneFile(); });
    EXPECT_NE(reports.find("nested more than 32 scene files deep"), std::string::npos) << reports.substr(0, 2000);
}

// Handler code in a scene file is compiled as the file is read. When it does not compile, or its
// chunk fails as it runs once, the report names the file, the object and the event beside Lua's
// message, whose line numbers count within the handler's own text.
TEST_F(SceneLoading, AHandlerThatFailsToCompileNamesTheFileTheObjectAndTheEvent)
{
    const auto handler = [](const char* event, const char* source) {
        return std::string("<EventHandlers><elements count=\"1\"><e><EventHandler><EventName><![CDATA[") + event +
            "]]></><Code><SourceCode><![CDATA[" + source + "]]></></></></></></>";
    };
    const std::string file = DefinitionPath("/Hall/");
    const struct {
        const char* what;
        std::string record;
        std::string report;
    } cases[] = {
        {"an object's handler",
            "<objects><elements count=\"1\"><e><object name=\"Rug\">" +
                handler("Click", "return function(self, arg) Mansion.LiftRug(self, + 1) end") + "</></></></>",
            "[string \"return function(self, arg) Mansion.LiftRug(se...\"]:1: unexpected symbol near '+'\n\n"
            "while compiling the handler of `Click` of `/Hall/Rug`, read from " + file},
        {"the scene's own handler on its second line",
            handler("Load", "return function(self)\r\n  local = 1\r\nend"),
            "]:2: <name> expected near '='\n\nwhile compiling the handler of `Load` of `/Hall/`, read from " + file},
        {"a chunk that fails as it runs once",
            "<objects><elements count=\"1\"><e><object name=\"Lamp\">" +
                handler("Light", "error('no oil', 0)") + "</></></></>",
            "no oil\n\nwhile compiling the handler of `Light` of `/Hall/Lamp`, read from " + file},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(file, SceneFile("Hall", c.record));
        LuaTest::ContinueAfterFatalErrors answerYes;
        const std::string reports = FileTests::CaptureReports([&] { hall->ReadSceneFile(); });
        const std::string expected = "Error compiling code piece:\n";
        const size_t report = reports.find(expected);
        ASSERT_NE(report, std::string::npos) << reports;
        EXPECT_NE(reports.find(c.report + "\n[[END ERROR]]", report), std::string::npos) << reports;
    }
}

// The scene a handler's chunk gives handlers of its own while the scene's record is read.
Scene* growingScene = nullptr;

int GrowSceneHandlers(lua_State*)
{
    for (int i = 0; i < 64; ++i)
        growingScene->AddEventHandlerCompiled(("Added" + std::to_string(i)).c_str(), ScriptCode());
    return 0;
}

// A handler's chunk runs once as the record is read, and may give its owner more handlers, moving
// the list the record is being read into: the handlers read before and after it land whole.
TEST_F(SceneLoading, AHandlersChunkThatAddsHandlersToItsOwnerLeavesTheRecordWhole)
{
    growingScene = hall;
    lua_State* state = MainLuaHost().State();
    lua_register(state, "GrowSceneHandlers", GrowSceneHandlers);
    const auto handler = [](const char* event, const char* source) {
        return std::string("<e><EventHandler><EventName><![CDATA[") + event + "]]></><Code><SourceCode><![CDATA[" +
            source + "]]></></></></>";
    };
    WriteFile(DefinitionPath("/Hall/"),
        SceneFile("Hall", "<EventHandlers><elements count=\"3\">" + handler("Open", "return function(self) end") +
                              handler("Load", "GrowSceneHandlers() return function(self) end") +
                              handler("Close", "return function(self) end") + "</></>"));
    ASSERT_TRUE(hall->ReadSceneFile());
    for (const char* event : {"Open", "Load", "Close", "Added0", "Added63"}) {
        const EventHandler* found = hall->FindEventHandler(event);
        ASSERT_NE(found, nullptr) << event;
        EXPECT_EQ(found->code.Code().empty(), std::string(event).rfind("Added", 0) == 0) << event;
    }
    lua_pushnil(state);
    lua_setglobal(state, "GrowSceneHandlers");
}

} // namespace
} // namespace QOR
