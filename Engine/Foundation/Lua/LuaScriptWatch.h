#pragma once

#include "Platform/QuitWatch.h"

#include <lua.hpp>

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace QOR {

// The engine's hook on a Lua state, the only one it has (scripts cannot set hooks, LuaDebugGuard.h):
// every few thousand instructions of any of its threads it checks whether scripts must stop, and
// then raises an error at every instruction until they have, so that no pcall loop can swallow it.
// Scripts stop when the code run under an instruction budget has spent it, and when the game is
// quitting while a script is stuck (InterruptScripts). Main thread only, but InterruptScripts and
// RequestBusyScriptPoll, which any thread may call.
void WatchScripts(lua_State* state);

// Instructions between two looks of the hook.
inline constexpr int kInstructionsPerScriptCheck = 10000;
// The same under a bounded budget: every instruction. A single one may copy a million values,
// convert a number of megabytes of digits, or compare two strings of many megabytes byte by byte
// (those holding zero bytes, compared in pieces between them, take tens of milliseconds), none of
// it charged; a hundred of them between two looks would run seconds past the time allowed. The
// code a budget limits is a save's, which runs for microseconds.
inline constexpr int kInstructionsPerBoundedCheck = 1;

// Code that saved games bring runs under this budget while the save is read: more than any real
// game's code needs there, and a few seconds at most. Tools that read many saves (fuzzing) lower it.
inline constexpr uint64_t kSavedCodeInstructionBudget = 100000000;
// And at most this much processor time of its own (CallScript), so that neither reading the save,
// compiling its code, a slow disk, a box nor a loaded machine counts: a loop that raises and catches
// an error at every turn, or that yields and resumes, costs far more per instruction than plain
// code. A real save's code only makes its handlers, in microseconds each.
inline constexpr uint64_t kSavedCodeMillisecondBudget = 3000;
uint64_t SavedCodeInstructionBudget();
void SetSavedCodeInstructionBudget(uint64_t instructions);
uint64_t SavedCodeMillisecondBudget();
void SetSavedCodeMillisecondBudget(uint64_t milliseconds);

// Work a C function does for a script without running a Lua instruction (a load's reader that is
// itself a C function, called over and over; a library function that loops or matches a pattern),
// charged to the innermost budget as `instructions`, before the work is done.
// The script is stopped as the hook stops it, with the same error, once the budget is spent (its
// time included) or the game is quitting. Called from a C function that Lua called.
void ChargeScriptWork(lua_State* state, uint64_t instructions);

// Whether the innermost budget limits anything (a save's code runs under it): only then do the
// library functions estimate and charge their work, which otherwise costs nothing to count.
bool ScriptBudgetBounded();

// Charges `bytes` of Lua heap growth to a bounded budget (a few instructions a byte), and says whether the allocation may go
// ahead: once the budget is spent, only small ones do (Lua's error messages), and the running
// thread stops at its next instruction. Called by the Lua allocator while a script runs.
bool ChargeScriptAllocation(size_t bytes);

// Whether a script call (CallScript) is in progress: only there may an allocation fail, since Lua
// raises the failure into that call instead of ending the process.
bool InsideScriptCall();

// While it lives, `thread` is the Lua thread that runs (a coroutine being resumed), and it is
// watched as the budget in force asks.
class RunningScriptThread {
public:
    explicit RunningScriptThread(lua_State* thread);
    ~RunningScriptThread();
    RunningScriptThread(const RunningScriptThread&) = delete;
    RunningScriptThread& operator=(const RunningScriptThread&) = delete;

private:
    lua_State* outer_;
};

namespace ScriptWatchDetail {
// Main thread only, as every Lua state, but `interrupted`, which any thread may set. Inline, so that
// a script call in ordinary times (no bounded budget, no stop) costs a few loads and stores.
inline std::atomic<bool> interrupted{false};
// Whether the innermost budget limits anything.
inline bool budgetBounded = false;
// Script calls in progress, and the thread that runs now (the state called, or a coroutine): set
// only for the time the thread runs, so that it never names a thread that is gone.
inline int scriptCallDepth = 0;
inline lua_State* runningThread = nullptr;

// CallScript under a bounded budget or a stop: the called thread's hook set as they ask, the
// budget's clock running.
int CallWatchedScript(lua_State* state, int argumentCount, int resultCount, int handler);

// The running thread and the depth for the life of a script call.
class ScriptCallScope {
public:
    explicit ScriptCallScope(lua_State* state) : outer_(runningThread)
    {
        runningThread = state;
        ++scriptCallDepth;
    }
    ~ScriptCallScope()
    {
        --scriptCallDepth;
        runningThread = outer_;
    }
    ScriptCallScope(const ScriptCallScope&) = delete;
    ScriptCallScope& operator=(const ScriptCallScope&) = delete;

private:
    lua_State* outer_;
};
} // namespace ScriptWatchDetail

// lua_pcall for every call of the engine into a script: while it runs, the quit watch knows the
// main thread is in a script (Platform/QuitWatch.h), and a timed budget counts its time. Without a
// bounded budget or a stop, no hook is set and no clock read: a few loads and stores besides.
// The first call under a bounded budget pauses the state's collector until that budget ends: a
// collection cycle is one step that nothing stops or charges, and a save's code can make it take
// seconds (weak-keyed tables chained against the order the collector visits them cost it the square
// of their number). The heap meanwhile grows only by what the budget charges.
inline int CallScript(lua_State* state, int argumentCount, int resultCount, int handler)
{
    using namespace ScriptWatchDetail;
    if (budgetBounded || interrupted.load(std::memory_order_relaxed))
        return CallWatchedScript(state, argumentCount, resultCount, handler);
    const Platform::MainThreadActivity inScript(Platform::MainThreadWork::Script);
    const ScriptCallScope call(state);
    return lua_pcall(state, argumentCount, resultCount, handler);
}

// While it lives, the Lua heap grows for the engine's own work even inside a script call: no budget
// pays for that work and none refuses it (a refused save's changes put back, LuaStateSnapshot.h).
// The work runs no Lua instruction.
class EngineHeapWork {
public:
    EngineHeapWork() : depth_(ScriptWatchDetail::scriptCallDepth) { ScriptWatchDetail::scriptCallDepth = 0; }
    ~EngineHeapWork() { ScriptWatchDetail::scriptCallDepth = depth_; }
    EngineHeapWork(const EngineHeapWork&) = delete;
    EngineHeapWork& operator=(const EngineHeapWork&) = delete;

private:
    int depth_;
};

// Whether a bounded budget keeps the collector of `state` paused (collectgarbage then collects
// nothing, and tells the script the collector runs).
bool CollectorPausedByBudget(lua_State* state);
// Called before `state` (a main thread) closes: a budget that paused its collector forgets it.
void ForgetPausedCollector(lua_State* state);

// While it lives, the code run in watched states may run about `instructions` Lua instructions;
// past them every instruction raises "instruction budget spent". Main thread only. Budgets nest:
// the innermost one counts, and the one around it counts on when it ends.
class ScriptInstructionBudget {
public:
    // With `milliseconds` not 0, the budget is also spent once scripts have run that long under it:
    // the main thread's processor time inside CallScript, not the time it waited there.
    explicit ScriptInstructionBudget(uint64_t instructions, uint64_t milliseconds = 0);
    ~ScriptInstructionBudget();
    ScriptInstructionBudget(const ScriptInstructionBudget&) = delete;
    ScriptInstructionBudget& operator=(const ScriptInstructionBudget&) = delete;

    // Whether the code run so far under this budget ran out of it.
    bool Spent() const;
    // Whether it limits anything: a budget of UINT64_MAX instructions and no time does not.
    bool Bounded() const;

private:
    friend struct ScriptWatchAccess;
    uint64_t remaining_;
    // Processor time of the main thread (Platform/ThreadTime.h), which stands still while it waits.
    int64_t timeLeftNs_;
    // While a script call under this budget runs: the thread's processor time when it began.
    uint64_t runningSinceNs_ = 0;
    // The wall clock (Platform::MonotonicTimeNs) before which the processor time need not be read.
    uint64_t noReadingBeforeNs_ = 0;
    bool running_ = false;
    bool timed_;
    // A budget of every instruction and no time (the game's own content read meanwhile) is never spent.
    bool bounded_;
    bool spent_ = false;
    ScriptInstructionBudget* outer_;
};

// Makes every running and later script raise "the game is quitting" at its next look, until
// called with false.
void InterruptScripts(bool on);
bool ScriptsInterrupted();

// Whether scripts are being stopped now (the innermost budget is spent, or scripts are interrupted):
// an error that ends a script then is the watch's own, which callers report as such rather than as
// a fault of the script.
bool ScriptStoppedByWatch();

// The main thread has been inside scripts for long: at its next look the hook calls the poll set
// here (the application looks for a quit request that only the main thread can see).
void SetBusyScriptPoll(void (*poll)());
void RequestBusyScriptPoll();

} // namespace QOR
