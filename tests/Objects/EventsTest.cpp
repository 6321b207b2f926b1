/*
 * Tests how scripted event handlers are found, run and reported. It covers handlers inherited
 * through class chains, error reports that name the object, the event and where the handler came
 * from, queued and timer events, and global events limited to active scenes. It also covers
 * question events that read a bool, Lua stack balance, PropertyChanged, the generated header line,
 * RunEventHandler and the event trace. Each handler source is a chunk that returns a function,
 * which is then called with the object as self. The script functions the tests need are pushed as
 * C closures that carry their object in a light userdata upvalue.
 */
#include "Foundation/Report/Report.h"
#include "Foundation/Serialization/Serializer.h"
#include "Objects/EventTrace.h"
#include "Objects/Object.h"
#include "Objects/RunEventHandler.h"
#include "Objects/Scene.h"
#include "Platform/MessageBox.h"
#include "Records/CompiledCode.h"
#include "ScriptTestState.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <unistd.h>

namespace QOR {
namespace {

using Events = ObjectsTest::ScriptTest;

// Handler sources are chunks that return the handler function.
TEST_F(Events, ClassChainHandlersRunWithTheObjectAsSelf)
{
    Object base;
    base.SetName("Base");
    Object middle;
    middle.SetName("Middle");
    Object door;
    door.SetName("Door");
    // Door's class is middle and middle's class is base, so door reaches base's Click through two
    // links and middle's Hover through one.
    ASSERT_TRUE(middle.SetClass(&base));
    ASSERT_TRUE(door.SetClass(&middle));
    ASSERT_TRUE(base.AddEventHandler("Click", "return function(self, arg) clickedSelf = self; clickedArg = arg end"));
    ASSERT_TRUE(middle.AddEventHandler("Hover", "return function(self) hoverSelf = self end"));

    EXPECT_TRUE(door.HasEventHandler("Click"));
    // The argument 7.0 reaches the handler as arg, and self arrives as userdata whose pointer is
    // the door itself, not base, which holds the handler.
    EXPECT_FALSE(door.ExecuteEvent("Click", Property(7.0)));
    lua_getglobal(state, "clickedSelf");
    EXPECT_EQ(lua_touserdata(state, -1), static_cast<void*>(&door));
    lua_pop(state, 1);
    EXPECT_EQ(Global("clickedArg"), 7.0);

    door.ExecuteEvent("Hover", Property());
    lua_getglobal(state, "hoverSelf");
    EXPECT_EQ(lua_touserdata(state, -1), static_cast<void*>(&door));
    lua_pop(state, 1);

    // An own handler hides the inherited one, and a second handler for a name is refused.
    testing::internal::CaptureStdout();
    // Door has no Click of its own, yet the add is refused with a printed message: the inherited
    // handler counts as an existing one.
    EXPECT_FALSE(door.AddEventHandler("Click", "return function() end"));
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("Trying to add handler for event `Click' but a handler for that event already exists"),
        std::string::npos)
        << printed;
    ASSERT_TRUE(middle.AddEventHandler("Hover2", "return function() end"));
    // Hover2 is middle's second handler after Hover, so the lookup from door returns a pointer to
    // element 1 of middle's list.
    EXPECT_EQ(door.FindEventHandler("Hover2"), &middle.GetEventHandlers()[1]);
}

// A handler compiled from a scene file is stripped of its lines: its error report says instead whose
// handler of which event failed, and which file it was read from.
TEST_F(Events, AHandlerErrorNamesTheObjectTheEventAndWhereTheHandlerCameFrom)
{
    const char* root = std::getenv("QOR_TEST_TMP");
    // The process id keeps concurrent test runs from sharing the file.
    const std::string path =
        std::string(root ? root : "/tmp") + "/belfry-" + std::to_string(getpid()) + "-scene.xml";
    std::ofstream(path, std::ios::binary)
        << "<Record><EventHandler><EventName><![CDATA[Click]]></><Code><SourceCode><![CDATA["
           "return function(self) error('the bell is cracked', 0) end]]></></></></>";
    EventHandler fromFile;
    {
        // The serializer lives in its own scope, so it is destroyed before the file is removed.
        Serializer in;
        ASSERT_TRUE(in.BeginRead(path));
        ASSERT_TRUE(in.BeginElement("EventHandler", nullptr));
        ReadEventHandler(in, fromFile);
    }
    std::remove(path.c_str());
    // The handler keeps the path it was read from, and the reports below quote it.
    EXPECT_EQ(fromFile.origin.view(), path);

    // Objects outside any scene are known by their names.
    Object bell;
    bell.SetName("bell");
    Object bellClass;
    bellClass.SetName("BellClass");
    Object gong;
    gong.SetName("gong");
    // The same read handler is copied into both bell and its class, so it fails once as an own
    // handler and once as an inherited one.
    bell.MutableEventHandlers().push_back(fromFile);
    bellClass.MutableEventHandlers().push_back(fromFile);
    ASSERT_TRUE(gong.SetClass(&bellClass));
    ASSERT_TRUE(gong.AddEventHandler("Strike", "return function(self) error('no hammer', 0) end"));

    const struct {
        const char* what;
        Scriptable* object;
        const char* event;
        std::string report;
    } cases[] = {
        {"its own handler", &bell, "Click",
            "the bell is cracked\n\nwhile running the handler of `Click` of `bell`, read from " + path},
        {"its class's handler", &gong, "Click",
            "the bell is cracked\n\nwhile running the handler of `Click` of `BellClass` for `gong`, read from " + path},
        {"a handler a script added", &gong, "Strike",
            "no hammer\n\nwhile running the handler of `Strike` of `gong`, added by a script"},
    };
    // The hook answers error dialogs instead of waiting for a user: Yes to the `QOR Error` caption
    // and No to any other.
    Platform::SetMessageBoxAnswerHook([](const char*, const char* caption, int, int) {
        return std::string(caption) == "QOR Error" ? int(kAnswerYes) : int(kAnswerNo);
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing::internal::CaptureStdout();
        c.object->ExecuteEvent(c.event, Property());
        const std::string printed = testing::internal::GetCapturedStdout();
        // The engine's own text comes first, as it always has.
        const std::string report = "Error executing code in thread:\n\n" + c.report + "\n[[END ERROR]]";
        EXPECT_NE(printed.find(report), std::string::npos) << printed;
    }

    // A handler that deletes the object it runs for, then fails, is named without the object.
    auto* doomed = new Object;
    doomed->SetName("doomed");
    ASSERT_TRUE(doomed->AddEventHandler("Click", "return function(self) destroy(self) error('gone', 0) end"));
    // A captureless lambda converts to a lua_CFunction; this one deletes the object passed as its
    // first argument, here self.
    lua_pushcfunction(state, [](lua_State* L) -> int {
        delete static_cast<Object*>(lua_touserdata(L, 1));
        return 0;
    });
    lua_setglobal(state, "destroy");
    testing::internal::CaptureStdout();
    doomed->ExecuteEvent("Click", Property());
    const std::string printed = testing::internal::GetCapturedStdout();
    // The hook is cleared only after the last failing handler has run, so later tests get no
    // automatic answers.
    Platform::SetMessageBoxAnswerHook(nullptr);
    EXPECT_NE(printed.find("gone\n\nwhile running the handler of `Click` of an object deleted since, added by a script"),
        std::string::npos) << printed;
}

TEST_F(Events, QueuedEventsRunInOrderAndUnhandledOnesAreDropped)
{
    Object object;
    object.SetName("Queue");
    ASSERT_TRUE(object.AddEventHandler("Timer",
        "return function(self, index) log = (log or '') .. 'T' .. index; Scriptable_CallEvent(self, 'Later') end"));
    ASSERT_TRUE(object.AddEventHandler("Later", "return function(self) log = log .. 'L' end"));
    ASSERT_TRUE(object.AddEventHandler("Update", "return function(self, dt) log = log .. 'U' .. dt end"));
    // A small script function so that the handler can queue on itself.
    lua_pushlightuserdata(state, &object);
    // A captureless lambda cannot hold the object, so the object travels in the closure's first
    // upvalue.
    lua_pushcclosure(state,
        [](lua_State* L) -> int {
            auto* self = static_cast<Scriptable*>(lua_touserdata(L, lua_upvalueindex(1)));
            self->CallEvent(lua_tostring(L, 2), Property());
            return 0;
        },
        1);
    lua_setglobal(state, "Scriptable_CallEvent");

    // Queued even though nothing handles it; the Update below drops it without effect.
    object.CallEvent("NoHandler", Property(1.0));
    object.SetTimer(2, 0.1);
    // Two entries are queued by now: NoHandler and the timer's event, which carries the timer
    // index 2 as its argument.
    object.UpdateTimers(0.25);
    // -1 reports that no handler exists, and the call queues nothing.
    EXPECT_EQ(object.CallEventIfPresent("AlsoNoHandler", Property()), -1);
    EXPECT_EQ(object.GetReceivedEvents().size(), 2u);
    object.Update(0.25);
    EXPECT_TRUE(object.GetReceivedEvents().empty());
    // T2 runs first, and the Later it queues during the run still runs in the same Update, before
    // the Update handler gets dt 0.25.
    EXPECT_EQ(GlobalText("log"), "T2LU0.25");

    // The handler is looked up when the event runs, not when it is queued.
    object.CallEvent("Late", Property(3.0));
    // This handler is added after Late was queued, and it still runs with 3.
    ASSERT_TRUE(object.AddEventHandler("Late", "return function(self, n) log = log .. 'late' .. n end"));
    object.Update(0.5);
    EXPECT_EQ(GlobalText("log"), "T2LU0.25late3U0.5");
}

TEST_F(Events, GlobalEventsReachOnlyActiveReceivers)
{
    Scene active;
    active.SetName("Active");
    active.SetActive(true);
    Scene inactive;
    inactive.SetName("Inactive");
    Object inActive;
    inActive.SetParentScene(&active);
    Object inInactive;
    inInactive.SetParentScene(&inactive);
    const char* handler = "return function(self) hits = (hits or 0) + 1 end";
    // Three receivers: an object of the active scene, an object of the inactive scene, and the
    // inactive scene itself.
    for (Scriptable* object : {static_cast<Scriptable*>(&inActive), static_cast<Scriptable*>(&inInactive),
             static_cast<Scriptable*>(&inactive)}) {
        ASSERT_TRUE(object->AddEventHandler("ProfileChanged", handler));
        game.GetGlobalEvents().RegisterHandlersOf(object);
        game.GetGlobalEvents().RegisterHandlersOf(object); // read twice, registered once
    }
    EXPECT_EQ(game.GetGlobalEvents().CountFor("ProfileChanged"), 3u);

    // Of the three, only the object of the active scene runs, so hits is 1.
    game.CallGlobalEventNow("ProfileChanged", Property());
    EXPECT_EQ(Global("hits"), 1.0);
    // Queued delivery: only the active receiver gets a queue entry, and nothing is kept for later.
    game.CallGlobalEvent("ProfileChanged", Property());
    EXPECT_EQ(inActive.GetReceivedEvents().size(), 1u);
    EXPECT_TRUE(inInactive.GetReceivedEvents().empty());
    inactive.SetActive(true);
    // Activating the scene afterwards does not deliver the call it missed.
    EXPECT_TRUE(inInactive.GetReceivedEvents().empty());
}

TEST_F(Events, GlobalEventWalkSurvivesHandlersThatChangeTheTable)
{
    Scene scene;
    scene.SetActive(true);
    Object first;
    first.SetParentScene(&scene);
    Object second;
    second.SetParentScene(&scene);
    // First's handler clears the global event table and refills it with 100 registrations of the
    // game while the walk over that table is under way.
    ASSERT_TRUE(first.AddEventHandler("ExitGame", "return function(self) ClearGlobalEvents(); n = (n or 0) + 1 end"));
    ASSERT_TRUE(second.AddEventHandler("ExitGame", "return function(self) n = (n or 0) + 1 end"));
    lua_pushlightuserdata(state, &game);
    lua_pushcclosure(state,
        [](lua_State* L) -> int {
            auto* owner = static_cast<Game*>(lua_touserdata(L, lua_upvalueindex(1)));
            owner->GetGlobalEvents().Clear();
            for (int i = 0; i < 100; ++i)
                owner->RegisterGlobalEvent("ExitGame", owner);
            return 0;
        },
        1);
    lua_setglobal(state, "ClearGlobalEvents");
    game.RegisterGlobalEvent("ExitGame", &first);
    game.RegisterGlobalEvent("ExitGame", &second);
    game.CallGlobalEventNow("ExitGame", Property());
    // n is 2, so second still ran after the table changed under the walk.
    EXPECT_EQ(Global("n"), 2.0);
}

TEST_F(Events, QuestionAnswers)
{
    Object object;
    struct Case {
        const char* result;
        bool defaultAnswer;
        bool expected;
        bool warns;
    };
    // Each row gives the values the handler returns, the default answer, the expected answer and
    // whether the wrong-type warning is printed.
    const Case cases[] = {
        {"true", false, true, false},
        {"false", true, false, false},
        {"nil", true, true, false},
        {"nil", false, false, false},
        {"", true, true, false},
        {"1, false", true, false, false},
        {"42", true, true, true},
        {"'yes'", false, false, true},
    };
    int index = 0;
    for (const Case& c : cases) {
        std::string name = "Q" + std::to_string(index++);
        ASSERT_TRUE(object.AddEventHandler(name.c_str(), "return function() return " + std::string(c.result) + " end"));
        testing::internal::CaptureStdout();
        // A nil or missing result gives the default. `1, false` gives false with no warning, so
        // the last returned value is the one read. A number or a string gives the default and
        // prints the warning.
        EXPECT_EQ(object.ExecuteQuestionEvent(name.c_str(), Property(), c.defaultAnswer), c.expected) << c.result;
        std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(printed.find("(wanted type `bool`)") != std::string::npos, c.warns) << c.result << printed;
        // The stack is empty after each question, whatever the handler returned.
        EXPECT_EQ(lua_gettop(state), 0);
    }
    EXPECT_TRUE(object.ExecuteQuestionEvent("NoSuchQuestion", Property(), true));
    EXPECT_FALSE(object.ExecuteQuestionEvent("NoSuchQuestion", Property(), false));
}

TEST_F(Events, StackStaysBalancedOverManyHandlerCalls)
{
    Object object;
    ASSERT_TRUE(object.AddEventHandler("Tick", "return function(self, n) return 1, 2, 3 end"));
    ASSERT_TRUE(object.AddEventHandler("Ask", "return function(self, n) return true, 'extra' end"));
    // The sentinel makes both a leftover value and one pop too many show up in the final stack
    // height.
    lua_pushstring(state, "sentinel");
    for (int i = 0; i < 10000; ++i) {
        object.ExecuteEvent("Tick", Property(double(i)));
        object.ExecuteQuestionEvent("Ask", Property(), false);
        object.CallEvent("Tick", Property());
        object.Update(0.016);
    }
    EXPECT_EQ(lua_gettop(state), 1);
    lua_settop(state, 0);
}

TEST_F(Events, PropertyChangedRunsOnEverySetThatReachesAnEntry)
{
    Object object;
    ASSERT_TRUE(object.AddEventHandler("PropertyChanged",
        "return function(self, name) changes = (changes or '') .. name .. '=' .. tostring(GetValue(name)) .. ';' end"));
    lua_pushlightuserdata(state, &object);
    lua_pushcclosure(state,
        [](lua_State* L) -> int {
            // GetValue returns the object's property of the given name as text.
            auto* self = static_cast<Scriptable*>(lua_touserdata(L, lua_upvalueindex(1)));
            lua_pushstring(L, self->GetProperty(lua_tostring(L, 1)).ToString().c_str());
            return 1;
        },
        1);
    lua_setglobal(state, "GetValue");

    // Setting an absent name to nil reaches no entry and raises no event. Both sets to 2 raise it
    // even though the value is unchanged. Clearing speed raises it with the value already nil.
    object.SetProperty("absent", Property());
    object.SetProperty("speed", Property(2.0));
    object.SetProperty("speed", Property(2.0));
    object.SetProperty("speed", Property());
    EXPECT_EQ(GlobalText("changes"), "speed=2;speed=2;speed=nil;");
}

TEST_F(Events, HeaderLineOfAHandlerCannotInjectCode)
{
    Object object;
    // A line break in either name would end the header's Lua comment and turn the rest into code;
    // the handler must still run.
    object.SetName("Evil\nerror('name escaped the comment')\r");
    ASSERT_TRUE(object.AddEventHandler("Click\nerror('event escaped')", "return function() clicked = 1 end"));
    object.ExecuteEvent("Click\nerror('event escaped')", Property());
    EXPECT_EQ(Global("clicked"), 1.0);
    // The generated source starts with the header comment, with the line breaks removed from both
    // names.
    EXPECT_EQ(object.GetEventHandlers()[0].code.source.find("-- Evilerror('name escaped the comment') : OnClickerror"),
        0u);
}

TEST_F(Events, RunEventHandlerUsesTheOwnersHandlerOnTheReceiver)
{
    Object owner;
    Object receiver;
    ASSERT_TRUE(owner.AddEventHandler("Open", "return function(self, arg) openedOn = self; return arg * 2, 'done' end"));
    lua_pushcfunction(state, RunEventHandler);
    lua_setglobal(state, "RunEventHandler");
    lua_pushlightuserdata(state, &owner);
    lua_setglobal(state, "owner");
    lua_pushlightuserdata(state, &receiver);
    lua_setglobal(state, "receiver");
    // RunEventHandler yields six values here, and the doubled 21 is the fifth of them.
    Run("results = {RunEventHandler(receiver, owner, 'Open', 21)}; count = #results; doubled = results[5]");
    EXPECT_EQ(Global("count"), 6.0);
    EXPECT_EQ(Global("doubled"), 42.0);
    lua_getglobal(state, "openedOn");
    // self is the receiver, not the owner whose handler ran.
    EXPECT_EQ(lua_touserdata(state, -1), static_cast<void*>(&receiver));
    lua_pop(state, 1);
}

} // namespace
} // namespace QOR

