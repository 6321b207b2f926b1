#include "Foundation/Lua/LuaBytecodeVerifier.h"

#include "Foundation/Lua/LuaChunkFormat.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace QOR {
namespace {

using namespace LuaChunk;
using Fault = LuaBytecodeVerdict::Fault;

// Lua 5.2's instruction set, in its order.
enum Opcode : uint32_t {
    OP_MOVE, OP_LOADK, OP_LOADKX, OP_LOADBOOL, OP_LOADNIL, OP_GETUPVAL, OP_GETTABUP, OP_GETTABLE,
    OP_SETTABUP, OP_SETUPVAL, OP_SETTABLE, OP_NEWTABLE, OP_SELF, OP_ADD, OP_SUB, OP_MUL, OP_DIV, OP_MOD,
    OP_POW, OP_UNM, OP_NOT, OP_LEN, OP_CONCAT, OP_JMP, OP_EQ, OP_LT, OP_LE, OP_TEST, OP_TESTSET, OP_CALL,
    OP_TAILCALL, OP_RETURN, OP_FORLOOP, OP_FORPREP, OP_TFORCALL, OP_TFORLOOP, OP_SETLIST, OP_CLOSURE,
    OP_VARARG, OP_EXTRAARG,
    kOpcodeCount
};

// Instruction fields: opcode in bits 0-5, A in 6-13, C in 14-22, B in 23-31; Bx is B and C
// together, sBx is Bx less its bias, Ax is A, B and C together.
struct Decoded {
    uint32_t op, a, b, c, bx, ax;
    int32_t sbx;
};
constexpr int32_t kMaxSignedBx = ((1 << 18) - 1) >> 1;
// An RK operand with this bit names a constant, otherwise a register.
constexpr uint32_t kConstantBit = 1u << 8;
// Items a SETLIST stores at most, and so the step of its list index.
constexpr uint64_t kFieldsPerFlush = 50;
// Closures keep their upvalue count in a byte.
constexpr uint32_t kMaxUpvalues = 255;
// The smallest function: two ints, three bytes, five empty counts and an absent source.
constexpr size_t kMinFunctionSize = 2 * 4 + 3 + 4 * 4 + sizeof(size_t) + 3 * 4;

Decoded Decode(uint32_t instruction)
{
    Decoded d;
    d.op = instruction & 0x3F;
    d.a = (instruction >> 6) & 0xFF;
    d.c = (instruction >> 14) & 0x1FF;
    d.b = (instruction >> 23) & 0x1FF;
    d.bx = instruction >> 14;
    d.ax = instruction >> 6;
    d.sbx = int32_t(d.bx) - kMaxSignedBx;
    return d;
}

// Lua's "floating point byte" of table sizes, as its encoder rounds a count up.
uint32_t IntToFloatingByte(uint32_t x)
{
    uint32_t exponent = 0;
    if (x < 8)
        return x;
    while (x >= 0x10) {
        x = (x + 1) >> 1;
        ++exponent;
    }
    return ((exponent + 1) << 3) | (x - 8);
}

struct FunctionInfo {
    const uint8_t* code = nullptr;
    uint32_t codeSize = 0;
    uint32_t constantCount = 0;
    uint32_t childCount = 0;
    uint32_t firstChild = 0;      // into Scratch::children, filled once the chunk is parsed
    const uint8_t* upvalues = nullptr; // instack and idx byte pairs
    uint32_t upvalueCount = 0;
    uint32_t parent = 0;
    uint8_t numParams = 0;
    uint8_t isVararg = 0;
    uint8_t maxStack = 0;
};

// A set of the registers the analysis watches (those that FORLOOP and SETLIST read), in W words:
// one word covers the functions that watch up to 64 registers, which is nearly all of them.
template <size_t W> struct WatchSet {
    uint64_t words[W] = {};

    bool Empty() const
    {
        uint64_t any = 0;
        for (size_t i = 0; i < W; ++i)
            any |= words[i];
        return any == 0;
    }
    bool Contains(const WatchSet& other) const
    {
        for (size_t i = 0; i < W; ++i)
            if ((words[i] & other.words[i]) != other.words[i])
                return false;
        return true;
    }
    void Add(const WatchSet& other)
    {
        for (size_t i = 0; i < W; ++i)
            words[i] |= other.words[i];
    }
    void Remove(const WatchSet& other)
    {
        for (size_t i = 0; i < W; ++i)
            words[i] &= ~other.words[i];
    }
    // Intersection or union into this set; whether this set changed.
    bool Intersect(const WatchSet& other)
    {
        uint64_t changed = 0;
        for (size_t i = 0; i < W; ++i) {
            const uint64_t next = words[i] & other.words[i];
            changed |= next ^ words[i];
            words[i] = next;
        }
        return changed != 0;
    }
    bool Unite(const WatchSet& other)
    {
        uint64_t changed = 0;
        for (size_t i = 0; i < W; ++i) {
            const uint64_t next = words[i] | other.words[i];
            changed |= next ^ words[i];
            words[i] = next;
        }
        return changed != 0;
    }
};

// What the virtual machine knows of the watched registers at one instruction: which hold numbers
// and which tables on every path that reaches it, and which an open upvalue may point at.
template <size_t W> struct RegisterState {
    WatchSet<W> numbers;
    WatchSet<W> tables;
    WatchSet<W> open;

    void Forget(const WatchSet<W>& registers)
    {
        numbers.Remove(registers);
        tables.Remove(registers);
    }
    // A register an open upvalue points at can change whenever any code runs.
    void ForgetCaptured() { Forget(open); }
    bool Merge(const RegisterState& other)
    {
        bool changed = numbers.Intersect(other.numbers);
        changed |= tables.Intersect(other.tables);
        changed |= open.Unite(other.open);
        return changed;
    }
};

// Per-instruction marks of the function being checked.
enum Mark : uint8_t {
    kSecondOfPair = 1,  // runs only as part of the instruction before it; no jump may land here
    kLoopClaimed = 2,   // a FORLOOP whose FORPREP has been found
    kHasState = 4,      // reached by the register analysis
    kStateChanged = 8,  // to be passed on to the instructions that follow it
};

// Buffers kept between calls, so that checking the chunks of a running game allocates nothing once
// they have grown to the largest function. One set per thread.
struct Scratch {
    std::vector<FunctionInfo> functions;
    std::vector<uint32_t> children;
    std::vector<uint32_t> childFill;
    std::vector<uint8_t> marks;
    std::vector<uint32_t> loops;     // numeric for loops of the function: FORPREP and FORLOOP index pairs
    std::vector<uint32_t> innerLoop; // per instruction, 1 + the innermost loop whose body or step holds it
    std::vector<uint32_t> openLoops;
    std::vector<uint64_t> states;  // a RegisterState per instruction
    std::vector<uint64_t> watches; // per register, its own watch bit, then the bits from it up
};

Scratch& ThreadScratch()
{
    static thread_local Scratch scratch;
    return scratch;
}

class Verifier {
public:
    Verifier(std::string_view chunk, Scratch& scratch)
        : data_(reinterpret_cast<const uint8_t*>(chunk.data())), size_(chunk.size()), scratch_(scratch)
    {
    }

