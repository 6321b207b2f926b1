#include "Foundation/Config/CVars.h"
#include "Foundation/Files/FileSystemTestSupport.h"
#include "Foundation/Text/Strings.h"
#include "Game/Game.h"
#include "Graphics/AnimationList.h"
#include "Objects/Object.h"
#include "Objects/Scene.h"
#include "Objects/SceneTestSupport.h"
#include "Platform/CursorTestFiles.h"
#include "Platform/SystemCursor.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

namespace QOR::ObjectsTest {
namespace {

// The system cursor as the tests see it: each call is written to a log, and the cursors it makes are
// numbered addresses of a local array, never followed.
std::string portLog;
char cursorSlots[64];
int cursorsMade = 0;
int cursorsFreed = 0;

void Log(const std::string& text)
{
    portLog += (portLog.empty() ? "" : " ") + text;
}
int Number(SDL_Cursor* cursor)
{
    return int(reinterpret_cast<char*>(cursor) - cursorSlots);
}

const Platform::SystemCursorPort kLoggingPort{
    [](const Platform::CursorImage& image) -> SDL_Cursor* {
        Log("create(" + std::to_string(image.width) + "x" + std::to_string(image.height) + ")");
        return reinterpret_cast<SDL_Cursor*>(&cursorSlots[++cursorsMade]);
    },
    [](SDL_Cursor* cursor) { Log("set(" + std::to_string(Number(cursor)) + ")"); },
    [](bool shown) { Log(shown ? "show" : "hide"); },
    [](SDL_Cursor* cursor) {
        ++cursorsFreed;
        Log("free(" + std::to_string(Number(cursor)) + ")");
    },
};

// A cursors scene whose objects stand for each way a cursor can be made, with ".cur" files written
// by the test under the data root.
class GameCursorTest : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        portLog.clear();
        cursorsMade = cursorsFreed = 0;
        Platform::SetSystemCursorPort(&kLoggingPort);
        cursors = AddScene("Cursors");
        game.SetCursorsScene(cursors);
        for (const char* name : {"default_cursor", "hand", "drawn", "flagAsText", "missing", "cut", "garbage"}) {
            Object* object = AddObject(cursors, name);
            object->SetShown(false);
            object->SetSize(Point{30, 30});
        }
        Cursor("drawn")->SetProperty("dont_use_hw_cursor", Property(true));
        Cursor("flagAsText")->SetProperty("dont_use_hw_cursor", Property("true"));

        using namespace QOR::CursorTest;
        const Bytes good = MakeCursorFile({{EncodeBitmap(SamplePicture(), 32), 5, 3, 1, 1}});
        const Bytes big = MakeCursorFile({{EncodeBitmap(SolidPicture(8, {1, 2, 3, 255}), 24), 8, 8, 0, 0}});
        WriteCursor("default_cursor", good);
        WriteCursor("hand", big);
        WriteCursor("drawn", good);
        WriteCursor("flagAsText", good);
        WriteCursor("cut", Bytes(good.begin(), good.begin() + long(good.size() / 2)));
        WriteCursor("garbage", Bytes(100, 0x5A));
    }
    void TearDown() override
    {
        game.FreeHardwareCursors();
        Platform::SetSystemCursorPort(nullptr);
        SceneTest::TearDown();
    }

    void WriteCursor(const std::string& name, const QOR::CursorTest::Bytes& bytes)
    {
        WriteFile(dataRoot + "hardwarecursors/" + ToLower(name) + ".cur", std::string(bytes.begin(), bytes.end()));
    }
    Object* Cursor(const char* name) { return cursors->GetObjectByName(name); }
    // What the port was told, and what was reported, while `call` ran.
    template <class Call> std::string Told(Call&& call)
    {
        portLog.clear();
        call();
        return portLog;
    }

    Scene* cursors = nullptr;
};

