#pragma once

#include "Foundation/Lua/HandlerCache.h"
#include "Foundation/Lua/LuaArgs.h"
#include "Foundation/Lua/LuaErrorPlace.h"
#include "Foundation/Lua/LuaObjectArgs.h"
#include "Foundation/Lua/ScriptCode.h"

#include <lua.hpp>

#include <string>
#include <string_view>
#include <vector>

// The Lua module: the host that runs scripts and compiled handler code, the argument readers and
// stack guards of every script-facing function (LuaArgs.h, LuaObjectArgs.h), bytecode stripping,
// enumeration tables and Property, the tagged script value. Lua states are used on the main thread
// only; the current script context of reports is kept per thread.

namespace QOR {

// The handle through which engine code talks to a Lua state: it runs scripts and handler code,
// reads script arguments and pushes results. Copies are cheap and never own the state.
class LuaHost {
public:
    LuaHost() = default;
    explicit LuaHost(lua_State* state) : state_(state) {}

    lua_State* State() const { return state_; }

    // A state without libraries, for configuration files; the caller closes it. Like the main state,
    // it reports an error raised outside every protected call as a fatal error (exit code 3).
    static LuaHost CreateBareState();
    void Close();

    // Runs a source text as a chunk named by its own text, so that stack dumps can quote its lines.
    // Compile and run errors are fatal; a run error first dumps the stacks where it was raised. The
    // stack is left as found.
    bool RunScriptString(const char* source);
    // The same for a file's text, as a chunk named by the file: Lua's messages and the dumps say
    // "<shownName>:<line>" (the path itself when no name is given). A file that cannot be opened
    // runs as an empty text.
    bool RunScriptFile(const char* path, const char* shownName = nullptr);

    // Calls the function below the top `argumentCount` values in protected mode, keeping all its
    // results. An error prints the stacks where it was raised, is fatal (the report names what
    // ScriptCallPlace says is running), and leaves the stack without the function and its
    // arguments.
    bool ProtectedCall(int argumentCount);

    // Runs `source` once as a chunk that returns the handler function, and keeps that function as
    // stripped bytecode. The stack is left as found.
    bool CompileCodePiece(const char* source, ScriptCode& code);
    // The same, giving a failure in `failure` instead of reporting it: empty when the code was
    // stopped because the game is quitting.
    bool CompileCodePiece(const char* source, ScriptCode& code, std::string& failure);
    // Replaces the code with the stripped bytecode of the Lua function at `index`.
    bool DumpFunction(int index, ScriptCode& code);

    // Loads the code as "Loaded Script Code", pushing the function, or the loader's message (which
    // then fails the call that follows). Returns whether it loaded. Only precompiled code that
    // VerifyLuaBytecode proves is loaded; source text is refused. Empty code loads as an empty chunk.
    // The function of code loaded before is pushed again when no load could make it behave
    // otherwise (see HandlerCache.h).
    // Inline with the two halves of RunScriptCode below, for the handlers that run for many objects
    // every frame: only code whose function is not kept leaves the caller.
    bool LoadScriptCode(const ScriptCode& code)
    {
        const std::string_view bytes = code.Code();
        return Lua::PushLoadedHandler(state_, bytes) || LoadNewScriptCode(bytes);
    }
    // Calls the code with (object, nil). The handler's results stay on the stack above the top found
    // here, for callers that read an answer; on failure nothing is left.
    bool RunScriptCode(void* object, const ScriptCode& code);
    // The same with the one argument value `pushArgument` pushes.
    template <class PushArgument> bool RunScriptCode(void* object, const ScriptCode& code, PushArgument&& pushArgument)
    {
        const int pushedHandler = PushHandlerCall(code);
        Lua::PushObject(state_, object);
        pushArgument();
        return FinishHandlerCall(pushedHandler);
    }

    // Stores each {name, C function} of a list ended by a null name into the global table `table`.
    bool RegisterFunctions(const char* table, const luaL_Reg* functions);
    // table[key] = value, for the table just below the value on top; pops the value. Raw, as are
    // the readers below: no metamethod of a script's runs (LuaRawAccess.h).
    void SetTableField(const char* key);
    // Pushes global[table][key] (nil when the global is not a table).
    void GetGlobalTableField(const char* table, const char* key);

    bool IsNumber(int index) const { return lua_type(state_, index) == LUA_TNUMBER; }
    bool IsString(int index) const { return lua_type(state_, index) == LUA_TSTRING; }
    bool IsNilAtTop() const { return lua_gettop(state_) > 0 && lua_type(state_, -1) == LUA_TNIL; }

    // Readers of the table on top of the stack, for configuration tables.
    double GetNumberField(const char* name);
    bool HasField(const char* name);
    std::string GetStringAtTop();
    void GetStringList(std::vector<std::string>& keys);