    LuaBytecodeVerdict Run()
    {
        scratch_.functions.clear();
        if (!Header() || !Function(0, 0))
            return verdict_;
        if (position_ != size_) {
            Fail(Fault::kMalformed, "bytes after the main function");
            return verdict_;
        }
        LinkChildren();
        for (uint32_t f = 0; f < scratch_.functions.size(); ++f)
            if (!CheckFunction(f))
                return verdict_;
        return verdict_;
    }

private:
    // --- reading the structure ----------------------------------------------------------------

    bool Fail(Fault fault, const char* reason, int32_t instruction = -1)
    {
        if (verdict_.fault == Fault::kNone) {
            verdict_.fault = fault;
            verdict_.reason = reason;
            verdict_.function = current_;
            verdict_.instruction = instruction;
        }
        return false;
    }
    bool Truncated() { return Fail(Fault::kTruncated, "truncated"); }

    size_t Remaining() const { return size_ - position_; }

    bool Header()
    {
        unsigned char expected[kHeaderSize];
        BuildHeader(expected);
        if (size_ < kHeaderSize) {
            if (size_ > 0 && data_[0] != kSignatureByte)
                return Fail(Fault::kNotPrecompiled, "not a");
            return Truncated();
        }
        const size_t tail = sizeof(kTail);
        if (std::memcmp(data_, expected, kHeaderSize - tail) != 0)
            return data_[0] != kSignatureByte ? Fail(Fault::kNotPrecompiled, "not a") : Fail(Fault::kIncompatible, "incompatible");
        if (std::memcmp(data_ + kHeaderSize - tail, expected + kHeaderSize - tail, tail) != 0)
            return Fail(Fault::kCorrupted, "corrupted");
        position_ = kHeaderSize;
        return true;
    }

    bool Byte(uint8_t& out)
    {
        if (Remaining() < 1)
            return Truncated();
        out = data_[position_++];
        return true;
    }

    // Lua's loader refuses negative counts; a count is also refused when its items cannot fit in
    // the bytes that remain, before anything is sized by it.
    bool Count(uint32_t& out, size_t minItemSize)
    {
        int32_t value = 0;
        if (Remaining() < sizeof(value))
            return Truncated();
        std::memcpy(&value, data_ + position_, sizeof(value));
        position_ += sizeof(value);
        if (value < 0)
            return Fail(Fault::kMalformed, "negative count");
        if (minItemSize > 0 && uint64_t(value) > Remaining() / minItemSize)
            return Truncated();
        out = uint32_t(value);
        return true;
    }

    bool Skip(size_t bytes)
    {
        if (Remaining() < bytes)
            return Truncated();
        position_ += bytes;
        return true;
    }

    // A string: its size counts the terminating zero, which the loader drops unread. An absent
    // string (size 0) becomes a null pointer, which only some places tolerate.
    bool String(bool mayBeAbsent)
    {
        size_t length = 0;
        if (Remaining() < sizeof(length))
            return Truncated();
        std::memcpy(&length, data_ + position_, sizeof(length));
        position_ += sizeof(length);
        if (length == 0)
            return mayBeAbsent || Fail(Fault::kMalformed, "absent string where one is needed");
        if (length > Remaining())
            return Truncated();
        position_ += length;
        if (data_[position_ - 1] != 0)
            return Fail(Fault::kMalformed, "string without its terminating zero");
        return true;
    }

