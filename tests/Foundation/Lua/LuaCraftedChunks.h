#pragma once

#include "Foundation/Lua/LuaChunkBuilder.h"

#include <cstdint>
#include <vector>

// Hand-made chunks the bytecode verifier must refuse, each a small change to one accepted chunk:
// the verifier's tests check each refusal and its reason, the fuzz targets start from them.
namespace QOR::LuaTest {

// The baseline of the crafted cases: a vararg main function with stack 4, two constants, one
// nested function capturing register 0 and upvalue 0. Each case below changes one thing.
inline Proto Baseline()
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

struct CraftedCase {
    const char* name;
    void (*craft)(Proto& p);
    const char* reason; // a part of the refusal's text
};

// Each operand kind out of range, every broken pair, bad jumps, loops and lists of the wrong kind,
// and the loader's own blind spots.
inline const CraftedCase kCraftedCases[] = {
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
    {"SETLIST into a parameter",
        [](Proto& p) {
            p.numParams = 2;
            p.code[1] = ABC(MOVE, 3, 0, 0);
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
    {"function with no registers", [](Proto& p) { p.children[0].maxStack = 0; }, "register out of range"},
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

// Every crafted case's chunk.
inline std::vector<std::vector<uint8_t>> CraftedRefusedChunks()
{
    std::vector<std::vector<uint8_t>> chunks;
    for (const CraftedCase& c : kCraftedCases) {
        Proto p = Baseline();
        c.craft(p);
        chunks.push_back(WriteChunk(p));
    }
    return chunks;
}

} // namespace QOR::LuaTest
