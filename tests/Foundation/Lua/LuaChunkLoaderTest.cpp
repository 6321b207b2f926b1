#include "Foundation/Lua/LuaChunkBuilder.h"
#include "Foundation/Lua/LuaChunkLoader.h"
#include "Foundation/Lua/LuaTestState.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace QOR {
namespace {

using namespace LuaTest;

// A chunk that reads register 200 of a two-register frame.
std::vector<uint8_t> HostileChunk()
{
    Proto p;
    p.code = {ABC(MOVE, 0, 200, 0), ABC(RETURN, 0, 2, 0)};
    return WriteChunk(p);
}

class LuaChunkLoader : public LuaStateTest {
protected:
    void SetUp() override
    {
        LuaStateTest::SetUp();
        const char* root = std::getenv("QOR_TEST_TMP");
        folder = std::filesystem::path(root != nullptr ? root : "/tmp") /
            ("lua-chunk-loader-" + std::to_string(::getpid()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
        const std::vector<uint8_t> hostile = HostileChunk();
        lua_pushlstring(state, reinterpret_cast<const char*>(hostile.data()), hostile.size());
        lua_setglobal(state, "hostile");
    }
    void TearDown() override
    {
        std::filesystem::remove_all(folder);
        LuaStateTest::TearDown();
    }
    std::string Write(const char* name, std::string_view bytes)
    {
        const std::string path = (folder / name).string();
        std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        return path;
    }
    // Runs a script that must end without a Lua error; returns its one result as text.
    std::string Eval(const std::string& script)
    {
        EXPECT_EQ(luaL_dostring(state, script.c_str()), LUA_OK) << lua_tostring(state, -1);
        const char* text = lua_tostring(state, -1);
        std::string result = text != nullptr ? text : "<not text>";
        lua_settop(state, 0);
        return result;
    }

    std::filesystem::path folder;
};

TEST_F(LuaChunkLoader, HandlerCodeLoadsCompiledCodeOnly)
{
    ScriptCode source;
    source.bytes = {'r', 'a', 'n', ' ', '=', ' ', '1'};
    EXPECT_FALSE(Host().LoadScriptCode(source));
    EXPECT_STREQ(lua_tostring(state, -1), "attempt to load a text chunk (mode is 'b')");
    lua_settop(state, 0);

    ScriptCode hostile;
    hostile.bytes = HostileChunk();
    EXPECT_FALSE(Host().LoadScriptCode(hostile));
    EXPECT_STREQ(lua_tostring(state, -1),
        "Loaded Script Code: bad precompiled chunk (register out of range in function 0 at instruction 0)");
    lua_settop(state, 0);

    ScriptCode compiled;
    ASSERT_TRUE(Host().CompileCodePiece("return function() return 'ran' end", compiled));
    ASSERT_TRUE(Host().LoadScriptCode(compiled));
    lua_settop(state, 0);
}

// Code a save carries runs in the main state, where load would otherwise take any bytecode.
TEST_F(LuaChunkLoader, ScriptLoadsSendPrecompiledChunksThroughTheProof)
{
    const struct {
        const char* script;
        const char* result;
    } cases[] = {
        {"return load(string.dump(function() return 'dumped' end))()", "dumped"},
        {"return loadstring(string.dump(function() return 'again' end))()", "again"},
        {"return load('return \"text\"')()", "text"},
        {"local f, message = load(hostile) return message", "binary string: bad precompiled chunk (register out of range in function 0 at instruction 0)"},
        {"local f, message = loadstring(hostile, '=named') return message", "named: bad precompiled chunk (register out of range in function 0 at instruction 0)"},
        {"local f = load(hostile) return tostring(f)", "nil"},
        // A reader function's pieces are joined and judged whole.
        {"local i = 0 local f, message = load(function() i = i + 1 return hostile:sub(i * 10 - 9, i * 10) end) return message",
            "(load): bad precompiled chunk (register out of range in function 0 at instruction 0)"},
        {"local s, i = string.dump(function() return 'pieces' end), 0 "
         "return load(function() i = i + 1 return s:sub(i * 7 - 6, i * 7) end)()",
            "pieces"},
        {"local f, message = load(function() return {} end) return message", "reader function must return a string"},
        {"local f, message = load(function() error('reader failed', 0) end) return message", "reader failed"},
        // A C function as reader runs no Lua instruction: only the size bound ends it.
        {"local f, message = load(debug.traceback) return message", "the reader function's chunk is too large"},
        // Modes and environments work as before.
        {"local f, message = load(hostile, 'h', 't') return message", "attempt to load a binary chunk (mode is 't')"},
        {"local f, message = load('return 1', 't', 'b') return message", "attempt to load a text chunk (mode is 'b')"},
        {"return load(string.dump(function() return x end), 'e', 'b', {x = 'from env'})()", "from env"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Eval(c.script), c.result) << c.script;
    // Wrong arguments are reported against the function scripts called. Lua names it by the first
    // global path it finds, "load" or "_G.load" by the order of the globals' hash table.
    const std::string first = Eval("return select(2, pcall(load, {}))");
    const std::string second = Eval("return select(2, pcall(load, 'x', {}))");
    EXPECT_TRUE(first.starts_with("bad argument #1 to '") && first.ends_with("load' (function expected, got table)")) << first;
    EXPECT_TRUE(second.starts_with("bad argument #2 to '") && second.ends_with("load' (string expected, got table)")) << second;
}

// Lets scripts read the test's folder only, as the game lets them read its data root.
std::string allowedFolder;
bool AllowTestFolder(const char*, const char* path)
{
    return std::string(path).rfind(allowedFolder, 0) == 0;
}

// Files are read as text only: compiled code reaches the engine as handler records.
TEST_F(LuaChunkLoader, ScriptFilesAreTextOnly)
{
    allowedFolder = folder.string();
    SetScriptFileGate(AllowTestFolder);
    luaL_loadstring(state, "return 'compiled'");
    std::vector<uint8_t> dump;
    lua_dump(state, LuaCodeWriter, &dump);
    lua_settop(state, 0);
    const std::string text = Write("text.lua", "return 'from text', ...");
    const std::string compiled = Write("compiled.luac", View(dump));
    lua_pushstring(state, text.c_str());
    lua_setglobal(state, "textPath");
    lua_pushstring(state, compiled.c_str());
    lua_setglobal(state, "compiledPath");

    EXPECT_EQ(Eval("return loadfile(textPath)()"), "from text");
    EXPECT_EQ(Eval("return (dofile(textPath))"), "from text");
    EXPECT_EQ(Eval("return loadfile(textPath, 't', {})()"), "from text");
    EXPECT_EQ(Eval("local f, message = loadfile(compiledPath) return message"), "attempt to load a binary chunk (mode is 't')");
    EXPECT_NE(luaL_dostring(state, "dofile(compiledPath)"), LUA_OK);
    EXPECT_STREQ(lua_tostring(state, -1), "attempt to load a binary chunk (mode is 't')");
    lua_settop(state, 0);
    SetScriptFileGate(nullptr);
}

// Only files the gate lets through are read, never standard input; without a gate, none.
TEST_F(LuaChunkLoader, ScriptFilesPassTheGate)
{
    const std::string text = Write("text.lua", "return 'from text'");
    lua_pushstring(state, text.c_str());
    lua_setglobal(state, "textPath");
    const struct {
        const char* script;
        const char* result;
    } cases[] = {
        {"local f, message = loadfile(textPath) return message", "cannot read "},
        {"return select(2, pcall(dofile, textPath))", "cannot read "},
        {"local f, message = loadfile() return message", "loadfile: scripts cannot read standard input"},
        {"return select(2, pcall(dofile))", "dofile: scripts cannot read standard input"},
    };
    for (bool gated : {false, true}) {
        allowedFolder = gated ? "/nowhere/" : "";
        SetScriptFileGate(gated ? AllowTestFolder : nullptr);
        for (const auto& c : cases) {
            testing::internal::CaptureStdout();
            const std::string result = Eval(c.script);
            const std::string printed = testing::internal::GetCapturedStdout();
            EXPECT_EQ(result.rfind(c.result, 0), 0u) << c.script << ": " << result;
            if (!gated && std::string(c.result) == "cannot read ") {
                EXPECT_NE(printed.find("`" + text + "` is refused"), std::string::npos) << printed;
            }
        }
    }
    SetScriptFileGate(nullptr);
}

// The library's own load is nowhere a script can fetch it: what the proof refuses does not load.
TEST_F(LuaChunkLoader, TheLibrarysLoadIsOutOfReach)
{
    EXPECT_EQ(Eval("local raw = select(2, debug.getupvalue(load, 1)) or load return tostring((raw(hostile)))"), "nil");
    EXPECT_EQ(Eval("local raw = select(2, debug.getupvalue(loadstring, 1)) or loadstring return tostring((raw(hostile)))"), "nil");
}

// A precompiled chunk's local names are its own word; it loads without them, so that every slot
// of its functions reads as a temporary. Source keeps its names.
TEST_F(LuaChunkLoader, PrecompiledChunksLoadWithoutTheirNames)
{
    EXPECT_EQ(Eval("local f = load(string.dump(function() local x = 1 return debug.getlocal(1, 1) end)) return (f())"),
        "(*temporary)");
    EXPECT_EQ(Eval("local f = load('local x = 1 return debug.getlocal(1, 1)') return (f())"), "x");
    // Loaded twice, the second time from the proofs kept: still without names.
    EXPECT_EQ(Eval("local f = load(string.dump(function() local x = 1 return debug.getlocal(1, 1) end)) return (f())"),
        "(*temporary)");
}

// Script files may be precompiled; they pass the same proof.
TEST_F(LuaChunkLoader, PrecompiledScriptFilesAreChecked)
{
    ContinueAfterFatalErrors answerYes;
    luaL_loadstring(state, "precompiled = 'ran'");
    std::vector<uint8_t> dump;
    lua_dump(state, LuaCodeWriter, &dump);
    lua_settop(state, 0);
    EXPECT_TRUE(Host().RunScriptFile(Write("good.lua", View(dump)).c_str()));
    lua_getglobal(state, "precompiled");
    EXPECT_STREQ(lua_tostring(state, -1), "ran");
    lua_settop(state, 0);

    const std::vector<uint8_t> hostile = HostileChunk();
    const std::string path = Write("bad.lua", View(hostile));
    testing::internal::CaptureStdout();
    EXPECT_FALSE(Host().RunScriptFile(path.c_str()));
    const std::string printed = testing::internal::GetCapturedStdout();
    // Named by its file, as Lua's loader names a chunk "@<path>".
    EXPECT_NE(printed.find("Error compiling script `" + path + "`:\n" + path +
                  ": bad precompiled chunk (register out of range in function 0 at instruction 0)"),
        std::string::npos)
        << printed;
    EXPECT_EQ(lua_gettop(state), 0);
}

} // namespace
} // namespace QOR
