#pragma once

#include "Foundation/Lua/ScriptCode.h"

#include <cstdint>
#include <string>

namespace QOR {

class ByteCodeFile;
class Serializer;

// Making, checking and saving the compiled code of handlers (ScriptCode records).

// Keeps the source and compiles it on the main Lua host: the source is a chunk that returns the
// handler function. A compile error is fatal and leaves the record without code.
ScriptCode CompileScriptCode(const std::string& source);

// Points `code` at the record of `file` whose length word starts at `offset`. The offset and the
// length found there must lie inside the mapped file: a record outside it is refused with a
// warning, like a record read while no file is mapped, and the code is left empty (its handler
// then does nothing). Returns whether a view was set.
// The running game's "bytecode.dat", which saved offsets point into; the Game module installs the lookup.
using ByteCodeFileLookup = const ByteCodeFile* (*)();
void SetCurrentByteCodeFileLookup(ByteCodeFileLookup lookup);
// The file the installed lookup gives; null without one.
const ByteCodeFile* CurrentByteCodeFile();

bool SetScriptCodeView(ScriptCode& code, const ByteCodeFile* file, uint32_t offset);
// The offset of a view from the start of `file`; 0 when no file is mapped or the view is not in it.
uint32_t ScriptCodeViewOffset(const ScriptCode& code, const ByteCodeFile* file);

// Replaces the bytes with the decoded standard base64 text and clears the view. A text that is not
// well-formed base64 (a character outside the alphabet, padding in the middle, a length that no
// encoder produces) is refused with a warning and leaves the record without code, so that Lua never
// receives the half-decoded bytes of a damaged record.
bool SetScriptCodeBase64(ScriptCode& code, const char* text);
std::string ScriptCodeBase64(const ScriptCode& code);

// The fields of the saved form "Code", as found in a record or about to be written.
struct SavedCode {
    bool hasOffset = false;
    uint32_t offset = 0;     // "ByteCodeOffset"
    std::string byteCode;    // "ByteCode", base64
    bool hasSource = false;
    std::string source;      // "SourceCode"
};

// What a record of `code` saves: the view's offset, or its bytes in base64. The source is not saved.
SavedCode SavedFormOf(const ScriptCode& code, const ByteCodeFile* file);
// Fills `code` from saved fields, in this order of precedence: an offset into `file`, base64
// bytecode, source text compiled at once. A source field is kept in every case. Bytecode that the
// loader will refuse (source text included) is kept, with a warning.
//
// With `damage` given (a saved game being read), nothing is fatal or warned: source that does not
// compile, that fails or is stopped while it runs, and bytecode the loader will refuse leave the
// record without code and say why in `damage`, naming the field. The source runs under whatever
// instruction budget the caller set (LuaScriptWatch.h).
void LoadSavedCode(ScriptCode& code, const SavedCode& saved, const ByteCodeFile* file, std::string* damage = nullptr);

// Judges the code a saved game carries when this installation did not write the save: saves are
// shared, and a save made elsewhere may carry any code at all. Only code the game's own content holds
// is read from such a save.
class SavedCodeCheck {
public:
    virtual ~SavedCodeCheck() = default;
    // Whether the game's own content holds this code (a saved form with no code at all holds none
    // to run, and passes).
    virtual bool IsContentCode(const SavedCode& saved) = 0;
};

// The check of the saved file being read on this thread (main thread only): set for the read of one
// file and restored afterwards, so that a file read inside another has its own, or none.
class SavedCodeCheckScope {
public:
    explicit SavedCodeCheckScope(SavedCodeCheck* check);
    ~SavedCodeCheckScope();
    SavedCodeCheckScope(const SavedCodeCheckScope&) = delete;
    SavedCodeCheckScope& operator=(const SavedCodeCheckScope&) = delete;

private:
    SavedCodeCheck* outer_;
};
SavedCodeCheck* CurrentSavedCodeCheck();

// The field "Code" of a record: "ByteCodeOffset" into the current Game's "bytecode.dat" for a
// view, base64 "ByteCode" otherwise.
void WriteScriptCode(Serializer& out, const ScriptCode& code);
// Reads the field "Code" of the element under the cursor, by the precedence of LoadSavedCode; the
// cursor comes back to that element. An absent "Code" leaves a record without code. In a saved
// game, code that cannot run marks the record damaged (Serializer::MarkDamaged), and once the
// record is damaged no more of its source runs.
//
// In a saved game read under a SavedCodeCheck, code the check does not know as the content's is not
// read (no source of it runs): the record is left without code and the result is false.
bool ReadScriptCode(Serializer& in, ScriptCode& code);
// The fields of the saved form "Code" under the element at the cursor, as they stand; false when the
// element holds no "Code". The cursor comes back to that element.
bool ReadSavedCode(Serializer& in, SavedCode& saved);

} // namespace QOR
