#include "Records/CompiledCode.h"

#include "Foundation/Lua/LuaBytecodeVerifier.h"
#include "Foundation/Lua/LuaHost.h"
#include "Foundation/Lua/LuaScriptWatch.h"
#include "Foundation/Lua/LuaStateSnapshot.h"
#include "Foundation/Report/Report.h"
#include "Foundation/Serialization/Serializer.h"
#include "Foundation/Text/Base64.h"
#include "Foundation/Text/Strings.h"
#include "Records/ByteCodeFile.h"

#include <cstring>

namespace QOR {

namespace {

// Handlers are compiled on the main state, the one that runs them.
void CompileOnMainHost(const std::string& source, ScriptCode& code)
{
    LuaHost& host = MainLuaHost();
    if (host.State() == nullptr) {
        ReportError("Error compiling code piece:\n%s", "no script state");
        return;
    }
    host.CompileCodePiece(source.c_str(), code);
}

} // namespace

ScriptCode CompileScriptCode(const std::string& source)
{
    ScriptCode code;
    code.source = source;
    CompileOnMainHost(source, code);
    return code;
}

bool SetScriptCodeView(ScriptCode& code, const ByteCodeFile* file, uint32_t offset)
{
    code.bytes.clear();
    code.view = nullptr;
    if (file == nullptr || !file->IsMapped())
        return false;
    const uint8_t* record = nullptr;
    uint32_t length = 0;
    if (!file->FindRecord(offset, record, length)) {
        ReportWarning("Compiled code at offset %u lies outside \"bytecode.dat\" (%zu bytes); the handler has no code",
            offset, file->Size());
        return false;
    }
    code.view = record;
    return true;
}

uint32_t ScriptCodeViewOffset(const ScriptCode& code, const ByteCodeFile* file)
{
    if (code.view == nullptr || file == nullptr || !file->IsMapped())
        return 0;
    const uint8_t* base = file->Data();
    if (code.view < base || code.view >= base + file->Size())
        return 0;
    return uint32_t(code.view - base);
}

namespace {

bool IsBase64Letter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// Letters, then at most two "=" that complete the last group of four; or, unpadded, a last group
// of two or three letters.
bool IsWellFormedBase64(const char* text)
{
    size_t letters = 0;
    while (IsBase64Letter(text[letters]))
        ++letters;
    size_t padding = 0;
    while (text[letters + padding] == '=')
        ++padding;
    if (text[letters + padding] != '\0' || padding > 2)
        return false;
    if (padding > 0)
        return (letters + padding) % 4 == 0;
    return letters % 4 != 1;
}

} // namespace

bool SetScriptCodeBase64(ScriptCode& code, const char* text)
{
    code.bytes.clear();
    code.view = nullptr;
    if (text == nullptr || !IsWellFormedBase64(text)) {
        ReportWarning("Compiled code is not well-formed base64; the handler has no code");
        return false;
    }
    std::string decoded;
    Base64Decode(decoded, text);
    code.bytes.assign(decoded.begin(), decoded.end());
    return true;
}

std::string ScriptCodeBase64(const ScriptCode& code)
{
    return Base64Encode(code.bytes.data(), code.bytes.size());
}

SavedCode SavedFormOf(const ScriptCode& code, const ByteCodeFile* file)
{
    SavedCode saved;
    if (code.view != nullptr) {
        saved.hasOffset = true;
        saved.offset = ScriptCodeViewOffset(code, file);
    } else {
        saved.byteCode = ScriptCodeBase64(code);
    }
    return saved;
}

namespace {

// Saved code comes from files that players share. Code the loader will refuse is said so when it is
// read, and kept as it is: saving writes it back unchanged, and its handler fails when it runs,
// like any code that does not load.
void WarnWhenRefused(const ScriptCode& code)
{
    const std::string_view bytes = code.Code();
    if (bytes.empty())
        return;
    const LuaBytecodeVerdict verdict = VerifyLuaBytecode(bytes);
    if (verdict.Accepted())
        return;
    char message[256];
    FormatLuaBytecodeRefusal(verdict, "Compiled code", message, sizeof(message));
    ReportWarning("%s; its handler will fail when it runs", message);
}

} // namespace

namespace {

// The fault that keeps saved code from running, in `damage`, naming the field it came from.
bool RefusedInSave(ScriptCode& code, const char* field, std::string& damage)
{
    const std::string_view bytes = code.Code();
    if (bytes.empty())
        return false;
    const LuaBytecodeVerdict verdict = VerifyLuaBytecode(bytes);
    if (verdict.Accepted())
        return false;
    char message[256];
    FormatLuaBytecodeRefusal(verdict, "Compiled code", message, sizeof(message));
    damage = FormatString("field `%s` holds code that does not load (%s)", field, message);
    code.bytes.clear();
    code.view = nullptr;
    return true;
}

void CompileSavedSource(ScriptCode& code, std::string& damage)
{
    LuaHost& host = MainLuaHost();
    if (host.State() == nullptr) {
        damage = "field `SourceCode` cannot be compiled: there is no script state";
        return;
    }
    // What the code changes is put back when the save is refused (LuaStateSnapshot.h).
    const bool noted = SavedCodeRollback::BeforeSavedCodeRuns(host.State());
    std::string failure;
    if (noted && host.CompileCodePiece(code.source.c_str(), code, failure))
        return;
    if (!noted && !ScriptStoppedByWatch())
        damage = "field `SourceCode` cannot run: the script state has no room to note what it changes";
    else if (ScriptsInterrupted())
        damage = "field `SourceCode` was stopped: the game is quitting";
    else if (ScriptStoppedByWatch())
        damage = "field `SourceCode` ran past the budget of saved code (instructions or time)";
    else
        damage = FormatString("field `SourceCode` fails to compile or run: %s", failure.c_str());
}

} // namespace

void LoadSavedCode(ScriptCode& code, const SavedCode& saved, const ByteCodeFile* file, std::string* damage)
{
    if (saved.hasSource)
        code.source = saved.source;
    code.view = nullptr;
    if (saved.hasOffset) {
        if (SetScriptCodeView(code, file, saved.offset)) {
            if (damage != nullptr)
                RefusedInSave(code, "ByteCodeOffset", *damage);
            else
                WarnWhenRefused(code);
        }
        return;
    }
    if (saved.byteCode.empty()) {
        code.bytes.clear();
        if (code.source.empty())
            return;
        if (damage != nullptr)
            CompileSavedSource(code, *damage);
        else
            CompileOnMainHost(code.source, code);
        return;
    }
    if (!SetScriptCodeBase64(code, saved.byteCode.c_str()))
        return;
    if (damage != nullptr)
        RefusedInSave(code, "ByteCode", *damage);
    else
        WarnWhenRefused(code);
}

namespace {

// Constant-initialised, so an installation from another unit's dynamic initialiser holds in any order.
constinit ByteCodeFileLookup byteCodeFileLookup = nullptr;

// Decimal digits only, within 32 bits.
bool ParseOffset(const char* text, uint32_t& out)
{
    if (text == nullptr || *text == '\0')
        return false;
    uint64_t value = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9')
            return false;
        value = value * 10 + uint64_t(*c - '0');
        if (value > 0xFFFFFFFFu)
            return false;
    }
    out = uint32_t(value);
    return true;
}

} // namespace

