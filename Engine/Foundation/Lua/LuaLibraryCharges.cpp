#include "Foundation/Lua/LuaLibraryCharges.h"

#include "Foundation/Lua/LuaArgs.h"
#include "Foundation/Lua/LuaPatternCost.h"
#include "Foundation/Lua/LuaScriptWatch.h"

#include <lua.hpp>

#include <climits>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string_view>

namespace QOR {
namespace {

// The library's own functions, called in the frame of the charged ones: their arguments, results
// and messages (which name the function the script called) are the library's. The same library
// serves every state, so one set serves all.
struct Originals {
    lua_CFunction rep, find, match, gmatch, gmatchStep, gsub, byte;
    lua_CFunction concat, insert, remove, sort, unpack, maxn;
    lua_CFunction resume, wrap, wrapped;
    lua_CFunction collectgarbage, print;
};
Originals originals{};

uint64_t Plus1(size_t value)
{
    return SaturatedSum(value, 1);
}

// --- string ----------------------------------------------------------------------------------------

// A string position as the library reads it: negative counts from the end, and one before the
// start is 0.
lua_Integer StringPosition(lua_Integer position, size_t length)
{
    if (position >= 0)
        return position;
    if (size_t(-(position + 1)) >= length)
        return 0;
    return lua_Integer(length) + position + 1;
}

// rep(s, n [, sep]): n turns, each copying s and sep, the empty string included.
int ChargedRep(lua_State* state)
{
    size_t length = 0;
    size_t separatorLength = 0;
    luaL_checklstring(state, 1, &length);
    const int count = luaL_checkint(state, 2);
    luaL_optlstring(state, 3, "", &separatorLength);
    if (count > 0)
        ChargeScriptWork(state, SaturatedProduct(uint64_t(count), Plus1(SaturatedSum(length, separatorLength))));
    return originals.rep(state);
}

// The steps of a search of (s, pattern) from every position, or from the first when anchored.
uint64_t SearchCost(lua_State* state, bool anchorable)
{
    size_t length = 0;
    size_t patternLength = 0;
    luaL_checklstring(state, 1, &length);
    const char* pattern = luaL_checklstring(state, 2, &patternLength);
    const bool anchored = anchorable && patternLength > 0 && pattern[0] == '^';
    const uint64_t attempt = PatternAttemptCost({pattern + (anchored ? 1 : 0), patternLength - (anchored ? 1 : 0)}, length);
    return anchored ? attempt : SaturatedProduct(Plus1(length), attempt);
}

int ChargedFind(lua_State* state)
{
    if (ScriptBudgetBounded()) {
        // A plain search compares the pattern at every position.
        size_t length = 0;
        size_t patternLength = 0;
        luaL_checklstring(state, 1, &length);
        luaL_checklstring(state, 2, &patternLength);
        const bool plain = lua_toboolean(state, 4) != 0;
        ChargeScriptWork(state, plain ? SaturatedProduct(Plus1(length), Plus1(patternLength)) : SearchCost(state, true));
    }
    return originals.find(state);
}

int ChargedMatch(lua_State* state)
{
    if (ScriptBudgetBounded())
        ChargeScriptWork(state, SearchCost(state, true));
    return originals.match(state);
}

// gsub(s, pattern, repl [, n]): a search from every position, and a replacement text read at
// each match.
int ChargedGsub(lua_State* state)
{
    if (ScriptBudgetBounded()) {
        const uint64_t search = SearchCost(state, true);
        size_t length = 0;
        luaL_checklstring(state, 1, &length);
        const size_t replacement = lua_type(state, 3) == LUA_TSTRING ? lua_rawlen(state, 3) : 32;
        ChargeScriptWork(state, SaturatedSum(search, SaturatedProduct(Plus1(length), Plus1(replacement))));
    }
    return originals.gsub(state);
}

// The iterator of gmatch, over the library's own upvalues (subject, pattern, position): an iterator
// kept from play and called while a budget counts is charged like a new one.
int ChargedGmatchStep(lua_State* state)
{
    if (ScriptBudgetBounded()) {
        size_t length = 0;
        size_t patternLength = 0;
        lua_tolstring(state, lua_upvalueindex(1), &length);
        const char* pattern = lua_tolstring(state, lua_upvalueindex(2), &patternLength);
        const lua_Integer position = lua_tointeger(state, lua_upvalueindex(3));
        const size_t left = position >= 0 && size_t(position) <= length ? length - size_t(position) : 0;
        ChargeScriptWork(state, SaturatedProduct(Plus1(left), PatternAttemptCost({pattern, patternLength}, length)));
    }
    return originals.gmatchStep(state);
}

int ChargedGmatch(lua_State* state)
{
    originals.gmatch(state);
    originals.gmatchStep = lua_tocfunction(state, -1);
    for (int upvalue = 1; upvalue <= 3; ++upvalue)
        lua_getupvalue(state, -upvalue, upvalue);
    lua_pushcclosure(state, ChargedGmatchStep, 3);
    return 1;
}

// byte(s [, i [, j]]): one value pushed for each byte of the range.
int ChargedByte(lua_State* state)
{
    if (ScriptBudgetBounded()) {
        size_t length = 0;
        luaL_checklstring(state, 1, &length);
        lua_Integer first = StringPosition(luaL_optinteger(state, 2, 1), length);
        lua_Integer last = StringPosition(luaL_optinteger(state, 3, first), length);
        if (first < 1)
            first = 1;
        if (last > lua_Integer(length))
            last = lua_Integer(length);
        // A range the stack cannot take is the library's error, costing nothing.
        if (first <= last && last - first < INT_MAX && lua_checkstack(state, int(last - first + 1)) != 0)
            ChargeScriptWork(state, uint64_t(last - first) + 1);
    }
    return originals.byte(state);
}

// --- table -----------------------------------------------------------------------------------------

// The length of the table argument 1, once: a __len metamethod may answer differently each time.
int TableLength(lua_State* state)
{
    luaL_checktype(state, 1, LUA_TTABLE);
    return luaL_len(state, 1);
}

// n + 1 as the library computes it: one past the largest int, which a __len may answer, wraps to the
// smallest (the library relies on the machine's wrapping there; here it is not undefined).
int WrappingNext(int n)
{
    return int(unsigned(n) + 1u);
}

// Makes argument `index` the number `value` that the library would have found in its place.
void SetArgument(lua_State* state, int index, lua_Integer value)
{
    if (lua_gettop(state) < index)
        lua_settop(state, index);
    lua_pushinteger(state, value);
    lua_replace(state, index);
}

// concat(t [, sep [, i [, j]]]): one turn per element, each copying the separator.
int ChargedConcat(lua_State* state)
{
    if (ScriptBudgetBounded()) {
        size_t separatorLength = 0;
        luaL_optlstring(state, 2, "", &separatorLength);
        luaL_checktype(state, 1, LUA_TTABLE);
        const int first = luaL_optint(state, 3, 1);
        const int last = lua_isnoneornil(state, 4) ? TableLength(state) : luaL_checkint(state, 4);
        SetArgument(state, 4, last);
        if (first <= last)
            ChargeScriptWork(state, SaturatedProduct(uint64_t(int64_t(last) - first + 1), Plus1(separatorLength)));
    }
    return originals.concat(state);
}

// unpack(t [, i [, j]]): one value pushed for each index of the range.
int ChargedUnpack(lua_State* state)
{
    if (ScriptBudgetBounded()) {
        luaL_checktype(state, 1, LUA_TTABLE);
        const int first = luaL_optint(state, 2, 1);
        const int last = lua_isnoneornil(state, 3) ? TableLength(state) : luaL_checkint(state, 3);
        SetArgument(state, 3, last);
        const int64_t count = int64_t(last) - first + 1;
        if (count > 0 && count < INT_MAX && lua_checkstack(state, int(count)) != 0)
            ChargeScriptWork(state, uint64_t(count));
    }
    return originals.unpack(state);
}

// insert(t, [pos,] value) as the library does it, charging each element it moves.
int ChargedInsert(lua_State* state)
{
    if (!ScriptBudgetBounded())
        return originals.insert(state);
    const int end = WrappingNext(TableLength(state));
    int position = end;
    switch (lua_gettop(state)) {
    case 2: break;
    case 3:
        position = luaL_checkint(state, 2);
        luaL_argcheck(state, 1 <= position && position <= end, 2, "position out of bounds");
        ChargeScriptWork(state, uint64_t(end - position) + 1);
        for (int i = end; i > position; --i) {
            lua_rawgeti(state, 1, i - 1);
            lua_rawseti(state, 1, i);
        }
        break;
    default: return luaL_error(state, "wrong number of arguments to " LUA_QL("insert"));
    }
    lua_rawseti(state, 1, position);
    return 0;
}

// remove(t [, pos]) as the library does it, charging each element it moves.
int ChargedRemove(lua_State* state)
{
    if (!ScriptBudgetBounded())
        return originals.remove(state);
    const int size = TableLength(state);
    int position = luaL_optint(state, 2, size);
    if (position != size)
        luaL_argcheck(state, 1 <= position && position <= WrappingNext(size), 1, "position out of bounds");
    if (position < size)
        ChargeScriptWork(state, uint64_t(size - position) + 1);
    lua_rawgeti(state, 1, position);
    for (; position < size; ++position) {
        lua_rawgeti(state, 1, position + 1);
        lua_rawseti(state, 1, position);
    }
    lua_pushnil(state);
    lua_rawseti(state, 1, position);
    return 1;
}

// maxn(t) (Lua 5.1's, where the library keeps it): one turn per key, charged as it goes.
int ChargedMaxn(lua_State* state)
{
    if (!ScriptBudgetBounded())
        return originals.maxn(state);
    luaL_checktype(state, 1, LUA_TTABLE);
    lua_Number largest = 0;
    lua_pushnil(state);
    while (lua_next(state, 1) != 0) {
        ChargeScriptWork(state, 1);
        lua_pop(state, 1);
        if (lua_type(state, -1) == LUA_TNUMBER && lua_tonumber(state, -1) > largest)
            largest = lua_tonumber(state, -1);
    }
    lua_pushnumber(state, largest);
    return 1;
}

// The sort of a counted script: a heap sort, whose comparisons never pass 2 n log n whatever the
// order (the library's quicksort takes n squared on some), each charged with the bytes it compares.
class CountedSort {
public:
    explicit CountedSort(lua_State* state) : state_(state), ordered_(!lua_isnoneornil(state, 2)) {}

