/*
 * Tests HintSearch on a small graph of scenes under a Game, with script helpers registered in the
 * fixture's Lua state. The fixture builds the world in SetUp and registers every scene and object
 * by path in ObjectRegistry; table-driven tests call TearDown and SetUp before each case to start
 * from a fresh world. GetHint starts from the current location, walks links and returns the object
 * to point at plus the item it needs. The tests cover ranking by link cost, rotation, glints,
 * popup and zoom windows, map alerts, and "Hint?" questions whose scripts start nested searches,
 * change objects or destroy scenes during a search.
 */
#include "Foundation/Files/FileSystemTestSupport.h"
#include "Foundation/Lua/HostileMetatables.h"
#include "Foundation/Lua/LuaTestState.h"
#include "Game/Game.h"
#include "Objects/Object.h"
#include "Objects/ObjectRegistry.h"
#include "Objects/Scene.h"
#include "Objects/ScriptTestState.h"
#include "Progress/HintSearch.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace QOR {
namespace {

// A script function that takes a scene out of its parent, destroying it.
int DropScene(lua_State* state)
{
    // Argument 1 is a light userdata holding a scene's address; FromAddress and dynamic_cast turn
    // it back, so anything that is not a scene, or a scene with no parent, is left alone.
    auto* scene = dynamic_cast<Scene*>(Typeable::FromAddress(lua_touserdata(state, 1)));
    if (scene && scene->GetParentScene())
        scene->GetParentScene()->ReleaseScene(scene);
    return 0;
}

// The name of a scene handed to a script, "nil" for none.
int NameOf(lua_State* state)
{
    // Uses the same lookup as DropScene; the map tests use it to turn alert arguments into text.
    auto* scene = dynamic_cast<Scene*>(Typeable::FromAddress(lua_touserdata(state, 1)));
    lua_pushstring(state, scene ? scene->GetName().c_str() : "nil");
    return 1;
}

// A small world: the locations Hall (where the player stands), Kitchen and Cellar linked from the
// Hall, Pantry behind the Kitchen, Vault behind the Cellar and Attic behind a link that tests hide;
// the interface with its windows; an inventory with a key.
//
//   Hall --Link 10--> Kitchen --Link 10--> Pantry
//   Hall --PopupLink 5--> Cellar --Link 10--> Vault
//   Hall --Link 10 (hidden in tests)--> Attic
class HintSearchTest : public ObjectsTest::ScriptTest {
protected:
    // Order matters: the scenes come first, then the game's roles and current location (Hall),
    // then the links and the key that refer to them.
    void SetUp() override
    {
        ScriptTest::SetUp();
        lua_register(state, "DropScene", DropScene);
        lua_register(state, "NameOf", NameOf);
        locations = AddScene("Locations", &game);
        hall = AddScene("Hall", locations);
        kitchen = AddScene("Kitchen", locations);
        pantry = AddScene("Pantry", locations);
        cellar = AddScene("Cellar", locations);
        vault = AddScene("Vault", locations);
        attic = AddScene("Attic", locations);
        interface = AddScene("Interface", &game);
        inventory = AddScene("Inventory", &game);
        game.SetLocationsScene(locations);
        game.SetInterfaceScene(interface);
        game.SetCurrentLocation(hall);

        toKitchen = AddLink(hall, "toKitchen", "Link", kitchen);
        toCellar = AddLink(hall, "toCellar", "PopupLink", cellar);
        toAttic = AddLink(hall, "toAttic", "Link", attic);
        toPantry = AddLink(kitchen, "toPantry", "Link", pantry);
        toVault = AddLink(cellar, "toVault", "Link", vault);
        key = AddObject(inventory, "key", "InventoryItem");
    }
    // Between cases the table-driven tests call this directly, so it must leave the game with no
    // scenes before the next SetUp; scenes are released last first.
    void TearDown() override
    {
        while (!game.GetScenes().empty())
            game.ReleaseScene(game.GetScenes().back().get());
        ScriptTest::TearDown();
        ObjectRegistry::DeleteUnowned();
    }