void SetCurrentByteCodeFileLookup(ByteCodeFileLookup lookup)
{
    byteCodeFileLookup = lookup;
}

const ByteCodeFile* CurrentByteCodeFile()
{
    return byteCodeFileLookup != nullptr ? byteCodeFileLookup() : nullptr;
}

void WriteScriptCode(Serializer& out, const ScriptCode& code)
{
    const SavedCode saved = SavedFormOf(code, CurrentByteCodeFile());
    out.BeginFieldWrite("Code");
    if (saved.hasOffset)
        out.WriteField("ByteCodeOffset", saved.offset);
    else
        out.WriteField("ByteCode", std::string_view(saved.byteCode));
    out.EndFieldWrite();
}

namespace {

SavedCodeCheck* currentCheck = nullptr;

} // namespace

SavedCodeCheckScope::SavedCodeCheckScope(SavedCodeCheck* check) : outer_(currentCheck)
{
    currentCheck = check;
}

SavedCodeCheckScope::~SavedCodeCheckScope()
{
    currentCheck = outer_;
}

SavedCodeCheck* CurrentSavedCodeCheck()
{
    return currentCheck;
}

bool ReadSavedCode(Serializer& in, SavedCode& saved)
{
    saved = SavedCode();
    if (!in.BeginElement("Code", nullptr))
        return false;
    if (in.BeginField("ByteCode", "String")) {
        saved.byteCode = in.ReadText();
        in.EndField();
    }
    if (in.BeginField("SourceCode", "String")) {
        saved.hasSource = true;
        saved.source = in.ReadText();
        in.EndField();
    }
    if (in.BeginField("ByteCodeOffset", "uint32_t")) {
        const char* text = in.ReadText();
        saved.hasOffset = true;
        if (!ParseOffset(text, saved.offset)) {
            ReportWarning("Compiled code offset `%s` is not a number; the handler has no code", text);
            // Past any file, so that the record is refused like any other outside the file.
            saved.offset = 0xFFFFFFFFu;
        }
        in.EndField();
    }
    in.EndElement();
    return true;
}

bool ReadScriptCode(Serializer& in, ScriptCode& code)
{
    SavedCode saved;
    if (!ReadSavedCode(in, saved)) {
        code.bytes.clear();
        code.view = nullptr;
        return true;
    }
    if (!in.ReadsSavedState()) {
        LoadSavedCode(code, saved, CurrentByteCodeFile());
        return true;
    }
    SavedCodeCheck* check = CurrentSavedCodeCheck();
    if (check != nullptr && !check->IsContentCode(saved)) {
        code = ScriptCode();
        return false;
    }
    // A damaged save is read to its end and then left for the definition: none of its code runs
    // once that is known.
    if (in.RecordDamaged()) {
        code.bytes.clear();
        code.view = nullptr;
        code.source = saved.source;
        return true;
    }
    std::string damage;
    LoadSavedCode(code, saved, CurrentByteCodeFile(), &damage);
    if (!damage.empty())
        in.MarkDamaged(damage.c_str());
    return true;
}

} // namespace QOR
