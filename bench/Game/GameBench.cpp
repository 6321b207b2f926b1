// The Game as a whole: one frame (update and draw) of 10 scenes of 200 objects each, saving and loading
// that game, and the preloading choice among 200 locations; each beside a plain program doing the same
// work with the same library in the same run.
#include "AllocationCount.h"
#include "Foundation/Config/CVars.h"
#include "Foundation/Files/AtomicWriter.h"
#include "Foundation/Lua/LuaHost.h"
#include "Foundation/Math/TransformStack.h"
#include "Foundation/Renderer/Renderer.h"
#include "Game/Game.h"
#include "Objects/ObjectRegistry.h"
#include "Objects/SpriteGraphic.h"
#include "PlainRecords.h"
#include "SideBySide.h"
#include "Platform/ProcessMemory.h"
#include "Resources/ImageResource.h"
#include "Resources/ResourceManager.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <rapidxml.hpp>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace QOR {
namespace {

constexpr int kScenes = 10;
constexpr int kObjectsPerScene = 200;
using Bench::kSprite;
using Bench::Placement;
using Bench::SpriteGraphic;

double Seconds(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

// A heap Game with a data root and a profile of the run's own, registered as start-up leaves it, and
// 10 active scenes of 200 objects under it. The scenes draw themselves, as a game's locations do: a
// scene that does not is updated but never drawn, and its frame would be measured without its drawing.
struct BenchGame {
    explicit BenchGame(Texture* texture)
    {
        folder = (std::filesystem::temp_directory_path() / ("qor-bench-game-" + std::to_string(::getpid()))).string();
        std::filesystem::create_directories(folder + "/root");
        ObjectRegistry::Clear();
        CreateMainLuaState();
        game = new Game();
        ObjectRegistry::Register("/", game);
        CurrentGame = game;
        ResourceManager& resources = *game->GetResourceManager();
        resources.SetDataRoot(folder + "/root/");
        if (resources.FindProfile("Bench") < 0)
            resources.CreateProfile("Bench");
        resources.SetCurrentProfile("Bench");
        // What a game's load asks for besides its scenes: the sound table, the start-up function, the
        // logos, a location and the cursors.
        if (std::FILE* sounds = std::fopen((folder + "/root/sounds.xml").c_str(), "wb")) {
            std::fputs("<root><Sounds></></>", sounds);
            std::fclose(sounds);
        }
        MainLuaHost().RunScriptString("function InitializeGame() end");
        game->SetSaveDisabled(false);
        game->SetNewGame(false);
        for (int s = 0; s < kScenes; ++s) {
            auto owned = std::make_unique<Scene>();
            owned->SetName("Scene" + std::to_string(s));
            owned->SetSize(Point{1024.0f, 768.0f});
            owned->SetDrawSelf(true);
            owned->SetActive(true);
            Scene* scene = game->AddScene(std::move(owned));
            ObjectRegistry::Register(scene->GetPath(), scene);
            if (s == 0) {
                game->SetCurrentLocation(scene);
                game->SetCursorsScene(scene);
                auto logos = std::make_unique<Scene>();
                logos->SetName("Logos");
                locations = game->AddScene(std::make_unique<Scene>());
                locations->SetName("Locations");
                ObjectRegistry::Register("/Locations/", locations);
                Scene* added = locations->AddScene(std::move(logos));
                ObjectRegistry::Register(added->GetPath(), added);
            }
            for (int i = 0; i < kObjectsPerScene; ++i) {
                auto object = std::make_unique<Object>();
                object->SetName("Object" + std::to_string(i));
                object->SetPosition(Placement(s * kObjectsPerScene + i));
                object->SetAlpha(0.9f);
                object->SetProperty("count", Property(double(i)));
                if (texture)
                    object->SetGraphic(GraphicTypes::AnimationList, std::make_unique<SpriteGraphic>(texture));
                Object* added = scene->AddObject(std::move(object));
                ObjectRegistry::Register(added->GetPath(), added);
                added->Activate();
            }
        }
    }
    ~BenchGame()
    {
        CurrentGame = nullptr;
        delete game;
        CloseMainLuaHost();
        ObjectRegistry::Clear();
        std::filesystem::remove_all(folder);
    }
    std::string folder;
    Game* game = nullptr;
    Scene* locations = nullptr;
};

void GameFrame(benchmark::State& state)
{
    Renderer renderer;
    Renderer* previous = TheRenderer;
    TheRenderer = &renderer;
    Texture texture;
    texture.width = texture.height = texture.glWidth = texture.glHeight = 64.0f;
    texture.fullWidth = texture.fullHeight = 64.0f;
    texture.channels = 4;
    {
        BenchGame bench(&texture);
        Game& game = *bench.game;
        // With the argument 1 the mouse moves every frame, so that no pick can answer from the last
        // one; with 0 it rests, as it does between a player's moves.
        const bool moving = state.range(0) != 0;
        Point mouse = game.GetCurrentMousePos();
        int step = 0;
        auto moveMouse = [&] {
            if (!moving)
                return;
            ++step;
            mouse = Point{float((step * 173) % 1024), float((step * 89) % 768)};
            game.SetMousePositions(mouse, mouse);
        };
        auto engineFrame = [&] {
            renderer.BeginFrame();
            InitTransformStack();
            game.Update(1.0 / 60.0);
            game.Draw();
        };
        // The game finds the object under the mouse every frame (its hover events and cursor); the
        // plain side does the same for its sprites, from the topmost down, at the same mouse point.
        int plainHovered = -1;
        auto plainFrame = [&] {
            renderer.BeginFrame();
            plainHovered = -1;
            for (int i = kScenes * kObjectsPerScene; i-- > 0;) {
                const Point at = Placement(i);
                if (mouse.x >= at.x && mouse.x < at.x + kSprite && mouse.y >= at.y && mouse.y < at.y + kSprite) {
                    plainHovered = i;
                    break;
                }
            }
            const Color white = Color::White();
            for (int i = 0; i < kScenes * kObjectsPerScene; ++i)
                renderer.DrawSprite(&texture, Placement(i), Point{0, 0}, Point{kSprite, kSprite}, 0.9f, 0.0f, white,
                    Point{0, 0}, Point{1, 1}, kBlendAlpha);
        };
        // Both sides must have recorded the same quads; the counts are reported so that a difference shows.
        engineFrame();
        const CommandList& list = renderer.Commands();
        const size_t engineVertices = list.Vertices().size();
        const size_t engineCommands = list.Commands().size();
        plainFrame();
        const size_t plainVertices = list.Vertices().size();
        const size_t plainCommands = list.Commands().size();
        if (engineVertices != plainVertices)
            state.SkipWithError("the game's frame did not draw what the plain frame draws");
        double engineSeconds = 0.0;
        double plainSeconds = 0.0;
        uint64_t allocations = 0;
        Bench::CountAllocations counting;
        for (auto _ : state) {
            moveMouse();
            const uint64_t before = Bench::CppAllocations();
            const auto start = std::chrono::steady_clock::now();
            engineFrame();
            const auto middle = std::chrono::steady_clock::now();
            allocations += Bench::CppAllocations() - before;
            plainFrame();
            const auto end = std::chrono::steady_clock::now();
            engineSeconds += Seconds(start, middle);
            plainSeconds += Seconds(middle, end);
            benchmark::DoNotOptimize(renderer.Commands().Vertices().data());
        }
        const double frames = double(state.iterations());
        Bench::ReportSides(
            state, "engine_us_per_frame", "plain_us_per_frame", "ratio", engineSeconds, plainSeconds, frames, 1e6);
        state.counters["engine_allocs_per_frame"] = double(allocations) / frames;
        state.counters["engine_vertices"] = double(engineVertices);
        state.counters["plain_vertices"] = double(plainVertices);
        state.counters["engine_commands"] = double(engineCommands);
        state.counters["plain_commands"] = double(plainCommands);
        benchmark::DoNotOptimize(plainHovered);
    }
    TheRenderer = previous;
}
BENCHMARK(GameFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The plain save: the same texts written whole beside their targets, flushed and renamed over them
// with stdio; the plain load: each file read, parsed by RapidXML and its record read into plain
// structs (bench/PlainRecords.h: every field the engine's readers ask for, numbers converted, texts
// copied, handler code decoded), which is what the engine's load must do for each file besides the
// work only an engine has (making and registering its objects, verifying code, activating scenes).
bool PlainWrite(const std::string& path, const std::string& bytes)
{
    const std::string temporary = path + ".plain";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file)
        return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    ok = std::fflush(file) == 0 && ok;
    ok = ::fsync(::fileno(file)) == 0 && ok;
    ok = std::fclose(file) == 0 && ok;
    return ok && std::rename(temporary.c_str(), path.c_str()) == 0;
}

// The durable write the commit point is measured against: each file written beside its target,
// flushed with one fsync and renamed over it, then one fsync of the folder for all the renames. Each
// file is whole after a crash, but the set may be a mix of two saves.
bool PlainDurableWrite(const std::string& folder, const std::vector<std::pair<std::string, std::string>>& files)
{
    bool ok = true;
    for (const auto& [name, bytes] : files) {
        const std::string path = folder + "/" + name;
        const std::string temporary = path + ".plain";
        const int descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (descriptor < 0)
            return false;
        ok = ::write(descriptor, bytes.data(), bytes.size()) == ssize_t(bytes.size()) && ok;
        ok = ::fsync(descriptor) == 0 && ok;
        ok = ::close(descriptor) == 0 && ok;
        ok = std::rename(temporary.c_str(), path.c_str()) == 0 && ok;
    }
    const int directory = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ok = directory >= 0 && ::fsync(directory) == 0 && ok;
    if (directory >= 0)
        ::close(directory);
    return ok;
}

// The whole of a file read with stdio; empty when it cannot be read.
std::string ReadWhole(const std::string& path)
{
    std::string bytes;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return bytes;
    char block[65536];
    size_t read = 0;
    while ((read = std::fread(block, 1, sizeof block, file)) > 0)
        bytes.append(block, read);
    std::fclose(file);
    return bytes;
}

// The objects read; the record is kept in `out`, to be let go outside the timing.
size_t PlainLoad(const std::string& path, Bench::PlainRecord& out)
{
    std::string text = ReadWhole(path);
    rapidxml::xml_document<char> document;
    document.parse<0>(text.data());
    return Bench::ReadPlainRecord(document, out);
}

// The objects of the game's scenes and of theirs: what a load made.
size_t CountObjects(const Scene& scene)
{
    size_t objects = scene.GetObjectCount();
    for (const auto& child : scene.GetScenes())
        objects += CountObjects(*child);
    return objects;
}

// The bytes of the files in a folder, as a save left them.
uintmax_t FolderBytes(const std::string& folder)
{
    uintmax_t bytes = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.is_regular_file())
            bytes += entry.file_size();
    }
    return bytes;
}

