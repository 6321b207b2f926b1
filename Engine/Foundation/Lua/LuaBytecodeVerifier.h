#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace QOR {

// What VerifyLuaBytecode found. A refused chunk names its first fault with a fixed text, and where
// it lies: functions are numbered depth-first from 0 (the main function), instructions from 0.
struct LuaBytecodeVerdict {
    enum Fault : uint8_t {
        kNone,
        kNotPrecompiled, // text, or anything else that does not begin like a precompiled chunk
        kTruncated,    // the chunk ends inside the structure it announces
        kIncompatible, // the header is not this build's
        kCorrupted,    // the header's tail is damaged
        kMalformed,    // a count, size, type or flag that this build's dumper never writes
        kUnsafeCode,   // an instruction the virtual machine would run outside the function's data
    };
    Fault fault = kNone;
    const char* reason = nullptr; // null when accepted
    uint32_t function = 0;
    int32_t instruction = -1;     // -1 for faults outside the code
    // Whether some function carries debug information (source, lines, local or upvalue names).
    // Nothing in it is checked: local names in particular are the chunk's word only.
    bool hasDebugInformation = false;

    bool Accepted() const { return fault == kNone; }
};

// Lua 5.2 trusts precompiled chunks: its loader believes the counts it reads, and its virtual machine
// indexes registers, constants, upvalues and nested functions, follows jumps and reads loop and
// list operands without checking them, so a crafted chunk reads and writes memory outside the
// function. This proves, before the loader sees a chunk, that it cannot:
// - the header is this build's, every count and size fits in the bytes that remain, strings carry
//   their terminating zero, constants have known types, and nothing follows the main function;
// - every register operand lies below the function's stack size (ranges included, such as call
//   arguments and results, loop control registers and list stores), every constant, upvalue and
//   nested-function index exists, and nested functions capture only existing registers and upvalues;
// - jumps stay inside the function and never land in the middle of an instruction pair (LOADKX and
//   SETLIST with their EXTRAARG, TFORCALL and TFORLOOP, an open call or vararg and the instruction
//   that consumes its results); comparisons and tests are followed by their jump;
// - a numeric for loop is entered only through its FORPREP, and its control registers are proved
//   numbers wherever FORLOOP runs; SETLIST stores only into a register proved to hold a table;
// - the last instruction is a return, and tables are presized no larger than their code can fill.
// Anything it cannot prove is refused. Every chunk this build's compiler and dumper write passes,
// stripped of its debug information or not.
//
// It judges the chunk's bytes only: running code could still rewrite registers behind the
// machine's back through the debug library, which no check of the bytes can rule out; the main
// state's debug library is guarded for that (LuaDebugGuard.h).
LuaBytecodeVerdict VerifyLuaBytecode(std::string_view chunk);

// The loader's message for a refused chunk: "<chunk name>: truncated precompiled chunk" and the
// like, as Lua's own loader words its refusals, with the fault and its place for the faults Lua
// does not look for. Always zero-terminated; cut to the buffer's size.
void FormatLuaBytecodeRefusal(const LuaBytecodeVerdict& verdict, const char* chunkName, char* buffer, size_t size);

} // namespace QOR
