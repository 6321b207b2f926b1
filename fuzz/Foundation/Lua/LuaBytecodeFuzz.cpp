// Feeds arbitrary bytes to the Lua chunk stripper, the bytecode verifier and the engine's loader.
// The verifier's verdict must hold: a chunk it accepts is one that Lua loads, that strips into a
// chunk it accepts again, and that runs (in a sandbox with bounded memory and instructions)
// without touching memory outside Lua's own data; a chunk it refuses never reaches lua_load.
#include "Foundation/Lua/LuaBytecode.h"
#include "Foundation/Lua/LuaBytecodeVerifier.h"
#include "Foundation/Lua/LuaSandbox.h"
#include "FuzzLuaCorpus.h"
#include "FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    QOR::Fuzz::ContinueAfterReports();
    if (std::getenv("QOR_FUZZ_SEEDS") != nullptr) {
        std::vector<QOR::Fuzz::Bytes> seeds = QOR::Fuzz::CompiledLuaCorpus(true);
        for (QOR::Fuzz::Bytes& chunk : QOR::Fuzz::CraftedLuaChunks())
            seeds.push_back(std::move(chunk));
        QOR::Fuzz::WriteSeedsIfAsked(seeds);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view chunk(reinterpret_cast<const char*>(data), size);
    const bool accepted = QOR::VerifyLuaBytecode(chunk).Accepted();

    std::vector<uint8_t> stripped;
    const bool strippable = QOR::StripLuaBytecode(chunk, stripped);
    if (accepted && (!strippable || !QOR::VerifyLuaBytecode({reinterpret_cast<const char*>(stripped.data()), stripped.size()}).Accepted()))
        std::abort();

    QOR::LuaTest::LuaSandbox sandbox(8u << 20);
    const bool loaded = sandbox.LoadAndRun(chunk);
    if (loaded != accepted)
        std::abort();
    return 0;
}