void GameSaveAndLoad(benchmark::State& state)
{
    BenchGame bench(nullptr);
    Game& game = *bench.game;
    const std::string profile = game.GetResourceManager()->GetProfileFolder();
    game.SaveGame(true);
    // The plain side's copies live outside the profile folder: copies beside the saved files would be
    // listed as saved files by the next repetition, and the plain side would parse more each time.
    const std::string copies = bench.folder + "/plain";
    std::filesystem::create_directories(copies);
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& entry : std::filesystem::directory_iterator(profile)) {
        if (entry.is_regular_file())
            files.emplace_back(copies + "/" + entry.path().filename().string(), ReadWhole(entry.path().string()));
    }
    std::vector<Bench::PlainRecord> plainRecords;
    auto plainLoad = [&] {
        plainRecords.clear();
        plainRecords.resize(files.size());
        size_t objects = 0;
        // The records are the tagged-text files: the save's marks beside them are lines of plain
        // text, written by both saves but no record to parse.
        for (size_t i = 0; i < files.size(); ++i) {
            if (files[i].first.ends_with(".xml"))
                objects += PlainLoad(files[i].first, plainRecords[i]);
        }
        return objects;
    };
    // One untimed round of each side first, so that neither pays alone in the timing for what only a
    // first round does (the warning that the bench game has no cursors, which may show a message box;
    // the heap's and the page cache's first pages).
    game.SaveGame(true);
    game.LoadGame(true);
    for (const auto& [path, bytes] : files)
        PlainWrite(path, bytes);
    if (plainLoad() != size_t(kScenes * kObjectsPerScene))
        state.SkipWithError("the plain load did not read every object");
    double saveSeconds = 0.0;
    double loadSeconds = 0.0;
    double plainSaveSeconds = 0.0;
    double plainLoadSeconds = 0.0;
    size_t engineObjects = 0;
    size_t plainObjects = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        game.SaveGame(true);
        const auto t1 = std::chrono::steady_clock::now();
        game.LoadGame(true);
        const auto t2 = std::chrono::steady_clock::now();
        for (const auto& [path, bytes] : files)
            PlainWrite(path, bytes);
        const auto t3 = std::chrono::steady_clock::now();
        const size_t objects = plainLoad();
        const auto t4 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(objects);
        state.PauseTiming();
        plainRecords.clear();
        engineObjects = CountObjects(game);
        plainObjects = objects;
        state.ResumeTiming();
        saveSeconds += Seconds(t0, t1);
        loadSeconds += Seconds(t1, t2);
        plainSaveSeconds += Seconds(t2, t3);
        plainLoadSeconds += Seconds(t3, t4);
    }
    const double runs = double(state.iterations());
    Bench::ReportSides(state, "save_ms", "plain_save_ms", "save_ratio", saveSeconds, plainSaveSeconds, runs, 1e3);
    Bench::ReportSides(state, "load_ms", "plain_load_ms", "load_ratio", loadSeconds, plainLoadSeconds, runs, 1e3);
    state.counters["files"] = double(files.size());
    // Both sides must have handled the same objects and bytes; the counts show a difference. The
    // plain side writes the first save's texts: the game's later saves are larger by a flag per scene
    // that its first load set (each scene was activated), some 20 bytes a scene.
    uintmax_t plainBytes = 0;
    for (const auto& file : files)
        plainBytes += file.second.size();
    state.counters["engine_saved_bytes"] = double(FolderBytes(profile));
    state.counters["plain_saved_bytes"] = double(plainBytes);
    state.counters["engine_loaded_objects"] = double(engineObjects);
    state.counters["plain_loaded_objects"] = double(plainObjects);
    if (engineObjects != plainObjects)
        state.SkipWithError("the game's load did not make the objects the plain load read");
}
BENCHMARK(GameSaveAndLoad)->Unit(benchmark::kMillisecond)->Iterations(20);