    // Registering by path is what lets a link whose target is given as a path string find its
    // scene.
    Scene* AddScene(const char* name, Scene* parent)
    {
        auto owned = std::make_unique<Scene>();
        owned->SetName(name);
        Scene* scene = parent->AddScene(std::move(owned));
        ObjectRegistry::Register(scene->GetPath(), scene);
        return scene;
    }
    Object* AddObject(Scene* scene, const char* name, const char* type)
    {
        auto owned = std::make_unique<Object>();
        owned->SetName(name);
        owned->SetType(Symbol::Intern(type));
        Object* object = scene->AddObject(std::move(owned));
        ObjectRegistry::Register(object->GetPath(), object);
        return object;
    }
    // The target is stored as a Scriptable pointer property; one case replaces it with a path
    // string, and others point it at a non-scene.
    Object* AddLink(Scene* scene, const char* name, const char* type, Scene* target)
    {
        Object* link = AddObject(scene, name, type);
        link->SetProperty("target", Property(static_cast<Scriptable*>(target)));
        return link;
    }
    // A locked chest that opens with the inventory's key.
    Object* AddChest(Scene* scene)
    {
        // The UsedItem handler names the inventory's key, and the cases expect the chest to be
        // hinted with the key as its linked item whenever the key can be used.
        Object* chest = AddObject(scene, "chest", "HOItem");
        chest->SetLocked(true);
        EXPECT_TRUE(chest->AddEventHandler("UsedItem;/Inventory/key", "return function(self) end"));
        return chest;
    }
    // Maps null to "none" so that expectations can compare paths as text.
    std::string PathOf(const Object* object) { return object ? object->GetPath() : "none"; }

