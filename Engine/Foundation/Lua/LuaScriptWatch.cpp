#include "Foundation/Lua/LuaScriptWatch.h"

#include "Platform/QuitWatch.h"
#include "Platform/ThreadTime.h"

#include <lua.hpp>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>

namespace QOR {
namespace {

std::atomic<bool> interrupted{false};
std::atomic<bool> pollRequested{false};
void (*busyPoll)() = nullptr;
uint64_t savedCodeBudget = kSavedCodeInstructionBudget;
uint64_t savedCodeMilliseconds = kSavedCodeMillisecondBudget;

// The innermost budget alive; main thread only, like every Lua state.
ScriptInstructionBudget* currentBudget = nullptr;

constexpr const char* kBudgetMessage = "instruction budget spent";
constexpr const char* kInterruptMessage = "the game is quitting";

void Look(lua_State* state, lua_Debug*);

// From the first instruction after a stop until the scripts have unwound, the hook looks at every
// instruction: a script that catches the error cannot run a single one more.
void LookAtEveryInstruction(lua_State* state, bool every)
{
    lua_sethook(state, Look, LUA_MASKCOUNT, every ? 1 : kInstructionsPerScriptCheck);
}

} // namespace

// Counts for the budget and stops the script when it must; a friend of the budget's count.
struct ScriptWatchAccess {
    static bool TimeSpent(const ScriptInstructionBudget& budget)
    {
        if (budget.timeLeftNs_ <= 0)
            return true;
        return budget.running_ && int64_t(Platform::ThreadCpuTimeNs() - budget.runningSinceNs_) >= budget.timeLeftNs_;
    }

    static bool Charge(int instructions)
    {
        ScriptInstructionBudget* budget = currentBudget;
        if (budget == nullptr)
            return false;
        if (budget->spent_ || budget->remaining_ <= uint64_t(instructions) || (budget->timed_ && TimeSpent(*budget))) {
            budget->remaining_ = 0;
            budget->spent_ = true;
            return true;
        }
        budget->remaining_ -= uint64_t(instructions);
        return false;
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
    if (!stop) {
        if (counted != kInstructionsPerScriptCheck)
            LookAtEveryInstruction(state, false);
        return;
    }
    if (counted != 1)
        LookAtEveryInstruction(state, true);
    luaL_error(state, "%s", spent ? kBudgetMessage : kInterruptMessage);
}

} // namespace

void ChargeScriptWork(lua_State* state, uint64_t instructions)
{
    const bool spent = ScriptWatchAccess::Charge(int(std::min<uint64_t>(instructions, INT_MAX)));
    if (!spent && !interrupted.load(std::memory_order_relaxed))
        return;
    LookAtEveryInstruction(state, true);
    luaL_error(state, "%s", spent ? kBudgetMessage : kInterruptMessage);
}

void WatchScripts(lua_State* state)
{
    LookAtEveryInstruction(state, false);
}

int CallScript(lua_State* state, int argumentCount, int resultCount, int handler)
{
    const Platform::MainThreadActivity inScript(Platform::MainThreadWork::Script);
    // A budget that ends inside the call (a nested one) has stopped its own clock: the one started
    // here is the budget's that was innermost when the call began, and outlives the call.
    ScriptInstructionBudget* timed = ScriptWatchAccess::StartClock();
    struct StopClock {
        ScriptInstructionBudget* budget;
        ~StopClock() { ScriptWatchAccess::StopClock(budget); }
    } stop{timed};
    return lua_pcall(state, argumentCount, resultCount, handler);
}

ScriptInstructionBudget::ScriptInstructionBudget(uint64_t instructions, uint64_t milliseconds)
    : remaining_(instructions),
      timeLeftNs_(int64_t(std::min<uint64_t>(milliseconds, uint64_t(INT64_MAX) / 1000000) * 1000000)),
      timed_(milliseconds != 0),
      outer_(currentBudget)
{
    currentBudget = this;
}

ScriptInstructionBudget::~ScriptInstructionBudget()
{
    currentBudget = outer_;
}

bool ScriptInstructionBudget::Spent() const
{
    return spent_;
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