// What the commit point of a save costs: a full save of the game (records written, then every file
// committed as one set through the journal) and the engine's commit alone of the same bytes (a set of
// ReplaceFileAtomically, nothing serialized), each beside the plain durable write of those bytes
// (one fsync per file and one of the folder). Real fsyncs: the folders lie on the disk of the
// temporary folder.
void GameSaveCommit(benchmark::State& state)
{
    BenchGame bench(nullptr);
    Game& game = *bench.game;
    const std::string profile = game.GetResourceManager()->GetProfileFolder();
    game.SaveGame(true);
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& entry : std::filesystem::directory_iterator(profile))
        files.emplace_back(entry.path().filename().string(), ReadWhole(entry.path().string()));
    const std::string plain = bench.folder + "/plain";
    std::filesystem::create_directories(plain);
    double saveSeconds = 0.0;
    double commitSeconds = 0.0;
    double plainSeconds = 0.0;
    bool ok = true;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        ok = game.SaveGame(true) && ok;
        const auto t1 = std::chrono::steady_clock::now();
        {
            FS::FileReplacementSet set;
            for (const auto& [name, bytes] : files)
                ok = FS::ReplaceFileAtomically(profile + name, bytes) && ok;
            ok = set.Commit() && ok;
        }
        const auto t2 = std::chrono::steady_clock::now();
        ok = PlainDurableWrite(plain, files) && ok;
        const auto t3 = std::chrono::steady_clock::now();
        saveSeconds += Seconds(t0, t1);
        commitSeconds += Seconds(t1, t2);
        plainSeconds += Seconds(t2, t3);
    }
    if (!ok)
        state.SkipWithError("a write failed");
    const double runs = double(state.iterations());
    size_t bytes = 0;
    for (const auto& file : files)
        bytes += file.second.size();
    state.counters["files"] = double(files.size());
    state.counters["kib"] = double(bytes) / 1024.0;
    state.counters["save_ms"] = saveSeconds * 1e3 / runs;
    state.counters["commit_ms"] = commitSeconds * 1e3 / runs;
    state.counters["plain_ms"] = plainSeconds * 1e3 / runs;
    state.counters["save_ratio"] = plainSeconds > 0.0 ? saveSeconds / plainSeconds : 0.0;
    state.counters["commit_ratio"] = plainSeconds > 0.0 ? commitSeconds / plainSeconds : 0.0;
}
BENCHMARK(GameSaveCommit)->Unit(benchmark::kMillisecond)->Iterations(20);

