#include "Objects/Object.h"
#include "Objects/ScriptTestState.h"
#include "Records/ByteCodeFile.h"
#include "Records/CompiledCode.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace QOR {
namespace {

using CompiledCode = ObjectsTest::ScriptTest;

// "bytecode.dat" bytes: each chunk behind its 32-bit little-endian length.
std::vector<uint8_t> ByteCodeFileOf(const std::vector<std::vector<uint8_t>>& chunks, std::vector<uint32_t>& offsets)
{
    std::vector<uint8_t> file;
    for (const auto& chunk : chunks) {
        offsets.push_back(uint32_t(file.size()));
        uint32_t length = uint32_t(chunk.size());
        for (int i = 0; i < 4; ++i)
            file.push_back(uint8_t(length >> (8 * i)));
        file.insert(file.end(), chunk.begin(), chunk.end());
    }
    return file;
}

double RunAndRead(lua_State* state, const ScriptCode& code, const char* global)
{
    Object object;
    EXPECT_TRUE(object.AddEventHandlerCompiled("Go", code));
    object.ExecuteEvent("Go", Property());
    lua_getglobal(state, global);
    double value = lua_tonumber(state, -1);
    lua_pop(state, 1);
    lua_pushnil(state);
    lua_setglobal(state, global);
    return value;
}

TEST_F(CompiledCode, SavedFormsRoundTripWithoutRecompiling)
{
    ScriptCode compiled = CompileScriptCode("return function() inline = 11 end");
    ASSERT_FALSE(compiled.bytes.empty());
    ScriptCode fromFile = CompileScriptCode("return function() mapped = 22 end");
    std::vector<uint32_t> offsets;
    std::vector<uint8_t> fileBytes = ByteCodeFileOf({compiled.bytes, fromFile.bytes}, offsets);
    ByteCodeFile file;
    file.AttachMemory(fileBytes.data(), fileBytes.size());

    // Base64: a source that no longer compiles shows that reading does not compile.
    SavedCode saved = SavedFormOf(compiled, &file);
    EXPECT_FALSE(saved.hasOffset);
    EXPECT_FALSE(saved.byteCode.empty());
    saved.hasSource = true;
    saved.source = "this is not Lua";
    ScriptCode reread;
    LoadSavedCode(reread, saved, &file);
    EXPECT_EQ(reread.bytes, compiled.bytes);
    EXPECT_EQ(reread.source, "this is not Lua");
    EXPECT_EQ(RunAndRead(state, reread, "inline"), 11.0);

    // Offset: a view that shares the mapped record, written back as the same offset.
    SavedCode byOffset;
    byOffset.hasOffset = true;
    byOffset.offset = offsets[1];
    byOffset.hasSource = true;
    byOffset.source = "also not Lua";
    ScriptCode view;
    LoadSavedCode(view, byOffset, &file);
    ASSERT_NE(view.view, nullptr);
    EXPECT_EQ(view.view, fileBytes.data() + offsets[1]);
    EXPECT_TRUE(view.bytes.empty());
    EXPECT_EQ(view.source, "also not Lua");
    ScriptCode shared;
    LoadSavedCode(shared, byOffset, &file);
    EXPECT_EQ(shared.view, view.view);
    SavedCode written = SavedFormOf(view, &file);
    EXPECT_TRUE(written.hasOffset);
    EXPECT_EQ(written.offset, offsets[1]);
    EXPECT_TRUE(written.byteCode.empty());
    EXPECT_EQ(RunAndRead(state, view, "mapped"), 22.0);

    // Source only: compiled while read.
    SavedCode sourceOnly;
    sourceOnly.hasSource = true;
    sourceOnly.source = "return function() compiled = 33 end";
    ScriptCode fromSource;
    LoadSavedCode(fromSource, sourceOnly, &file);
    EXPECT_FALSE(fromSource.bytes.empty());
    EXPECT_EQ(RunAndRead(state, fromSource, "compiled"), 33.0);
}

TEST_F(CompiledCode, RecordsOutsideTheMappedFileAreRefused)
{
    ScriptCode compiled = CompileScriptCode("return function() ran = 1 end");
    std::vector<uint32_t> offsets;
    std::vector<uint8_t> fileBytes = ByteCodeFileOf({compiled.bytes}, offsets);
    // A length word that claims more bytes than the file has.
    std::vector<uint8_t> truncated(fileBytes.begin(), fileBytes.end() - 1);
    ByteCodeFile file;
    file.AttachMemory(truncated.data(), truncated.size());

    const uint32_t badOffsets[] = {0, uint32_t(truncated.size() - 3), uint32_t(truncated.size()), 0xFFFFFFFFu};
    for (uint32_t offset : badOffsets) {
        ScriptCode code;
        testing::internal::CaptureStdout();
        EXPECT_FALSE(SetScriptCodeView(code, &file, offset));
        std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_NE(printed.find("lies outside \"bytecode.dat\""), std::string::npos) << offset;
        EXPECT_TRUE(code.Code().empty());
        EXPECT_EQ(RunAndRead(state, code, "ran"), 0.0);
    }

    // No file mapped: no code, no warning.
    ByteCodeFile none;
    ScriptCode code;
    EXPECT_FALSE(SetScriptCodeView(code, &none, 0));
    EXPECT_TRUE(code.Code().empty());
}

TEST_F(CompiledCode, MalformedBase64NeverReachesLua)
{
    ScriptCode compiled = CompileScriptCode("return function() ran = 1 end");
    std::string good = ScriptCodeBase64(compiled);
    const std::string bad[] = {
        good.substr(0, 5),          // a lone final character
        good + "\n",                // a line break
        "AB=C",                     // padding in the middle
        good + "===",               // too much padding
        good.substr(0, 8) + "*" + good.substr(8),
    };
    for (const std::string& text : bad) {
        ScriptCode code;
        testing::internal::CaptureStdout();
        EXPECT_FALSE(SetScriptCodeBase64(code, text.c_str())) << text;
        std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_NE(printed.find("not well-formed base64"), std::string::npos);
        EXPECT_TRUE(code.bytes.empty());
    }
    ScriptCode code;
    EXPECT_TRUE(SetScriptCodeBase64(code, good.c_str()));
    EXPECT_EQ(code.bytes, compiled.bytes);
}

TEST_F(CompiledCode, GameMapsTheFileOncePerGame)
{
    const char* root = std::getenv("QOR_TEST_TMP");
    std::string folder = (root ? std::string(root) : std::filesystem::temp_directory_path().string()) + "/bytecode-map";
    std::filesystem::create_directories(folder);
    std::string path = folder + "/bytecode.dat";

    ScriptCode first = CompileScriptCode("return function() which = 1 end");
    ScriptCode second = CompileScriptCode("return function() which = 2 end");
    std::vector<uint32_t> offsets;
    std::vector<uint8_t> bytes = ByteCodeFileOf({first.bytes, second.bytes}, offsets);
    // Replaced whole, as a build of the content replaces it.
    auto write = [&](const std::vector<uint8_t>& content) {
        {
            std::ofstream out(path + ".new", std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(content.data()), std::streamsize(content.size()));
        }
        std::filesystem::rename(path + ".new", path);
    };

    Game other;
    EXPECT_FALSE(other.MapByteCodeFile(folder + "/absent.dat"));
    EXPECT_FALSE(other.GetByteCodeFile().IsMapped());
    write({});
    EXPECT_FALSE(other.MapByteCodeFile(path)); // an empty file holds no records

    write(bytes);
    ASSERT_TRUE(other.MapByteCodeFile(path));
    const uint8_t* base = other.GetByteCodeFile().Data();
    EXPECT_EQ(other.GetByteCodeFile().Size(), bytes.size());
    // A second load keeps the first mapping even when the file changed.
    write(std::vector<uint8_t>(3, 0));
    EXPECT_TRUE(other.MapByteCodeFile(path));
    EXPECT_EQ(other.GetByteCodeFile().Data(), base);

    ScriptCode view;
    ASSERT_TRUE(SetScriptCodeView(view, &other.GetByteCodeFile(), offsets[1]));
    EXPECT_EQ(RunAndRead(state, view, "which"), 2.0);
}

} // namespace
} // namespace QOR
