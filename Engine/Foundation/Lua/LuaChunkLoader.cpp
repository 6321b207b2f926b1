#include "Foundation/Lua/LuaChunkLoader.h"

#include "Foundation/Files/File.h"
#include "Foundation/Lua/LuaArgs.h"
#include "Foundation/Lua/LuaBytecode.h"
#include "Foundation/Lua/LuaBytecodeVerifier.h"
#include "Foundation/Lua/LuaChunkFormat.h"
#include "Foundation/Lua/LuaScriptWatch.h"
#include "Foundation/Report/Report.h"

#include <lua.hpp>

#include <cstring>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace QOR {
namespace {

bool IsPrecompiled(const char* data, size_t size)
{
    return size > 0 && static_cast<unsigned char>(data[0]) == LuaChunk::kSignatureByte;
}

// The name Lua's own loader gives a precompiled chunk in its messages.
const char* ShownChunkName(const char* name)
{
    if (name == nullptr)
        return "?";
    if (name[0] == '@' || name[0] == '=')
        return name + 1;
    if (static_cast<unsigned char>(name[0]) == LuaChunk::kSignatureByte)
        return "binary string";
    return name;
}

// Chunks proved before, kept whole: handlers load every time they run, often every frame, and
// proving the same bytes again each time would cost as much as loading them. A verdict depends on
// the bytes alone, so bytes equal to proved ones need no second proof. One set per thread.
class ProvedChunks {
public:
    // Whether the chunk was proved, and then whether it carries debug information.
    bool Find(std::string_view chunk, bool& carriesDebugInformation) const
    {
        const auto found = chunks_.find(chunk);
        if (found == chunks_.end())
            return false;
        carriesDebugInformation = found->second;
        return true;
    }
    void Add(std::string_view chunk, bool carriesDebugInformation)
    {
        // Bounded: past it, the set starts again rather than grow with every chunk ever loaded.
        if (bytes_ + chunk.size() > kMaxBytes) {
            chunks_.clear();
            bytes_ = 0;
        }
        if (chunks_.emplace(chunk, carriesDebugInformation).second)
            bytes_ += chunk.size();
    }

private:
    static constexpr size_t kMaxBytes = 16u << 20;
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    std::unordered_map<std::string, bool, Hash, std::equal_to<>> chunks_;
    size_t bytes_ = 0;
};

// Loads a precompiled chunk once it is proved, stripped of its debug information when it has any.
int LoadProvedChunk(lua_State* state, std::string_view chunk, const char* chunkName)
{
    static thread_local ProvedChunks proved;
    bool carriesDebugInformation = false;
    if (!proved.Find(chunk, carriesDebugInformation)) {
        const LuaBytecodeVerdict verdict = VerifyLuaBytecode(chunk);
        if (!verdict.Accepted()) {
            char message[256];
            FormatLuaBytecodeRefusal(verdict, ShownChunkName(chunkName), message, sizeof(message));
            lua_pushstring(state, message);
            return LUA_ERRSYNTAX;
        }
        carriesDebugInformation = verdict.hasDebugInformation;
        proved.Add(chunk, carriesDebugInformation);
    }
    if (!carriesDebugInformation)
        return luaL_loadbufferx(state, chunk.data(), chunk.size(), chunkName, "b");
    // Stripping keeps code, constants and nested functions as they are: what was proved is what loads.
    std::vector<uint8_t> stripped;
    if (!StripLuaBytecode(chunk, stripped)) {
        lua_pushfstring(state, "%s: bad precompiled chunk", ShownChunkName(chunkName));
        return LUA_ERRSYNTAX;
    }
    return luaL_loadbufferx(state, reinterpret_cast<const char*>(stripped.data()), stripped.size(), chunkName, "b");
}

// Loads a chunk by the rules of a mode string ("b", "t", "bt"), as lua_load does.
int LoadInMode(lua_State* state, std::string_view chunk, const char* chunkName, const char* mode)
{
    if (IsPrecompiled(chunk.data(), chunk.size()) && mode != nullptr && std::strchr(mode, 'b') != nullptr)
        return LoadProvedChunk(state, chunk, chunkName);
    // Binary chunks left here are refused by the mode before anything is read.
    return luaL_loadbufferx(state, chunk.data(), chunk.size(), chunkName, mode);
}

// More than any chunk a script builds piece by piece. A reader that never ends (a C function that
// always returns text runs no Lua instruction, so no budget stops it) is cut off here.
constexpr size_t kMaxReaderChunk = 16u << 20;

// Reads a load reader function to its end into one string that replaces it. Like Lua's loader, a
// failing reader makes load return nil and the message: false, with the message pushed.
bool GatherReaderPieces(lua_State* state)
{
    luaL_Buffer buffer;
    luaL_buffinit(state, &buffer);
    size_t gathered = 0;
    for (;;) {
        lua_pushvalue(state, 1);
        if (lua_pcall(state, 0, 1, 0) != LUA_OK)
            return false;
        if (lua_isnil(state, -1)) {
            lua_pop(state, 1);
            break;
        }
        if (!lua_isstring(state, -1)) {
            lua_pushliteral(state, "reader function must return a string");
            return false;
        }
        size_t length = 0;
        lua_tolstring(state, -1, &length);
        if (length == 0) {
            lua_pop(state, 1);
            break;
        }
        // A reader that is a C function runs no Lua instruction, so the hook never looks at it:
        // each piece is charged an instruction, and one more per four bytes it brings.
        ChargeScriptWork(state, 1 + length / 4);
        gathered += length;
        if (gathered > kMaxReaderChunk) {
            lua_pushliteral(state, "the reader function's chunk is too large");
            return false;
        }
        luaL_addvalue(&buffer);
    }
    luaL_pushresult(&buffer);
    lua_replace(state, 1);
    return true;
}

// What load and loadfile return: the function, its environment set from `environment` when that
// argument was given; or nil and the message.
int LoadResults(lua_State* state, int status, int environment)
{
    if (status != LUA_OK) {
        lua_pushnil(state);
        lua_insert(state, -2);
        return 2;
    }
    if (environment != 0) {
        lua_pushvalue(state, environment);
        if (lua_setupvalue(state, -2, 1) == nullptr)
            lua_pop(state, 1);
    }
    return 1;
}

// load(chunk [, name [, mode [, env]]]) and loadstring.
int CheckedLoad(lua_State* state)
{
    const int environment = lua_isnone(state, 4) ? 0 : 4;
    const char* mode = luaL_optstring(state, 3, "bt");
    const char* name = nullptr;
    if (lua_isstring(state, 1)) {
        name = luaL_optstring(state, 2, lua_tostring(state, 1));
    } else {
        name = luaL_optstring(state, 2, "=(load)");
        luaL_checktype(state, 1, LUA_TFUNCTION);
        // The reader's pieces are joined first, so that a precompiled chunk is judged whole.
        if (!GatherReaderPieces(state)) {
            lua_pushnil(state);
            lua_insert(state, -2);
            return 2;
        }
    }
    size_t length = 0;
    const char* chunk = lua_tolstring(state, 1, &length);
    // Compiling or proving a chunk reads all of it: a long text loaded over and over is long work
    // for one instruction.
    ChargeScriptWork(state, 1 + length);
    return LoadResults(state, LoadInMode(state, {chunk, length}, name, mode), environment);
}

// loadstring: the same, as a function of its own, so that argument errors name the one called.
int CheckedLoadString(lua_State* state)
{
    return CheckedLoad(state);
}

ScriptFileGate fileGate = nullptr;

// Loads a script file as text through the engine's file layer, once the gate lets it through.
int LoadScriptFile(lua_State* state, const char* function, const char* path, const char* mode)
{
    if (path == nullptr) {
        lua_pushfstring(state, "%s: scripts cannot read standard input", function);
        return LUA_ERRFILE;
    }
    const bool allowed = fileGate != nullptr ? fileGate(function, path) : false;
    if (!allowed) {
        if (fileGate == nullptr)
            ReportWarning("%s reads no files here; `%s` is refused", function, path);
        lua_pushfstring(state, "cannot read %s: refused", path);
        return LUA_ERRFILE;
    }
    std::string text;
    FS::FileRef file = FS::FileRef::Create();
    if (file->Open(path, FS::kOpenRead | FS::kOpenText) != 0) {
        lua_pushfstring(state, "cannot open %s", path);
        return LUA_ERRFILE;
    }
    file->ReadAll(text, true);
    ChargeScriptWork(state, 1 + text.size());
    // Files are text: precompiled code reaches the engine as handler records, where it is proved.
    const char* textMode = mode == nullptr || std::strchr(mode, 't') != nullptr ? "t" : "";
    lua_pushfstring(state, "@%s", path);
    const int status = luaL_loadbufferx(state, text.data(), text.size(), lua_tostring(state, -1), textMode);
    lua_remove(state, -2);
    return status;
}

// loadfile(name [, mode [, env]])
int GatedLoadFile(lua_State* state)
{
    const char* path = luaL_optstring(state, 1, nullptr);
    const char* mode = luaL_optstring(state, 2, nullptr);
    const int environment = lua_isnone(state, 3) ? 0 : 3;
    return LoadResults(state, LoadScriptFile(state, "loadfile", path, mode), environment);
}

int DoFileResults(lua_State* state)
{
    return lua_gettop(state) - 1;
}

// dofile([name]); like the library's, it may yield through the file's chunk.
int GatedDoFile(lua_State* state)
{
    const char* path = luaL_optstring(state, 1, nullptr);
    lua_settop(state, 1);
    if (LoadScriptFile(state, "dofile", path, "t") != LUA_OK)
        return lua_error(state);
    lua_callk(state, 0, LUA_MULTRET, 0, DoFileResults);
    return DoFileResults(state);
}

} // namespace

int LoadLuaChunk(lua_State* state, std::string_view chunk, const char* chunkName, bool allowText)
{
    // In binary mode Lua refuses text before parsing any of it.
    if (!IsPrecompiled(chunk.data(), chunk.size()))
        return luaL_loadbufferx(state, chunk.data(), chunk.size(), chunkName, allowText ? "t" : "b");
    return LoadProvedChunk(state, chunk, chunkName);
}

void SetScriptFileGate(ScriptFileGate gate)
{
    fileGate = gate;
}

void GuardChunkLoaders(lua_State* state)
{
    LuaStackGuard guard(state);
    lua_rawgeti(state, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    const luaL_Reg replaced[] = {
        {"load", CheckedLoad}, {"loadstring", CheckedLoadString}, {"loadfile", GatedLoadFile}, {"dofile", GatedDoFile}};
    for (const luaL_Reg& entry : replaced) {
        lua_getfield(state, -1, entry.name);
        const bool present = lua_iscfunction(state, -1);
        lua_pop(state, 1);
        if (present) {
            lua_pushcfunction(state, entry.func);
            lua_setfield(state, -2, entry.name);
        }
    }
    lua_pop(state, 1);
}

} // namespace QOR
