#include "Foundation/Lua/LuaScriptWatch.h"

#include <lua.hpp>

#include <atomic>

namespace QOR {
namespace {

std::atomic<bool> interrupted{false};
std::atomic<bool> pollRequested{false};
void (*busyPoll)() = nullptr;
uint64_t savedCodeBudget = kSavedCodeInstructionBudget;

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
    static bool Charge(int instructions)
    {
        ScriptInstructionBudget* budget = currentBudget;
        if (budget == nullptr)
            return false;
        if (budget->spent_ || budget->remaining_ <= uint64_t(instructions) ||
            (budget->timed_ && std::chrono::steady_clock::now() >= budget->deadline_)) {
            budget->remaining_ = 0;
            budget->spent_ = true;
            return true;
        }
        budget->remaining_ -= uint64_t(instructions);
        return false;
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

void WatchScripts(lua_State* state)
{
    LookAtEveryInstruction(state, false);
}

ScriptInstructionBudget::ScriptInstructionBudget(uint64_t instructions, uint64_t milliseconds)
    : remaining_(instructions),
      deadline_(std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds)),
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
