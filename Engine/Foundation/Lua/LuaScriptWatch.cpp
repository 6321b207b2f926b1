#include "Foundation/Lua/LuaScriptWatch.h"

#include "Platform/QuitWatch.h"
#include "Platform/ThreadTime.h"

#include <lua.hpp>

#include <algorithm>
#include <atomic>
#include <cstdint>

namespace QOR {
namespace {

using ScriptWatchDetail::budgetBounded;
using ScriptWatchDetail::interrupted;
using ScriptWatchDetail::runningThread;
using ScriptWatchDetail::scriptCallDepth;

std::atomic<bool> pollRequested{false};
void (*busyPoll)() = nullptr;
uint64_t savedCodeBudget = kSavedCodeInstructionBudget;
uint64_t savedCodeMilliseconds = kSavedCodeMillisecondBudget;

// The innermost budget alive; main thread only, like every Lua state.
ScriptInstructionBudget* currentBudget = nullptr;

// The main thread of the state whose collector a bounded budget paused, and that budget.
lua_State* pausedCollector = nullptr;
const ScriptInstructionBudget* pausingBudget = nullptr;

lua_State* MainThreadOf(lua_State* state)
{
    if (lua_checkstack(state, 1) == 0)
        return nullptr;
    lua_rawgeti(state, LUA_REGISTRYINDEX, LUA_RIDX_MAINTHREAD);
    lua_State* main = lua_tothread(state, -1);
    lua_pop(state, 1);
    return main;
}

// What a byte of heap growth costs: filling fresh memory (its pages faulted in, then collected)
// takes about as long for a few bytes as an instruction takes.
constexpr uint64_t kInstructionsPerAllocatedByte = 4;

// Past a spent budget, allocations of this size are refused: they would only feed work that the
// stop is about to end, and refused small ones would cost a full collection each.
constexpr size_t kRefusedAfterSpending = 64 * 1024;

constexpr const char* kBudgetMessage = "instruction budget spent";
constexpr const char* kInterruptMessage = "the game is quitting";

void Look(lua_State* state, lua_Debug*);

bool Bounded()
{
    return budgetBounded;
}

// From the first instruction after a stop until the scripts have unwound, the hook looks at every
// instruction: a script that catches the error cannot run a single one more. The count is set
// only when it changes, since setting it starts it anew: a coroutine resumed over and over would
// otherwise never reach it.
void LookAtEveryInstruction(lua_State* state, bool every)
{
    const int count = every ? 1 : Bounded() ? kInstructionsPerBoundedCheck : kInstructionsPerScriptCheck;
    if (lua_gethookcount(state) != count || lua_gethook(state) != Look)
        lua_sethook(state, Look, LUA_MASKCOUNT, count);
}

} // namespace

// Counts for the budget and stops the script when it must; a friend of the budget's count.
struct ScriptWatchAccess {
    static bool TimeSpent(ScriptInstructionBudget& budget)
    {
        if (budget.timeLeftNs_ <= 0)
            return true;
        if (!budget.running_)
            return false;
        // The processor time grows no faster than the wall clock: until the wall clock has moved on
        // by the time that was left at the last reading, the budget cannot be spent, and the slower
        // clock need not be read.
        const uint64_t now = Platform::MonotonicTimeNs();
        if (now < budget.noReadingBeforeNs_)
            return false;
        const int64_t used = int64_t(Platform::ThreadCpuTimeNs() - budget.runningSinceNs_);
        if (used >= budget.timeLeftNs_)
            return true;
        budget.noReadingBeforeNs_ = now + uint64_t(budget.timeLeftNs_ - used);
        return false;
    }

    static bool Charge(uint64_t instructions)
    {
        ScriptInstructionBudget* budget = currentBudget;
        if (budget == nullptr || !budget->bounded_)
            return false;
        if (budget->spent_ || budget->remaining_ <= uint64_t(instructions) || (budget->timed_ && TimeSpent(*budget))) {
            budget->remaining_ = 0;
            budget->spent_ = true;
            return true;
        }
        budget->remaining_ -= instructions;
        return false;
    }

