#pragma once

#include "Foundation/Lua/LuaChunkFormat.h"

#include <cstdint>
#include <cstring>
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
        Put<int32_t>(0); // locals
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

} // namespace QOR::LuaTest