    HintSearch hints;
    Scene* locations = nullptr;
    Scene* hall = nullptr;
    Scene* kitchen = nullptr;
    Scene* pantry = nullptr;
    Scene* cellar = nullptr;
    Scene* vault = nullptr;
    Scene* attic = nullptr;
    Scene* interface = nullptr;
    Scene* inventory = nullptr;
    Object* toKitchen = nullptr;
    Object* toCellar = nullptr;
    Object* toAttic = nullptr;
    Object* toPantry = nullptr;
    Object* toVault = nullptr;
    Object* key = nullptr;
};

// For each case the world is rebuilt, the case's setup is applied, and the hint's object and
// linked item are compared by path. In the nearer-of-two case, the vault costs 5 plus 10, or 15,
// against the kitchen's 10, so the kitchen link wins.
TEST_F(HintSearchTest, AnswersOnSmallLocationGraphs)
{
    struct Case {
        const char* name;
        std::function<void()> setUp;
        const char* object;
        const char* linked;
    };
    const Case cases[] = {
        {"an item here", [this] { AddObject(hall, "coin", "Item"); }, "/Locations/Hall/coin", "none"},
        {"item in hand opens a chest here", [this] { AddChest(hall); }, "/Locations/Hall/chest",
         "/Inventory/key"},
        {"a counted item serves while hidden",
         [this] {
             AddChest(hall);
             // A hidden key with an item_num of 2 still counts as in hand.
             key->SetShown(false);
             key->SetProperty("item_num", Property(2));
         },
         "/Locations/Hall/chest", "/Inventory/key"},
        {"no item in hand: nothing here, the kitchen has something",
         [this] {
             AddChest(hall);
             // With the key hidden and no item_num, the chest cannot be opened, so the search
             // moves on to the kitchen.
             key->SetShown(false);
             AddObject(kitchen, "cup", "Item");
         },
         "/Locations/Hall/toKitchen", "none"},
        {"the nearer of two places (10 against 15)",
         [this] {
             AddObject(vault, "gem", "Item");
             AddObject(kitchen, "cup", "Item");
         },
         "/Locations/Hall/toKitchen", "none"},
        {"two links away: the first link of the walk",
         [this] { AddObject(vault, "gem", "Item"); }, "/Locations/Hall/toCellar", "none"},
        {"two links away behind the kitchen",
         [this] { AddObject(pantry, "jar", "Item"); }, "/Locations/Hall/toKitchen", "none"},
        {"unreachable behind a hidden link",
         [this] {
             // A hidden link is not followed, so the attic's box is never reached.
             toAttic->SetShown(false);
             AddObject(attic, "box", "Item");
         },
         "none", "none"},
        {"unreachable behind a locked link",
         [this] {
             // A locked link is likewise not followed.
             toAttic->SetLocked(true);
             AddObject(attic, "box", "Item");
         },
         "none", "none"},
        {"nothing anywhere", [] {}, "none", "none"},
        {"a usable object is never hinted itself",
         [this] { AddObject(hall, "lever", "Usable"); }, "none", "none"},
        {"an object that answers no to the question",
         [this] {
             Object* coin = AddObject(hall, "coin", "Item");
             // A "Hint?" handler that returns false vetoes the coin, and nothing else is left.
             EXPECT_TRUE(coin->AddEventHandler("Hint?", "return function(self) return false end"));
         },
         "none", "none"},
        {"non-hintable and hint-target flags",
         [this] {
             // Non-hintable removes the coin; the hint-target flag makes a plain decoration a
             // candidate.
             AddObject(hall, "coin", "Item")->SetNonHintable(true);
             AddObject(hall, "painting", "Decoration")->SetHintTarget(true);
         },
         "/Locations/Hall/painting", "none"},
        {"a child of an object that cannot be picked",
         [this] {
             Object* drawer = AddObject(hall, "drawer", "Decoration");
             Object* coin = AddObject(hall, "coin", "Item");
             // The coin's parent drawer is hidden, so the coin cannot be picked and is not
             // offered.
             coin->SetParentObject(drawer);
             drawer->SetShown(false);
         },
         "none", "none"},
        {"a start outside the locations", [this] {
             AddObject(inventory, "coin", "Item");
             // A current location outside the locations scene gives no hint, even with an item
             // beside it.
             game.SetCurrentLocation(inventory);
         },
         "none", "none"},
        {"a link named by its target's path",
         [this] {
             // A path string as target resolves through the registry just like a pointer.
             toKitchen->SetProperty("target", Property(kitchen->GetPath()));
             AddObject(kitchen, "cup", "Item");
         },
         "/Locations/Hall/toKitchen", "none"},
        {"a link to an object that is no scene leads nowhere",
         [this] {
             // The key is an object, not a scene, so the link leads nowhere.
             toKitchen->SetProperty("target", Property(static_cast<Scriptable*>(key)));
             AddObject(kitchen, "cup", "Item");
         },
         "none", "none"},
        {"a link to a scene outside the locations leads nowhere",
         [this] {
             toKitchen->SetProperty("target", Property(static_cast<Scriptable*>(inventory)));
             AddObject(kitchen, "cup", "Item");
         },
         "none", "none"},
        {"a link to a destroyed scene leads nowhere, not to one built later at its address",
         [this] {
             // Builds a scene, points the link at it, destroys it, builds a new scene named Annex
             // in the same storage, and adds that under the locations. The link must not reach
             // Annex even though the address matches.
             auto owned = std::make_unique<Scene>();
             Scene* storage = owned.get();
             toKitchen->SetProperty("target", Property(static_cast<Scriptable*>(storage)));
             // The explicit destructor call and placement new reuse the storage, so owned still
             // holds a live Scene when it is added.
             storage->~Scene();
             new (storage) Scene();
             storage->SetName("Annex");
             AddObject(locations->AddScene(std::move(owned)), "cup", "Item");
         },
         "none", "none"},
        {"no locations at all",
         [this] {
             AddObject(hall, "coin", "Item");
             // With no locations scene there is no graph to search.
             game.SetLocationsScene(nullptr);
         },
         "none", "none"},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        c.setUp();
        const HintSearch::Hint hint = hints.GetHint(game);
        EXPECT_EQ(PathOf(hint.object), c.object) << c.name;
        EXPECT_EQ(PathOf(hint.linked), c.linked) << c.name;
    }
}

// A question may start another search of the same HintSearch; each gets the whole answer.
HintSearch* nestedHints = nullptr;
// Kept as globals because a plain lua_CFunction receives only the Lua state.
Game* nestedGame = nullptr;

// Runs GetHint on the same HintSearch from inside a question and returns the chosen object's path
// to the script.
int NestedHint(lua_State* state)
{
    Object* object = nestedHints->GetHint(*nestedGame).object;
    lua_pushstring(state, object ? object->GetPath().c_str() : "none");
    return 1;
}

// The asker is the hall's first object. Its question starts a nested search, and busy keeps the
// nested run of the same question from recursing. Both the outer search and the nested one must
// answer toKitchen. A second round checks that nesting leaves nothing behind that would spoil the
// next search.
TEST_F(HintSearchTest, AQuestionMayStartAnotherSearch)
{
    nestedHints = &hints;
    nestedGame = &game;
    lua_register(state, "NestedHint", NestedHint);
    Object* asker = AddObject(hall, "asker", "Decoration");
    asker->SetHintTarget(true);
    ASSERT_TRUE(asker->AddEventHandler("Hint?",
        "return function(self)\n"
        "  if not busy then busy = true nested = NestedHint() busy = false end\n"
        "  return false\n"
        "end"));
    AddObject(kitchen, "cup", "Item");
    AddObject(vault, "gem", "Item");
    for (int round = 0; round < 2; ++round) {
        // Clears the result so that the second round checks a value written during that round.
        Run("nested = nil");
        EXPECT_EQ(PathOf(hints.GetHint(game).object), "/Locations/Hall/toKitchen") << round;
        EXPECT_EQ(GlobalText("nested"), "/Locations/Hall/toKitchen") << round;
    }
}

// What a question changes reaches the objects asked after it: the search looks at every later object
// afresh once a script has run, rather than trusting what it found of them while building the graph.
std::function<void()> changeInQuestion;

// Calls whatever change the current case installed.
int ChangeInQuestion(lua_State*)
{
    changeInQuestion();
    return 0;
}

// Each case runs twice: once with its change made inside the asker's question during the search,
// and once with the change made before the search. Both must give the same hint.
TEST_F(HintSearchTest, AQuestionsChangesReachTheObjectsAskedAfterIt)
{
    struct Case {
        const char* name;
        std::function<void()> setUp;  // after the hall's first object, which asks the question
        std::function<void()> change; // made inside its question, or before the search from nothing
        const char* hint;
    };
    // The hall holds the asker, then a coin; the kitchen a cup, the vault a gem.
    Object* coin = nullptr;
    Object* cup = nullptr;
    const auto world = [&] {
        coin = AddObject(hall, "coin", "Item");
        cup = AddObject(kitchen, "cup", "Item");
        AddObject(vault, "gem", "Item");
    };
    // Each change is written so that running it again has no further effect.
    const Case cases[] = {
        {"hides a later candidate here", world, [&] { coin->SetShown(false); }, "/Locations/Hall/toKitchen"},
        {"shows a later one here",
         [&] {
             world();
             coin->SetShown(false);
         },
         [&] { coin->SetShown(true); }, "/Locations/Hall/coin"},
        {"locks a later one with no item for it", world, [&] { coin->SetLocked(true); },
         "/Locations/Hall/toKitchen"},
        {"takes its item away from a locked chest",
         [&] {
             world();
             coin->SetShown(false);
             AddChest(hall);
         },
         [&] { key->SetShown(false); }, "/Locations/Hall/toKitchen"},
        {"makes it non-hintable", world, [&] { coin->SetNonHintable(true); }, "/Locations/Hall/toKitchen"},
        {"makes a decoration a hint target",
         [&] {
             world();
             coin->SetShown(false);
             AddObject(hall, "painting", "Decoration");
         },
         [&] { hall->GetObjectByName("painting")->SetHintTarget(true); }, "/Locations/Hall/painting"},
        {"gives it a question answered no", world,
         [&] {
             if (!coin->HasEventHandler("Hint?"))
                 coin->AddEventHandler("Hint?", "return function(self) return false end");
         },
         "/Locations/Hall/toKitchen"},
        {"destroys it", world,
         [&] {
             if (coin)
                 hall->ReleaseObject(coin);
             coin = nullptr;
         },
         "/Locations/Hall/toKitchen"},
        {"adds a candidate here", world,
         [&] {
             if (!hall->GetObjectByName("ring"))
                 AddObject(hall, "ring", "Item");
             coin->SetShown(false);
         },
         "/Locations/Hall/ring"},
        {"hides the nearest other place's candidate",
         [&] {
             world();
             coin->SetShown(false);
         },
         [&] { cup->SetShown(false); }, "/Locations/Hall/toCellar"},
        {"shows it",
         [&] {
             world();
             coin->SetShown(false);
             cup->SetShown(false);
         },
         [&] { cup->SetShown(true); }, "/Locations/Hall/toKitchen"},
    };
    // The world is rebuilt for each case and for each of the two modes.
    for (const Case& c : cases) {
        for (const bool inQuestion : {true, false}) {
            TearDown();
            SetUp();
            lua_register(state, "Change", ChangeInQuestion);
            // Outside the question the hook does nothing; the change is applied before the search
            // instead.
            changeInQuestion = inQuestion ? c.change : [] {};
            // Added before the case's setup, so it is the hall's first object and is asked before
            // the coin and the others.
            Object* asker = AddObject(hall, "asker", "Decoration");
            asker->SetHintTarget(true);
            ASSERT_TRUE(asker->AddEventHandler("Hint?", "return function(self) Change() return false end"));
            c.setUp();
            if (!inQuestion)
                c.change();
            EXPECT_EQ(PathOf(hints.GetHint(game).object), c.hint) << c.name << (inQuestion ? " in the question" : "");
        }
    }
    // The case lambdas capture this test's locals by reference, so the global must not keep one
    // after the test returns.
    changeInQuestion = nullptr;
}

// Every link of a long chain of places, each naming its target scene by address, is followed: the
// search's table of scenes by address holds hundreds whose slots collide.
TEST_F(HintSearchTest, ALongChainOfPlacesIsFollowedToItsEnd)
{
    // Chains Hall, then Room0 through Room299, each linked to the next by an "onwards" Link, and
    // puts the coin in the last room; the hint must be the hall's link into the chain.
    Scene* previous = hall;
    Object* first = nullptr;
    for (int i = 0; i < 300; ++i) {
        Scene* next = AddScene(("Room" + std::to_string(i)).c_str(), locations);
        Object* link = AddLink(previous, "onwards", "Link", next);
        first = first ? first : link;
        previous = next;
    }
    AddObject(previous, "coin", "Item");
    EXPECT_EQ(hints.GetHint(game).object, first);
    // Hiding the only candidate leaves nothing to hint.
    previous->GetObjectByName("coin")->SetShown(false);
    EXPECT_EQ(hints.GetHint(game).object, nullptr);
}

// Item, Switch and HOLink are all taken as candidates. The parked item, given a last-hint number
// of 9999999, is expected never to be chosen, while the other three come in turn and then wrap
// back to a. The count includes every call.
TEST_F(HintSearchTest, HintsRotateThroughThePlacesCandidates)
{
    Object* a = AddObject(hall, "a", "Item");
    Object* b = AddObject(hall, "b", "Switch");
    Object* c = AddObject(hall, "c", "HOLink");
    Object* parked = AddObject(hall, "parked", "Item");
    parked->SetLastHintNumber(9999999);
    std::vector<Object*> answers;
    for (int i = 0; i < 4; ++i)
        answers.push_back(hints.GetHint(game).object);
    EXPECT_EQ(answers, (std::vector<Object*>{a, b, c, a}));
    EXPECT_EQ(hints.GetHintCount(), 4);
}

// Glints look only at the current location and take a locked chest with its key. An open HOItem,
// an HOLink and the kitchen's cup are never glints. Once unlocked, the chest is no longer a glint,
// yet GetHint still offers it.
TEST_F(HintSearchTest, GlintsLookOnlyHereAndTakeLockedChests)
{
    Object* chest = AddChest(hall);
    Object* open = AddObject(hall, "open", "HOItem");
    AddObject(hall, "door", "HOLink");
    AddObject(kitchen, "cup", "Item");
    EXPECT_EQ(hints.GetGlint(game), chest);
    EXPECT_EQ(hints.GetGlint(game), chest); // the only glint candidate: an open HOItem is not one
    (void)open;
    chest->SetLocked(false);
    EXPECT_EQ(hints.GetGlint(game), nullptr); // and the kitchen's cup is never used
    EXPECT_EQ(hints.GetHint(game).object, chest);
}

// The drawer popup is shown through popup_window and the close-up zoom through zoom_window. While
// either is shown, the hint is its close button, or nothing if that button is missing. With both
// windows hidden, the search falls back to the hall's coin.
TEST_F(HintSearchTest, APopupOrZoomWithNothingToDoPointsAtItsCloseButton)
{
    Scene* drawer = AddScene("Drawer", hall);
    drawer->SetType(Symbol::Intern("Popup"));
    Scene* closeUp = AddScene("CloseUp", kitchen);
    closeUp->SetType(Symbol::Intern("Zoom"));
    Object* popupWindow = AddObject(interface, "popup_window", "Window");
    popupWindow->SetWindowedScene(drawer);
    AddObject(hall, "coin", "Item");
    AddObject(kitchen, "cup", "Item");

    // Without a close button there is no way out, and no hint.
    EXPECT_EQ(hints.GetHint(game).object, nullptr);
    // The popup's way out is found by the name close_button in the interface.
    Object* close = AddObject(interface, "close_button", "Button");
    EXPECT_EQ(hints.GetHint(game).object, close);

    // The zoom window wins over the popup; its way out leads to its parent scene, the kitchen.
    Object* zoomWindow = AddObject(interface, "zoom_window", "Window");
    zoomWindow->SetWindowedScene(closeUp);
    // The shown zoom hides the popup's close button from the search, and no zoom_closebutton
    // exists yet.
    EXPECT_EQ(hints.GetHint(game).object, nullptr);
    Object* zoomClose = AddObject(interface, "zoom_closebutton", "Button");
    EXPECT_EQ(hints.GetHint(game).object, zoomClose);
    zoomWindow->SetShown(false);
    popupWindow->SetShown(false);
    EXPECT_EQ(PathOf(hints.GetHint(game).object), "/Locations/Hall/coin");
}

TEST_F(HintSearchTest, AQuestionThatDestroysScenesEndsTheSearchSafely)
{
    // The hall's first object destroys the kitchen, with its candidate and its link, while it is
    // asked; the search then goes on without them.
    Object* asker = AddObject(hall, "asker", "Decoration");
    asker->SetHintTarget(true);
    // The light userdata is the kitchen's address, which DropScene reads back.
    lua_pushlightuserdata(state, kitchen);
    lua_setglobal(state, "kitchen");
    ASSERT_TRUE(asker->AddEventHandler("Hint?", "return function(self) DropScene(kitchen) return false end"));
    AddObject(kitchen, "cup", "Item");
    AddObject(pantry, "jar", "Item");
    AddObject(vault, "gem", "Item");
    // The kitchen, and with it the path to the pantry, is gone, so the cellar link toward the
    // vault's gem is expected.
    const HintSearch::Hint hint = hints.GetHint(game);
    EXPECT_EQ(PathOf(hint.object), "/Locations/Hall/toCellar");

    // A question that destroys the very scene being searched.
    lua_pushlightuserdata(state, hall);
    // Rebinding the same global makes the unchanged handler destroy the hall, which is the scene
    // being searched.
    lua_setglobal(state, "kitchen");
    EXPECT_EQ(hints.GetHint(game).object, nullptr);
    // A null scene gives an empty list.
    EXPECT_TRUE(hints.GetAllHintableOnScene(game, nullptr).empty());
}

// The script functions record each map call. UpdateMap clears the map, then announces each place
// with something to do together with its ancestors. The shelf and its parent cellar appear twice,
// matching the shelf's two items; the kitchen follows; the attic, behind a locked link, is never
// announced.
TEST_F(HintSearchTest, TheMapAnnouncesEveryPlaceWithSomethingToDoAndItsAncestors)
{
    Scene* journal = AddScene("Journal", &game);
    AddScene("Map", journal);
    Scene* shelf = AddScene("Shelf", cellar);
    AddLink(cellar, "toShelf", "ZoomLink", shelf);
    AddObject(shelf, "book", "Item");
    AddObject(shelf, "pen", "Item");
    AddObject(kitchen, "cup", "Item");
    AddObject(attic, "box", "Item");
    toAttic->SetLocked(true);
    Run("calls = {}\n"
        "function ClearMapAlerts(map) calls[#calls + 1] = 'clear ' .. NameOf(map) end\n"
        "function ShowMapAlert(map, scene) calls[#calls + 1] = NameOf(map) .. ' ' .. NameOf(scene) end");
    hints.UpdateMap(game, hall);
    Run("text = table.concat(calls, ', ')");
    // The graph lists the most recent scene first: the shelf (under the cellar) before the kitchen.
    EXPECT_EQ(GlobalText("text"), "clear Map, Map Shelf, Map Cellar, Map Shelf, Map Cellar, Map Kitchen");

    Run("calls = {}");
    // A null start only clears the map.
    hints.UpdateMap(game, nullptr);
    Run("text = table.concat(calls, ', ')");
    EXPECT_EQ(GlobalText("text"), "clear Map");
}

// The map's functions are the content's globals, looked up raw: metamethods a script gave the
// globals never run. Present, they are called as ever; missing, each call is the protected call's
// fatal report.
TEST_F(HintSearchTest, TheMapsFunctionsAreFoundWithoutTheGlobalsMetamethods)
{
    Scene* journal = AddScene("Journal", &game);
    AddScene("Map", journal);
    AddObject(kitchen, "cup", "Item");
    for (const LuaTest::HostileMetamethod& kind : LuaTest::kHostileMetamethods) {
        for (const bool defined : {true, false}) {
            SCOPED_TRACE(std::string(kind.name) + (defined ? ", functions defined" : ", no functions"));
            Run(defined ? "calls = {}\n"
                          "function ClearMapAlerts(map) calls[#calls + 1] = 'clear ' .. NameOf(map) end\n"
                          "function ShowMapAlert(map, scene) calls[#calls + 1] = NameOf(map) .. ' ' .. NameOf(scene) end"
                        : "calls = {} ClearMapAlerts = nil ShowMapAlert = nil");
            std::string reports;
            {
                LuaTest::HostileScope hostile(state);
                hostile.ArmGlobals(kind);
                // Lets the fatal report return instead of ending the test, so a missing function
                // is seen only in the reports.
                LuaTest::ContinueAfterFatalErrors answerYes;
                std::string thrown;
                reports = FileTests::CaptureReports([&] {
                    try {
                        hints.UpdateMap(game, hall);
                    } catch (const std::exception& error) {
                        thrown = error.what();
                    }
                });
                EXPECT_EQ(thrown, "");
                EXPECT_EQ(LuaTest::HostileScope::Ran(), 0);
                // Strips the globals' metatable before the scope ends, so the Run below reads
                // calls without any hostile metamethod.
                lua_rawgeti(state, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
                lua_pushnil(state);
                lua_setmetatable(state, -2);
                lua_pop(state, 1);
            }
            Run("text = table.concat(calls, ', ')");
            EXPECT_EQ(GlobalText("text"), defined ? "clear Map, Map Kitchen" : "");
            EXPECT_EQ(reports.find("attempt to call a nil value") != std::string::npos, !defined) << reports;
        }
    }
}

// Only the coin and the chest are hintable on the hall, in the order they were added; the Usable
// lever and the plain vase are not. IsHintable sets the linked item to the key, and once the key
// is hidden it returns false and sets the linked item back to null.
TEST_F(HintSearchTest, HintableOnASceneFollowsTheHintRules)
{
    Object* coin = AddObject(hall, "coin", "Item");
    Object* chest = AddChest(hall);
    AddObject(hall, "lever", "Usable");
    AddObject(hall, "vase", "Decoration");
    EXPECT_EQ(hints.GetAllHintableOnScene(game, hall), (std::vector<Object*>{coin, chest}));
    Object* linked = nullptr;
    EXPECT_TRUE(HintSearch::IsHintable(*chest, linked));
    EXPECT_EQ(linked, key);
    key->Hide();
    EXPECT_FALSE(HintSearch::IsHintable(*chest, linked));
    EXPECT_EQ(linked, nullptr);
}

} // namespace
} // namespace QOR