    bool Function(uint32_t parent, int depth)
    {
        if (depth > kMaxNesting)
            return Fail(Fault::kMalformed, "functions nested too deeply");
        const uint32_t index = uint32_t(scratch_.functions.size());
        current_ = index;
        scratch_.functions.emplace_back();
        FunctionInfo info;
        info.parent = parent;
        // linedefined and lastlinedefined are only shown by the debug library.
        uint32_t line = 0;
        if (!Count(line, 0) || !Count(line, 0) || !Byte(info.numParams) || !Byte(info.isVararg) || !Byte(info.maxStack))
            return false;
        if (info.isVararg > 1)
            return Fail(Fault::kMalformed, "bad vararg flag");
        if (info.numParams > info.maxStack)
            return Fail(Fault::kMalformed, "more parameters than registers");

        if (!Count(info.codeSize, kInstructionSize))
            return false;
        if (info.codeSize == 0)
            return Fail(Fault::kMalformed, "function without code");
        info.code = data_ + position_;
        position_ += size_t(info.codeSize) * kInstructionSize;

        if (!Count(info.constantCount, 1))
            return false;
        for (uint32_t i = 0; i < info.constantCount; ++i) {
            uint8_t type = 0;
            uint8_t value = 0;
            if (!Byte(type))
                return false;
            switch (type) {
            case kNil: break;
            case kBoolean:
                if (!Byte(value))
                    return false;
                if (value > 1)
                    return Fail(Fault::kMalformed, "bad boolean constant");
                break;
            case kNumber:
                if (!Skip(sizeof(lua_Number)))
                    return false;
                break;
            case kString:
                // A string constant read as absent would be a string value holding a null pointer.
                if (!String(false))
                    return false;
                break;
            default: return Fail(Fault::kMalformed, "constant of unknown type");
            }
        }

        if (!Count(info.childCount, kMinFunctionSize))
            return false;
        scratch_.functions[index] = info;
        for (uint32_t i = 0; i < info.childCount; ++i)
            if (!Function(index, depth + 1))
                return false;
        current_ = index;

        // The loader stores the upvalue count in a byte of the closure.
        if (!Count(info.upvalueCount, 2))
            return false;
        if (info.upvalueCount > kMaxUpvalues)
            return Fail(Fault::kMalformed, "too many upvalues");
        info.upvalues = data_ + position_;
        position_ += size_t(info.upvalueCount) * 2;
        for (uint32_t i = 0; i < info.upvalueCount; ++i)
            if (info.upvalues[2 * i] > 1)
                return Fail(Fault::kMalformed, "bad upvalue description");
        scratch_.functions[index] = info;
        return Debug(info);
    }

    bool Debug(const FunctionInfo& info)
    {
        uint32_t count = 0;
        const size_t sourceAt = position_;
        if (!String(true))
            return false;
        if (position_ - sourceAt > sizeof(size_t))
            verdict_.hasDebugInformation = true;
        // Line numbers are read by instruction index wherever a table is present.
        if (!Count(count, sizeof(int32_t)))
            return false;
        if (count != 0 && count != info.codeSize)
            return Fail(Fault::kMalformed, "line table does not match the code");
        if (count != 0)
            verdict_.hasDebugInformation = true;
        position_ += size_t(count) * sizeof(int32_t);
        if (!Count(count, sizeof(size_t) + 1 + 2 * sizeof(int32_t)))
            return false;
        if (count != 0)
            verdict_.hasDebugInformation = true;
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t pc = 0;
            if (!String(false) || !Count(pc, 0) || !Count(pc, 0))
                return false;
        }
        // The loader writes these names into the upvalue array without looking at its size.
        if (!Count(count, sizeof(size_t)))
            return false;
        if (count != 0 && count != info.upvalueCount)
            return Fail(Fault::kMalformed, "upvalue names do not match the upvalues");
        if (count != 0)
            verdict_.hasDebugInformation = true;
        for (uint32_t i = 0; i < count; ++i)
            if (!String(true))
                return false;
        return true;
    }

    // Lists each function's nested functions in order, so that CLOSURE operands index them.
    void LinkChildren()
    {
        auto& functions = scratch_.functions;
        auto& children = scratch_.children;
        auto& fill = scratch_.childFill;
        children.assign(functions.size(), 0);
        fill.assign(functions.size(), 0);
        uint32_t next = 0;
        for (FunctionInfo& info : functions) {
            info.firstChild = next;
            next += info.childCount;
        }
        // Depth-first numbering visits the children of a function in their order.
        for (uint32_t f = 1; f < functions.size(); ++f) {
            const uint32_t parent = functions[f].parent;
            children[functions[parent].firstChild + fill[parent]++] = f;
        }
    }

    // --- checking the code --------------------------------------------------------------------

    uint32_t Instruction(const FunctionInfo& info, uint32_t pc) const
    {
        uint32_t word = 0;
        std::memcpy(&word, info.code + size_t(pc) * kInstructionSize, sizeof(word));
        return word;
    }

