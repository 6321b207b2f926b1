#pragma once

#include "Foundation/Lua/LuaChunkFormat.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Writes Lua 5.2 chunks by hand, so that tests can make the ones no compiler writes.
namespace QOR::LuaTest {

enum Op : uint32_t {
    MOVE, LOADK, LOADKX, LOADBOOL, LOADNIL, GETUPVAL, GETTABUP, GETTABLE, SETTABUP, SETUPVAL, SETTABLE,
    NEWTABLE, SELF, ADD, SUB, MUL, DIV, MOD, POW, UNM, NOT, LEN, CONCAT, JMP, EQ, LT, LE, TEST, TESTSET,
    CALL, TAILCALL, RETURN, FORLOOP, FORPREP, TFORCALL, TFORLOOP, SETLIST, CLOSURE, VARARG, EXTRAARG
};

constexpr uint32_t K(uint32_t index) { return index | 256u; } // an RK operand naming a constant

constexpr uint32_t ABC(uint32_t op, uint32_t a, uint32_t b, uint32_t c)
{
    return op | (a << 6) | (c << 14) | (b << 23);
}
constexpr uint32_t ABx(uint32_t op, uint32_t a, uint32_t bx) { return op | (a << 6) | (bx << 14); }
constexpr uint32_t AsBx(uint32_t op, uint32_t a, int32_t sbx) { return ABx(op, a, uint32_t(sbx + 131071)); }
constexpr uint32_t Ax(uint32_t op, uint32_t ax) { return op | (ax << 6); }

struct Constant {
    uint8_t type = LuaChunk::kNil;
    double number = 0;
    std::string text;        // for strings, without the terminating zero
    uint8_t boolean = 0;
    bool absentString = false; // a string written with size 0

    static Constant Number(double value) { Constant c; c.type = LuaChunk::kNumber; c.number = value; return c; }
    static Constant String(std::string value) { Constant c; c.type = LuaChunk::kString; c.text = std::move(value); return c; }
    static Constant Boolean(uint8_t value) { Constant c; c.type = LuaChunk::kBoolean; c.boolean = value; return c; }
};

struct Proto {
    uint8_t numParams = 0;
    uint8_t isVararg = 1;
    uint8_t maxStack = 2;
    std::vector<uint32_t> code = {ABC(RETURN, 0, 1, 0)};
    std::vector<Constant> constants;
    std::vector<Proto> children;
    std::vector<std::pair<uint8_t, uint8_t>> upvalues; // instack, idx
    // The debug part: a line per instruction, and names, unless stripped.
    bool stripped = true;
    int32_t lineCount = -1;        // overrides the line table's count when >= 0
    int32_t upvalueNameCount = -1; // overrides the upvalue name count when >= 0
    // Local variable names with the instruction range where each is active; written even when
    // stripped, as a hand-made chunk may carry names and nothing else.
    struct Local {
        std::string name;
        int32_t startPc = 0;
        int32_t endPc = 0;
    };
    std::vector<Local> locals;
};

class ChunkWriter {
public:
    std::vector<uint8_t> Write(const Proto& main)
    {
        bytes_.resize(LuaChunk::kHeaderSize);
        LuaChunk::BuildHeader(bytes_.data());
        Function(main);
        return std::move(bytes_);
    }

private:
    template <class T> void Put(T value)
    {
        const auto* raw = reinterpret_cast<const uint8_t*>(&value);
        bytes_.insert(bytes_.end(), raw, raw + sizeof(T));
    }
    void PutString(std::string_view text)
    {
        Put<size_t>(text.size() + 1);
        bytes_.insert(bytes_.end(), text.begin(), text.end());
        bytes_.push_back(0);
    }
    void Function(const Proto& p)
    {
        Put<int32_t>(0);
        Put<int32_t>(0);
        Put<uint8_t>(p.numParams);
        Put<uint8_t>(p.isVararg);
        Put<uint8_t>(p.maxStack);
        Put<int32_t>(int32_t(p.code.size()));
        for (uint32_t instruction : p.code)
            Put<uint32_t>(instruction);
        Put<int32_t>(int32_t(p.constants.size()));
        for (const Constant& c : p.constants) {
            Put<uint8_t>(c.type);
            if (c.type == LuaChunk::kBoolean)
                Put<uint8_t>(c.boolean);
            else if (c.type == LuaChunk::kNumber)
                Put<double>(c.number);
            else if (c.type == LuaChunk::kString && c.absentString)
                Put<size_t>(0);
            else if (c.type == LuaChunk::kString)
                PutString(c.text);
        }
        Put<int32_t>(int32_t(p.children.size()));
        for (const Proto& child : p.children)
            Function(child);
        Put<int32_t>(int32_t(p.upvalues.size()));
        for (const auto& [inStack, index] : p.upvalues) {
            Put<uint8_t>(inStack);
            Put<uint8_t>(index);
        }
        if (p.stripped) {
            Put<size_t>(0);
        } else {
            PutString("=crafted");
        }
        const int32_t lines = p.lineCount >= 0 ? p.lineCount : (p.stripped ? 0 : int32_t(p.code.size()));
        Put<int32_t>(lines);
        for (int32_t i = 0; i < lines; ++i)
            Put<int32_t>(1);
        Put<int32_t>(int32_t(p.locals.size()));
        for (const Proto::Local& local : p.locals) {
            PutString(local.name);
            Put<int32_t>(local.startPc);
            Put<int32_t>(local.endPc);
        }
        const int32_t names = p.upvalueNameCount >= 0 ? p.upvalueNameCount : (p.stripped ? 0 : int32_t(p.upvalues.size()));
        Put<int32_t>(names);
        for (int32_t i = 0; i < names; ++i)
            PutString("u");
    }