    // Heap growth is charged by its bytes, without a look at the clock: allocations are many and small.
    static bool ChargeAllocation(size_t bytes)
    {
        ScriptInstructionBudget* budget = currentBudget;
        if (budget == nullptr || !budget->bounded_)
            return true;
        if (!budget->spent_) {
            const uint64_t cost = bytes < UINT64_MAX / kInstructionsPerAllocatedByte ? bytes * kInstructionsPerAllocatedByte : UINT64_MAX;
            if (budget->remaining_ > cost) {
                budget->remaining_ -= cost;
                return true;
            }
            budget->remaining_ = 0;
            budget->spent_ = true;
            if (runningThread != nullptr)
                LookAtEveryInstruction(runningThread, true);
        }
        return bytes < kRefusedAfterSpending;
    }

    // The outermost script call under a timed budget starts its clock and stops it; a call nested
    // in it (a script that makes the engine run another) is already counted.
    static ScriptInstructionBudget* StartClock()
    {
        ScriptInstructionBudget* budget = currentBudget;
        if (budget == nullptr || !budget->timed_ || budget->running_)
            return nullptr;
        budget->running_ = true;
        budget->runningSinceNs_ = Platform::ThreadCpuTimeNs();
        return budget;
    }

    // Once per budget and state: a collector the scripts stopped themselves is left as it is.
    static void PauseCollector(lua_State* state)
    {
        const ScriptInstructionBudget* budget = currentBudget;
        if (budget == nullptr || !budget->bounded_ || pausedCollector != nullptr || lua_gc(state, LUA_GCISRUNNING, 0) == 0)
            return;
        lua_State* main = MainThreadOf(state);
        if (main == nullptr)
            return;
        lua_gc(state, LUA_GCSTOP, 0);
        pausedCollector = main;
        pausingBudget = budget;
    }

