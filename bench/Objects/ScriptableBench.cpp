#include "AllocationCount.h"
#include "Foundation/Lua/LuaHost.h"
#include "Foundation/Lua/LuaObjectArgs.h"
#include "Foundation/Lua/Property.h"
#include "Objects/Object.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace QOR {
namespace {

// Lua's own allocations go through the state's allocator, counted here.
struct CountingAllocator {
    lua_Alloc inner = nullptr;
    void* innerData = nullptr;
    uint64_t allocations = 0;
};

void* CountingAlloc(void* data, void* block, size_t oldSize, size_t newSize)
{
    auto* counter = static_cast<CountingAllocator*>(data);
    if (newSize > 0 && (block == nullptr || newSize > oldSize))
        ++counter->allocations;
    return counter->inner(counter->innerData, block, oldSize, newSize);
}

// 1,000 objects, each with a class chain three deep, each class holding ten handlers; "Update"
// sits on the last class, so every lookup walks the whole chain.
struct Scene1000 {
    std::vector<std::unique_ptr<Object>> classes;
    std::vector<std::unique_ptr<Object>> objects;
    CountingAllocator luaCounter;

    // Lua's allocations are counted only for the benchmark that reports them: the counting
    // allocator costs every other figure a sixth.
    explicit Scene1000(bool countLuaAllocations = false)
    {
        CreateMainLuaState();
        lua_State* state = MainLuaHost().State();
        if (countLuaAllocations) {
            luaCounter.inner = lua_getallocf(state, &luaCounter.innerData);
            lua_setallocf(state, CountingAlloc, &luaCounter);
        }

        const int kChains = 10;
        for (int chain = 0; chain < kChains; ++chain) {
            Object* child = nullptr;
            for (int depth = 0; depth < 3; ++depth) {
                auto cls = std::make_unique<Object>();
                cls->SetName("Class" + std::to_string(chain) + "_" + std::to_string(depth));
                for (int h = 0; h < 9; ++h)
                    cls->AddEventHandler(("Event" + std::to_string(depth * 10 + h)).c_str(), "return function() end");
                std::string last = depth == 2 ? "Update" : "Other" + std::to_string(depth);
                cls->AddEventHandler(last.c_str(), "return function(self, dt) frameTime = dt end");
                if (child)
                    child->SetClass(cls.get());
                child = cls.get();
                classes.push_back(std::move(cls));
            }
        }
        for (int i = 0; i < 1000; ++i) {
            auto object = std::make_unique<Object>();
            object->SetName("Object" + std::to_string(i));
            object->SetClass(classes[size_t(i % kChains) * 3].get());
            objects.push_back(std::move(object));
        }
    }
    ~Scene1000()
    {
        objects.clear();
        classes.clear();
        CloseMainLuaHost();
    }
};

void ScriptableUpdateFrame(benchmark::State& state)
{
    Scene1000 scene(true);
    Bench::CountAllocations counting;
    uint64_t cppBefore = Bench::CppAllocations();
    uint64_t luaBefore = scene.luaCounter.allocations;
    for (auto _ : state) {
        for (auto& object : scene.objects)
            object->Update(0.016);
    }
    double frames = double(state.iterations());
    state.counters["per_object"] = benchmark::Counter(double(scene.objects.size()) * frames,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["cpp_allocs_per_frame"] = double(Bench::CppAllocations() - cppBefore) / frames;
    state.counters["lua_allocs_per_frame"] = double(scene.luaCounter.allocations - luaBefore) / frames;
}
BENCHMARK(ScriptableUpdateFrame)->Unit(benchmark::kMillisecond);

// The parts of one object's "Update": finding the handler up the class chain, then loading and
// calling its chunk, against calling a function loaded once; the difference is the load.
void ScriptableHandlerLookup(benchmark::State& state)
{
    Scene1000 scene;
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(scene.objects[i]->FindEventHandler("Update"));
        i = (i + 1) % scene.objects.size();
    }
}
BENCHMARK(ScriptableHandlerLookup);

// Loads are not timed alone: lua_load never steps the collector, so a loop of bare loads grows the
// heap by every discarded closure and times the fresh pages it touches (several microseconds a
// load), not the load. In the engine the call after each load steps the collector.
void ScriptableChunkLoadAndCall(benchmark::State& state)
{
    Scene1000 scene;
    LuaHost& host = MainLuaHost();
    lua_State* L = host.State();
    Object* object = scene.objects[0].get();
    const ScriptCode& code = object->FindEventHandler("Update")->code;
    const Property argument(0.016);
    for (auto _ : state) {
        host.RunScriptCode(object, code, [&] { Lua::PushProperty(L, argument); });
        lua_settop(L, 0);
    }
    state.counters["lua_kb"] = lua_gc(L, LUA_GCCOUNT, 0);
}
BENCHMARK(ScriptableChunkLoadAndCall);

void ScriptableHandlerCall(benchmark::State& state)
{
    Scene1000 scene;
    LuaHost& host = MainLuaHost();
    lua_State* L = host.State();
    host.LoadScriptCode(scene.objects[0]->FindEventHandler("Update")->code);
    const Property argument(0.016);
    for (auto _ : state) {
        lua_pushvalue(L, -1);
        lua_pushlightuserdata(L, scene.objects[0].get());
        Lua::PushProperty(L, argument);
        host.ProtectedCall(2);
        lua_settop(L, 1);
    }
    lua_settop(L, 0);
}
BENCHMARK(ScriptableHandlerCall);

void PropertyCopy(benchmark::State& state)
{
    Property source("a property text that does not fit the small buffer");
    source.SetName(Symbol::Intern("label"));
    for (auto _ : state) {
        Property copy(source);
        benchmark::DoNotOptimize(copy);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(PropertyCopy);

void PropertyAssignScalar(benchmark::State& state)
{
    Property target("old text");
    const Property values[2] = {Property(1.5), Property(Point{1.0f, 2.0f})};
    size_t i = 0;
    for (auto _ : state) {
        target = values[i++ & 1];
        benchmark::DoNotOptimize(target);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(PropertyAssignScalar);

void PropertyAssignText(benchmark::State& state)
{
    Property target("old text");
    const Property value("a property text that does not fit the small buffer");
    for (auto _ : state) {
        target = value;
        benchmark::DoNotOptimize(target);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(PropertyAssignText);

} // namespace
} // namespace QOR