    static bool IsProducer(const Decoded& d)
    {
        return (d.op == OP_CALL && d.c == 0) || (d.op == OP_VARARG && d.b == 0) || d.op == OP_TAILCALL;
    }
    static bool IsConsumer(const Decoded& d)
    {
        return (d.op == OP_CALL || d.op == OP_TAILCALL || d.op == OP_RETURN || d.op == OP_SETLIST) && d.b == 0;
    }

    bool CheckFunction(uint32_t f)
    {
        current_ = f;
        const FunctionInfo& info = scratch_.functions[f];
        if (!CheckCaptures(info))
            return false;
        const uint32_t n = info.codeSize;
        auto& marks = scratch_.marks;
        marks.assign(n, 0);

        const uint32_t stack = info.maxStack;
        const uint32_t constants = info.constantCount;
        const uint32_t upvalues = info.upvalueCount;
        auto reg = [&](uint64_t r) { return r < stack; };
        auto rk = [&](uint32_t x) { return (x & kConstantBit) != 0 ? (x & ~kConstantBit) < constants : x < stack; };

        uint32_t setLists = 0;
        uint32_t setTables = 0;
        // The registers whose types FORLOOP and SETLIST take for granted.
        uint64_t watched[4] = {0, 0, 0, 0};
        auto watch = [&](uint64_t r) { watched[r >> 6] |= uint64_t(1) << (r & 63); };
        for (uint32_t pc = 0; pc < n; ++pc) {
            const Decoded d = Decode(Instruction(info, pc));
            if (d.op == OP_SETLIST)
                ++setLists;
            else if (d.op == OP_SETTABLE)
                ++setTables;
        }
        if (Decode(Instruction(info, n - 1)).op != OP_RETURN)
            return Fail(Fault::kUnsafeCode, "last instruction is not a return", int32_t(n - 1));

        for (uint32_t pc = 0; pc < n; ++pc) {
            const Decoded d = Decode(Instruction(info, pc));
            const int32_t at = int32_t(pc);
            const uint64_t a = d.a;
            const uint64_t b = d.b;
            const uint64_t c = d.c;
            auto badRegister = [&] { return Fail(Fault::kUnsafeCode, "register out of range", at); };
            auto badConstant = [&] { return Fail(Fault::kUnsafeCode, "constant out of range", at); };
            auto badUpvalue = [&] { return Fail(Fault::kUnsafeCode, "upvalue out of range", at); };
            auto next = [&]() -> Decoded { return Decode(Instruction(info, pc + 1)); };
            const bool hasNext = pc + 1 < n;

            if (IsConsumer(d)) {
                // Its operand count is wherever the instruction before left the stack top.
                if (pc == 0)
                    return Fail(Fault::kUnsafeCode, "open operand count without a call or vararg before it", at);
                const Decoded before = Decode(Instruction(info, pc - 1));
                if (!IsProducer(before))
                    return Fail(Fault::kUnsafeCode, "open operand count without a call or vararg before it", at);
                if (d.op == OP_RETURN ? d.a > before.a : d.a >= before.a)
                    return badRegister();
                marks[pc] |= kSecondOfPair;
            }
            if (IsProducer(d) && d.op != OP_TAILCALL && !(hasNext && IsConsumer(next())))
                return Fail(Fault::kUnsafeCode, "open results of a call or vararg are not consumed", at);

            switch (d.op) {
            case OP_MOVE:
            case OP_UNM:
            case OP_NOT:
            case OP_LEN:
                if (!reg(a) || !reg(b))
                    return badRegister();
                break;
            case OP_LOADK:
                if (!reg(a))
                    return badRegister();
                if (d.bx >= constants)
                    return badConstant();
                break;
            case OP_LOADKX:
                if (!reg(a))
                    return badRegister();
                if (!hasNext || next().op != OP_EXTRAARG)
                    return Fail(Fault::kUnsafeCode, "LOADKX without its EXTRAARG", at);
                if (next().ax >= constants)
                    return badConstant();
                marks[pc + 1] |= kSecondOfPair;
                break;
            case OP_LOADBOOL:
                if (!reg(a))
                    return badRegister();
                if (c != 0 && pc + 2 >= n)
                    return Fail(Fault::kUnsafeCode, "jump out of the function", at);
                break;
            case OP_LOADNIL:
                if (!reg(a + b))
                    return badRegister();
                break;
            case OP_GETUPVAL:
            case OP_SETUPVAL:
                if (!reg(a))
                    return badRegister();
                if (b >= upvalues)
                    return badUpvalue();
                break;
            case OP_GETTABUP:
                if (!reg(a))
                    return badRegister();
                if (b >= upvalues)
                    return badUpvalue();
                if (!rk(d.c))
                    return (d.c & kConstantBit) != 0 ? badConstant() : badRegister();
                break;
            case OP_SETTABUP:
                if (a >= upvalues)
                    return badUpvalue();
                if (!rk(d.b) || !rk(d.c))
                    return ((d.b & kConstantBit) != 0 && !rk(d.b)) || ((d.c & kConstantBit) != 0 && !rk(d.c))
                        ? badConstant()
                        : badRegister();
                break;
            case OP_GETTABLE:
            case OP_SELF:
                if (!reg(a + (d.op == OP_SELF ? 1 : 0)) || !reg(b))
                    return badRegister();
                if (!rk(d.c))
                    return (d.c & kConstantBit) != 0 ? badConstant() : badRegister();
                break;
            case OP_SETTABLE:
            case OP_ADD:
            case OP_SUB:
            case OP_MUL:
            case OP_DIV:
            case OP_MOD:
            case OP_POW:
                if (!reg(a))
                    return badRegister();
                if (!rk(d.b) || !rk(d.c))
                    return ((d.b & kConstantBit) != 0 && !rk(d.b)) || ((d.c & kConstantBit) != 0 && !rk(d.c))
                        ? badConstant()
                        : badRegister();
                break;
            case OP_NEWTABLE:
                if (!reg(a))
                    return badRegister();
                // A constructor's list items are stored by its SETLISTs, 50 at most each, and each of
                // its keyed items by one SETTABLE: its presized parts cannot exceed what those fill.
                if (b > IntToFloatingByte(uint32_t(std::min<uint64_t>(kFieldsPerFlush * setLists, 1u << 28))) ||
                    c > IntToFloatingByte(std::min<uint32_t>(setTables, 1u << 28)))
                    return Fail(Fault::kUnsafeCode, "table presized beyond what its code can fill", at);
                break;
            case OP_CONCAT:
                if (!reg(a) || !reg(c) || b >= c)
                    return badRegister();
                break;
            case OP_JMP:
                // A non-zero A closes the upvalues from register A - 1 up.
                if (a > 0 && !reg(a - 1))
                    return badRegister();
                if (!JumpInside(pc, d.sbx, n))
                    return false;
                break;
            case OP_EQ:
            case OP_LT:
            case OP_LE:
            case OP_TEST:
            case OP_TESTSET:
                if (d.op == OP_EQ || d.op == OP_LT || d.op == OP_LE) {
                    if (a > 1)
                        return Fail(Fault::kUnsafeCode, "bad comparison flag", at);
                    if (!rk(d.b) || !rk(d.c))
                        return ((d.b & kConstantBit) != 0 && !rk(d.b)) || ((d.c & kConstantBit) != 0 && !rk(d.c))
                            ? badConstant()
                            : badRegister();
                } else {
                    if (!reg(a) || (d.op == OP_TESTSET && !reg(b)))
                        return badRegister();
                    if (c > 1)
                        return Fail(Fault::kUnsafeCode, "bad test flag", at);
                }
                // The machine takes the next instruction as the jump to follow, unchecked.
                if (!hasNext || next().op != OP_JMP || pc + 2 >= n)
                    return Fail(Fault::kUnsafeCode, "test without its jump", at);
                break;
            case OP_CALL:
                if (!reg(a) || (b != 0 && !reg(a + b - 1)) || (c > 1 && !reg(a + c - 2)))
                    return badRegister();
                break;
            case OP_TAILCALL: {
                if (!reg(a) || (b != 0 && !reg(a + b - 1)))
                    return badRegister();
                // A C function called in tail position returns here, into the return after it.
                const Decoded after = hasNext ? next() : Decoded{};
                if (c != 0 || !hasNext || after.op != OP_RETURN || after.a != d.a || after.b != 0)
                    return Fail(Fault::kUnsafeCode, "tail call without its return", at);
                break;
            }
            case OP_RETURN:
                if (b != 0 && a + b - 1 > stack)
                    return badRegister();
                break;
            case OP_FORLOOP:
                if (!reg(a + 3))
                    return badRegister();
                if (!JumpInside(pc, d.sbx, n))
                    return false;
                watch(a);
                watch(a + 1);
                watch(a + 2);
                break;
            case OP_FORPREP: {
                if (!reg(a + 3))
                    return badRegister();
                if (!JumpInside(pc, d.sbx, n))
                    return false;
                // It jumps forward to its FORLOOP, which jumps back to the instruction after it.
                const uint32_t loop = uint32_t(int64_t(pc) + 1 + d.sbx);
                const Decoded target = Decode(Instruction(info, loop));
                if (loop <= pc || target.op != OP_FORLOOP || target.a != d.a ||
                    int64_t(loop) + 1 + target.sbx != int64_t(pc) + 1 || (marks[loop] & kLoopClaimed) != 0)
                    return Fail(Fault::kUnsafeCode, "for loop preparation without its loop", at);
                marks[loop] |= kLoopClaimed;
                break;
            }
            case OP_TFORCALL:
                // The iterator is called with its two arguments above the three control registers,
                // and its C results land there.
                if (!reg(a + 5) || c == 0 || !reg(a + 2 + c))
                    return badRegister();
                if (!hasNext || next().op != OP_TFORLOOP || next().a != d.a + 2)
                    return Fail(Fault::kUnsafeCode, "TFORCALL without its TFORLOOP", at);
                marks[pc + 1] |= kSecondOfPair;
                break;
            case OP_TFORLOOP:
                if (pc == 0 || Decode(Instruction(info, pc - 1)).op != OP_TFORCALL)
                    return Fail(Fault::kUnsafeCode, "TFORLOOP not reached through its TFORCALL", at);
                if (!reg(a + 1))
                    return badRegister();
                if (!JumpInside(pc, d.sbx, n))
                    return false;
                break;
            case OP_SETLIST: {
                if (!reg(a) || (b != 0 && !reg(a + b)))
                    return badRegister();
                uint64_t block = c;
                if (c == 0) {
                    if (!hasNext || next().op != OP_EXTRAARG)
                        return Fail(Fault::kUnsafeCode, "SETLIST without its EXTRAARG", at);
                    block = next().ax;
                    marks[pc + 1] |= kSecondOfPair;
                }
                // The block number counts this table's SETLISTs, and sets the list index stored to.
                if (block == 0 || block > setLists)
                    return Fail(Fault::kUnsafeCode, "list block beyond what its code can fill", at);
                watch(a);
                break;
            }
            case OP_CLOSURE:
                if (!reg(a))
                    return badRegister();
                if (d.bx >= info.childCount)
                    return Fail(Fault::kUnsafeCode, "nested function out of range", at);
                break;
            case OP_VARARG:
                if (!reg(a) || (b > 1 && !reg(a + b - 2)))
                    return badRegister();
                break;
            case OP_EXTRAARG:
                if ((marks[pc] & kSecondOfPair) == 0)
                    return Fail(Fault::kUnsafeCode, "EXTRAARG outside its pair", at);
                break;
            default: return Fail(Fault::kUnsafeCode, "unknown opcode", at);
            }
        }

        if (!NestLoops(info) || !CheckTargets(info))
            return false;
        const int watchCount = __builtin_popcountll(watched[0]) + __builtin_popcountll(watched[1]) +
            __builtin_popcountll(watched[2]) + __builtin_popcountll(watched[3]);
        if (watchCount == 0)
            return true;
        return watchCount <= 64 ? AnalyseRegisters<1>(info, watched) : AnalyseRegisters<4>(info, watched);
    }

