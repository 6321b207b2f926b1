// Feeds the code a saved game carries to the game as it reads and runs it: the input is Lua source
// and bytecode, which this target writes into a saved scene file as a handler's "SourceCode" and
// another's base64 "ByteCode"; the scene loader reads the save (compiling and running the source
// under the saved-code budget), then the scene's update runs both handlers from its queue. The
// state is the game's own main state, made by the same start of scripting as the game's (with the
// function tables, the guarded loaders and debug library, the library functions that charge their
// work, the limited heap, the engine's hook), once per input. No
// input may crash, touch memory outside Lua's data, or hang: handlers run at play time have no
// budget in the game, so this target gives them one through the same watch. The budget is lowered
// from the game's (a loop would spend a second of each input), not taken away.
//
// Input: source text, then a zero byte, then bytecode (no zero byte: the whole input is source).
#include "Foundation/Lua/LuaChunkBuilder.h"
#include "Foundation/Lua/LuaHost.h"
#include "Foundation/Lua/LuaScriptWatch.h"
#include "Foundation/Text/Base64.h"
#include "FuzzLuaCorpus.h"
#include "FuzzObjects.h"
#include "FuzzSupport.h"
#include "Game/Game.h"
#include "Objects/ObjectRegistry.h"
#include "Objects/Scene.h"
#include "Resources/ResourceManager.h"
#include "Scripting/Scripting.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

std::string folder;

// The working folder holds "data/global.lua" for the start of scripting, the data root the scene's
// definition.
void MakeGameFolder()
{
    folder = "/tmp/qor-fuzz-saved-code-" + std::to_string(::getpid());
    std::filesystem::create_directories(folder + "/data");
    std::filesystem::create_directories(folder + "/root/scenes/hall");
    std::ofstream(folder + "/data/global.lua")
        << "Scriptable = {} Object = {} Scene = {} Game = {} TaskList = {} Achievement = {}\n"
           "PointMetatable = {}\n"
           "function CreateMeta(host) end\n"
           "function InitializeGame() end\n";
    std::ofstream(folder + "/root/scenes/hall/scene.xml")
        << "<?xml version=\"1.0\" ?><scene name=\"Hall\"><objects><elements count=\"1\"><e><object name=\"Def\">"
           "</></></></></>";
    std::filesystem::current_path(folder);
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    });
}

std::string CData(const std::string& text)
{
    // "]]>" cannot stand inside a CDATA section; it is split across two.
    std::string out = "<![CDATA[";
    for (size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 3, "]]>") == 0) {
            out += "]]]]><![CDATA[>";
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out + "]]>";
}

// A saved scene with one object whose two handlers carry the input, and whose queue asks for both.
std::string SavedScene(const std::string& source, const std::string& byteCode)
{
    std::string handlers = "<EventHandlers><elements count=\"2\">";
    handlers += "<e><EventHandler><EventName><![CDATA[Source]]></><Code><SourceCode>" + CData(source) + "</></></></>";
    handlers += "<e><EventHandler><EventName><![CDATA[Bytes]]></><Code><ByteCode>" +
        CData(QOR::Base64Encode(reinterpret_cast<const uint8_t*>(byteCode.data()), byteCode.size())) + "</></></></>";
    handlers += "</></>";
    const std::string queue = "<ReceivedEventsQueue><elements count=\"2\">"
                              "<e><EventCall><EventName><![CDATA[Source]]></><Argument><property type=\"number\">1</></></></>"
                              "<e><EventCall><EventName><![CDATA[Bytes]]></><Argument><property type=\"number\">2</></></></>"
                              "</></>";
    return "<?xml version=\"1.0\" ?><scene name=\"Hall\"><objects><elements count=\"1\"><e><object name=\"Saved\">" +
        handlers + queue + "</></></></></>";
}

