// Feeds arbitrary bytes to the "bytecode.dat" record access as the file's contents: records are
// walked by their length words as a reader would, and a few offsets taken from the input are tried
// too. Every record found must lie inside the file; handler code read from it is checked when
// read and loaded only once verified.
#include "Foundation/Lua/LuaHost.h"
#include "Foundation/Lua/LuaSandbox.h"
#include "FuzzLuaCorpus.h"
#include "FuzzSupport.h"
#include "Records/ByteCodeFile.h"
#include "Records/CompiledCode.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

void Append(QOR::Fuzz::Bytes& file, const std::vector<uint8_t>& chunk)
{
    const uint32_t length = uint32_t(chunk.size());
    for (int i = 0; i < 4; ++i)
        file.push_back(uint8_t(length >> (8 * i)));
    file.insert(file.end(), chunk.begin(), chunk.end());
}

std::vector<QOR::Fuzz::Bytes> Seeds()
{
    std::vector<QOR::Fuzz::Bytes> seeds;
    QOR::Fuzz::Bytes all;
    for (const QOR::Fuzz::Bytes& chunk : QOR::Fuzz::CompiledLuaCorpus(false)) {
        QOR::Fuzz::Bytes one;
        Append(one, chunk);
        seeds.push_back(one);
        Append(all, chunk);
    }
    seeds.push_back(all);
    // The verifier's hand-made chunks, each refused one in a file after the accepted one it is
    // changed from.
    const std::vector<QOR::Fuzz::Bytes> crafted = QOR::Fuzz::CraftedLuaChunks();
    for (size_t i = 1; i < crafted.size(); ++i) {
        QOR::Fuzz::Bytes pair;
        Append(pair, crafted[0]);
        Append(pair, crafted[i]);
        seeds.push_back(pair);
    }
    return seeds;
}

void Check(const QOR::ByteCodeFile& file, uint32_t offset, QOR::LuaTest::LuaSandbox& sandbox)
{
    const uint8_t* record = nullptr;
    uint32_t length = 0;
    const bool found = file.FindRecord(offset, record, length);
    if (found && (record < file.Data() || size_t(record - file.Data()) + 4 + length > file.Size()))
        std::abort();
    QOR::SavedCode saved;
    saved.hasOffset = true;
    saved.offset = offset;
    QOR::ScriptCode code;
    QOR::LoadSavedCode(code, saved, &file);
    if ((code.view != nullptr) != found || (found && QOR::ScriptCodeViewOffset(code, &file) != offset) ||
        code.Code().size() != (found ? length : 0))
        std::abort();
    QOR::LuaHost(sandbox.State()).LoadScriptCode(code);
    lua_settop(sandbox.State(), 0);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    QOR::Fuzz::ContinueAfterReports();
    if (std::getenv("QOR_FUZZ_SEEDS") != nullptr)
        QOR::Fuzz::WriteSeedsIfAsked(Seeds());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QOR::ByteCodeFile file;
    file.AttachMemory(data, size);
    QOR::LuaTest::LuaSandbox sandbox(8u << 20);
    uint32_t offset = 0;
    for (int record = 0; record < 64 && offset < size; ++record) {
        Check(file, offset, sandbox);
        const uint8_t* found = nullptr;
        uint32_t length = 0;
        if (!file.FindRecord(offset, found, length))
            break;
        offset += 4 + length;
    }
    // Offsets a damaged save may hold: taken from the input's last bytes.
    QOR::Fuzz::InputBytes tail(size >= 8 ? data + size - 8 : data, size >= 8 ? 8 : 0);
    Check(file, tail.Next32(), sandbox);
    Check(file, tail.Next32() % (uint32_t(size) + 8), sandbox);
    return 0;
}
