#include "Foundation/Lua/LuaHost.h"

#include "Foundation/Report/DebugConsole.h"
#include "Foundation/Files/File.h"
#include "Foundation/Lua/HandlerCache.h"
#include "Foundation/Lua/LuaBytecode.h"
#include "Foundation/Lua/LuaChunkLoader.h"
#include "Foundation/Lua/LuaDebugGuard.h"
#include "Foundation/Lua/LuaErrorPlace.h"
#include "Foundation/Lua/LuaHeap.h"
#include "Foundation/Lua/LuaLibraryCharges.h"
#include "Foundation/Lua/LuaRawAccess.h"
#include "Foundation/Lua/LuaScriptWatch.h"
#include "Foundation/Report/Report.h"
#include "Foundation/Report/ReportHooks.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace QOR {
namespace {

constexpr const char* kLoadedCodeName = "Loaded Script Code";

// The error value on top of the stack as text; Lua errors are nearly always strings.
const char* ErrorText(lua_State* state)
{
    const char* text = lua_tostring(state, -1);
    return text != nullptr ? text : "(error object is not a string)";
}
constexpr const char* kGameRegistryKey = "GameID";

// Runs a script's text as the chunk `chunkName`; errors are fatal and name `what`. A run error
// first dumps the stacks where it was raised.
bool RunScriptText(lua_State* state, const char* text, size_t length, const char* chunkName, const char* what)
{
    LuaStackGuard guard(state);
    bool dumped = false;
    if (LoadLuaChunk(state, {text, length}, chunkName, true) != LUA_OK ||
        CallDumpingStacksOnError(state, 0, 0, dumped) != LUA_OK) {
        // A script stopped because the game is quitting did nothing wrong. A run error's stacks were
        // dumped where it was raised: the report prints them no more.
        if (!ScriptStoppedByWatch())
            ReportScriptError(dumped ? nullptr : CurrentLuaContext, "Error compiling script `%s`:\n%s", what,
                ErrorText(state));
        lua_pop(state, 1);
        return false;
    }
    return true;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Sources kept as chunk names are texts; "=" and "@" begin the names Lua makes up itself (and the
// "=?" of stripped code).
bool IsSourceText(const char* source)
{
    return source != nullptr && source[0] != '=' && source[0] != '@';
}

// A dump shows this much of a string or a source line: a script's strings reach a gigabyte, and a
// dump shows every local of many levels.
constexpr size_t kShownTextBytes = 200;

// The text Lua's tostring gives a value, without metamethods, written into `buffer` when it has to
// be made (a long string shortened). Pushes nothing, so it works on a stack that cannot grow.
const char* ValueText(lua_State* state, int index, char* buffer, size_t size)
{
    switch (lua_type(state, index)) {
    case LUA_TNIL: return "nil";
    case LUA_TBOOLEAN: return lua_toboolean(state, index) != 0 ? "true" : "false";
    case LUA_TNUMBER: std::snprintf(buffer, size, LUA_NUMBER_FMT, lua_tonumber(state, index)); return buffer;
    case LUA_TSTRING: {
        size_t length = 0;
        const char* text = lua_tolstring(state, index, &length);
        if (length <= kShownTextBytes)
            return text;
        std::snprintf(buffer, size, "%.*s... (%zu bytes)", int(kShownTextBytes), text, length);
        return buffer;
    }
    default:
        std::snprintf(buffer, size, "%s: %p", luaL_typename(state, index), lua_topointer(state, index));
        return buffer;
    }
}

constexpr int kFirstLevelsShown = 12;
constexpr int kLastLevelsShown = 10;

// The number of call levels, found by halving as the auxiliary library's traceback does: a walk to
// each level costs as many steps as the level is deep.
int CountLevels(lua_State* state)
{
    lua_Debug level;
    int known = 1;
    int beyond = 1;
    while (lua_getstack(state, beyond, &level) != 0) {
        known = beyond;
        beyond *= 2;
    }
    while (known < beyond) {
        const int middle = (known + beyond) / 2;
        if (lua_getstack(state, middle, &level) != 0)
            known = middle + 1;
        else
            beyond = middle;
    }
    return beyond;
}

// Runs in protected mode: (table, list) -> stores the list's functions into the table.
int StoreFunctions(lua_State* state)
{
    const auto* functions = static_cast<const luaL_Reg*>(lua_touserdata(state, 2));
    for (const luaL_Reg* function = functions; function->name != nullptr; ++function) {
        lua_pushcfunction(state, function->func);
        lua_setfield(state, 1, function->name);
    }
    return 0;
}

// The reporting channels print the stacks of the script call in progress through this.
void DumpStacksOf(lua_State* context)
{
    LuaHost(context).DumpLuaStacks();
}

// An error raised outside every protected call ends the process: Lua aborts once this returns. It
// ends as every other fatal error does, with its record in the log, instead of aborting unreported.
int ReportUnprotectedError(lua_State* state)
{
    // A report that fails again in this state (its stacks are walked) must not come back here.
    static bool reporting = false;
    const char* message = ErrorText(state);
    if (reporting) {
        ReportScriptError(nullptr, "Unprotected error in call to Lua API (%s)", message);
        return 0;
    }
    reporting = true;
    ReportScriptError(state, "Unprotected error in call to Lua API (%s)", message);
    reporting = false;
    return 0;
}

lua_State* Reporting(lua_State* state)
{
    if (state != nullptr)
        lua_atpanic(state, ReportUnprotectedError);
    return state;
}

void RunConsoleCommand(const char* source)
{
    if (MainLuaHost().State() != nullptr)
        MainLuaHost().RunScriptString(source);
}

} // namespace

LuaHost LuaHost::CreateBareState()
{
    return LuaHost(Reporting(luaL_newstate()));
}

void LuaHost::Close()
{
    if (state_ != nullptr) {
        ForgetPausedCollector(state_);
        lua_close(state_);
    }
    state_ = nullptr;
}

bool LuaHost::RunScriptString(const char* source)
{
    return RunScriptText(state_, source, std::strlen(source), source, source);
}

bool LuaHost::RunScriptFile(const char* path, const char* shownName)
{
    std::string text;
    FS::FileRef file = FS::FileRef::Create();
    // The file layer has warned when the file cannot be opened; the empty text then runs as nothing.
    if (file->Open(path, FS::kOpenRead | FS::kOpenText) == 0)
        file->ReadAll(text, true);
    // Named "@<path>": Lua's messages then read "<path>:<line>: ...".
    const std::string chunkName = std::string("@") + (shownName != nullptr ? shownName : path);
    return RunScriptText(state_, text.c_str(), text.size(), chunkName.c_str(), path);
}

bool LuaHost::ProtectedCall(int argumentCount)
{
    const int base = lua_gettop(state_) - argumentCount - 1;
    bool dumped = false;
    if (CallDumpingStacksOnError(state_, argumentCount, LUA_MULTRET, dumped) == LUA_OK)
        return true;
    return ReportFailedCall(base, dumped);
}

bool LuaHost::ReportFailedCall(int base, bool dumped)
{
    if (ScriptStoppedByWatch()) {
        lua_settop(state_, base);
        return false;
    }
    // The stacks were dumped where the error was raised, unless the handler could not run; the
    // report prints none of its own, so they are printed once.
    if (!dumped)
        DumpLuaStacks();
    ReportScriptError(nullptr, "Error executing code in thread:\n\n%s%s", ErrorText(state_),
        ScriptCallPlace::Innermost().c_str());
    lua_settop(state_, base);
    return false;
}

bool LuaHost::CompileCodePiece(const char* source, ScriptCode& code)
{
    std::string failure;
    if (CompileCodePiece(source, code, failure))
        return true;
    if (!failure.empty())
        ReportError("Error compiling code piece:\n%s%s", failure.c_str(), ScriptCallPlace::Innermost().c_str());
    return false;
}

bool LuaHost::CompileCodePiece(const char* source, ScriptCode& code, std::string& failure)
{
    LuaStackGuard guard(state_);
    code.bytes.clear();
    code.view = nullptr;
    failure.clear();
    const int top = lua_gettop(state_);
    if (LoadLuaChunk(state_, source, source, true) != LUA_OK ||
        CallScript(state_, 0, LUA_MULTRET, 0) != LUA_OK) {
        // Stopped because the game is quitting: no fault to tell of.
        if (!ScriptsInterrupted())
            failure = ErrorText(state_);
        lua_settop(state_, top);
        return false;
    }
    // The chunk's last result is the handler; all its results go, whatever their number.
    bool ok = true;
    if (lua_gettop(state_) > top && lua_isfunction(state_, -1) && !lua_iscfunction(state_, -1))
        ok = DumpFunction(-1, code);
    lua_settop(state_, top);
    return ok;
}

bool LuaHost::DumpFunction(int index, ScriptCode& code)
{
    LuaStackGuard guard(state_);
    code.bytes.clear();
    code.view = nullptr;
    if (!lua_isfunction(state_, index) || lua_iscfunction(state_, index))
        return false;
    std::vector<uint8_t> full;
    lua_pushvalue(state_, index);
    const int status = lua_dump(state_, LuaCodeWriter, &full);
    lua_pop(state_, 1);
    if (status != 0)
        return false;
    // Unstripped code still runs; it only carries its debug information along.
    if (!StripLuaBytecode({reinterpret_cast<const char*>(full.data()), full.size()}, code.bytes))
        code.bytes = std::move(full);
    return true;
}

bool LuaHost::LoadNewScriptCode(std::string_view bytes)
{
    // Handler code is compiled code only: a record that holds source text is refused, not compiled.
    // A record without code runs as an empty chunk.
    const bool loaded = bytes.empty() ? luaL_loadbufferx(state_, "", 0, kLoadedCodeName, "t") == LUA_OK
                                      : LoadLuaChunk(state_, bytes, kLoadedCodeName, false) == LUA_OK;
    if (loaded)
        Lua::KeepLoadedHandler(state_, bytes);
    return loaded;
}

bool LuaHost::RunScriptCode(void* object, const ScriptCode& code)
{
    return RunScriptCode(object, code, [this] { lua_pushnil(state_); });
}

bool LuaHost::RegisterFunctions(const char* table, const luaL_Reg* functions)
{
    LuaStackGuard guard(state_);
    lua_pushcfunction(state_, StoreFunctions);
    Lua::PushRawGlobal(state_, table);
    if (!lua_istable(state_, -1)) {
        lua_pop(state_, 2);
        ReportError("No global table `%s' for the functions", table);
        return false;
    }
    // Protected, because the tables that scripts made may carry metamethods that raise.
    lua_pushlightuserdata(state_, const_cast<luaL_Reg*>(functions));
    return ProtectedCall(2);
}

void LuaHost::SetTableField(const char* key)
{
    Lua::SetRawField(state_, -2, key);
}

void LuaHost::GetGlobalTableField(const char* table, const char* key)
{
    LuaStackGuard guard(state_, 1);
    Lua::PushRawGlobal(state_, table);
    Lua::PushRawField(state_, -1, key);
    lua_remove(state_, -2);
}

double LuaHost::GetNumberField(const char* name)
{
    LuaStackGuard guard(state_);
    if (!lua_istable(state_, -1))
        return 0.0;
    Lua::PushRawField(state_, -1, name);
    int isNumber = 0;
    const double value = lua_tonumberx(state_, -1, &isNumber);
    lua_pop(state_, 1);
    return isNumber != 0 ? value : 0.0;
}

bool LuaHost::HasField(const char* name)
{
    LuaStackGuard guard(state_);
    if (!lua_istable(state_, -1))
        return false;
    Lua::PushRawField(state_, -1, name);
    const bool present = !lua_isnil(state_, -1);
    lua_pop(state_, 1);
    return present;
}

std::string LuaHost::GetStringAtTop()
{
    if (lua_gettop(state_) == 0)
        return {};
    const int type = lua_type(state_, -1);
    if (type != LUA_TSTRING && type != LUA_TNUMBER)
        return {};
    size_t length = 0;
    const char* text = lua_tolstring(state_, -1, &length);
    return std::string(text, length);
}

void LuaHost::GetStringList(std::vector<std::string>& keys)
{
    LuaStackGuard guard(state_);
    if (!lua_istable(state_, -1))
        return;
    const int table = lua_gettop(state_);
    lua_pushnil(state_);
    while (lua_next(state_, table) != 0) {
        lua_pop(state_, 1);
        if (lua_type(state_, -1) == LUA_TSTRING) {
            size_t length = 0;
            const char* key = lua_tolstring(state_, -1, &length);
            keys.emplace_back(key, length);
        }
    }
}

void LuaHost::DumpLuaStacks() const
{
    DumpStacks(0, false);
}

void LuaHost::DumpFailedLevels(int firstLevel) const
{
    DumpStacks(firstLevel, true);
}

void LuaHost::DumpStacks(int firstLevel, bool shortenDeepStacks) const
{
    if (state_ == nullptr)
        return;
    LuaStackGuard guard(state_);
    char number[kShownTextBytes + 64];
    Log("%s\n", std::string(42, 'v').c_str());
    Log("## LUA CALL STACK ##\n");
    // Locals are pushed one at a time; a stack that cannot take one more value shows none.
    const bool canPush = lua_checkstack(state_, 1) != 0;
    // A runaway recursion fails hundreds of thousands of levels deep: its first and last levels
    // say what happened.
    const int levels = shortenDeepStacks ? CountLevels(state_) : 0;
    const int skipFrom = firstLevel + kFirstLevelsShown;
    const int skipTo = levels - kLastLevelsShown;
    lua_Debug level;
    for (int depth = firstLevel; lua_getstack(state_, depth, &level) != 0; ++depth) {
        if (shortenDeepStacks && depth == skipFrom && skipTo > skipFrom) {
            Log("  ... (%i levels left out)\n", skipTo - skipFrom);
            depth = skipTo - 1;
            continue;
        }
        lua_getinfo(state_, "nSl", &level);
        const int shown = depth - firstLevel + 1;
        const char* name = level.name != nullptr ? level.name : "(null)";
        if (std::strcmp(level.what, "C") == 0) {
            Log("  #%i %s %s\n", shown, level.namewhat, name);
        } else if (level.namewhat[0] != '\0') {
            Log("  #%i %s %s (lines %i-%i) @ %i\n", shown, level.namewhat, name, level.linedefined,
                level.lastlinedefined, level.currentline);
            // A script file's chunk is named by its path: the place a named level stands in.
            if (level.source != nullptr && level.source[0] == '@')
                Log("    at %s:%i\n", level.short_src, level.currentline);
        } else {
            Log("  #%i %s (lines %i-%i) @ %i\n", shown, level.short_src, level.linedefined,
                level.lastlinedefined, level.currentline);
            if (IsSourceText(level.source))
                LogSourceLine(level.source, level.currentline);
        }
        if (!canPush)
            continue;
        for (int local = 1;; ++local) {
            const char* localName = lua_getlocal(state_, &level, local);
            if (localName == nullptr)
                break;
            if (localName[0] != '(')
                Log("    Local #%i: %s %s = %s\n", local, luaL_typename(state_, -1), localName,
                    ValueText(state_, -1, number, sizeof(number)));
            lua_pop(state_, 1);
        }
    }
    Log("### LUA VALUE STACK ###\n");
    const int top = lua_gettop(state_);
    for (int index = 1; index <= top; ++index)
        Log("  #%i: [%s]: <<%s>>\n", index, luaL_typename(state_, index), ValueText(state_, index, number, sizeof(number)));
    Log("%s\n", std::string(42, '^').c_str());
}

LuaHost& MainLuaHost()
{
    static LuaHost host;
    return host;
}

bool CreateMainLuaState()
{
    CloseMainLuaHost();
    LuaHost& host = MainLuaHost();
    lua_State* state = Reporting(NewLimitedLuaState());
    if (state == nullptr)
        return false;
    static const luaL_Reg kLibraries[] = {{"_G", luaopen_base}, {LUA_COLIBNAME, luaopen_coroutine},
        {LUA_TABLIBNAME, luaopen_table}, {LUA_STRLIBNAME, luaopen_string}, {LUA_BITLIBNAME, luaopen_bit32},
        {LUA_MATHLIBNAME, luaopen_math}, {LUA_DBLIBNAME, luaopen_debug}};
    for (const luaL_Reg& library : kLibraries) {
        luaL_requiref(state, library.name, library.func, 1);
        lua_pop(state, 1);
    }
    luaL_getsubtable(state, LUA_REGISTRYINDEX, "_PRELOAD");
    lua_pop(state, 1);
    lua_register(state, "trim", trim);
    ChargeLibraryWork(state);
    GuardChunkLoaders(state);
    GuardDebugLibrary(state);
    WatchScripts(state);
    host = LuaHost(state);
    SetLuaStackDumpHook(DumpStacksOf);
    SetDebugConsoleCommandRunner(RunConsoleCommand);
    return true;
}

bool CreateMainLuaHost()
{
    if (!CreateMainLuaState())
        return false;
    LuaHost& host = MainLuaHost();
    lua_State* state = host.State();
    host.RunScriptFile("data/global.lua");
    LuaStackGuard guard(state);
    Lua::PushRawGlobal(state, "Game");
    Lua::SetRawField(state, LUA_REGISTRYINDEX, kGameRegistryKey);
    return true;
}

void CloseMainLuaHost()
{
    MainLuaHost().Close();
}

bool CallInitializeGame()
{
    LuaHost& host = MainLuaHost();
    lua_State* state = host.State();
    if (state == nullptr)
        return false;
    LuaStackGuard guard(state);
    Lua::PushRawGlobal(state, "InitializeGame");
    if (CallScript(state, 0, 0, 0) == LUA_OK)
        return true;
    if (ScriptStoppedByWatch()) {
        lua_pop(state, 1);
        return false;
    }
    host.DumpLuaStacks();
    ReportError("Error executing lua function `%s`:\n\n%s", "InitializeGame", ErrorText(state));
    lua_pop(state, 1);
    return false;
}

void LogSourceLine(const char* source, int line)
{
    if (source == nullptr || line < 0)
        return;
    const char* start = source;
    for (int n = 1; n < line; ++n) {
        const char* end = std::strstr(start, "\r\n");
        if (end == nullptr)
            break;
        start = end + 2;
    }
    // Line 0 is the whole chunk.
    const char* end = line == 0 ? nullptr : std::strstr(start, "\r\n");
    const size_t length = end != nullptr ? size_t(end - start) : std::strlen(start);
    if (length > kShownTextBytes)
        Log("`%.*s`... (%zu bytes)\n", int(kShownTextBytes), start, length);
    else
        Log("`%.*s`\n", int(length), start);
}

const char* LuaCodeReader(lua_State*, void* data, size_t* size)
{
    auto* remaining = static_cast<std::string_view*>(data);
    if (remaining->empty()) {
        *size = 0;
        return nullptr;
    }
    const char* block = remaining->data();
    *size = remaining->size();
    *remaining = {};
    return block;
}

int LuaCodeWriter(lua_State*, const void* block, size_t size, void* data)
{
    auto* buffer = static_cast<std::vector<uint8_t>*>(data);
    const auto* bytes = static_cast<const uint8_t*>(block);
    buffer->insert(buffer->end(), bytes, bytes + size);
    return 0;
}

int trim(lua_State* state)
{
    size_t length = 0;
    const char* text = luaL_checklstring(state, 1, &length);
    size_t begin = 0;
    size_t end = length;
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    lua_pushlstring(state, text + begin, end - begin);
    return 1;
}

} // namespace QOR