    // Nested functions capture registers of this function or its own upvalues.
    bool CheckCaptures(const FunctionInfo& info)
    {
        for (uint32_t i = 0; i < info.childCount; ++i) {
            const FunctionInfo& child = scratch_.functions[scratch_.children[info.firstChild + i]];
            for (uint32_t u = 0; u < child.upvalueCount; ++u) {
                const bool inStack = child.upvalues[2 * u] != 0;
                const uint32_t index = child.upvalues[2 * u + 1];
                if (inStack ? index >= info.maxStack : index >= info.upvalueCount)
                    return Fail(Fault::kUnsafeCode, "nested function captures what does not exist");
            }
        }
        return true;
    }

    bool JumpInside(uint32_t pc, int32_t offset, uint32_t n)
    {
        const int64_t target = int64_t(pc) + 1 + offset;
        if (target < 0 || target >= int64_t(n))
            return Fail(Fault::kUnsafeCode, "jump out of the function", int32_t(pc));
        return true;
    }

    // Each place an instruction continues at, other than the next one in order.
    template <class Visit> static void ForEachJump(const Decoded& d, uint32_t pc, Visit&& visit)
    {
        switch (d.op) {
        case OP_JMP:
        case OP_FORLOOP:
        case OP_FORPREP:
        case OP_TFORLOOP: visit(uint32_t(int64_t(pc) + 1 + d.sbx)); break;
        case OP_LOADBOOL:
            if (d.c != 0)
                visit(pc + 2);
            break;
        case OP_EQ:
        case OP_LT:
        case OP_LE:
        case OP_TEST:
        case OP_TESTSET: visit(pc + 2); break;
        default: break;
        }
    }

