// A scene definition of 1,000 objects: loaded from its text into live objects beside a plain reader
// (RapidXML parsing the same text and the fields read into plain structs, the limit), and saved again
// beside RapidXML printing the parsed document; both in MB/s, with the peak memory of a load against
// the text's size.
#include "Foundation/Lua/LuaHost.h"
#include "Foundation/Serialization/Serializer.h"
#include "Game/Game.h"
#include "Objects/Object.h"
#include "Objects/ObjectRegistry.h"
#include "Objects/Scene.h"
#include "PlainRecords.h"

#include <benchmark/benchmark.h>
#include <rapidxml.hpp>
#include <rapidxml/rapidxml_print.hpp>

#include <malloc.h>

#include <chrono>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace QOR {
namespace {

constexpr int kObjects = 1000;

// What a definition file's objects hold: placement and size, a few properties, a click handler,
// a hit polygon for some, a label for others, links with their cursor.
void Furnish(Object& object, int i)
{
    object.SetPosition(Point{float((i * 37) % 990), float((i * 53) % 740)});
    object.SetSize(Point{float(32 + i % 64), float(24 + i % 48)});
    object.SetType(Symbol::Intern(i % 5 == 0 ? "Link" : (i % 5 == 1 ? "Item" : "Decoration")));
    object.MutablePropertyList().Set(Symbol::Intern("target"), Property("/Locations/Hall/"));
    object.MutablePropertyList().Set(Symbol::Intern("value"), Property(double(i)));
    if (i % 5 == 0)
        object.SetCursor(Symbol::Intern("cursor_link"));
    if (i % 3 == 0)
        object.AddEventHandler("Click", "return function(self) Scriptable.SetTrue(self, 'clicked') end");
    if (i % 4 == 0) {
        Polygon shape;
        for (int k = 0; k < 8; ++k)
            shape.points.push_back(Point{float(k * 9), float((k * 7) % 40)});
        for (uint32_t k = 1; k + 1 < 8; ++k)
            shape.triangles.push_back(Polygon::Triangle{{0, k, k + 1}, 20.0});
        object.SetShape(std::move(shape));
        object.SetShapeType(ObjectShape::Polygon);
    }
    if (i % 7 == 0)
        object.SetGraphic(GraphicTypes::Label, Graphic::Create("Label"));
    if (i % 11 == 0)
        object.SetShown(false);
}

std::unique_ptr<Scene> NewScene()
{
    auto scene = std::make_unique<Scene>();
    scene->SetName("Bench");
    return scene;
}

std::string Written(Scene& scene)
{
    Serializer out;
    out.BeginWriteToMemory();
    out.WriteRaw("<?xml version=\"1.0\" ?><scene name=\"Bench\">");
    scene.Serialize(out);
    out.WriteRaw("</>");
    std::string text = out.Output();
    out.End();
    return text;
}

// The definition's text, written once by the engine from a scene furnished in code.
const std::string& DefinitionText()
{
    static const std::string text = [] {
        std::unique_ptr<Scene> scene = NewScene();
        for (int i = 0; i < kObjects; ++i) {
            auto object = std::make_unique<Object>();
            object->SetName("object" + std::to_string(i));
            Furnish(*scene->AddObject(std::move(object)), i);
        }
        return Written(*scene);
    }();
    return text;
}

// One Lua state and Game for the program, as the engine has while it loads scenes.
struct Engine {
    Engine()
    {
        CreateMainLuaState();
        CurrentGame = &game;
    }
    Game game;
};

Engine& TheEngine()
{
    static Engine* engine = new Engine;
    return *engine;
}

// Reads the text into a new scene of the Game: every object made, placed and filled.
Scene* Load(const std::string& text)
{
    Scene* scene = TheEngine().game.AddScene(NewScene());
    ObjectRegistry::Register("/Bench/", scene);
    Serializer in;
    in.BeginReadText(text);
    scene->Deserialize(in);
    in.End();
    return scene;
}

void SceneLoad(benchmark::State& state)
{
    Engine& engine = TheEngine();
    const std::string& text = DefinitionText();
    std::vector<char> buffer;
    // The plain side does what the engine's load must do for the game to have the scene, short of
    // what only an engine has: the text parsed by RapidXML, and then every field the engine's
    // readers ask for looked up by name with RapidXML's own lookup, its number converted, its text
    // copied and each handler's code decoded from base64, into plain structs (bench/PlainRecords.h).
    // Parsing alone would leave the engine's reading of its records without counterpart. What is
    // made is let go outside the timing on both sides.
    std::unique_ptr<Bench::PlainRecord> plainScene;
    auto readPlainly = [&] {
        buffer.assign(text.begin(), text.end());
        buffer.push_back('\0');
        auto document = std::make_unique<rapidxml::xml_document<char>>();
        document->parse<0>(buffer.data());
        plainScene = std::make_unique<Bench::PlainRecord>();
        return Bench::ReadPlainRecord(*document, *plainScene);
    };
    // One untimed round of each first, so that neither side's first round pays alone for the pages
    // the heap takes from the system.
    engine.game.ReleaseScene(Load(text));
    if (readPlainly() != size_t(kObjects))
        state.SkipWithError("the plain reader did not read all the objects");
    // The plain reader's first object holds what Furnish gave it: its properties, its handler's code
    // decoded, its hit polygon, its size, its cursor.
    const Bench::PlainRecord& first = plainScene->objects.front();
    if (first.properties.size() != 2 || first.properties[1].number != 0.0 || first.handlers.size() != 1 ||
        first.handlers[0].code.size() < 16 || first.points.size() != 16 || first.indices.size() != 18 ||
        first.size[0] != 32.0f || first.cursor != "cursor_link" || first.graphics.size() != 4)
        state.SkipWithError("the plain reader missed fields");
    plainScene.reset();
    double engineSeconds = 0.0;
    double plainSeconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        Scene* scene = Load(text);
        const auto middle = std::chrono::steady_clock::now();
        const size_t plainObjects = readPlainly();
        const auto end = std::chrono::steady_clock::now();
        engineSeconds += std::chrono::duration<double>(middle - start).count();
        plainSeconds += std::chrono::duration<double>(end - middle).count();
        state.PauseTiming();
        if (scene->GetObjectCount() != size_t(kObjects) || plainObjects != size_t(kObjects))
            state.SkipWithError("the scene did not read all its objects");
        engine.game.ReleaseScene(scene);
        plainScene.reset();
        state.ResumeTiming();
    }
    const double megabytes = double(state.iterations()) * double(text.size()) / 1e6;
    state.counters["text_MB"] = double(text.size()) / 1e6;
    state.counters["engine_MB_per_s"] = engineSeconds > 0.0 ? megabytes / engineSeconds : 0.0;
    state.counters["plain_MB_per_s"] = plainSeconds > 0.0 ? megabytes / plainSeconds : 0.0;
    state.counters["ratio"] = plainSeconds > 0.0 ? engineSeconds / plainSeconds : 0.0;
}
BENCHMARK(SceneLoad)->Unit(benchmark::kMillisecond);

