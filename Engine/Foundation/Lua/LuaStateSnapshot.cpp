#include "Foundation/Lua/LuaStateSnapshot.h"

#include "Foundation/Lua/HandlerCache.h"
#include "Foundation/Lua/LuaArgs.h"
#include "Foundation/Lua/LuaDebugGuard.h"
#include "Foundation/Lua/LuaScriptWatch.h"

#include <lua.hpp>

#include <cstdint>

namespace QOR {
namespace {

// The snapshot's table in the registry: copies of the tables, their metatables, the upvalues of the
// functions, the metatables of the types that share one, and the locals of the Lua functions running
// below (a scene read from a script).
constexpr int kCopies = 1;
constexpr int kMetatables = 2;
constexpr int kUpvalues = 3;
constexpr int kShared = 4;
constexpr int kFrames = 5;
constexpr int kParts = kFrames;

// An entry of the frames: the frame's place counted from the bottom of the stack (the levels above
// it differ between the snapshot and its restore), its function, and its locals and varargs by slot.
constexpr int kFramePlace = 1;
constexpr int kFrameFunction = 2;
constexpr int kFrameLocals = 3;
constexpr int kFrameLocalCount = 4;
constexpr int kFrameVarargs = 5;
constexpr int kFrameVarargCount = 6;

constexpr int kSharedTypes[] = {
    LUA_TNIL, LUA_TBOOLEAN, LUA_TLIGHTUSERDATA, LUA_TNUMBER, LUA_TSTRING, LUA_TFUNCTION, LUA_TTHREAD};

int Nothing(lua_State*)
{
    return 0;
}

// A value of `type`, whose metatable every value of the type shares.
void PushValueOfType(lua_State* state, int type)
{
    switch (type) {
    case LUA_TBOOLEAN: lua_pushboolean(state, 0); break;
    case LUA_TLIGHTUSERDATA: lua_pushlightuserdata(state, nullptr); break;
    case LUA_TNUMBER: lua_pushnumber(state, 0); break;
    case LUA_TSTRING: lua_pushliteral(state, ""); break;
    case LUA_TFUNCTION: lua_pushcfunction(state, Nothing); break;
    case LUA_TTHREAD: lua_pushthread(state); break;
    default: lua_pushnil(state); break;
    }
}

// Stack slots of the walk.
constexpr int kSnapshot = 1;
constexpr int kQueue = 2;
constexpr int kValue = 3;
constexpr int kCopy = 4;
constexpr int kKey = 5;
constexpr int kField = 6;

class Walk {
public:
    explicit Walk(lua_State* state) : state_(state) {}