// The Game table holds the Game, as the application's start leaves it.
void PutGameInItsTable(QOR::Game& game)
{
    lua_State* state = QOR::MainLuaHost().State();
    lua_getfield(state, LUA_REGISTRYINDEX, "GameID");
    if (lua_istable(state, -1)) {
        lua_pushlightuserdata(state, &game);
        lua_rawseti(state, -2, 1);
    }
    lua_pop(state, 1);
}

// Sources that try every function of the base and debug libraries on the guards and on their own
// chunks, and the known ways around them.
const char* const kSeedSources[] = {
    ("for name, f in pairs(debug) do for _, g in ipairs({load, loadstring, loadfile, dofile, debug.setlocal,\n"
    " debug.getlocal, debug.getupvalue, setmetatable, string.gmatch('a', 'a'), function(a) return a end}) do\n"
    " pcall(f, g, 1) pcall(f, g, 1, 2) pcall(f, 1, 1) pcall(f, 1, -2^31, 0) pcall(f, g, 3, -1e9) pcall(f, 2, 2, 's') end end\n"
    "return function() end"),
    ("for name, f in pairs(_G) do if type(f) == 'function' and name ~= 'print' then\n"
    " pcall(f, load) pcall(f, string.dump(function() return 1 end)) pcall(f, function() end, 1) pcall(f, {}, {__gc = true}) end end\n"
    "return function() end"),
    ("local raw = debug.getupvalue(load, 1) or load local f = raw(string.dump(function(x) return x end), 'd', 'b')\n"
    "local r = debug.getregistry() pcall(function() r[2] = 1 end) for k, v in pairs(r) do pcall(debug.setupvalue, v, 1, 1) end\n"
    "return function(self, arg) local t = {debug.setlocal(2, 2, 'x'), 2} return #t end"),
    ("local function evil() return debug.setlocal(2, 2, 'not a table') end local t = {evil(), 2, 3}\n"
    "for i = 1, 3 do debug.setlocal(1, 1, 'x') debug.setlocal(1, 2, {}) end\n"
    "local co = coroutine.create(function() local a = {1, coroutine.yield()} return a end) coroutine.resume(co)\n"
    "pcall(debug.setlocal, co, 1, 1, 'x') pcall(debug.setlocal, co, 1, 2, 'x') coroutine.resume(co, 2)\n"
    "return function(self, arg) return debug.getinfo(1, 'f').func end"),
    ("local it = string.gmatch('abc', '.') pcall(debug.setupvalue, it, 3, -1e9) pcall(debug.upvalueid, it, 1)\n"
    "pcall(debug.upvaluejoin, it, 1, load, 1) pcall(debug.sethook, function() while true do end end, '', 1)\n"
    "pcall(setmetatable, {}, {__gc = function() while true do end end}) pcall(debug.setmetatable, 1, {__gc = 1})\n"
    "return function(self, arg) for k in it do end return debug.traceback() end"),
    "while true do pcall(function() while true do end end) end",
    "local co = coroutine.wrap(function() while true do pcall(coroutine.yield) end end) while true do co() end",
    "return function(self, arg) while true do pcall(error) end end",
    ("collectgarbage('generational') local t = {} for i = 1, 20000 do t[i] = {i, tostring(i)} end\n"
    "collectgarbage('step', 100) collectgarbage('incremental') collectgarbage('setpause', 1) t = nil collectgarbage()\n"
    "return function(self, arg) local w = setmetatable({}, {__mode = 'k'}) w[{}] = 1 collectgarbage() return next(w) end"),
    // Library calls whose work their instructions do not show, and a heap that only grows.
    ("for _, f in ipairs({function() string.rep('', 2^31 - 1) end, function() ('a'):rep(3000):find(('a*'):rep(10) .. 'b') end,\n"
    " function() table.insert(setmetatable({}, {__len = function() return 2^30 end}), 1, 0) end,\n"
    " function() local it = ('a'):rep(3000):gmatch(('.-'):rep(6) .. 'b') it() end, function() collectgarbage('stop') end,\n"
    " function() local s = 'x' while true do s = s .. s end end}) do pcall(f) end\n"
    "return function(self, arg) return table.concat({('x'):rep(2^16), ''}, ('y'):rep(2^20)), string.rep('', 2^31 - 1) end"),
    ("return function(self, arg) return load(function() return nil end), loadstring('return 1', '=x', 't', {})\n"
    " , pcall(load, string.dump(load)), collectgarbage('count'), dofile('data/global.lua'), loadfile('/etc/passwd') end"),
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    QOR::Fuzz::ContinueAfterReports();
    // A loop costs the whole budget; the game's would make each such input take a second.
    QOR::SetSavedCodeInstructionBudget(100000);
    // Seeds first: the bytecode seeds are compiled in a main state of their own.
    std::vector<QOR::Fuzz::Bytes> seeds;
    if (std::getenv("QOR_FUZZ_SEEDS") != nullptr) {
        const std::vector<QOR::Fuzz::Bytes> chunks = QOR::Fuzz::CompiledLuaCorpus(true);
        for (size_t i = 0; i < chunks.size() || i < std::size(kSeedSources); ++i) {
            QOR::Fuzz::Bytes seed;
            if (i < std::size(kSeedSources))
                seed = QOR::Fuzz::BytesOf(kSeedSources[i]);
            else
                seed = QOR::Fuzz::BytesOf("return function() end");
            seed.push_back(0);
            if (i < chunks.size())
                seed.insert(seed.end(), chunks[i].begin(), chunks[i].end());
            seeds.push_back(seed);
        }
        std::vector<QOR::Fuzz::Bytes> crafted = QOR::LuaTest::ChunksThatNameTheirSlots("type");
        for (QOR::Fuzz::Bytes& chunk : QOR::Fuzz::CraftedLuaChunks())
            crafted.push_back(std::move(chunk));
        for (const QOR::Fuzz::Bytes& chunk : crafted) {
            QOR::Fuzz::Bytes seed = QOR::Fuzz::BytesOf("return function() end");
            seed.push_back(0);
            seed.insert(seed.end(), chunk.begin(), chunk.end());
            seeds.push_back(seed);
        }
    }
    QOR::Game& game = QOR::Fuzz::PersistentGame();
    MakeGameFolder();
    QOR::ResourceManager* resources = game.GetResourceManager();
    resources->SetDataRoot(folder + "/root/");
    resources->CreateProfile("Fuzz");
    resources->SetCurrentProfile("Fuzz");
    resources->SetUseSavedState(true);
    QOR::Fuzz::WriteSeedsIfAsked(seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\0');
    const std::string source = input.substr(0, split);
    const std::string byteCode = split == std::string::npos ? std::string() : input.substr(split + 1);

    QOR::Game& game = QOR::Fuzz::PersistentGame();
    QOR::StartScripting();
    PutGameInItsTable(game);
    auto owned = std::make_unique<QOR::Scene>();
    owned->SetName("Hall");
    QOR::Scene* hall = game.AddScene(std::move(owned));
    QOR::ObjectRegistry::Register("/Hall/", hall);
    const QOR::WeakRef<QOR::Scene> alive(hall);
    {
        const std::string path = game.GetResourceManager()->GetSceneFilePath(QOR::FS::kOpenWrite, hall, "/Hall/");
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << SavedScene(source, byteCode);
        hall->ReadSceneFile("/Hall/");
    }
    if (alive) {
        // Play-time handlers have no budget in the game; here they get the saved code's, through
        // the same watch, so that a loop ends the input instead of the run.
        const QOR::ScriptInstructionBudget budget(QOR::SavedCodeInstructionBudget());
        hall->Activate();
        hall->Update(0.016);
        if (alive)
            hall->Update(0.016);
    }
    while (!game.GetScenes().empty())
        game.ReleaseScene(game.GetScenes().back().get());
    while (game.GetObjectCount() != 0)
        game.ReleaseObject(game.GetNthObject(0));
    game.GetGlobalEvents().Clear();
    QOR::StopScripting();
    QOR::ObjectRegistry::DeleteUnowned();
    QOR::ObjectRegistry::Register("/", &game);
    return 0;
}