    std::vector<uint8_t> bytes_;
};

inline std::vector<uint8_t> WriteChunk(const Proto& main)
{
    return ChunkWriter().Write(main);
}

inline std::string_view View(const std::vector<uint8_t>& bytes)
{
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Handler chunks that give the registers the virtual machine takes for granted names of their own,
// then write a string into them with debug.setlocal, as a hostile save could: the target of a
// table's SETLIST (the handler then reports type(t), "table" when the write was refused), and the
// controls of a numeric for loop (it then reports how often the loop ran, 3 when refused). Both
// pass the bytecode proof, which judges the code and not the names. `report` names the global
// function given the result.
inline std::vector<std::vector<uint8_t>> ChunksThatNameTheirSlots(const char* report = "Note")
{
    auto locals = [](std::initializer_list<const char*> names, int32_t end) {
        std::vector<Proto::Local> list;
        for (const char* name : names)
            list.push_back({name, 0, end});
        return list;
    };
    std::vector<std::vector<uint8_t>> chunks;

    Proto list;
    list.numParams = 2;
    list.isVararg = 0;
    list.maxStack = 7;
    list.upvalues = {{1, 0}};
    list.constants = {Constant::String("debug"), Constant::String("setlocal"), Constant::Number(1),
        Constant::Number(3), Constant::String("not a table"), Constant::String(report), Constant::String("type")};
    list.code = {
        ABC(NEWTABLE, 2, 0, 0),
        ABC(GETTABUP, 3, 0, K(0)),
        ABC(GETTABLE, 3, 3, K(1)),
        ABx(LOADK, 4, 2), // level 1: this handler
        ABx(LOADK, 5, 3), // its third local: the table under construction
        ABx(LOADK, 6, 4),
        ABC(CALL, 3, 4, 1),
        ABx(LOADK, 3, 2),
        ABC(SETLIST, 2, 1, 1),
        ABC(GETTABUP, 3, 0, K(5)),
        ABC(GETTABUP, 4, 0, K(6)),
        ABC(MOVE, 5, 2, 0),
        ABC(CALL, 4, 2, 2),
        ABC(CALL, 3, 2, 1),
        ABC(RETURN, 0, 1, 0),
    };
    list.locals = locals({"self", "arg", "t"}, int32_t(list.code.size()));
    chunks.push_back(WriteChunk(list));

    Proto loop;
    loop.numParams = 2;
    loop.isVararg = 0;
    loop.maxStack = 11;
    loop.upvalues = {{1, 0}};
    loop.constants = {Constant::String("debug"), Constant::String("setlocal"), Constant::Number(1),
        Constant::Number(3), Constant::String("not a number"), Constant::String(report), Constant::Number(0)};
    loop.code = {
        ABx(LOADK, 2, 2), // from 1
        ABx(LOADK, 3, 3), // to 3
        ABx(LOADK, 4, 2), // step 1
        ABx(LOADK, 6, 6), // runs = 0
        AsBx(FORPREP, 2, 7),
        ABC(GETTABUP, 7, 0, K(0)),
        ABC(GETTABLE, 7, 7, K(1)),
        ABx(LOADK, 8, 2), // level 1: this handler
        ABx(LOADK, 9, 3), // its third local: the loop's index
        ABx(LOADK, 10, 4),
        ABC(CALL, 7, 4, 1),
        ABC(ADD, 6, 6, K(2)),
        AsBx(FORLOOP, 2, -8),
        ABC(GETTABUP, 7, 0, K(5)),
        ABC(MOVE, 8, 6, 0),
        ABC(CALL, 7, 2, 1),
        ABC(RETURN, 0, 1, 0),
    };
    loop.locals = locals({"self", "arg", "index", "limit", "step", "i", "runs"}, int32_t(loop.code.size()));
    chunks.push_back(WriteChunk(loop));
    return chunks;
}

} // namespace QOR::LuaTest
