#pragma once

#include <chrono>
#include <cstdint>

struct lua_State;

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

// Code that saved games bring runs under this budget while the save is read: more than any real
// game's code needs there, and a few seconds at most. Tools that read many saves (fuzzing) lower it.
inline constexpr uint64_t kSavedCodeInstructionBudget = 100000000;
// And at most this long: a loop that raises and catches an error at every turn, or that yields
// and resumes, costs far more per instruction than plain code.
inline constexpr uint64_t kSavedCodeMillisecondBudget = 3000;
uint64_t SavedCodeInstructionBudget();
void SetSavedCodeInstructionBudget(uint64_t instructions);

// While it lives, the code run in watched states may run about `instructions` Lua instructions;
// past them every instruction raises "instruction budget spent". Main thread only. Budgets nest:
// the innermost one counts, and the one around it counts on when it ends.
class ScriptInstructionBudget {
public:
    // With `milliseconds` not 0, the budget is also spent once that much time has passed.
    explicit ScriptInstructionBudget(uint64_t instructions, uint64_t milliseconds = 0);
    ~ScriptInstructionBudget();
    ScriptInstructionBudget(const ScriptInstructionBudget&) = delete;
    ScriptInstructionBudget& operator=(const ScriptInstructionBudget&) = delete;

    // Whether the code run so far under this budget ran out of it.
    bool Spent() const;

private:
    friend struct ScriptWatchAccess;
    uint64_t remaining_;
    std::chrono::steady_clock::time_point deadline_;
    bool timed_;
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