    void Sort(int count)
    {
        for (int start = count / 2; start >= 1; --start)
            SiftDown(start, count);
        for (int end = count; end > 1; --end) {
            Swap(1, end);
            SiftDown(1, end - 1);
        }
    }

private:
    bool Less(int a, int b)
    {
        lua_rawgeti(state_, 1, a);
        lua_rawgeti(state_, 1, b);
        uint64_t work = 1;
        for (int value = -2; value <= -1; ++value)
            if (lua_type(state_, value) == LUA_TSTRING)
                work = SaturatedSum(work, lua_rawlen(state_, value));
        ChargeScriptWork(state_, work);
        bool less = false;
        if (ordered_) {
            lua_pushvalue(state_, 2);
            lua_insert(state_, -3);
            lua_call(state_, 2, 1);
            less = lua_toboolean(state_, -1) != 0;
            lua_pop(state_, 1);
        } else {
            less = lua_compare(state_, -2, -1, LUA_OPLT) != 0;
            lua_pop(state_, 2);
        }
        return less;
    }
    void Swap(int a, int b)
    {
        lua_rawgeti(state_, 1, a);
        lua_rawgeti(state_, 1, b);
        lua_rawseti(state_, 1, a);
        lua_rawseti(state_, 1, b);
    }
    // A heap numbered from 1, its children at 2i and 2i + 1.
    void SiftDown(int root, int end)
    {
        while (root <= end / 2) {
            int child = 2 * root;
            if (child < end && Less(child, child + 1))
                ++child;
            if (!Less(root, child))
                return;
            Swap(root, child);
            root = child;
        }
    }

