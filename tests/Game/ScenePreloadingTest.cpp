// Preloading by link distance on a small graph of locations: the order of the loads, the memory
// budget met by freeing the locations visited longest ago, the memory measure, and the save that a
// location change makes.
#include "Foundation/Config/CVars.h"
#include "Foundation/Config/PreviewMode.h"
#include "Objects/SceneTestSupport.h"

#include <string>

namespace QOR {
namespace {

using ObjectsTest::Journal;
using Priority = ResourceLoadRequestType;

uint64_t& ProcessBytes()
{
    static uint64_t bytes = 0;
    return bytes;
}

uint64_t FakeProcessMemory()
{
    return ProcessBytes();
}

// The locations of a game under "/Locations/", each of 100 image bytes, and a start location whose
// links lead to some of them.
class Preloading : public ObjectsTest::SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        ProcessBytes() = 0;
        Game::SetProcessMemoryReader(&FakeProcessMemory);
        savedLimit = cvSceneMemoryLimit.Get();
        savedSaveOnChange = cvSaveOnChangeLocation.Get();
        locations = AddScene("Locations");
        game.SetLocationsScene(locations);
        start = Location("Start", 0);
    }
    void TearDown() override
    {
        Game::SetProcessMemoryReader(nullptr);
        cvSceneMemoryLimit.Set(savedLimit);
        cvSaveOnChangeLocation.Set(savedSaveOnChange);
        PreviewMode = false;
        SceneTest::TearDown();
    }
    Scene* Location(const char* name, uint64_t bytes = 100)
    {
        Scene* scene = AddScene(name, locations);
        scene->SetEstimatedImagesSizes(bytes, bytes);
        return scene;
    }
    Object* Link(const char* name, Scene* target, const char* type = "Link")
    {
        Object* link = AddObject(start, name);
        link->SetType(Symbol::Intern(type));
        link->SetProperty("target", Property(static_cast<Scriptable*>(target)));
        return link;
    }
    // Loaded before the move, last entered at `visited` (-1: never).
    void Loaded(Scene* scene, int64_t visited)
    {
        scene->Load(Priority::Prioritized);
        scene->SetLastVisited(visited);
    }
    void Watch(std::initializer_list<Scene*> scenes)
    {
        for (Scene* scene : scenes) {
            Handle(scene, "Load");
            Handle(scene, "Unload");
        }
        Journal().clear();
    }

    Scene* locations = nullptr;
    Scene* start = nullptr;
    uint64_t savedLimit = 0;
    bool savedSaveOnChange = false;
};

TEST_F(Preloading, HiddenAndLockedLinksFirstThenByNameDescending)
{
    Scene* attic = Location("Attic");
    Scene* bath = Location("Bath");
    Scene* cellar = Location("Cellar");
    Scene* garden = Location("Garden");
    Scene* shed = Location("Shed");
    Link("ToAttic", attic);
    Link("ToCellar", cellar)->SetLocked(true);
    Link("ToBath", bath)->SetShown(false);
    Link("ToGarden", garden, "HOLink");
    // Neither an item nor a link to the start itself leads anywhere.
    Object* item = AddObject(start, "Key");
    item->SetType(Symbol::Intern("Item"));
    item->SetProperty("target", Property(static_cast<Scriptable*>(shed)));
    Link("ToSelf", start);
    cvSceneMemoryLimit.Set(1u << 20);
    Watch({attic, bath, cellar, garden, shed, start});

    game.LoadAccessibleScenesFrom(start);
    EXPECT_EQ(Journal(), "Cellar.Load(0) Bath.Load(0) Garden.Load(0) Attic.Load(0)");
    EXPECT_EQ(cellar->GetLinkDistance(), 1);
    EXPECT_EQ(attic->GetLinkDistance(), 2);
    EXPECT_FALSE(shed->IsLoaded());
    EXPECT_EQ(game.GetEstimatedTotalLoadedSceneMemorySize(), 400u);

    // Nothing without a start; a Game without a location asks nothing either.
    Journal().clear();
    game.LoadAccessibleScenesFrom(nullptr);
    game.LoadAccessibleScenes();
    EXPECT_EQ(Journal(), "");
}