    // Numeric for loops nest like the blocks they come from: each loop's body and step lie wholly
    // inside or wholly outside another's. Marks, for each instruction, the innermost loop that holds
    // it, its FORPREP excepted.
    bool NestLoops(const FunctionInfo& info)
    {
        auto& loops = scratch_.loops;
        auto& inner = scratch_.innerLoop;
        auto& open = scratch_.openLoops;
        loops.clear();
        open.clear();
        inner.assign(info.codeSize, 0);
        for (uint32_t pc = 0; pc < info.codeSize; ++pc) {
            while (!open.empty() && loops[2 * (open.back() - 1) + 1] < pc)
                open.pop_back();
            inner[pc] = open.empty() ? 0 : open.back();
            const Decoded d = Decode(Instruction(info, pc));
            if (d.op != OP_FORPREP)
                continue;
            const uint32_t step = uint32_t(int64_t(pc) + 1 + d.sbx);
            if (!open.empty() && step > loops[2 * (open.back() - 1) + 1])
                return Fail(Fault::kUnsafeCode, "for loops overlap", int32_t(pc));
            loops.push_back(pc);
            loops.push_back(step);
            open.push_back(uint32_t(loops.size() / 2));
        }
        return true;
    }

    bool CheckTargets(const FunctionInfo& info)
    {
        const auto& marks = scratch_.marks;
        const auto& loops = scratch_.loops;
        const auto& inner = scratch_.innerLoop;
        for (uint32_t pc = 0; pc < info.codeSize; ++pc) {
            const Decoded d = Decode(Instruction(info, pc));
            if (d.op == OP_FORLOOP && (marks[pc] & kLoopClaimed) == 0)
                return Fail(Fault::kUnsafeCode, "for loop without its preparation", int32_t(pc));
            bool ok = true;
            ForEachJump(d, pc, [&](uint32_t target) {
                if (!ok)
                    return;
                if ((marks[target] & kSecondOfPair) != 0) {
                    ok = Fail(Fault::kUnsafeCode, "jump into an instruction pair", int32_t(pc));
                    return;
                }
                // A loop's body and step are entered only through its FORPREP.
                if (inner[target] != 0) {
                    const uint32_t loop = inner[target] - 1;
                    if (pc < loops[2 * loop] || pc > loops[2 * loop + 1])
                        ok = Fail(Fault::kUnsafeCode, "jump into a for loop from outside it", int32_t(pc));
                }
            });
            if (!ok)
                return false;
        }
        return true;
    }