    // Queues the value at `index` when it is a table or a Lua function: what a script can change.
    void Queue(int index)
    {
        const int type = lua_type(state_, index);
        if (type != LUA_TTABLE && (type != LUA_TFUNCTION || lua_iscfunction(state_, index)))
            return;
        lua_pushvalue(state_, index);
        lua_rawseti(state_, kQueue, int(++tail_));
    }
    bool Next()
    {
        if (head_ > tail_)
            return false;
        lua_rawgeti(state_, kQueue, int(head_));
        lua_pushnil(state_);
        lua_rawseti(state_, kQueue, int(head_));
        ++head_;
        return true;
    }

private:
    lua_State* state_;
    lua_Integer head_ = 1;
    lua_Integer tail_ = 0;
};

// Whether part `part` of the snapshot already holds the value at kValue.
bool Seen(lua_State* state, int part)
{
    lua_rawgeti(state, kSnapshot, part);
    lua_pushvalue(state, kValue);
    lua_rawget(state, -2);
    const bool seen = !lua_isnil(state, -1);
    lua_pop(state, 2);
    return seen;
}

// Stores the value on top as part[value at kValue], popping it.
void Store(lua_State* state, int part)
{
    lua_rawgeti(state, kSnapshot, part);
    lua_pushvalue(state, kValue);
    lua_pushvalue(state, -3);
    lua_rawset(state, -3);
    lua_pop(state, 2);
}

// A snapshot is as large as the tables it copies, which code of the save read before may have grown:
// under a bounded budget each value noted is charged as the heap it takes would be (LuaScriptWatch.h).
constexpr uint64_t kInstructionsPerNotedValue = 200;
constexpr uint64_t kValuesChargedTogether = 1024;

// The number of call levels below the running C function (level 0). Each look walks the levels
// above the one it finds, and is charged so.
int CountLevels(lua_State* state)
{
    lua_Debug frame;
    int levels = 0;
    while (lua_getstack(state, levels + 1, &frame) != 0) {
        ++levels;
        ChargeScriptWork(state, uint64_t(levels));
    }
    return levels;
}

// The slot values `first`, `first` + `step`, ... of `frame` into a new table on top; their count.
int NoteSlots(lua_State* state, lua_Debug& frame, int first, int step, Walk& walk)
{
    lua_newtable(state);
    int count = 0;
    for (int slot = first; lua_getlocal(state, &frame, slot) != nullptr; slot += step) {
        walk.Queue(-1);
        lua_rawseti(state, -2, ++count);
    }
    ChargeScriptWork(state, uint64_t(count + 1) * kInstructionsPerNotedValue);
    return count;
}

// Notes the locals and varargs of every Lua function running below, in the snapshot's frames (at
// kSnapshot + 1 while this runs).
void NoteFrames(lua_State* state, Walk& walk)
{
    lua_rawgeti(state, kSnapshot, kFrames);
    const int frames = lua_gettop(state);
    const int levels = CountLevels(state);
    int noted = 0;
    lua_Debug frame;
    for (int level = 1; level <= levels && lua_getstack(state, level, &frame) != 0; ++level) {
        ChargeScriptWork(state, uint64_t(level));
        lua_getinfo(state, "Sf", &frame);
        if (frame.what[0] == 'C') {
            lua_pop(state, 1);
            continue;
        }
        lua_createtable(state, kFrameVarargCount, 0);
        lua_insert(state, -2);
        lua_rawseti(state, -2, kFrameFunction);
        lua_pushinteger(state, levels - level);
        lua_rawseti(state, -2, kFramePlace);
        const int locals = NoteSlots(state, frame, 1, 1, walk);
        lua_rawseti(state, -2, kFrameLocals);
        lua_pushinteger(state, locals);
        lua_rawseti(state, -2, kFrameLocalCount);
        const int varargs = NoteSlots(state, frame, -1, -1, walk);
        lua_rawseti(state, -2, kFrameVarargs);
        lua_pushinteger(state, varargs);
        lua_rawseti(state, -2, kFrameVarargCount);
        lua_rawseti(state, frames, ++noted);
    }
    lua_settop(state, frames - 1);
}

// Puts back the slots of `frame` from the table at `values`, numbered as NoteSlots numbered them.
void RestoreSlots(lua_State* state, lua_Debug& frame, int values, int count, int first, int step)
{
    for (int i = 1, slot = first; i <= count; ++i, slot += step) {
        lua_rawgeti(state, values, i);
        if (lua_setlocal(state, &frame, slot) == nullptr)
            lua_pop(state, 1);
    }
}

// Puts back the locals the frames at `frames` noted, of the frames still running the same function.
void RestoreFrames(lua_State* state, int frames)
{
    lua_Debug frame;
    int levels = 0;
    while (lua_getstack(state, levels + 1, &frame) != 0)
        ++levels;
    for (int entry = 1;; ++entry) {
        lua_rawgeti(state, frames, entry);
        if (!lua_istable(state, -1)) {
            lua_pop(state, 1);
            return;
        }
        const int noted = lua_gettop(state);
        lua_rawgeti(state, noted, kFramePlace);
        const int level = levels - int(lua_tointeger(state, -1));
        lua_pop(state, 1);
        if (level >= 1 && lua_getstack(state, level, &frame) != 0) {
            lua_getinfo(state, "f", &frame);
            lua_rawgeti(state, noted, kFrameFunction);
            const bool same = lua_rawequal(state, -1, -2) != 0;
            lua_pop(state, 2);
            if (same) {
                lua_rawgeti(state, noted, kFrameLocals);
                lua_rawgeti(state, noted, kFrameLocalCount);
                RestoreSlots(state, frame, noted + 1, int(lua_tointeger(state, -1)), 1, 1);
                lua_pop(state, 2);
                lua_rawgeti(state, noted, kFrameVarargs);
                lua_rawgeti(state, noted, kFrameVarargCount);
                RestoreSlots(state, frame, noted + 1, int(lua_tointeger(state, -1)), -1, -1);
                lua_pop(state, 2);
            }
        }
        lua_settop(state, noted - 1);
    }
}

// (snapshot) -> copies everything reachable into a new table kept under the snapshot's key.
int TakeSnapshot(lua_State* state)
{
    void* key = lua_touserdata(state, 1);
    lua_settop(state, 0);
    lua_createtable(state, 4, 0);
    for (int part = kCopies; part <= kParts; ++part) {
        lua_newtable(state);
        lua_rawseti(state, kSnapshot, part);
    }
    lua_newtable(state);
    Walk walk(state);
    // The roots: the globals, the registry's named entries (the loaded libraries, the game's table)
    // and the shared metatables.
    lua_pushnil(state);
    while (lua_next(state, LUA_REGISTRYINDEX) != 0) {
        if (lua_type(state, -2) == LUA_TSTRING)
            walk.Queue(-1);
        lua_pop(state, 1);
    }
    lua_rawgeti(state, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    walk.Queue(-1);
    lua_pop(state, 1);
    lua_rawgeti(state, kSnapshot, kShared);
    for (const int type : kSharedTypes) {
        PushValueOfType(state, type);
        if (lua_getmetatable(state, -1) == 0)
            lua_pushboolean(state, 0);
        walk.Queue(-1);
        lua_rawseti(state, -3, type + 1);
        lua_pop(state, 1);
    }
    lua_pop(state, 1);
    NoteFrames(state, walk);
    while (walk.Next()) {
        if (lua_istable(state, kValue)) {
            if (!Seen(state, kCopies)) {
                lua_newtable(state);
                uint64_t fields = 0;
                lua_pushnil(state);
                while (lua_next(state, kValue) != 0) {
                    // Charged as it goes: one table may hold most of the heap.
                    if (++fields % kValuesChargedTogether == 0)
                        ChargeScriptWork(state, kValuesChargedTogether * kInstructionsPerNotedValue);
                    walk.Queue(kKey);
                    walk.Queue(kField);
                    lua_pushvalue(state, kKey);
                    lua_insert(state, kField);
                    lua_rawset(state, kCopy);
                }
                Store(state, kCopies);
                ChargeScriptWork(state, (fields % kValuesChargedTogether + 1) * kInstructionsPerNotedValue);
                if (lua_getmetatable(state, kValue) == 0)
                    lua_pushboolean(state, 0);
                walk.Queue(-1);
                Store(state, kMetatables);
            }
        } else if (!Seen(state, kUpvalues)) {
            lua_newtable(state);
            int upvalue = 1;
            for (; lua_getupvalue(state, kValue, upvalue) != nullptr; ++upvalue) {
                walk.Queue(-1);
                lua_rawseti(state, kCopy, upvalue);
            }
            Store(state, kUpvalues);
            ChargeScriptWork(state, uint64_t(upvalue) * kInstructionsPerNotedValue);
        }
        lua_settop(state, kQueue);
    }
    lua_settop(state, kSnapshot);
    lua_rawsetp(state, LUA_REGISTRYINDEX, key);
    return 0;
}

// Slots of the restore: the snapshot's parts, then an entry of one of them.
constexpr int kEntryKey = kSnapshot + kParts + 1;
constexpr int kEntryValue = kEntryKey + 1;
constexpr int kInnerKey = kEntryValue + 1;

// (snapshot) -> puts back what the snapshot under its key holds.
int RestoreSnapshot(lua_State* state)
{
    void* key = lua_touserdata(state, 1);
    lua_settop(state, 0);
    lua_rawgetp(state, LUA_REGISTRYINDEX, key);
    if (!lua_istable(state, kSnapshot))
        return 0;
    for (int part = kCopies; part <= kParts; ++part)
        lua_rawgeti(state, kSnapshot, part);
    const int copies = kSnapshot + kCopies;
    const int metatables = kSnapshot + kMetatables;
    const int upvalues = kSnapshot + kUpvalues;
    const int shared = kSnapshot + kShared;
    // Fields first, so that a metatable is judged below by the fields it had.
    lua_pushnil(state);
    while (lua_next(state, copies) != 0) {
        // Fields added since go; clearing fields during the walk is allowed.
        lua_pushnil(state);
        while (lua_next(state, kEntryKey) != 0) {
            lua_pop(state, 1);
            lua_pushvalue(state, kInnerKey);
            lua_rawget(state, kEntryValue);
            const bool kept = !lua_isnil(state, -1);
            lua_pop(state, 1);
            if (!kept) {
                lua_pushvalue(state, kInnerKey);
                lua_pushnil(state);
                lua_rawset(state, kEntryKey);
            }
        }
        lua_pushnil(state);
        while (lua_next(state, kEntryValue) != 0) {
            lua_pushvalue(state, kInnerKey);
            lua_insert(state, -2);
            lua_rawset(state, kEntryKey);
        }
        lua_pop(state, 1);
    }
    lua_pushnil(state);
    while (lua_next(state, metatables) != 0) {
        bool same = false;
        if (lua_getmetatable(state, kEntryKey) != 0) {
            same = lua_rawequal(state, -1, kEntryValue) != 0;
            lua_pop(state, 1);
        } else {
            same = !lua_istable(state, kEntryValue);
        }
        if (!same) {
            // A finalizer runs where no hook can stop it (LuaDebugGuard.h): a metatable given one
            // since it was set is not set again.
            if (lua_istable(state, kEntryValue) && !CarriesFinalizer(state, kEntryValue))
                lua_pushvalue(state, kEntryValue);
            else
                lua_pushnil(state);
            lua_setmetatable(state, kEntryKey);
        }
        lua_pop(state, 1);
    }
    lua_pushnil(state);
    while (lua_next(state, upvalues) != 0) {
        for (int upvalue = 1;; ++upvalue) {
            lua_rawgeti(state, kEntryValue, upvalue);
            if (lua_setupvalue(state, kEntryKey, upvalue) == nullptr) {
                lua_pop(state, 1);
                break;
            }
        }
        lua_pop(state, 1);
    }
    for (const int type : kSharedTypes) {
        PushValueOfType(state, type);
        lua_rawgeti(state, shared, type + 1);
        if (!lua_istable(state, -1)) {
            lua_pop(state, 1);
            lua_pushnil(state);
        }
        lua_setmetatable(state, -2);
        lua_pop(state, 1);
    }
    RestoreFrames(state, kSnapshot + kFrames);
    return 0;
}

// Runs `work` on the snapshot in a protected call: a state out of memory fails it, not the process.
// The work is the engine's: its heap is neither charged nor refused by a budget (the snapshot
// charges its copies itself).
bool RunProtected(lua_State* state, lua_CFunction work, LuaStateSnapshot* snapshot)
{
    LuaStackGuard guard(state);
    if (lua_checkstack(state, 2) == 0)
        return false;
    const EngineHeapWork engine;
    lua_pushcfunction(state, work);
    lua_pushlightuserdata(state, snapshot);
    const bool done = lua_pcall(state, 1, 0, 0) == LUA_OK;
    if (!done)
        lua_pop(state, 1);
    return done;
}

SavedCodeRollback* innermostRollback = nullptr;

} // namespace

LuaStateSnapshot::~LuaStateSnapshot()
{
    Forget();
}

bool LuaStateSnapshot::Take(lua_State* state)
{
    Forget();
    // The copies are stored under the key as the work's last step: a failed take stored nothing.
    if (!RunProtected(state, TakeSnapshot, this))
        return false;
    state_ = state;
    return true;
}

void LuaStateSnapshot::Restore()
{
    if (state_ == nullptr)
        return;
    RunProtected(state_, RestoreSnapshot, this);
    // A kept handler function is one object for every call of its code: one a script changed
    // (debug.setupvalue on the running function) is dropped, and its code loads anew.
    Lua::ForgetKeptHandlers(state_);
    Forget();
}

void LuaStateSnapshot::Forget()
{
    if (state_ == nullptr)
        return;
    lua_pushnil(state_);
    lua_rawsetp(state_, LUA_REGISTRYINDEX, this);
    state_ = nullptr;
}

SavedCodeRollback::SavedCodeRollback() : outer_(innermostRollback)
{
    innermostRollback = this;
}

SavedCodeRollback::~SavedCodeRollback()
{
    innermostRollback = outer_;
}

void SavedCodeRollback::Restore()
{
    snapshot_.Restore();
}

bool SavedCodeRollback::BeforeSavedCodeRuns(lua_State* state)
{
    for (SavedCodeRollback* scope = innermostRollback; scope != nullptr; scope = scope->outer_) {
        if (!scope->snapshot_.Taken() && !scope->snapshot_.Take(state))
            return false;
    }
    return true;
}

} // namespace QOR
