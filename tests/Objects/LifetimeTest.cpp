/*
 * Checks that objects destroyed while in use leave nothing reaching them. The cases cover a
 * handler that deletes its own object mid-queue, a class deleted under its instances, global event
 * registrations, property values and weak references. ReusedAddress lets a test build a fresh
 * object exactly where a dead one stood, so any check that went by address alone would wrongly
 * find the newcomer. A last test feeds timers durations that must never fire.
 */
#include "Objects/Object.h"
#include "Objects/Scene.h"
#include "ScriptTestState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <new>

namespace QOR {
namespace {

// Scripts destroy objects through the engine (a scene unloaded, a game loaded); the test gives
// them the bare form of that: Destroy(object) deletes an object made with new.
int Destroy(lua_State* state)
{
    // Argument 1 is the light userdata address of the object. It is mapped back to its Typeable
    // and deleted, and nothing is returned to Lua.
    delete Typeable::FromAddress(lua_touserdata(state, 1));
    return 0;
}

// Room for one object at a fixed address, so that a test can build a second object exactly where
// a destroyed one stood, as the allocator may do at any time.
class ReusedAddress {
public:
    // Placement new into storage_. The caller must Destroy the previous object first, or it is
    // overwritten without its destructor running.
    template <class T> T* Make() { return new (storage_) T(); }
    // Runs only the destructor; storage_ stays, so the next Make returns the same address.
    template <class T> void Destroy(T* object) { object->~T(); }

private:
    // Sized for the larger of Object and Scene and aligned for Object.
    alignas(Object) unsigned char storage_[sizeof(Object) > sizeof(Scene) ? sizeof(Object) : sizeof(Scene)];
};

class Lifetime : public ObjectsTest::ScriptTest {
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        // Lets Lua handlers in every test call Destroy on an object.
        lua_register(state, "Destroy", Destroy);
    }
};

TEST_F(Lifetime, HandlerThatDestroysItsObjectEndsTheQueue)
{
    struct Case {
        const char* name;
        const char* queued;  // events queued before the update, in order
        const char* expected; // the log the handlers leave
    };
    // Traces: "Boom,Later,Later" logs B and both Laters are dropped; "Later,Boom" logs L then B;
    // Chain logs C and queues Boom then Later, Boom deletes the object, so only CB. No expected
    // log holds U, so the Update handler never runs in these cases.
    const Case cases[] = {
        {"first of several", "Boom,Later,Later", "B"},
        {"last queued", "Later,Boom", "LB"},
        {"queued by an earlier handler", "Chain", "CB"},
    };
    for (const Case& c : cases) {
        Run("log = ''");
        auto* object = new Object;
        object->SetName("Bomb");
        ASSERT_TRUE(object->AddEventHandler("Boom", "return function(self) log = log .. 'B'; Destroy(self) end"));
        ASSERT_TRUE(object->AddEventHandler("Later", "return function(self) log = log .. 'L' end"));
        ASSERT_TRUE(object->AddEventHandler("Update", "return function(self) log = log .. 'U' end"));
        ASSERT_TRUE(object->AddEventHandler("Chain",
            "return function(self) log = log .. 'C'; QueueOn(self, 'Boom'); QueueOn(self, 'Later') end"));
        // QueueOn(self, name) calls CallEvent on the object at that address, so a handler can
        // queue more events while the queue runs.
        lua_pushcfunction(state, [](lua_State* L) -> int {
            static_cast<Scriptable*>(Typeable::FromAddress(lua_touserdata(L, 1)))->CallEvent(lua_tostring(L, 2), Property());
            return 0;
        });
        lua_setglobal(state, "QueueOn");
        std::string queued = c.queued;
        // The bound uses <= so the piece after the last comma is taken. For "Later,Boom", start 0
        // gives "Later", start 6 finds no comma and gives "Boom", and start 11 ends the loop.
        for (size_t start = 0; start <= queued.size();) {
            size_t comma = queued.find(',', start);
            if (comma == std::string::npos)
                comma = queued.size();
            object->CallEvent(queued.substr(start, comma - start).c_str(), Property());
            start = comma + 1;
        }
        // Taken before the update because object dangles afterwards; only watch may be read then.
        const WeakRef<Object> watch(object);
        object->Update(0.1); // under AddressSanitizer a queue read after the delete stops here
        EXPECT_FALSE(watch) << c.name;
        EXPECT_EQ(GlobalText("log"), c.expected) << c.name;
    }
}

TEST_F(Lifetime, DestroyedClassLeavesItsInstancesWithoutAClass)
{
    ReusedAddress slot;
    Object* base = slot.Make<Object>();
    ASSERT_TRUE(base->AddEventHandler("Click", "return function() clicks = (clicks or 0) + 1 end"));
    Object door;
    ASSERT_TRUE(door.SetClass(base));
    door.ExecuteEvent("Click", Property());
    EXPECT_EQ(Global("clicks"), 1.0);

    // Deletes the class in place; door must drop its class and the inherited handler.
    slot.Destroy(base);
    EXPECT_EQ(door.GetClass(), nullptr);
    EXPECT_FALSE(door.HasEventHandler("Click"));
    // Must reach no handler; clicks staying at 1 is checked below.
    door.ExecuteEvent("Click", Property());

    // A new object where the class stood is not the class.
    Object* stranger = slot.Make<Object>();
    // Adds 100 if door still found its class by address.
    ASSERT_TRUE(stranger->AddEventHandler("Click", "return function() clicks = clicks + 100 end"));
    EXPECT_EQ(door.GetClass(), nullptr);
    door.ExecuteEvent("Click", Property());
    EXPECT_EQ(Global("clicks"), 1.0);
    slot.Destroy(stranger);
}

TEST_F(Lifetime, GlobalEventRegistrationsEndWithTheirObject)
{
    Scene scene;
    scene.SetActive(true);
    ReusedAddress slot;
    Object* listener = slot.Make<Object>();
    listener->SetParentScene(&scene);
    ASSERT_TRUE(listener->AddEventHandler("ProfileChanged", "return function() heard = (heard or 0) + 1 end"));
    game.GetGlobalEvents().RegisterHandlersOf(listener);
    game.CallGlobalEventNow("ProfileChanged", Property());
    EXPECT_EQ(Global("heard"), 1.0);

    slot.Destroy(listener);
    // Both the per-event count and the total must fall to zero once the listener is destroyed.
    EXPECT_EQ(game.GetGlobalEvents().CountFor("ProfileChanged"), 0u);
    EXPECT_EQ(game.GetGlobalEvents().Count(), 0u);

    // Same address, same handler, never registered: it hears nothing.
    Object* newcomer = slot.Make<Object>();
    newcomer->SetParentScene(&scene);
    ASSERT_TRUE(newcomer->AddEventHandler("ProfileChanged", "return function() heard = heard + 100 end"));
    game.CallGlobalEventNow("ProfileChanged", Property());
    // Neither the immediate nor the queued call may reach the newcomer, and nothing may be queued
    // on it.
    game.CallGlobalEvent("ProfileChanged", Property());
    EXPECT_EQ(Global("heard"), 1.0);
    EXPECT_TRUE(newcomer->GetReceivedEvents().empty());

    // Registering it counts it once; the dead entry is gone from the table itself.
    game.GetGlobalEvents().RegisterHandlersOf(newcomer);
    // After Prune, exactly one entry remains, the newcomer's; the old one is not counted alongside
    // it.
    game.GetGlobalEvents().Prune();
    EXPECT_EQ(game.GetGlobalEvents().CountFor("ProfileChanged"), 1u);
    game.CallGlobalEventNow("ProfileChanged", Property());
    // 1 + 100: the newcomer's handler ran exactly once.
    EXPECT_EQ(Global("heard"), 101.0);
    slot.Destroy(newcomer);
}

TEST_F(Lifetime, GlobalEventHandlerThatDestroysALaterReceiver)
{
    Scene scene;
    scene.SetActive(true);
    auto* first = new Object;
    auto* second = new Object;
    for (Object* object : {first, second})
        object->SetParentScene(&scene);
    // A light userdata holds only the address, which Destroy turns back into the object.
    lua_pushlightuserdata(state, second);
    lua_setglobal(state, "second");
    ASSERT_TRUE(first->AddEventHandler("ExitGame", "return function() Destroy(second) end"));
    ASSERT_TRUE(second->AddEventHandler("ExitGame", "return function() reached = true end"));
    game.RegisterGlobalEvent("ExitGame", first);
    game.RegisterGlobalEvent("ExitGame", second);
    game.CallGlobalEventNow("ExitGame", Property());
    lua_getglobal(state, "reached");
    // reached stays nil: the deleted second receiver is skipped during the same dispatch.
    EXPECT_TRUE(lua_isnil(state, -1));
    lua_pop(state, 1);
    // Only first's registration remains; first is freed by hand below.
    EXPECT_EQ(game.GetGlobalEvents().CountFor("ExitGame"), 1u);
    delete first;
}

TEST_F(Lifetime, ValueNamingADestroyedObjectReadsAsNone)
{
    ReusedAddress slot;
    Object* target = slot.Make<Object>();
    target->SetName("Target");
    Property value(static_cast<Scriptable*>(target));
    Property copy = value;
    EXPECT_EQ(copy.GetObject(), target);
    slot.Destroy(target);
    // Other stands at the same address; neither value may name it.
    Object* other = slot.Make<Object>();
    other->SetName("Other");
    for (const Property* p : {&value, &copy}) {
        EXPECT_EQ(p->GetObject(), nullptr);
        // A dead object reads as an empty string and pushes as nil to Lua.
        EXPECT_EQ(p->ToString(), "");
        Lua::PushProperty(state, *p);
        EXPECT_TRUE(lua_isnil(state, -1));
        lua_pop(state, 1);
    }
    slot.Destroy(other);
}

TEST(Timers, NotANumberNeverRuns)
{
    Object object;
    object.SetTimer(2, std::numeric_limits<double>::quiet_NaN());
    // A NaN duration reads back as zero.
    EXPECT_EQ(object.GetTimer(2), 0.0);
    for (double seconds : {-1.0, 0.0, std::numeric_limits<double>::quiet_NaN()}) {
        object.SetTimer(5, seconds);
        // Clearing first makes IsDirty reflect only this update.
        object.ClearDirty();
        object.UpdateTimers(0.1);
        EXPECT_FALSE(object.IsDirty()) << seconds;
        EXPECT_TRUE(object.GetReceivedEvents().empty()) << seconds;
    }
}

TEST(WeakRefs, SerialsTellInstancesApart)
{
    ReusedAddress slot;
    Object* first = slot.Make<Object>();
    WeakRef<Object> ref(first);
    WeakRef<Scriptable> asBase(first);
    EXPECT_EQ(ref.Get(), first);
    EXPECT_TRUE(ref.Is(first));
    const uint64_t serial = first->GetSerial();
    slot.Destroy(first);
    Object* second = slot.Make<Object>();
    // Confirms the address was reused, without which the checks below would prove nothing.
    ASSERT_EQ(static_cast<void*>(second), static_cast<void*>(first));
    EXPECT_NE(second->GetSerial(), serial);
    EXPECT_EQ(ref.Get(), nullptr);
    EXPECT_EQ(asBase.Get(), nullptr);
    EXPECT_FALSE(ref.Is(second));
    // The reference still counts as set although its target is gone.
    EXPECT_TRUE(ref.IsSet());
    // Scripts, which hold only the address, still find the object that stands there now.
    EXPECT_TRUE(Typeable::IsLive(second));
    slot.Destroy(second);
    // A default WeakRef gives null.
    EXPECT_FALSE(WeakRef<Object>().Get());
}

} // namespace
} // namespace QOR
