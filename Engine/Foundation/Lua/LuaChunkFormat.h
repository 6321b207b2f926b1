#pragma once

#include <lua.hpp>

#include <cstddef>
#include <cstdint>
#include <cstring>

// The layout of a Lua 5.2 precompiled chunk as this build's lua_dump writes it, shared by the code
// that rewrites chunks and the code that checks them.
//
// A chunk is an 18-byte header, then the main function. A function is linedefined and
// lastlinedefined (int), numparams, is_vararg and maxstacksize (byte), the code (an int count of
// 4-byte instructions), the constants (an int count, each a type byte and its value) followed by
// the nested functions (an int count), the upvalue descriptions (an int count of instack and idx
// byte pairs), and the debug part: source (string), line table (int count of ints), locals (int
// count of name, startpc, endpc) and upvalue names (int count of strings). A string is a size_t
// length counting its terminating zero, 0 meaning no string.
namespace QOR::LuaChunk {

constexpr size_t kHeaderSize = 18;
constexpr size_t kInstructionSize = 4;
constexpr unsigned char kSignatureByte = 0x1b;
// Bytes 12 to 17 of the header, which catch chunks mangled by text-mode transfers.
constexpr unsigned char kTail[] = {0x19, 0x93, '\r', '\n', 0x1a, '\n'};
// Functions nest no deeper than Lua's own parser allows; the bound keeps hostile input off the stack.
constexpr int kMaxNesting = 250;

enum ConstantType : unsigned char { kNil = 0, kBoolean = 1, kNumber = 3, kString = 4 };

// The header this build writes and accepts: version 5.2, official format, this machine's byte
// order and sizes of int, size_t, instruction and lua_Number, and whether numbers are integral.
inline void BuildHeader(unsigned char header[kHeaderSize])
{
    const uint16_t probe = 1;
    unsigned char littleEndian = 0;
    std::memcpy(&littleEndian, &probe, 1);
    const unsigned char fields[12] = {kSignatureByte, 'L', 'u', 'a', 0x52, 0, littleEndian, sizeof(int),
        sizeof(size_t), kInstructionSize, sizeof(lua_Number), lua_Number(0.5) == 0 ? 1 : 0};
    std::memcpy(header, fields, sizeof(fields));
    std::memcpy(header + sizeof(fields), kTail, sizeof(kTail));
}

} // namespace QOR::LuaChunk