TEST_F(GameCursorTest, SystemCursorIsToldOnlyOfChanges)
{
    EXPECT_EQ(Told([&] { game.SetCursor(""); }), "create(5x3) set(1) show");
    EXPECT_STREQ(game.GetCursorName().c_str(), "default_cursor");
    EXPECT_EQ(game.GetCursorObject(), Cursor("default_cursor"));
    // The empty name and "default_cursor" are the same cursor; every frame asks again.
    EXPECT_EQ(Told([&] {
        game.SetCursor("default_cursor");
        game.SetCursor("");
    }),
        "");
    EXPECT_EQ(Told([&] { game.SetCursor("hand"); }), "create(8x8) set(2)");
    EXPECT_EQ(Told([&] { game.SetCursor("default_cursor"); }), "set(1)");
    EXPECT_EQ(Told([&] { game.SetCursor("hand"); }), "set(2)");
    // Hardware cursors leave their objects hidden.
    EXPECT_FALSE(Cursor("hand")->GetShown());
    EXPECT_FALSE(Cursor("default_cursor")->GetShown());
    EXPECT_EQ(game.GetCursors().GetShownHardwareCursor(), game.LoadHardwareCursor(Cursor("hand")));
}

TEST_F(GameCursorTest, EachKindOfCursorIsShownItsWay)
{
    struct Case {
        const char* name;
        bool hardware;        // else the object is drawn
        const char* told;     // how the system cursor is first told
        const char* reported; // a part of the warning, or "" for none
    };
    const Case cases[] = {
        {"drawn", false, "hide", ""},
        {"flagAsText", true, "create(5x3) set(", ""}, // only the bool true refuses
        {"missing", true, "create(5x3) set(", "Hardware cursor file for cursor `missing` does not exist"},
        {"cut", false, "hide", "cannot be used (the cursor file is cut short)"},
        {"garbage", false, "hide", "cannot be used"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        game.FreeHardwareCursors();
        game.SetCursorName(Symbol());
        game.SetCursorObject(nullptr);
        game.SetCursor("hand");
        std::string told;
        const std::string reported = FileTests::CaptureReports([&] { told = Told([&] { game.SetCursor(c.name); }); });
        Object* object = Cursor(c.name);
        EXPECT_EQ(game.GetCursorObject(), object);
        EXPECT_EQ(object->GetShown(), !c.hardware);
        EXPECT_EQ(game.GetCursors().GetShownHardwareCursor() != nullptr, c.hardware);
        if (*c.reported) {
            EXPECT_NE(reported.find(c.reported), std::string::npos) << reported;
        } else {
            EXPECT_EQ(reported, "");
        }
        EXPECT_EQ(told.rfind(c.told, 0), 0u) << told;
        // Asked again every frame: the file is not read again and nothing more is said.
        EXPECT_EQ(FileTests::CaptureReports([&] { EXPECT_EQ(Told([&] { game.SetCursor(c.name); }), ""); }), "");
    }
}

TEST_F(GameCursorTest, UnknownCursorWarnsOncePerNameAndKeepsTheCursor)
{
    game.SetCursor("hand");
    const std::string reported = FileTests::CaptureReports([&] {
        for (int frame = 0; frame < 3; ++frame) {
            game.SetCursor("nowhere");
            game.SetCursor("elsewhere");
        }
    });
    const std::string first = "Trying to change to nonexistent cursor `nowhere`, aborting...";
    const size_t at = reported.find(first);
    ASSERT_NE(at, std::string::npos) << reported;
    EXPECT_EQ(reported.find(first, at + 1), std::string::npos) << reported;
    EXPECT_NE(reported.find("`elsewhere`"), std::string::npos);
    EXPECT_STREQ(game.GetCursorName().c_str(), "hand");
    EXPECT_EQ(game.GetCursorObject(), Cursor("hand"));

    // Without a cursors scene there is nothing to change to, and nothing to say about it.
    game.SetCursorsScene(nullptr);
    EXPECT_EQ(FileTests::CaptureReports([&] { EXPECT_EQ(Told([&] { game.SetCursor("default_cursor"); }), ""); }), "");
    EXPECT_STREQ(game.GetCursorName().c_str(), "hand");
}

TEST_F(GameCursorTest, HardwareCursorsSwitchedOffAndOnTakeEffectAtTheNextSet)
{
    game.SetCursor("hand");
    game.SetUseHardwareCursors(false);
    EXPECT_EQ(Told([&] { game.SetCursor("hand"); }), "hide");
    EXPECT_TRUE(Cursor("hand")->GetShown());
    EXPECT_EQ(game.GetCursors().GetShownHardwareCursor(), nullptr);
    EXPECT_FALSE(game.IsDirty()) << "a profile setting leaves the Game clean";

    game.SetUseHardwareCursors(true);
    EXPECT_EQ(Told([&] { game.SetCursor("hand"); }), "set(1) show");
    EXPECT_FALSE(Cursor("hand")->GetShown());
}

TEST_F(GameCursorTest, MadeCursorsAreFreedAndMadeAgainAfterAGameRecordIsRead)
{
    game.SetCursor("hand");
    game.SetCursor("default_cursor");
    EXPECT_EQ(Told([&] { game.FreeHardwareCursors(); }).size(), std::string("free(1) free(2)").size());
    EXPECT_EQ(cursorsFreed, 2);
    EXPECT_EQ(game.GetCursors().GetShownHardwareCursor(), nullptr);
    EXPECT_EQ(Told([&] { game.SetCursor("default_cursor"); }), "create(5x3) set(3)");

    // Reading the Game's record frees them too.
    const std::string record = Written(game);
    ReadText(game, record);
    EXPECT_EQ(cursorsFreed, 3);
    EXPECT_EQ(game.GetCursors().GetShownHardwareCursor(), nullptr);
}

TEST_F(GameCursorTest, MissingDefaultCursorFileIsFatal)
{
    std::filesystem::remove(dataRoot + "hardwarecursors/default_cursor.cur");
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ::dup2(STDERR_FILENO, STDOUT_FILENO);
            game.SetCursor("missing");
        },
        ::testing::ExitedWithCode(3),
        "Default hardware cursor file does not exist! \\(HardwareCursors/default_cursor.cur\\)");
}

