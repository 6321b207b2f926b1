#include "Foundation/Lua/LuaHost.h"
#include "Graphics/AnimationList.h"
#include "Objects/Object.h"
#include "Objects/Scene.h"
#include "Scripting/ObjectFunctions.h"
#include "Scripting/TimedCall.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace QOR {
namespace {

// A typical script frame: every object reads and moves its position, reads and sets its alpha and
// asks for its animation's frame. The plain limit does the same through bare C functions that
// read their arguments with the Lua API alone and trust them; its point results are built the same
// way (a new table with the point metatable), since that is what scripts receive.
constexpr int kObjects = 1000;
constexpr int kCallsPerObject = 5;

Object* Self(lua_State* state)
{
    return static_cast<Object*>(lua_touserdata(state, 1));
}

int PlainGetPosition(lua_State* state)
{
    const Point position = Self(state)->GetPosition();
    lua_createtable(state, 2, 0);
    lua_getglobal(state, "PointMetatable");
    lua_setmetatable(state, -2);
    lua_pushnumber(state, position.x);
    lua_rawseti(state, -2, 1);
    lua_pushnumber(state, position.y);
    lua_rawseti(state, -2, 2);
    return 1;
}

int PlainSetPosition(lua_State* state)
{
    lua_rawgeti(state, 2, 1);
    lua_rawgeti(state, 2, 2);
    Self(state)->SetPosition({float(lua_tonumber(state, -2)), float(lua_tonumber(state, -1))});
    return 0;
}

int PlainGetAlpha(lua_State* state)
{
    lua_pushnumber(state, Self(state)->GetAlpha());
    return 1;
}

int PlainSetAlpha(lua_State* state)
{
    Self(state)->SetAlpha(float(lua_tonumber(state, 2)));
    return 0;
}

int PlainGetAnimationFrame(lua_State* state)
{
    lua_pushnumber(state, Self(state)->GetAnimationFrame(lua_tostring(state, 2)));
    return 1;
}

const luaL_Reg kPlainFunctions[] = {
    {"GetPosition", PlainGetPosition},
    {"SetPosition", PlainSetPosition},
    {"GetAlpha", PlainGetAlpha},
    {"SetAlpha", PlainSetAlpha},
    {"GetAnimationFrame", PlainGetAnimationFrame},
    {nullptr, nullptr},
};

// One frame of the script over the objects in the global list, calling through table `T`.
const char* const kFrameSource = "return function(T)\n"
                                 "  local objects = objects\n"
                                 "  local GetPosition, SetPosition = T.GetPosition, T.SetPosition\n"
                                 "  local GetAlpha, SetAlpha, GetAnimationFrame = T.GetAlpha, T.SetAlpha, T.GetAnimationFrame\n"
                                 "  for i = 1, #objects do\n"
                                 "    local o = objects[i]\n"
                                 "    local p = GetPosition(o)\n"
                                 "    p[1] = p[1] + 1\n"
                                 "    SetPosition(o, p)\n"
                                 "    SetAlpha(o, GetAlpha(o) * 0.5 + 0.25)\n"
                                 "    GetAnimationFrame(o, 'walk')\n"
                                 "  end\n"
                                 "end";

void ObjectTableScriptFrame(benchmark::State& run)
{
    CreateMainLuaState();
    lua_State* state = MainLuaHost().State();
    luaL_dostring(state, "PointMetatable = {}");
    lua_newtable(state);
    lua_setglobal(state, "Object");
    MainLuaHost().RegisterFunctions("Object", Scripting::kObjectFunctions);

    // The scene owns the objects; each has an animation list with a "walk" of four frames.
    Scene scene;
    scene.SetName("Bench");
    lua_createtable(state, kObjects, 0);
    for (int i = 0; i < kObjects; ++i) {
        auto made = std::make_unique<Object>();
        made->SetName(std::string(1, 'O') += std::to_string(i));
        auto list = std::make_unique<AnimationList>();
        Animation walk;
        walk.Name = Symbol::Intern("walk");
        walk.Frames.resize(4);
        list->AddAnimation(std::move(walk));
        made->SetGraphic(GraphicTypes::AnimationList, std::move(list));
        lua_pushlightuserdata(state, scene.AddObject(std::move(made)));
        lua_rawseti(state, -2, i + 1);
    }
    lua_setglobal(state, "objects");

    luaL_dostring(state, kFrameSource);
    const int frame = lua_gettop(state);
    lua_getglobal(state, "Object");
    const int engineTable = lua_gettop(state);
    lua_newtable(state);
    luaL_setfuncs(state, kPlainFunctions, 0);
    const int plainTable = lua_gettop(state);

    // Both in turn in every iteration, so that the ratio compares like with like on a machine
    // whose load changes.
    double engineSeconds = 0.0;
    double plainSeconds = 0.0;
    for (auto _ : run) {
        engineSeconds += Bench::TimeCall(state, frame, engineTable);
        plainSeconds += Bench::TimeCall(state, frame, plainTable);
    }
    const double calls = double(run.iterations()) * kObjects * kCallsPerObject;
    run.counters["engine_ns_per_call"] = engineSeconds * 1e9 / calls;
    run.counters["plain_ns_per_call"] = plainSeconds * 1e9 / calls;
    run.counters["engine_us_per_frame"] = engineSeconds * 1e6 / double(run.iterations());
    run.counters["ratio_to_plain"] = plainSeconds > 0.0 ? engineSeconds / plainSeconds : 0.0;
    lua_settop(state, 0);
    CloseMainLuaHost();
}
BENCHMARK(ObjectTableScriptFrame)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace QOR