namespace QOR {
namespace {

TEST_F(Events, TraceHasOneLinePerObjectUpToTheHolder)
{
    Scene hall;
    hall.SetName("Hall");
    Object base;
    base.SetName("lampClass");
    base.SetParentScene(&hall);
    Object door;
    door.SetName("door");
    door.SetParentScene(&hall);
    ASSERT_TRUE(door.SetClass(&base));

    const Scriptable* holder = nullptr;
    ASSERT_TRUE(base.AddEventHandler("Click", "return function() end"));
    // FindEventHandler reports through holder which object in the class chain has the handler,
    // here base.
    ASSERT_NE(door.FindEventHandler("Click", &holder), nullptr);
    EXPECT_EQ(holder, &base);
    // A receiver other than the holder gets its own line ending in ` => `, followed by the
    // holder's indented line. When the receiver is the holder, only the indented line remains.
    EXPECT_EQ(HandledEventTrace(&door, holder, "Click", Property(2.5)),
        "[EVENT] [Hall/door?Click] (number 2.5) => \n"
        "  [EVENT] [Hall/lampClass?Click] (number 2.5)\n");
    EXPECT_EQ(HandledEventTrace(&base, &base, "Click", Property()), "  [EVENT] [Hall/lampClass?Click] (null nil)\n");
}

} // namespace
} // namespace QOR
