#include "Foundation/Lua/LuaBytecode.h"
#include "Foundation/Lua/LuaBytecodeVerifier.h"
#include "Foundation/Lua/LuaChunkBuilder.h"
#include "Foundation/Lua/LuaChunkLoader.h"
#include "Foundation/Lua/LuaCorpus.h"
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

// The baseline of the crafted cases: a vararg main function with stack 4, two constants, one
// nested function capturing register 0 and upvalue 0. Each case below changes one thing.
Proto Baseline()
{
    Proto p;
    p.maxStack = 4;
    p.constants = {Constant::Number(1), Constant::String("x")};
    p.upvalues = {{1, 0}};
    Proto child;
    child.isVararg = 0;
    child.upvalues = {{1, 0}, {0, 0}};
    child.code = {ABC(GETUPVAL, 0, 0, 0), ABC(RETURN, 0, 2, 0)};
    p.children = {child};
    p.code = {
        ABx(LOADK, 0, 0),            // 0: R0 = 1
        ABC(NEWTABLE, 1, 0, 0),      // 1: R1 = {}
        ABC(MOVE, 2, 0, 0),          // 2: R2 = R0
        ABC(SETLIST, 1, 1, 1),       // 3: R1[1] = R2
        ABx(CLOSURE, 2, 0),          // 4: R2 = closure
        ABC(EQ, 0, 0, K(0)),         // 5: if R0 == 1
        AsBx(JMP, 0, 0),             // 6
        ABC(RETURN, 1, 2, 0),        // 7: return R1
    };
    return p;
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

struct CraftedCase {
    const char* name;
    void (*craft)(Proto& p);
    const char* reason; // a part of the refusal's text
};

// Each operand kind out of range, every broken pair, bad jumps, loops and lists of the wrong kind,
// and the loader's own blind spots.
const CraftedCase kCraftedCases[] = {
    {"register A past the stack", [](Proto& p) { p.code[2] = ABC(MOVE, 4, 0, 0); }, "register out of range"},
    {"register B past the stack", [](Proto& p) { p.code[2] = ABC(MOVE, 2, 200, 0); }, "register out of range"},
    {"constant past the table", [](Proto& p) { p.code[0] = ABx(LOADK, 0, 2); }, "constant out of range"},
    {"RK constant past the table", [](Proto& p) { p.code[2] = ABC(ADD, 2, 0, K(5)); }, "constant out of range"},
    {"RK register past the stack", [](Proto& p) { p.code[2] = ABC(ADD, 2, 0, 9); }, "register out of range"},
    {"upvalue past the list", [](Proto& p) { p.code[2] = ABC(GETUPVAL, 2, 1, 0); }, "upvalue out of range"},
    {"SETTABUP's A is an upvalue", [](Proto& p) { p.code[2] = ABC(SETTABUP, 3, K(1), 0); }, "upvalue out of range"},
    {"nested function past the list", [](Proto& p) { p.code[4] = ABx(CLOSURE, 2, 1); }, "nested function out of range"},
    {"capture of a register past the stack", [](Proto& p) { p.children[0].upvalues[0] = {1, 4}; }, "captures"},
    {"capture of an upvalue past the list", [](Proto& p) { p.children[0].upvalues[1] = {0, 1}; }, "captures"},
    {"LOADNIL range past the stack", [](Proto& p) { p.code[2] = ABC(LOADNIL, 2, 2, 0); }, "register out of range"},
    {"call results past the stack", [](Proto& p) { p.code[2] = ABC(CALL, 2, 1, 4); }, "register out of range"},
    {"call arguments past the stack", [](Proto& p) { p.code[2] = ABC(CALL, 2, 3, 1); }, "register out of range"},
    {"return values past the stack", [](Proto& p) { p.code[7] = ABC(RETURN, 1, 5, 0); }, "register out of range"},
    {"concatenation of a reversed range", [](Proto& p) { p.code[2] = ABC(CONCAT, 2, 3, 2); }, "register out of range"},
    {"generic loop registers past the stack",
        [](Proto& p) {
            p.code[2] = ABC(TFORCALL, 0, 0, 1);
            p.code[3] = AsBx(TFORLOOP, 2, -2);
        },
        "register out of range"},
    {"jump past the end", [](Proto& p) { p.code[6] = AsBx(JMP, 0, 5); }, "jump out of the function"},
    {"jump before the start", [](Proto& p) { p.code[6] = AsBx(JMP, 0, -8); }, "jump out of the function"},
    {"skip past the end", [](Proto& p) { p.code.back() = ABC(LOADBOOL, 0, 1, 1); p.code.push_back(ABC(RETURN, 0, 1, 0)); }, "jump out of the function"},
    {"jump between LOADKX and its EXTRAARG",
        [](Proto& p) {
            p.code[2] = ABx(LOADKX, 2, 0);
            p.code[3] = Ax(EXTRAARG, 1);
            p.code[6] = AsBx(JMP, 0, -4);
        },
        "jump into an instruction pair"},
    {"jump between SETLIST and its EXTRAARG",
        [](Proto& p) {
            p.code[3] = ABC(SETLIST, 1, 1, 0);
            p.code[4] = Ax(EXTRAARG, 1);
            p.code[6] = AsBx(JMP, 0, -3);
        },
        "jump into an instruction pair"},
    {"jump between TFORCALL and TFORLOOP",
        [](Proto& p) {
            p.maxStack = 12;
            p.code[2] = ABC(TFORCALL, 2, 0, 1);
            p.code[3] = AsBx(TFORLOOP, 4, 2);
            p.code[6] = AsBx(JMP, 0, -4);
        },
        "jump into an instruction pair"},
    {"jump between an open call and its consumer",
        [](Proto& p) {
            p.code[2] = ABC(CALL, 3, 1, 0);
            p.code[3] = ABC(RETURN, 2, 0, 0);
            p.code[6] = AsBx(JMP, 0, -4);
        },
        "jump into an instruction pair"},
    {"LOADKX without EXTRAARG", [](Proto& p) { p.code[2] = ABx(LOADKX, 2, 0); }, "LOADKX without its EXTRAARG"},
    {"LOADKX's constant past the table",
        [](Proto& p) {
            p.code[2] = ABx(LOADKX, 2, 0);
            p.code[3] = Ax(EXTRAARG, 2);
        },
        "constant out of range"},
    {"EXTRAARG on its own", [](Proto& p) { p.code[2] = Ax(EXTRAARG, 0); }, "EXTRAARG outside its pair"},
    {"SETLIST with C 0 and no EXTRAARG", [](Proto& p) { p.code[3] = ABC(SETLIST, 1, 1, 0); }, "SETLIST without its EXTRAARG"},
    {"TFORLOOP without TFORCALL", [](Proto& p) { p.code[2] = AsBx(TFORLOOP, 0, 0); }, "TFORLOOP not reached through its TFORCALL"},
    {"FORLOOP without FORPREP", [](Proto& p) { p.code[2] = AsBx(FORLOOP, 0, -1); }, "for loop without its preparation"},
    {"FORPREP onto something else", [](Proto& p) { p.code[2] = AsBx(FORPREP, 0, 0); }, "for loop preparation without its loop"},
    {"jump onto a FORLOOP from outside",
        [](Proto& p) {
            p.code[1] = AsBx(FORPREP, 0, 1);
            p.code[2] = ABC(MOVE, 0, 0, 0);
            p.code[3] = AsBx(FORLOOP, 0, -2);
            p.code[4] = AsBx(JMP, 0, -2);
            p.code[5] = ABC(RETURN, 0, 1, 0);
            p.code.resize(6);
        },
        "jump into a for loop from outside it"},
    {"FORLOOP on a control register overwritten in the body",
        [](Proto& p) {
            p.code[0] = ABx(LOADK, 1, 0);
            p.code[1] = AsBx(FORPREP, 0, 1);
            p.code[2] = ABC(NEWTABLE, 0, 0, 0);
            p.code[3] = AsBx(FORLOOP, 0, -2);
            p.code[4] = ABC(RETURN, 0, 1, 0);
            p.code.resize(5);
        },
        "not proved numbers"},
    {"body entered around its FORPREP",
        [](Proto& p) {
            p.code[0] = AsBx(JMP, 0, 1);
            p.code[1] = AsBx(FORPREP, 0, 1);
            p.code[2] = ABC(MOVE, 3, 3, 0);
            p.code[3] = AsBx(FORLOOP, 0, -2);
            p.code[4] = ABC(RETURN, 0, 1, 0);
            p.code.resize(5);
        },
        "jump into a for loop from outside it"},
    {"for loops that overlap",
        [](Proto& p) {
            p.maxStack = 8;
            p.code[0] = AsBx(FORPREP, 0, 1);
            p.code[1] = AsBx(FORPREP, 4, 1);
            p.code[2] = AsBx(FORLOOP, 0, -2);
            p.code[3] = AsBx(FORLOOP, 4, -2);
            p.code[4] = ABC(RETURN, 0, 1, 0);
            p.code.resize(5);
        },
        "for loops overlap"},
    {"SETLIST into a number", [](Proto& p) { p.code[3] = ABC(SETLIST, 0, 1, 1); }, "not proved a table"},
    {"SETLIST into a table replaced on one path",
        [](Proto& p) {
            p.code[2] = ABC(TEST, 0, 0, 0);
            p.code[3] = AsBx(JMP, 0, 1);
            p.code[4] = ABx(LOADK, 1, 1);
            p.code[5] = ABC(SETLIST, 1, 1, 1);
            p.code[6] = ABC(RETURN, 0, 1, 0);
            p.code.resize(7);
        },
        "not proved a table"},
    {"SETLIST into a table a closure can replace",
        [](Proto& p) {
            p.children[0].upvalues[0] = {1, 1};
            p.code[2] = ABx(CLOSURE, 2, 0);
            p.code[4] = ABC(MOVE, 2, 0, 0);
        },
        "not proved a table"},
    {"no return at the end", [](Proto& p) { p.code.back() = ABC(MOVE, 0, 0, 0); }, "last instruction is not a return"},
    {"comparison without its jump", [](Proto& p) { p.code[6] = ABC(MOVE, 0, 0, 0); }, "test without its jump"},
    {"open call not consumed", [](Proto& p) { p.code[2] = ABC(CALL, 2, 1, 0); }, "not consumed"},
    {"open count without a call before", [](Proto& p) { p.code[7] = ABC(RETURN, 1, 0, 0); }, "without a call or vararg"},
    {"consumer below the call's results",
        [](Proto& p) {
            p.code[1] = ABC(VARARG, 1, 0, 0);
            p.code[2] = ABC(CALL, 2, 0, 1);
        },
        "register out of range"},
    {"tail call without its return", [](Proto& p) { p.code[2] = ABC(TAILCALL, 2, 1, 0); }, "tail call without its return"},
    {"unknown opcode", [](Proto& p) { p.code[2] = ABC(45, 0, 0, 0); }, "unknown opcode"},
    {"table presized past its code", [](Proto& p) { p.code[1] = ABC(NEWTABLE, 1, 255, 0); }, "presized"},
    {"list block past its code", [](Proto& p) { p.code[3] = ABC(SETLIST, 1, 1, 7); }, "list block"},
    {"more parameters than registers", [](Proto& p) { p.numParams = 5; }, "more parameters than registers"},
    {"bad vararg flag", [](Proto& p) { p.isVararg = 2; }, "bad vararg flag"},
    {"function without code", [](Proto& p) { p.children[0].code.clear(); }, "function without code"},
    {"more than 255 upvalues", [](Proto& p) { p.children[0].upvalues.resize(256, {0, 0}); }, "too many upvalues"},
    {"bad upvalue flag", [](Proto& p) { p.upvalues[0] = {2, 0}; }, "bad upvalue description"},
    {"upvalue names past the upvalues", [](Proto& p) { p.children[0].upvalueNameCount = 3; }, "upvalue names"},
    {"line table shorter than the code", [](Proto& p) { p.lineCount = 2; }, "line table"},
    {"string constant without a string", [](Proto& p) { p.constants[1].absentString = true; }, "absent string"},
    {"constant of unknown type", [](Proto& p) { p.constants[1].type = 2; }, "unknown type"},
    {"boolean constant other than 0 and 1", [](Proto& p) { p.constants.push_back(Constant::Boolean(7)); }, "bad boolean"},
};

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