// 200 locations, the start linking to every one of them, and a budget none fits in: the choice alone
// (link distances, order, a memory reading per target), nothing loaded.
void PreloadingChoice(benchmark::State& state)
{
    constexpr int kLocations = 200;
    BenchGame bench(nullptr);
    Game& game = *bench.game;
    Scene* locations = bench.locations;
    game.SetLocationsScene(locations);
    auto startOwned = std::make_unique<Scene>();
    startOwned->SetName("Start");
    Scene* start = locations->AddScene(std::move(startOwned));
    for (int i = 0; i < kLocations; ++i) {
        auto owned = std::make_unique<Scene>();
        owned->SetName("Location" + std::to_string((i * 7919) % kLocations));
        owned->SetEstimatedImagesSizes(1u << 20, 1u << 20);
        Scene* target = locations->AddScene(std::move(owned));
        auto link = std::make_unique<Object>();
        link->SetName("Link" + std::to_string(i));
        link->SetType(Symbol::Intern("Link"));
        link->SetLocked(i % 3 == 0);
        link->SetProperty("target", Property(static_cast<Scriptable*>(target)));
        start->AddObject(std::move(link));
    }
    cvSceneMemoryLimit.Set(0);

    struct Plain {
        int distance;
        const std::string* name;
    };
    std::vector<Plain> plain;
    plain.reserve(kLocations);
    double engineSeconds = 0.0;
    double plainSeconds = 0.0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        game.LoadAccessibleScenesFrom(start);
        const auto t1 = std::chrono::steady_clock::now();
        plain.clear();
        for (const auto& object : start->GetObjects()) {
            auto* target = static_cast<Scene*>(object->GetProperty("target").GetObject());
            plain.push_back(Plain{object->IsLocked() ? 1 : 2, &target->GetName()});
        }
        std::stable_sort(plain.begin(), plain.end(), [](const Plain& a, const Plain& b) {
            return a.distance != b.distance ? a.distance < b.distance : *b.name < *a.name;
        });
        uint64_t fits = 0;
        for (const Plain& item : plain) {
            Platform::ProcessMemoryCounters counters;
            Platform::ReadProcessMemoryCounters(counters);
            fits += counters.PrivateBytes() + (1u << 20) <= cvSceneMemoryLimit.Get() ? 1 : 0;
            benchmark::DoNotOptimize(item);
        }
        const auto t2 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(fits);
        engineSeconds += Seconds(t0, t1);
        plainSeconds += Seconds(t1, t2);
    }
    const double runs = double(state.iterations());
    Bench::ReportSides(state, "engine_us", "plain_us", "ratio", engineSeconds, plainSeconds, runs, 1e6);
}
BENCHMARK(PreloadingChoice)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace QOR