// Saving the loaded scene beside RapidXML printing the parsed document of the same text.
void SceneSave(benchmark::State& state)
{
    Engine& engine = TheEngine();
    const std::string& text = DefinitionText();
    Scene* scene = Load(text);
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    auto document = std::make_unique<rapidxml::xml_document<char>>();
    document->parse<0>(buffer.data());
    std::string printed;
    size_t written = 0;
    double engineSeconds = 0.0;
    double plainSeconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        written = Written(*scene).size();
        const auto middle = std::chrono::steady_clock::now();
        printed.clear();
        rapidxml::print(std::back_inserter(printed), *document, rapidxml::print_no_indenting);
        benchmark::DoNotOptimize(printed.data());
        const auto end = std::chrono::steady_clock::now();
        engineSeconds += std::chrono::duration<double>(middle - start).count();
        plainSeconds += std::chrono::duration<double>(end - middle).count();
    }
    const double iterations = double(state.iterations());
    state.counters["engine_MB_per_s"] = engineSeconds > 0.0 ? iterations * double(written) / 1e6 / engineSeconds : 0.0;
    state.counters["rapidxml_MB_per_s"] =
        plainSeconds > 0.0 ? iterations * double(printed.size()) / 1e6 / plainSeconds : 0.0;
    state.counters["ratio"] = plainSeconds > 0.0 && written > 0
        ? (engineSeconds / double(written)) / (plainSeconds / double(printed.size()))
        : 0.0;
    engine.game.ReleaseScene(scene);
}
BENCHMARK(SceneSave)->Unit(benchmark::kMillisecond);

// The heap a load holds at its height (text copy, document and the objects made, just before the
// document is let go) and what stays afterwards, each against the text's size.
void SceneLoadMemory(benchmark::State& state)
{
    Engine& engine = TheEngine();
    const std::string& text = DefinitionText();
    size_t peak = 0;
    size_t kept = 0;
    for (auto _ : state) {
        malloc_trim(0);
        const size_t before = mallinfo2().uordblks;
        Scene* scene = engine.game.AddScene(NewScene());
        ObjectRegistry::Register("/Bench/", scene);
        {
            Serializer in;
            in.BeginReadText(text);
            scene->Deserialize(in);
            peak = mallinfo2().uordblks - before;
            in.End();
        }
        kept = mallinfo2().uordblks - before;
        engine.game.ReleaseScene(scene);
    }
    state.counters["text_MB"] = double(text.size()) / 1e6;
    state.counters["peak_MB"] = double(peak) / 1e6;
    state.counters["peak_per_text_byte"] = double(peak) / double(text.size());
    state.counters["kept_per_text_byte"] = double(kept) / double(text.size());
}
BENCHMARK(SceneLoadMemory)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
} // namespace QOR
