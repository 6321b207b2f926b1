#include "Foundation/Lua/LuaBytecode.h"
#include "Foundation/Lua/LuaBytecodeVerifier.h"
#include "Foundation/Lua/LuaChunkBuilder.h"
#include "Foundation/Lua/LuaChunkLoader.h"
#include "Foundation/Lua/LuaCorpus.h"
#include "Foundation/Lua/LuaCraftedChunks.h"
#include "Foundation/Lua/LuaSandbox.h"
#include "Foundation/Lua/LuaTestState.h"

#include <memory>
#include <random>

namespace QOR {
namespace {

using namespace LuaTest;

std::vector<uint8_t> UnstrippedDump(lua_State* state, const char* source)
{
    std::vector<uint8_t> dump;
    EXPECT_EQ(luaL_loadstring(state, source), LUA_OK) << lua_tostring(state, -1);
    EXPECT_EQ(lua_pcall(state, 0, 1, 0), LUA_OK) << lua_tostring(state, -1);
    EXPECT_EQ(lua_dump(state, LuaCodeWriter, &dump), 0);
    lua_pop(state, 1);
    return dump;
}

// Runs `source`'s handler from text and returns what it gave.
std::string RunFromText(lua_State* state, const std::string& source)
{
    EXPECT_EQ(luaL_loadstring(state, source.c_str()), LUA_OK) << lua_tostring(state, -1);
    EXPECT_EQ(lua_pcall(state, 0, 1, 0), LUA_OK) << lua_tostring(state, -1);
    EXPECT_EQ(lua_pcall(state, 0, 1, 0), LUA_OK) << lua_tostring(state, -1);
    std::string result = lua_tostring(state, -1) ? lua_tostring(state, -1) : "<not text>";
    lua_pop(state, 1);
    return result;
}

// Runs checked bytecode of a handler the way events run it.
std::string RunFromBytecode(lua_State* state, const std::vector<uint8_t>& bytes)
{
    ScriptCode code;
    code.bytes = bytes;
    EXPECT_TRUE(LuaHost(state).LoadScriptCode(code)) << lua_tostring(state, -1);
    EXPECT_EQ(lua_pcall(state, 0, 1, 0), LUA_OK) << lua_tostring(state, -1);
    std::string result = lua_tostring(state, -1) ? lua_tostring(state, -1) : "<not text>";
    lua_pop(state, 1);
    return result;
}

void ExpectAccepted(std::string_view chunk, const std::string& what)
{
    const LuaBytecodeVerdict verdict = VerifyLuaBytecode(chunk);
    char message[256];
    FormatLuaBytecodeRefusal(verdict, "chunk", message, sizeof(message));
    EXPECT_TRUE(verdict.Accepted()) << what << ": " << message;
}

using LuaBytecodeVerifier = LuaStateTest;

TEST_F(LuaBytecodeVerifier, CompiledCorpusPassesStrippedAndNotAndRunsTheSame)
{
    for (const char* source : kCorpus) {
        const std::string name = std::string(source).substr(0, 80);
        ScriptCode code;
        ASSERT_TRUE(Host().CompileCodePiece(source, code)) << name;
        ExpectAccepted(View(code.bytes), "stripped handler " + name);
        const std::vector<uint8_t> full = UnstrippedDump(state, source);
        ExpectAccepted(View(full), "handler with debug information " + name);
        // The chunk around the handler, as Lua compiles a whole script.
        ASSERT_EQ(luaL_loadstring(state, source), LUA_OK);
        std::vector<uint8_t> main;
        ASSERT_EQ(lua_dump(state, LuaCodeWriter, &main), 0);
        lua_pop(state, 1);
        ExpectAccepted(View(main), "main chunk " + name);

        // A function loaded from stripped code and dumped again, as code arguments are, has
        // absent names where its dump writes them.
        ASSERT_TRUE(Host().LoadScriptCode(code));
        std::vector<uint8_t> redumped;
        ASSERT_EQ(lua_dump(state, LuaCodeWriter, &redumped), 0);
        lua_settop(state, 0);
        ExpectAccepted(View(redumped), "dumped again " + name);

        const std::string expected = RunFromText(state, source);
        EXPECT_EQ(RunFromBytecode(state, code.bytes), expected) << name;
        EXPECT_EQ(RunFromBytecode(state, full), expected) << name;
        EXPECT_EQ(RunFromBytecode(state, redumped), expected) << name;
        EXPECT_EQ(lua_gettop(state), 0);
    }
}

// A list constructor long enough that its SETLIST block number needs an EXTRAARG, of constants
// numerous enough that the last ones need LOADKX.
TEST_F(LuaBytecodeVerifier, HugeConstructorUsesExtraArgumentsAndPasses)
{
    constexpr int kItems = 270000; // beyond the 2^18 constants LOADK reaches, and 511 blocks of 50
    std::string source = "return function() local t = {";
    for (int i = 0; i < kItems; ++i)
        source += std::to_string(i) + ".5,";
    source += "} local s = 0 for i = 1, #t, 1000 do s = s + t[i] end return #t .. '/' .. s .. '/' .. t[#t] end";
    ScriptCode code;
    ASSERT_TRUE(Host().CompileCodePiece(source.c_str(), code));
    ExpectAccepted(View(code.bytes), "huge constructor");
    // It does use the long forms.
    uint32_t loadKx = 0;
    uint32_t longSetList = 0;
    std::string_view bytes = View(code.bytes);
    const size_t codeStart = 18 + 8 + 3 + 4;
    int32_t count = 0;
    std::memcpy(&count, bytes.data() + codeStart - 4, 4);
    for (int32_t pc = 0; pc < count; ++pc) {
        uint32_t instruction = 0;
        std::memcpy(&instruction, bytes.data() + codeStart + 4 * size_t(pc), 4);
        loadKx += (instruction & 0x3F) == LOADKX;
        longSetList += (instruction & 0x3F) == SETLIST && ((instruction >> 14) & 0x1FF) == 0;
    }
    EXPECT_GT(loadKx, 0u);
    EXPECT_GT(longSetList, 0u);
    EXPECT_EQ(RunFromBytecode(state, code.bytes), RunFromText(state, source));
}

TEST_F(LuaBytecodeVerifier, CraftedBaselinePassesAndRuns)
{
    const std::vector<uint8_t> chunk = WriteChunk(Baseline());
    ExpectAccepted(View(chunk), "baseline");
    ASSERT_EQ(LoadLuaChunk(state, View(chunk), "=crafted", false), LUA_OK) << lua_tostring(state, -1);
    ASSERT_EQ(lua_pcall(state, 0, 1, 0), LUA_OK) << lua_tostring(state, -1);
    ASSERT_TRUE(lua_istable(state, -1));
    lua_rawgeti(state, -1, 1);
    EXPECT_EQ(lua_tonumber(state, -1), 1.0);
    lua_settop(state, 0);
}

TEST_F(LuaBytecodeVerifier, CraftedChunksAreRefused)
{
    for (const CraftedCase& c : kCraftedCases) {
        Proto p = Baseline();
        c.craft(p);
        const std::vector<uint8_t> chunk = WriteChunk(p);
        const LuaBytecodeVerdict verdict = VerifyLuaBytecode(View(chunk));
        ASSERT_FALSE(verdict.Accepted()) << c.name;
        char message[256];
        FormatLuaBytecodeRefusal(verdict, "crafted", message, sizeof(message));
        EXPECT_NE(std::string(message).find(c.reason), std::string::npos) << c.name << ": " << message;
        // The loader refuses it too, with that message, and nothing runs.
        EXPECT_NE(LoadLuaChunk(state, View(chunk), "=crafted", false), LUA_OK) << c.name;
        EXPECT_STREQ(lua_tostring(state, -1), message) << c.name;
        lua_settop(state, 0);
    }
}

TEST_F(LuaBytecodeVerifier, RefusalsNameTheFaultAndItsPlace)
{
    Proto p = Baseline();
    p.children[0].code[1] = ABC(RETURN, 7, 2, 0);
    const std::vector<uint8_t> chunk = WriteChunk(p);
    char message[256];
    FormatLuaBytecodeRefusal(VerifyLuaBytecode(View(chunk)), "Loaded Script Code", message, sizeof(message));
    EXPECT_STREQ(message, "Loaded Script Code: bad precompiled chunk (register out of range in function 1 at instruction 1)");

    std::vector<uint8_t> truncated = chunk;
    truncated.resize(30);
    FormatLuaBytecodeRefusal(VerifyLuaBytecode(View(truncated)), "Loaded Script Code", message, sizeof(message));
    EXPECT_STREQ(message, "Loaded Script Code: truncated precompiled chunk");
}

TEST_F(LuaBytecodeVerifier, DamagedStructureIsRefused)
{
    const std::vector<uint8_t> valid = UnstrippedDump(state, kCorpus[0]);
    ExpectAccepted(View(valid), "corpus chunk");
    // Every truncation, from the empty text up to one byte short.
    for (size_t size = 0; size < valid.size(); ++size)
        ASSERT_FALSE(VerifyLuaBytecode(View(valid).substr(0, size)).Accepted()) << size;

    const struct {
        const char* name;
        size_t offset;
        uint8_t value;
        LuaBytecodeVerdict::Fault fault;
    } edits[] = {
        {"version", 4, 0x51, LuaBytecodeVerdict::kIncompatible},
        {"size_t of a 32-bit build", 8, 4, LuaBytecodeVerdict::kIncompatible},
        {"tail mangled by a text transfer", 14, '\n', LuaBytecodeVerdict::kCorrupted},
        {"first byte", 0, 'r', LuaBytecodeVerdict::kNotPrecompiled},
        {"negative code count", 18 + 8 + 3 + 3, 0x80, LuaBytecodeVerdict::kMalformed},
        {"huge code count", 18 + 8 + 3 + 3, 0x7f, LuaBytecodeVerdict::kTruncated},
    };
    for (const auto& edit : edits) {
        std::vector<uint8_t> damaged = valid;
        damaged[edit.offset] = edit.value;
        EXPECT_EQ(VerifyLuaBytecode(View(damaged)).fault, edit.fault) << edit.name;
    }

    std::vector<uint8_t> longer = valid;
    longer.push_back(0);
    EXPECT_EQ(VerifyLuaBytecode(View(longer)).fault, LuaBytecodeVerdict::kMalformed);
    EXPECT_EQ(VerifyLuaBytecode("return function() end").fault, LuaBytecodeVerdict::kNotPrecompiled);

    // Functions nested deeper than the parser allows are refused before they reach the loader's stack.
    Proto deep;
    for (int level = 0; level < 260; ++level) {
        Proto outer;
        outer.children.push_back(std::move(deep));
        deep = std::move(outer);
    }
    const std::vector<uint8_t> nested = WriteChunk(deep);
    EXPECT_STREQ(VerifyLuaBytecode(View(nested)).reason, "functions nested too deeply");
}

// Mutated chunks: whatever the verifier lets through must load, and run without touching memory it
// should not (the sanitizers watch); the rest must be refused before the loader.
TEST_F(LuaBytecodeVerifier, MutatedChunksAreRefusedOrRunSafely)
{
    std::vector<std::vector<uint8_t>> seeds;
    for (const char* source : kCorpus) {
        ScriptCode code;
        ASSERT_TRUE(Host().CompileCodePiece(source, code));
        seeds.push_back(code.bytes);
    }
    seeds.push_back(UnstrippedDump(state, kCorpus[2]));
    seeds.push_back(WriteChunk(Baseline()));

    std::mt19937 random(20240611);
    constexpr int kMutations = 30000;
    int accepted = 0;
    int refused = 0;
    std::unique_ptr<LuaSandbox> sandbox;
    for (int round = 0; round < kMutations; ++round) {
        if (round % 200 == 0)
            sandbox = std::make_unique<LuaSandbox>();
        std::vector<uint8_t> chunk = seeds[random() % seeds.size()];
        const int flips = 1 + int(random() % 4);
        for (int flip = 0; flip < flips; ++flip) {
            const size_t at = LuaChunk::kHeaderSize + random() % (chunk.size() - LuaChunk::kHeaderSize);
            if (random() % 2 == 0)
                chunk[at] ^= uint8_t(1u << (random() % 8));
            else
                chunk[at] = uint8_t(random());
        }
        const LuaBytecodeVerdict verdict = VerifyLuaBytecode(View(chunk));
        if (!verdict.Accepted()) {
            ++refused;
            continue;
        }
        ++accepted;
        ASSERT_TRUE(sandbox->LoadAndRun(View(chunk))) << lua_tostring(sandbox->State(), -1);
    }
    EXPECT_GT(accepted, kMutations / 50) << "mutations that change only values still pass";
    EXPECT_GT(refused, kMutations / 2);
}

TEST_F(LuaBytecodeVerifier, StripperOutputPassesAndStrippingMutatedInputNeverBreaksIt)
{
    // Whatever the stripper accepts and rewrites keeps its instructions, so the verdict on the code
    // cannot change by stripping: a chunk the verifier accepts still passes stripped.
    const std::vector<uint8_t> full = UnstrippedDump(state, kCorpus[6]);
    std::mt19937 random(77);
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> chunk = full;
        chunk[LuaChunk::kHeaderSize + random() % (chunk.size() - LuaChunk::kHeaderSize)] ^= uint8_t(1u << (random() % 8));
        if (!VerifyLuaBytecode(View(chunk)).Accepted())
            continue;
        std::vector<uint8_t> stripped;
        ASSERT_TRUE(StripLuaBytecode(View(chunk), stripped)) << round;
        EXPECT_TRUE(VerifyLuaBytecode(View(stripped)).Accepted()) << round;
    }
}

} // namespace
} // namespace QOR