TEST_F(Preloading, TightBudgetFreesTheLeastRecentlyVisitedButNeverALinkedLocation)
{
    Scene* attic = Location("Attic");
    Scene* bath = Location("Bath");
    Scene* cellar = Location("Cellar");
    Scene* garden = Location("Garden");
    Scene* old1 = Location("Old1");
    Scene* old2 = Location("Old2");
    Scene* never = Location("Never");
    Link("ToAttic", attic);
    Link("ToCellar", cellar)->SetLocked(true);
    Link("ToBath", bath)->SetShown(false);
    Link("ToGarden", garden);
    Loaded(attic, 1); // the oldest of all, but linked from the start
    Loaded(old1, 100);
    Loaded(old2, 50);
    Loaded(never, -1); // read unsigned, a scene never entered is the newest
    ASSERT_EQ(game.GetEstimatedTotalLoadedSceneMemorySize(), 400u);
    cvSceneMemoryLimit.Set(250);
    Watch({attic, bath, cellar, garden, old1, old2, never});

    game.LoadAccessibleScenesFrom(start);
    // Down to the budget first; then each target frees one more before it fits; what still does not
    // fit once nothing is left to free is not loaded.
    EXPECT_EQ(Journal(), "Old2.Unload Old1.Unload Never.Unload Cellar.Load(0)");
    EXPECT_TRUE(attic->IsLoaded());
    EXPECT_EQ(attic->GetLoadPriority(), int(Priority::Prioritized));
    EXPECT_TRUE(cellar->IsLoaded());
    EXPECT_FALSE(bath->IsLoaded());
    EXPECT_FALSE(garden->IsLoaded());
    for (Scene* freed : {old1, old2, never}) {
        EXPECT_FALSE(freed->IsLoaded()) << freed->GetName();
        EXPECT_FALSE(freed->HasLoadedGraphics()) << freed->GetName();
    }
    EXPECT_EQ(game.GetEstimatedTotalLoadedSceneMemorySize(), 200u);
}

TEST_F(Preloading, AlwaysLoadedLocationsKeepTheirGraphicsAndProcessMemoryCounts)
{
    Scene* keep = Location("Keep");
    Scene* target = Location("Target");
    Link("ToTarget", target);
    keep->SetLoadingBehavior(LoadingBehavior::AlwaysLoaded);
    Loaded(keep, 5);
    // The process holds more than the scenes' estimate: its own count is the measure.
    ProcessBytes() = 1000;
    EXPECT_EQ(game.GetProcessMemoryUsage(nullptr), 1000u);
    EXPECT_EQ(game.GetProcessMemoryUsage(target), 1100u);
    cvSceneMemoryLimit.Set(1050);
    Watch({keep, target});

    game.LoadAccessibleScenesFrom(start);
    // Freeing did not lower what the process holds: the target still does not fit.
    EXPECT_EQ(Journal(), "Keep.Unload");
    EXPECT_FALSE(keep->IsLoaded());
    EXPECT_TRUE(keep->HasLoadedGraphics());
    EXPECT_FALSE(target->IsLoaded());

    ProcessBytes() = 0;
    EXPECT_EQ(game.GetProcessMemoryUsage(nullptr), 100u); // the kept graphics still count
    ProcessBytes() = UINT64_MAX;
    EXPECT_EQ(game.GetProcessMemoryUsage(target), UINT64_MAX);
}

TEST_F(Preloading, LocationChangeSavesOutsidePreviewOnly)
{
    Scene* target = Location("Target");
    Link("ToTarget", target);
    game.SetSaveDisabled(false);
    cvSceneMemoryLimit.Set(1u << 20);
    struct Case {
        bool saveOnChange;
        bool preview;
        bool saves;
    };
    for (const Case& c : {Case{true, false, true}, Case{true, true, false}, Case{false, false, false}}) {
        game.DeleteSaveState();
        target->Unload();
        cvSaveOnChangeLocation.Set(c.saveOnChange);
        PreviewMode = c.preview;
        game.SetCurrentLocation(start);
        game.OnChangedLocation();
        EXPECT_EQ(game.SaveStateExists(), c.saves) << c.saveOnChange << c.preview;
        EXPECT_TRUE(target->IsLoaded());
    }
}

} // namespace
} // namespace QOR
