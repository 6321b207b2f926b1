#include "Foundation/Lua/LuaTestState.h"
#include "Foundation/Serialization/Serializer.h"
#include "Foundation/Text/Base64.h"
#include "Objects/Object.h"
#include "Objects/RunEventHandler.h"
#include "Records/CompiledCode.h"
#include "ScriptTestState.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace QOR {
namespace {

using RefusedCode = ObjectsTest::ScriptTest;

std::vector<uint8_t> Bytes(std::string_view text)
{
    return {text.begin(), text.end()};
}

// A compiled handler whose first instruction reads a register far past its stack: a crash inside
// Lua if it ever ran.
std::vector<uint8_t> HostileChunk()
{
    ScriptCode code = CompileScriptCode("return function() ran = 1 end");
    EXPECT_FALSE(code.bytes.empty());
    // The first instruction sits after the header, two ints, three bytes and the code count.
    const size_t first = 18 + 8 + 3 + 4;
    const uint32_t move = 0u | (0u << 6) | (250u << 23); // MOVE R0, R250
    std::memcpy(code.bytes.data() + first, &move, sizeof(move));
    return code.bytes;
}

std::vector<uint8_t> RecordOf(const std::vector<uint8_t>& chunk)
{
    std::vector<uint8_t> record;
    const uint32_t length = uint32_t(chunk.size());
    for (int i = 0; i < 4; ++i)
        record.push_back(uint8_t(length >> (8 * i)));
    record.insert(record.end(), chunk.begin(), chunk.end());
    return record;
}

// What running the handler printed; a fatal report here returns, as when the user chose to debug.
std::string RunHandler(Object& object)
{
    LuaTest::ContinueAfterFatalErrors answerYes;
    testing::internal::CaptureStdout();
    object.ExecuteEvent("Go", Property());
    return testing::internal::GetCapturedStdout();
}

// Source text where compiled code belongs, and compiled code that would reach outside its function,
// whether inline in a save or in "bytecode.dat": each is said so when read, kept as it is for the
// next save, and fails when its handler runs, through the error of code that does not load.
TEST_F(RefusedCode, SavedCodeThatDoesNotVerifyIsKeptAndNeverRuns)
{
    const struct {
        const char* name;
        std::vector<uint8_t> chunk;
        const char* warning;
    } cases[] = {
        {"source text", Bytes("return function() ran = 1 end"), "Compiled code: not a precompiled chunk"},
        {"register past the stack", HostileChunk(),
            "Compiled code: bad precompiled chunk (register out of range in function 0 at instruction 0)"},
    };
    for (const auto& c : cases) {
        for (bool inFile : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (inFile ? " in bytecode.dat" : " inline"));
            const std::vector<uint8_t> record = RecordOf(c.chunk);
            game.MutableByteCodeFile().AttachMemory(record.data(), record.size());
            SavedCode saved;
            if (inFile) {
                saved.hasOffset = true;
                saved.offset = 0;
            } else {
                saved.byteCode = Base64Encode(c.chunk.data(), c.chunk.size());
            }
            ScriptCode code;
            testing::internal::CaptureStdout();
            LoadSavedCode(code, saved, &game.GetByteCodeFile());
            const std::string warned = testing::internal::GetCapturedStdout();
            EXPECT_NE(warned.find(std::string("[[WARNING]]\n") + c.warning + "; its handler will fail when it runs"),
                std::string::npos)
                << warned;

            const SavedCode written = SavedFormOf(code, &game.GetByteCodeFile());
            EXPECT_EQ(written.hasOffset, saved.hasOffset);
            EXPECT_EQ(written.byteCode, saved.byteCode);

            Object object;
            ASSERT_TRUE(object.AddEventHandlerCompiled("Go", code));
            const std::string printed = RunHandler(object);
            EXPECT_NE(printed.find("Error executing code in thread:\n\nattempt to call a string value"), std::string::npos)
                << printed;
            EXPECT_EQ(Global("ran"), 0.0);
            EXPECT_EQ(lua_gettop(state), 0);
            game.MutableByteCodeFile().Unmap();
        }
    }
}

TEST_F(RefusedCode, RefusedCodeTravelsThroughASaveUnchanged)
{
    EventHandler handler{Symbol::Intern("Go"), ScriptCode{}};
    handler.code.bytes = HostileChunk();
    Serializer out;
    out.BeginWriteToMemory();
    out.WriteRaw("<Record>");
    WriteEventHandler(out, handler);
    out.WriteRaw("</>");
    const std::string text = out.Output();
    out.End();

    EventHandler back;
    Serializer in;
    ASSERT_TRUE(in.BeginReadText(text));
    ASSERT_TRUE(in.BeginElement("EventHandler", nullptr));
    testing::internal::CaptureStdout();
    ReadEventHandler(in, back);
    const std::string warned = testing::internal::GetCapturedStdout();
    in.EndElement();
    in.End();
    EXPECT_NE(warned.find("bad precompiled chunk"), std::string::npos) << warned;
    EXPECT_EQ(back.code.bytes, handler.code.bytes);
}

// One object running another's handler goes through the same loader.
TEST_F(RefusedCode, RunEventHandlerRefusesToo)
{
    Object owner;
    owner.SetName("Owner");
    ScriptCode code;
    code.bytes = HostileChunk();
    ASSERT_TRUE(owner.AddEventHandlerCompiled("Go", code));
    lua_register(state, "RunEventHandler", RunEventHandler);
    lua_pushlightuserdata(state, &owner);
    lua_setglobal(state, "owner");
    LuaTest::ContinueAfterFatalErrors answerYes;
    testing::internal::CaptureStdout();
    ASSERT_EQ(luaL_dostring(state, "RunEventHandler(owner, owner, 'Go', nil)"), LUA_OK);
    const std::string printed = testing::internal::GetCapturedStdout();
    lua_settop(state, 0);
    EXPECT_NE(printed.find("Error executing code in thread:"), std::string::npos) << printed;
    EXPECT_EQ(Global("ran"), 0.0);
}

} // namespace
} // namespace QOR