// An object with the animations "idle" and "glow", "glow" current unless told otherwise.
Object* AnimatedObject(Scene* scene, const char* name, bool withCurrent)
{
    auto owned = std::make_unique<Object>();
    owned->SetName(name);
    auto list = std::make_unique<AnimationList>();
    for (const char* animation : {"idle", "glow"}) {
        Animation added;
        added.Name = Symbol::Intern(animation);
        added.Frames.resize(1);
        list->AddAnimation(std::move(added));
    }
    if (withCurrent)
        list->SetCurrentAnimation("glow");
    owned->SetGraphic(GraphicTypes::AnimationList, std::move(list));
    return scene->AddObject(std::move(owned));
}

TEST_F(GameCursorTest, CursorIconTakesAnAnimationOfAnObject)
{
    Scene* items = AddScene("Items");
    Object* lamp = AnimatedObject(items, "Lamp", true);
    Object* plainLamp = AnimatedObject(items, "PlainLamp", false);
    Object* bare = AddObject(items, "Bare");
    struct Step {
        Object* object;
        const char* animation;
        bool result;
        const char* icon; // the element the icon names afterwards, "" for none
    };
    const Step steps[] = {
        {lamp, "idle", true, "idle"},
        {lamp, "nothere", false, "idle"},         // a missing animation keeps the icon
        {lamp, "", true, "glow"},                 // the current animation, named
        {plainLamp, "", true, "idle"},            // none current: the first
        {bare, "idle", false, ""},                // no animations: cleared
        {lamp, "glow", true, "glow"},
        {nullptr, "glow", false, ""},             // no object: cleared
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.object ? step.object->GetName() : "null") + "/" + step.animation);
        EXPECT_EQ(game.SetCursorIcon(step.object, step.animation), step.result);
        GUDPointer& icon = game.MutableCursorIconAnimation();
        EXPECT_STREQ(icon.elementName.c_str(), step.icon);
        if (*step.icon) {
            EXPECT_STREQ(icon.elementType.c_str(), "AnimationPtr");
            // The icon can be found again from the pointer alone, as a loaded game finds it.
            auto* animation = icon.ResolveAs<Animation>();
            ASSERT_NE(animation, nullptr);
            EXPECT_STREQ(animation->Name.c_str(), step.icon);
            EXPECT_EQ(game.GetCursorAnimSource(), icon.object);
        } else {
            EXPECT_EQ(icon.object, nullptr);
            EXPECT_EQ(game.GetCursorAnimSource(), nullptr);
        }
    }

    // Drawn beside the cursor object; without one nothing is drawn and nothing fails.
    game.SetCursorIcon(lamp, "glow");
    game.SetCursorObject(nullptr);
    game.GetCursors().DrawCursorIcon(Point{10, 10});
    items->ReleaseObject(lamp);
    game.SetCursor("hand");
    game.GetCursors().DrawCursorIcon(Point{10, 10}); // the icon's object has gone
}

