#pragma once

struct lua_State;

namespace QOR {

// The part of a Lua state that a script can change and that lives on after it: every table reachable
// from the globals, from the registry's named entries and from the locals of the Lua functions
// running below (a scene read from a script), the tables' fields and metatables, those locals
// themselves, the upvalues of the Lua functions reachable from them, and the metatables that all
// strings, numbers, functions, booleans, threads, nil and light userdata share. Taken before a saved
// game's code runs, and put back when the save is refused, so that a save the game does not use
// leaves nothing of its code behind: no replaced function, metamethod or kept coroutine that would
// later run for the player or hold the game. Kept handler functions are dropped too
// (HandlerCache.h); they load again from their code. Not put back: what the code did through engine
// functions, a coroutine resumed, and values that only a coroutine's stack reaches.
//
// The copies live in the registry under a key of the snapshot's own, which no script sees. Main
// thread only, as every Lua state.
class LuaStateSnapshot {
public:
    LuaStateSnapshot() = default;
    ~LuaStateSnapshot();
    LuaStateSnapshot(const LuaStateSnapshot&) = delete;
    LuaStateSnapshot& operator=(const LuaStateSnapshot&) = delete;

    bool Taken() const { return state_ != nullptr; }
    // Takes the snapshot of `state`, replacing one taken before. Its copies are as large as the tables
    // they copy: under a bounded budget each value noted is charged to it. False when the budget is
    // spent or the state could not hold the copies; nothing is kept then.
    bool Take(lua_State* state);
    // Puts the state back as it was when the snapshot was taken, and forgets the snapshot. No budget
    // pays for this or stops it: what a refused save's code changed must go whatever it spent.
    void Restore();
    void Forget();

private:
    lua_State* state_ = nullptr;
};

// While it lives, a saved game's file is being read. The first code of a save that runs inside it
// (SourceCode, the only code a save runs while it is read) takes a snapshot first (see
// BeforeSavedCodeRuns); Restore puts it back when the file is refused. Scopes nest with the files.
class SavedCodeRollback {
public:
    SavedCodeRollback();
    ~SavedCodeRollback();
    SavedCodeRollback(const SavedCodeRollback&) = delete;
    SavedCodeRollback& operator=(const SavedCodeRollback&) = delete;

    // Puts the state back as it was before the first saved code of this scope ran; nothing when none
    // ran.
    void Restore();

    // Called before a saved game's code runs on `state`: each scope alive that has no snapshot yet
    // takes one. False when one could not be taken (the budget spent, the heap full): the code must
    // not run then.
    static bool BeforeSavedCodeRuns(lua_State* state);

private:
    LuaStateSnapshot snapshot_;
    SavedCodeRollback* outer_;
};

} // namespace QOR
