#include "Foundation/Lua/LuaHost.h"
#include "Game/Game.h"
#include "Progress/ProgressLayer.h"
#include "Progress/TaskList.h"
#include "Progress/TaskListNode.h"
#include "Scripting/TaskListFunctions.h"
#include "Scripting/TimedCall.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace QOR {
namespace {

// A task tree of 20 chapters of 10 tasks of 10 steps; the lookups name the last step of the last task
// of the last chapter, the longest walk the tree has.
constexpr int kChapters = 20;
constexpr int kTasks = 10;
constexpr int kSteps = 10;
constexpr int kCalls = 10000;
const char* const kPath = "'Chapter19/Task9/Step9'";

std::unique_ptr<TaskListNode> Node(const std::string& id)
{
    auto node = std::make_unique<TaskListNode>();
    node->SetID(id);
    return node;
}

// The plain limit: the same lookup and the same result from a bare C function registered with
// lua_register, reading its argument with the Lua API alone.
int PlainGetState(lua_State* state)
{
    const TaskList& tasks = ProgressLayer::Of(*CurrentGame)->Tasks();
    const TaskListNode* node = tasks.Find(lua_tostring(state, 1));
    lua_pushnumber(state, node != nullptr ? node->GetState() : 0);
    return 1;
}

// TaskList.GetState with the node named by its path, from Lua, beside the plain function.
void TaskLookupByPath(benchmark::State& run)
{
    CreateMainLuaState();
    lua_State* state = MainLuaHost().State();
    {
        Game game;
        CurrentGame = &game;
        TaskList& tasks = ProgressLayer::InstallInto(game).Tasks();
        for (int c = 0; c < kChapters; ++c) {
            TaskListNode* chapter = tasks.AddRoot(Node("Chapter" + std::to_string(c)));
            for (int t = 0; t < kTasks; ++t) {
                TaskListNode* task = chapter->AddChild(Node("Task" + std::to_string(t)));
                for (int s = 0; s < kSteps; ++s)
                    task->AddChild(Node("Step" + std::to_string(s)));
            }
        }
        lua_newtable(state);
        lua_setglobal(state, "TaskList");
        MainLuaHost().RegisterFunctions("TaskList", Scripting::kTaskListFunctions);
        lua_register(state, "PlainGetState", PlainGetState);
        const auto loop = [](const char* function) {
            return std::string("return function() local f = ") + function + " for i = 1, " + std::to_string(kCalls) +
                " do f(" + kPath + ") end end";
        };
        luaL_dostring(state, loop("TaskList.GetState").c_str());
        luaL_dostring(state, loop("PlainGetState").c_str());

        // Both in turn in every iteration, so that the ratio compares like with like on a machine
        // whose load changes.
        double engineSeconds = 0.0;
        double plainSeconds = 0.0;
        for (auto _ : run) {
            engineSeconds += Bench::TimeCall(state, 1);
            plainSeconds += Bench::TimeCall(state, 2);
        }
        const double calls = double(run.iterations()) * kCalls;
        run.counters["engine_lookups_per_s"] = engineSeconds > 0.0 ? calls / engineSeconds : 0.0;
        run.counters["plain_lookups_per_s"] = plainSeconds > 0.0 ? calls / plainSeconds : 0.0;
        run.counters["ratio_to_plain"] = plainSeconds > 0.0 ? engineSeconds / plainSeconds : 0.0;
        lua_settop(state, 0);
        CurrentGame = nullptr;
    }
    CloseMainLuaHost();
}
BENCHMARK(TaskLookupByPath)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace QOR
