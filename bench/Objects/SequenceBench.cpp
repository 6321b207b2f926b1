#include "AllocationCount.h"
#include "Foundation/Lua/LuaHost.h"
#include "Objects/Object.h"
#include "Objects/Sequence.h"
#include "Records/CompiledCode.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace QOR {
namespace {

constexpr int kPoints = 1000;
constexpr const char* kCode = "return function(self, arg) steps = steps + 1 end";

// One sequence step as a script's AdvanceSequence takes it: the point's code loaded and called with
// the object, the next point awaited and announced ("SequencePoint", which this object does not
// handle). Beside it, in the same iterations, the limit: a bare lua_pcall of the same function
// loaded once; and the load and call that every step must do, since points keep compiled code.
void SequenceStep(benchmark::State& state)
{
    CreateMainLuaState();
    LuaHost& host = MainLuaHost();
    lua_State* L = host.State();
    host.RunScriptString("steps = 0");
    const ScriptCode code = CompileScriptCode(kCode);

    Object actor;
    actor.SetName("Actor");
    Sequence sequence;
    sequence.Name = Symbol::Intern("loop");
    sequence.Owner = &actor;
    for (int i = 0; i < kPoints; ++i) {
        SequencePoint point;
        point.Type = TimeEvents::Pause;
        point.Code = code;
        sequence.Points.push_back(point);
    }
    actor.MutableSequences().push_back(sequence);
    actor.StartSequence("loop");

    host.LoadScriptCode(code); // the bare call's function, below everything else on the stack
    const int function = lua_gettop(L);

    const Bench::CountAllocations counting;
    double engineSeconds = 0.0;
    double bareSeconds = 0.0;
    double loadSeconds = 0.0;
    uint64_t allocations = 0;
    for (auto _ : state) {
        if (!actor.IsSequenceStarted()) {
            state.PauseTiming();
            actor.MutableReceivedEvents().clear(); // "SequenceEnd" waits for an update that never comes
            actor.StartSequence("loop");
            state.ResumeTiming();
        }
        const uint64_t before = Bench::CppAllocations();
        const auto start = std::chrono::steady_clock::now();
        actor.AdvanceSequence();
        const auto engineEnd = std::chrono::steady_clock::now();
        allocations += Bench::CppAllocations() - before;

        lua_pushvalue(L, function);
        lua_pushlightuserdata(L, static_cast<Scriptable*>(&actor));
        lua_pushnil(L);
        lua_pcall(L, 2, 0, 0);
        const auto bareEnd = std::chrono::steady_clock::now();

        host.RunScriptCode(static_cast<Scriptable*>(&actor), code);
        lua_settop(L, function);
        const auto loadEnd = std::chrono::steady_clock::now();

        engineSeconds += std::chrono::duration<double>(engineEnd - start).count();
        bareSeconds += std::chrono::duration<double>(bareEnd - engineEnd).count();
        loadSeconds += std::chrono::duration<double>(loadEnd - bareEnd).count();
    }
    const double steps = double(state.iterations());
    state.counters["engine_ns_per_step"] = engineSeconds * 1e9 / steps;
    state.counters["bare_pcall_ns"] = bareSeconds * 1e9 / steps;
    state.counters["load_and_call_ns"] = loadSeconds * 1e9 / steps;
    state.counters["ratio"] = bareSeconds > 0.0 ? engineSeconds / bareSeconds : 0.0;
    state.counters["ratio_to_load_and_call"] = loadSeconds > 0.0 ? engineSeconds / loadSeconds : 0.0;
    state.counters["engine_allocs_per_step"] = double(allocations) / steps;
    lua_settop(L, 0);
    actor.MutableSequences().clear();
    CloseMainLuaHost();
}
BENCHMARK(SequenceStep);

// 1,000 objects whose current sequences wait on a Time point: the per-frame cost of a waiting
// sequence (no script runs).
void SequenceWaitingFrame(benchmark::State& state)
{
    std::vector<std::unique_ptr<Object>> objects;
    for (int i = 0; i < 1000; ++i) {
        auto object = std::make_unique<Object>();
        Sequence sequence;
        sequence.Name = Symbol::Intern("wait");
        sequence.Owner = object.get();
        SequencePoint point;
        point.Type = TimeEvents::Time;
        point.Arg0 = Property(1e9);
        sequence.Points.push_back(point);
        object->MutableSequences().push_back(sequence);
        object->MutableSequences().back().Owner = object.get();
        object->StartSequence("wait");
        objects.push_back(std::move(object));
    }
    const Bench::CountAllocations counting;
    const uint64_t before = Bench::CppAllocations();
    for (auto _ : state) {
        for (const auto& object : objects)
            object->MutableSequences()[0].Update(1.0 / 60.0);
    }
    state.counters["ns_per_sequence"] = benchmark::Counter(double(objects.size()) * double(state.iterations()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_frame"] = double(Bench::CppAllocations() - before) / double(state.iterations());
}
BENCHMARK(SequenceWaitingFrame)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace QOR