    lua_State* state_;
    bool ordered_;
};

int ChargedSort(lua_State* state)
{
    if (!ScriptBudgetBounded())
        return originals.sort(state);
    const int count = TableLength(state);
    if (!lua_isnoneornil(state, 2))
        luaL_checktype(state, 2, LUA_TFUNCTION);
    lua_settop(state, 2);
    CountedSort(state).Sort(count);
    return 0;
}

// --- coroutine -------------------------------------------------------------------------------------

// A resumed coroutine is the running thread, watched by the budget in force from its first
// instruction, though it was made before the budget began.
int ChargedResume(lua_State* state)
{
    lua_State* thread = lua_tothread(state, 1);
    if (thread == nullptr)
        return originals.resume(state);
    const RunningScriptThread running(thread);
    return originals.resume(state);
}

// The function of coroutine.wrap, over the library's own upvalue (the coroutine).
int ChargedWrapped(lua_State* state)
{
    const RunningScriptThread running(lua_tothread(state, lua_upvalueindex(1)));
    return originals.wrapped(state);
}

int ChargedWrap(lua_State* state)
{
    originals.wrap(state);
    originals.wrapped = lua_tocfunction(state, -1);
    lua_getupvalue(state, -1, 1);
    lua_pushcclosure(state, ChargedWrapped, 1);
    return 1;
}

// --- base ------------------------------------------------------------------------------------------

// collectgarbage under a bounded budget: a collection costs the heap it walks, and waits for the
// budget's end like every other (CallScript): the script is told it ran. Settings that would make
// later allocations collect more, or stop collecting for the game that goes on, are refused.
int ChargedCollectGarbage(lua_State* state)
{
    if (ScriptBudgetBounded()) {
        const char* option = luaL_optstring(state, 1, "collect");
        const bool collect = std::strcmp(option, "collect") == 0;
        if (collect || std::strcmp(option, "step") == 0) {
            ChargeScriptWork(state, uint64_t(lua_gc(state, LUA_GCCOUNT, 0)) * 1024 + uint64_t(lua_gc(state, LUA_GCCOUNTB, 0)));
            if (collect)
                lua_pushinteger(state, 0);
            else
                lua_pushboolean(state, 0);
            return 1;
        } else if (std::strcmp(option, "isrunning") == 0 && CollectorPausedByBudget(state)) {
            lua_pushboolean(state, 1);
            return 1;
        } else if (std::strcmp(option, "count") != 0 && std::strcmp(option, "isrunning") != 0) {
            static const char* const kRefused[] = {
                "stop", "restart", "setpause", "setstepmul", "setmajorinc", "generational", "incremental"};
            for (const char* refused : kRefused)
                if (std::strcmp(option, refused) == 0)
                    return luaL_error(state, "collectgarbage('%s') is refused while saved code runs", option);
        }
    }
    return originals.collectgarbage(state);
}

// print as the library does it, charging each text before it is written.
int ChargedPrint(lua_State* state)
{
    if (!ScriptBudgetBounded())
        return originals.print(state);
    const int count = lua_gettop(state);
    lua_getglobal(state, "tostring");
    for (int i = 1; i <= count; ++i) {
        lua_pushvalue(state, -1);
        lua_pushvalue(state, i);
        lua_call(state, 1, 1);
        size_t length = 0;
        const char* text = lua_tolstring(state, -1, &length);
        if (text == nullptr)
            return luaL_error(state, LUA_QL("tostring") " must return a string to " LUA_QL("print"));
        ChargeScriptWork(state, Plus1(length));
        if (i > 1)
            std::fputc('\t', stdout);
        std::fwrite(text, 1, length, stdout);
        lua_pop(state, 1);
    }
    std::fputc('\n', stdout);
    std::fflush(stdout);
    return 0;
}

// --- installation ----------------------------------------------------------------------------------

struct Charged {
    const char* name;
    lua_CFunction* original;
    lua_CFunction charged;
};

// Replaces the functions of the library table `library` (the globals for nullptr).
void Replace(lua_State* state, const char* library, std::initializer_list<Charged> functions)
{
    if (library == nullptr) {
        lua_rawgeti(state, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    } else {
        lua_rawgeti(state, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
        lua_pushstring(state, library);
        lua_rawget(state, -2);
        lua_remove(state, -2);
    }
    if (!lua_istable(state, -1)) {
        lua_pop(state, 1);
        return;
    }
    for (const Charged& function : functions) {
        lua_pushstring(state, function.name);
        lua_rawget(state, -2);
        const lua_CFunction found = lua_tocfunction(state, -1);
        lua_pop(state, 1);
        // Already charged (a second state), or not the library's: left as it is.
        if (found == nullptr || found == function.charged)
            continue;
        *function.original = found;
        lua_pushstring(state, function.name);
        lua_pushcfunction(state, function.charged);
        lua_rawset(state, -3);
    }
    lua_pop(state, 1);
}

} // namespace

void ChargeLibraryWork(lua_State* state)
{
    LuaStackGuard guard(state);
    Replace(state, LUA_STRLIBNAME,
        {{"rep", &originals.rep, ChargedRep}, {"find", &originals.find, ChargedFind},
            {"match", &originals.match, ChargedMatch}, {"gmatch", &originals.gmatch, ChargedGmatch},
            {"gsub", &originals.gsub, ChargedGsub}, {"byte", &originals.byte, ChargedByte}});
    Replace(state, LUA_TABLIBNAME,
        {{"concat", &originals.concat, ChargedConcat}, {"insert", &originals.insert, ChargedInsert},
            {"remove", &originals.remove, ChargedRemove}, {"sort", &originals.sort, ChargedSort},
            {"unpack", &originals.unpack, ChargedUnpack}, {"maxn", &originals.maxn, ChargedMaxn}});
    Replace(state, LUA_COLIBNAME, {{"resume", &originals.resume, ChargedResume}, {"wrap", &originals.wrap, ChargedWrap}});
    // The global unpack of Lua 5.1 is the table library's.
    Replace(state, nullptr,
        {{"unpack", &originals.unpack, ChargedUnpack}, {"collectgarbage", &originals.collectgarbage, ChargedCollectGarbage},
            {"print", &originals.print, ChargedPrint}});
}

} // namespace QOR