    // The watch sets of single registers and of registers from one up, for one function.
    template <size_t W> class WatchTable {
    public:
        WatchTable(std::vector<uint64_t>& storage, uint32_t maxStack, const uint64_t watched[4]) : top_(maxStack)
        {
            // Entries 0 to maxStack; the last is empty, as no register at or past the stack is watched.
            storage.assign(2 * (size_t(top_) + 1) * W, 0);
            single_ = reinterpret_cast<WatchSet<W>*>(storage.data());
            from_ = single_ + top_ + 1;
            uint32_t next = 0;
            for (uint32_t r = 0; r < top_; ++r) {
                if ((watched[r >> 6] >> (r & 63) & 1) != 0) {
                    single_[r].words[next >> 6] |= uint64_t(1) << (next & 63);
                    ++next;
                }
            }
            for (uint32_t r = top_; r-- > 0;) {
                from_[r] = from_[r + 1];
                from_[r].Add(single_[r]);
            }
        }
        const WatchSet<W>& One(uint64_t r) const { return single_[r < top_ ? r : top_]; }
        const WatchSet<W>& From(uint64_t r) const { return from_[r < top_ ? r : top_]; }
        WatchSet<W> Range(uint64_t first, uint64_t last) const
        {
            WatchSet<W> range = From(first);
            range.Remove(From(last + 1));
            return range;
        }

    private:
        uint32_t top_;
        WatchSet<W>* single_ = nullptr;
        WatchSet<W>* from_ = nullptr;
    };

    // What an instruction leaves in the watched registers on one of its ways out.
    template <size_t W>
    void Transfer(const FunctionInfo& info, const WatchTable<W>& table, const Decoded& d, bool jumped,
        RegisterState<W>& s) const
    {
        const uint64_t a = d.a;
        switch (d.op) {
        case OP_MOVE:
        case OP_LOADK:
        case OP_LOADKX:
        case OP_LOADBOOL:
        case OP_GETUPVAL:
        case OP_GETTABUP:
        case OP_GETTABLE:
        case OP_ADD:
        case OP_SUB:
        case OP_MUL:
        case OP_DIV:
        case OP_MOD:
        case OP_POW:
        case OP_UNM:
        case OP_NOT:
        case OP_LEN:
        case OP_TESTSET: s.Forget(table.One(a)); break;
        case OP_LOADNIL: s.Forget(table.Range(a, a + d.b)); break;
        case OP_SELF: s.Forget(table.Range(a, a + 1)); break;
        // The collector may run with the stack top just above the new value, clearing what lies
        // above it.
        case OP_NEWTABLE:
            s.Forget(table.From(a));
            s.tables.Add(table.One(a));
            break;
        case OP_CLOSURE: {
            s.Forget(table.From(a));
            const FunctionInfo& child = scratch_.functions[scratch_.children[info.firstChild + d.bx]];
            for (uint32_t u = 0; u < child.upvalueCount; ++u)
                if (child.upvalues[2 * u] != 0)
                    s.open.Add(table.One(child.upvalues[2 * u + 1]));
            break;
        }
        // Concatenation works in place from B up, and may call metamethods above C.
        case OP_CONCAT:
            s.Forget(table.One(a));
            s.Forget(table.From(d.b));
            break;
        case OP_JMP:
            if (a > 0)
                s.open.Remove(table.From(a - 1));
            break;
        // A called function's frame and results overwrite everything from the function up.
        case OP_CALL:
        case OP_TAILCALL: s.Forget(table.From(a)); break;
        case OP_TFORCALL: s.Forget(table.From(a + 3)); break;
        case OP_VARARG:
            if (d.b == 0)
                s.Forget(table.From(a));
            else if (d.b > 1)
                s.Forget(table.Range(a, a + d.b - 2));
            break;
        // FORPREP converts its three operands to numbers in place, or raises an error.
        case OP_FORPREP: {
            const WatchSet<W> control = table.Range(a, a + 2);
            s.Forget(control);
            s.numbers.Add(control);
            break;
        }
        case OP_FORLOOP:
            if (jumped) {
                WatchSet<W> written = table.One(a);
                written.Add(table.One(a + 3));
                s.Forget(written);
                s.numbers.Add(written);
            }
            break;
        case OP_TFORLOOP:
            if (jumped)
                s.Forget(table.One(a));
            break;
        default: break;
        }
        s.ForgetCaptured();
    }

    // Merges a state into an instruction's; whether the instruction's state changed.
    template <size_t W> bool Flow(RegisterState<W>* states, uint32_t target, const RegisterState<W>& state)
    {
        auto& marks = scratch_.marks;
        bool changed = true;
        if ((marks[target] & kHasState) == 0) {
            states[target] = state;
            marks[target] |= kHasState;
        } else {
            changed = states[target].Merge(state);
        }
        if (changed)
            marks[target] |= kStateChanged;
        return changed;
    }