    // Argument readers: see LuaArgs.h.
    bool GetCStringArg(int index, const char*& out) { return Lua::ReadCString(state_, index, out); }
    bool GetSymbolArg(int index, Symbol& out) { return Lua::ReadSymbol(state_, index, out); }
    bool GetStringArg(int index, std::string& out) { return Lua::ReadString(state_, index, out); }
    bool GetIntArg(int index, int32_t& out) { return Lua::ReadInt(state_, index, out); }
    bool GetUIntArg(int index, uint32_t& out) { return Lua::ReadUInt(state_, index, out); }
    bool GetUInt64Arg(int index, uint64_t& out) { return Lua::ReadUInt64(state_, index, out); }
    bool GetByteArg(int index, unsigned char& out) { return Lua::ReadByte(state_, index, out); }
    bool GetDoubleArg(int index, double& out) { return Lua::ReadDouble(state_, index, out); }
    bool GetFloatArg(int index, float& out) { return Lua::ReadFloat(state_, index, out); }
    bool GetBoolArg(int index, bool& out) { return Lua::ReadBool(state_, index, out); }
    bool GetPointArg(int index, Point& out) { return Lua::ReadPoint(state_, index, out); }
    bool GetRectArg(int index, Rect& out) { return Lua::ReadRect(state_, index, out); }
    bool GetColorArg(int index, Color& out) { return Lua::ReadColor(state_, index, out); }
    bool GetCodeArg(int index, ScriptCode& out) { return Lua::ReadCode(state_, index, out); }
    bool GetStringMapArg(int index, std::map<std::string, std::string>& out)
    {
        return Lua::ReadStringMap(state_, index, out);
    }

    // Result pushers: see LuaArgs.h.
    void PushNumber(double value) { Lua::PushNumber(state_, value); }
    void PushPoint(Point point) { Lua::PushPoint(state_, point); }
    void PushColor(const Color& color) { Lua::PushColor(state_, color); }
    void PushWideString(std::u16string_view text) { Lua::PushWideString(state_, text); }
    void PushFlags64(uint64_t flags) { Lua::PushFlags64(state_, flags); }

    // Engine values and objects: see LuaObjectArgs.h.
    bool GetPropertyArg(int index, Property& out) { return Lua::ReadProperty(state_, index, out); }
    void PushProperty(const Property& value) { Lua::PushProperty(state_, value); }
    bool GetScriptableArg(int index, Scriptable*& out, Lua::ObjectLookup lookup = Lua::FindScriptableByPath)
    {
        return Lua::ReadScriptable(state_, index, out, lookup);
    }
    Typeable* GetSelfArg(int expectedCount, Lua::ObjectLookup lookup = Lua::FindScriptableByPath)
    {
        return Lua::ReadSelf(state_, expectedCount, lookup);
    }
    Typeable* GetTypeableArg() { return Lua::ReadTypeable(state_, 1); }

    // Writes the call stack with each level's locals and the value stack through QOR::Log. Values
    // are shown without running metamethods: this runs while a report holds the log lock.
    void DumpLuaStacks() const;
    // The same from inside an error's message handler: the call levels from `firstLevel` (the
    // handler's own left out), numbered from 1; of a very deep stack only the first and last
    // levels.
    void DumpFailedLevels(int firstLevel) const;

private:
    // RunScriptCode's halves, which run for many objects every frame. The first readies the message
    // handler of ProtectedCall's and then pushes the code (LoadScriptCode): the handler a
    // StackDumpingHandlerAtBottom keeps when it is at hand (0 is returned), else one pushed first,
    // so that it lies below the function from the start instead of being slid under it (its index is
    // returned). The second calls the function with the two values above it as ProtectedCall does,
    // and takes out a handler pushed for the call.
    int PushHandlerCall(const ScriptCode& code)
    {
        int pushedHandler = 0;
        if (!StackDumpingHandlerAtFirstSlot(state_)) {
            PushStackDumpingHandler(state_);
            pushedHandler = lua_gettop(state_);
        }
        LoadScriptCode(code);
        return pushedHandler;
    }
    bool FinishHandlerCall(int pushedHandler)
    {
        bool dumped = false;
        const int status = pushedHandler != 0
            ? CallDumpingStacksAt(state_, pushedHandler, 2, LUA_MULTRET, dumped)
            : CallDumpingStacksWith(state_, 1, 2, LUA_MULTRET, dumped);
        if (status == LUA_OK)
            return true;
        // Only the error is left above the top found.
        return ReportFailedCall(lua_gettop(state_) - 1, dumped);
    }
    // LoadScriptCode for code whose function is not kept.
    bool LoadNewScriptCode(std::string_view bytes);
    // What ProtectedCall does when the call at stack index `base` + 1 failed.
    bool ReportFailedCall(int base, bool dumped);
    void DumpStacks(int firstLevel, bool shortenDeepStacks) const;
    lua_State* state_ = nullptr;
};

// The main state's host; its state is null before CreateMainLuaHost and after CloseMainLuaHost.
LuaHost& MainLuaHost();
// Creates the main state on the limited heap (LuaHeap.h) with the base, coroutine, table, string,
// bit32, math and debug libraries and the global "trim"; its library functions charge their work
// (LuaLibraryCharges.h), its loaders and debug library are guarded (LuaChunkLoader.h,
// LuaDebugGuard.h) and its scripts watched (LuaScriptWatch.h). An error raised in it outside every
// protected call is a fatal error (exit code 3), not an abort.
bool CreateMainLuaState();
// The main state as the game runs it: CreateMainLuaState, then "data/global.lua", whose global
// "Game" is kept in the registry under "GameID".
bool CreateMainLuaHost();
void CloseMainLuaHost();

// Calls the main state's global "InitializeGame"; an error, a missing function included, is fatal.
bool CallInitializeGame();

// Logs line `line` (from 1) of a source text, or all of it for 0; lines end at CR LF only, and a
// line past the end gives the last line.
void LogSourceLine(const char* source, int line);

// Lua's loader and dumper callbacks. The reader's data is a std::string_view that it hands over
// whole and then empties; the writer's data is the std::vector<uint8_t> it appends to.
const char* LuaCodeReader(lua_State* state, void* data, size_t* size);
int LuaCodeWriter(lua_State* state, const void* block, size_t size, void* data);

// The global "trim": trim(s) without leading and trailing ASCII white space.
int trim(lua_State* state);

} // namespace QOR