TEST_F(GameCursorTest, CursorGraphicReplacesTheDefaultPictureUntilReset)
{
    Object* defaultCursor = Cursor("default_cursor");
    auto list = std::make_unique<AnimationList>();
    Animation own;
    own.Name = Symbol::Intern("cursor");
    own.Frames.resize(1);
    list->AddAnimation(std::move(own));
    defaultCursor->SetGraphic(GraphicTypes::AnimationList, std::move(list));
    Scene* items = AddScene("Items");
    Object* lamp = AnimatedObject(items, "Lamp", true);
    Animation* cursorAnimation = defaultCursor->GetAnimationList()->FindAnimation("cursor");

    game.SetCursor("hand");
    game.ClearDirty();
    EXPECT_FALSE(game.SetCursorGraphic(lamp, "nothere"));
    EXPECT_FALSE(game.IsCursorChangeDisabled());

    EXPECT_TRUE(game.SetCursorGraphic(lamp, ""));
    EXPECT_TRUE(game.IsCursorChangeDisabled());
    EXPECT_TRUE(game.IsDirty());
    EXPECT_STREQ(game.GetCursorName().c_str(), "default_cursor");
    EXPECT_TRUE(defaultCursor->GetShown());
    EXPECT_EQ(game.GetCursors().GetShownHardwareCursor(), nullptr);
    EXPECT_EQ(cursorAnimation->ExternalFrames.object, lamp);
    EXPECT_STREQ(cursorAnimation->ExternalFrames.elementName.c_str(), "glow");

    EXPECT_FALSE(game.SetCursorGraphic(nullptr, ""));
    EXPECT_FALSE(game.IsCursorChangeDisabled());
    EXPECT_EQ(cursorAnimation->ExternalFrames.object, nullptr);
    EXPECT_NE(game.GetCursors().GetShownHardwareCursor(), nullptr);
}

TEST_F(GameCursorTest, CursorGraphicOnTabletsIsAnnouncedToScripts)
{
    Scene* items = AddScene("Items");
    Object* lamp = AnimatedObject(items, "Lamp", true);
    game.RegisterGlobalEvent("CursorGraphicChange", &game);
    const bool wasTablet = cvForceIsTablet.Get();
    cvForceIsTablet.Set(true);
    const bool changed = game.SetCursorGraphic(lamp, "idle");
    const bool reset = game.SetCursorGraphic(nullptr, "");
    cvForceIsTablet.Set(wasTablet);

    EXPECT_TRUE(changed);
    EXPECT_FALSE(reset);
    const auto& events = game.GetReceivedEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_STREQ(events[0].name.c_str(), "CursorGraphicChange");
    EXPECT_EQ(events[0].argument.GetText(), "Animation:/Items/Lamp?idle");
    EXPECT_TRUE(events[1].argument.IsNull());
    game.MutableReceivedEvents().clear();
}

} // namespace
} // namespace QOR::ObjectsTest