    // Follows every path from the first instruction, keeping at each instruction what holds on all
    // the paths that reach it, sweeping the code in order until nothing changes; then FORLOOP and
    // SETLIST must find their operands of the right type. Each instruction's sets only shrink
    // (numbers, tables) or grow (open) as paths are added, so the sweeps end: code in its
    // compiler's order settles in two or three.
    template <size_t W> bool AnalyseRegisters(const FunctionInfo& info, const uint64_t watched[4])
    {
        const uint32_t n = info.codeSize;
        auto& marks = scratch_.marks;
        const WatchTable<W> table(scratch_.watches, info.maxStack, watched);
        static_assert(sizeof(RegisterState<W>) % sizeof(uint64_t) == 0);
        scratch_.states.resize(std::max<size_t>(scratch_.states.size(), size_t(n) * sizeof(RegisterState<W>) / 8));
        auto* states = reinterpret_cast<RegisterState<W>*>(scratch_.states.data());
        Flow(states, 0, RegisterState<W>{});
        for (bool again = true; again;) {
            again = false;
            for (uint32_t pc = 0; pc < n; ++pc) {
                if ((marks[pc] & kStateChanged) == 0)
                    continue;
                marks[pc] &= uint8_t(~kStateChanged);
                const Decoded d = Decode(Instruction(info, pc));
                RegisterState<W> out = states[pc];
                auto flow = [&](uint32_t target, const RegisterState<W>& state) {
                    if (Flow(states, target, state) && target <= pc)
                        again = true;
                };
                switch (d.op) {
                case OP_RETURN: break;
                case OP_JMP:
                case OP_FORPREP:
                    Transfer(info, table, d, true, out);
                    flow(uint32_t(int64_t(pc) + 1 + d.sbx), out);
                    break;
                case OP_LOADKX:
                    Transfer(info, table, d, false, out);
                    flow(pc + 2, out);
                    break;
                case OP_SETLIST:
                    flow(d.c == 0 ? pc + 2 : pc + 1, out);
                    break;
                case OP_LOADBOOL:
                    Transfer(info, table, d, false, out);
                    flow(d.c != 0 ? pc + 2 : pc + 1, out);
                    break;
                case OP_EQ:
                case OP_LT:
                case OP_LE:
                case OP_TEST:
                case OP_TESTSET:
                    Transfer(info, table, d, false, out);
                    flow(pc + 1, out);
                    flow(pc + 2, out);
                    break;
                case OP_FORLOOP:
                case OP_TFORLOOP: {
                    RegisterState<W> back = out;
                    Transfer(info, table, d, false, out);
                    flow(pc + 1, out);
                    Transfer(info, table, d, true, back);
                    flow(uint32_t(int64_t(pc) + 1 + d.sbx), back);
                    break;
                }
                default:
                    Transfer(info, table, d, false, out);
                    flow(pc + 1, out);
                    break;
                }
            }
        }
        for (uint32_t pc = 0; pc < n; ++pc) {
            if ((marks[pc] & kHasState) == 0)
                continue; // never runs
            const Decoded d = Decode(Instruction(info, pc));
            const RegisterState<W>& s = states[pc];
            if (d.op == OP_FORLOOP && !s.numbers.Contains(table.Range(d.a, uint64_t(d.a) + 2)))
                return Fail(Fault::kUnsafeCode, "for loop on registers not proved numbers", int32_t(pc));
            if (d.op == OP_SETLIST && !s.tables.Contains(table.One(d.a)))
                return Fail(Fault::kUnsafeCode, "list stored into a register not proved a table", int32_t(pc));
        }
        return true;
    }

    const uint8_t* data_;
    size_t size_;
    size_t position_ = 0;
    Scratch& scratch_;
    uint32_t current_ = 0;
    LuaBytecodeVerdict verdict_;
};

} // namespace

LuaBytecodeVerdict VerifyLuaBytecode(std::string_view chunk)
{
    return Verifier(chunk, ThreadScratch()).Run();
}

void FormatLuaBytecodeRefusal(const LuaBytecodeVerdict& verdict, const char* chunkName, char* buffer, size_t size)
{
    if (size == 0)
        return;
    const char* name = chunkName != nullptr ? chunkName : "?";
    const char* reason = verdict.reason != nullptr ? verdict.reason : "accepted";
    switch (verdict.fault) {
    case Fault::kNone:
    case Fault::kNotPrecompiled:
    case Fault::kTruncated:
    case Fault::kIncompatible:
    case Fault::kCorrupted: std::snprintf(buffer, size, "%s: %s precompiled chunk", name, reason); break;
    case Fault::kMalformed:
        std::snprintf(buffer, size, "%s: bad precompiled chunk (%s in function %u)", name, reason, verdict.function);
        break;
    case Fault::kUnsafeCode:
        if (verdict.instruction >= 0)
            std::snprintf(buffer, size, "%s: bad precompiled chunk (%s in function %u at instruction %d)", name, reason,
                verdict.function, verdict.instruction);
        else
            std::snprintf(buffer, size, "%s: bad precompiled chunk (%s in function %u)", name, reason, verdict.function);
        break;
    }
}

} // namespace QOR