    static void StopClock(ScriptInstructionBudget* budget)
    {
        if (budget == nullptr)
            return;
        budget->running_ = false;
        budget->timeLeftNs_ -= int64_t(Platform::ThreadCpuTimeNs() - budget->runningSinceNs_);
    }
};

namespace {

void Look(lua_State* state, lua_Debug*)
{
    const int counted = lua_gethookcount(state);
    if (pollRequested.exchange(false, std::memory_order_relaxed) && busyPoll != nullptr)
        busyPoll();
    const bool spent = ScriptWatchAccess::Charge(counted);
    const bool stop = spent || interrupted.load(std::memory_order_relaxed);
    LookAtEveryInstruction(state, stop);
    if (!stop)
        return;
    luaL_error(state, "%s", spent ? kBudgetMessage : kInterruptMessage);
}

// A thread made before the budget began is watched from its first instruction under it. With no
// bounded budget and no stop, the count wanted is the longest: a thread left with a shorter one (by
// a budget or a stop now over) looks once more, sooner, and its look puts it right, so the hook is
// left alone in those ordinary times, on every call.
void WatchAsAsked(lua_State* thread)
{
    if ((Bounded() || interrupted.load(std::memory_order_relaxed)) && lua_gethook(thread) == Look)
        LookAtEveryInstruction(thread, ScriptStoppedByWatch());
}

} // namespace

void ChargeScriptWork(lua_State* state, uint64_t instructions)
{
    const bool spent = ScriptWatchAccess::Charge(instructions);
    if (!spent && !interrupted.load(std::memory_order_relaxed))
        return;
    LookAtEveryInstruction(state, true);
    luaL_error(state, "%s", spent ? kBudgetMessage : kInterruptMessage);
}

void WatchScripts(lua_State* state)
{
    LookAtEveryInstruction(state, false);
}

bool ScriptBudgetBounded()
{
    return Bounded();
}

bool ChargeScriptAllocation(size_t bytes)
{
    return ScriptWatchAccess::ChargeAllocation(bytes);
}

bool InsideScriptCall()
{
    return scriptCallDepth > 0;
}

RunningScriptThread::RunningScriptThread(lua_State* thread) : outer_(runningThread)
{
    runningThread = thread;
    WatchAsAsked(thread);
}

RunningScriptThread::~RunningScriptThread()
{
    runningThread = outer_;
}

int ScriptWatchDetail::CallWatchedScript(lua_State* state, int argumentCount, int resultCount, int handler)
{
    const Platform::MainThreadActivity inScript(Platform::MainThreadWork::Script);
    const ScriptCallScope call(state);
    WatchAsAsked(state);
    // A budget that ends inside the call (a nested one) has stopped its own clock: the one started
    // here is the budget's that was innermost when the call began, and outlives the call.
    ScriptInstructionBudget* timed = ScriptWatchAccess::StartClock();
    struct StopClock {
        ScriptInstructionBudget* budget;
        ~StopClock() { ScriptWatchAccess::StopClock(budget); }
    } stop{timed};
    ScriptWatchAccess::PauseCollector(state);
    return lua_pcall(state, argumentCount, resultCount, handler);
}

ScriptInstructionBudget::ScriptInstructionBudget(uint64_t instructions, uint64_t milliseconds)
    : remaining_(instructions),
      timeLeftNs_(int64_t(std::min<uint64_t>(milliseconds, uint64_t(INT64_MAX) / 1000000) * 1000000)),
      timed_(milliseconds != 0),
      bounded_(timed_ || instructions != UINT64_MAX),
      outer_(currentBudget)
{
    currentBudget = this;
    budgetBounded = bounded_;
}

ScriptInstructionBudget::~ScriptInstructionBudget()
{
    currentBudget = outer_;
    budgetBounded = outer_ != nullptr && outer_->bounded_;
    // A script call under this budget, made from a script that runs on under the outer one, may
    // have left that script's thread with the longest count: the outer budget watches it again.
    if (runningThread != nullptr)
        WatchAsAsked(runningThread);
    if (pausingBudget != this)
        return;
    lua_gc(pausedCollector, LUA_GCRESTART, 0);
    pausedCollector = nullptr;
    pausingBudget = nullptr;
}

bool ScriptInstructionBudget::Spent() const
{
    return spent_;
}

bool ScriptInstructionBudget::Bounded() const
{
    return bounded_;
}

uint64_t SavedCodeInstructionBudget()
{
    return savedCodeBudget;
}

void SetSavedCodeInstructionBudget(uint64_t instructions)
{
    savedCodeBudget = instructions;
}

uint64_t SavedCodeMillisecondBudget()
{
    return savedCodeMilliseconds;
}

void SetSavedCodeMillisecondBudget(uint64_t milliseconds)
{
    savedCodeMilliseconds = milliseconds;
}

bool CollectorPausedByBudget(lua_State* state)
{
    return pausedCollector != nullptr && pausedCollector == MainThreadOf(state);
}

void ForgetPausedCollector(lua_State* state)
{
    if (pausedCollector != state)
        return;
    pausedCollector = nullptr;
    pausingBudget = nullptr;
}

void InterruptScripts(bool on)
{
    interrupted.store(on, std::memory_order_relaxed);
}

bool ScriptsInterrupted()
{
    return interrupted.load(std::memory_order_relaxed);
}

bool ScriptStoppedByWatch()
{
    return ScriptsInterrupted() || (currentBudget != nullptr && currentBudget->Spent());
}

void SetBusyScriptPoll(void (*poll)())
{
    busyPoll = poll;
}

void RequestBusyScriptPoll()
{
    pollRequested.store(true, std::memory_order_relaxed);
}

} // namespace QOR
