#include "Foundation/Lua/LuaHost.h"
#include "Game/Game.h"
#include "Objects/Object.h"
#include "Objects/ObjectRegistry.h"
#include "Objects/Scene.h"
#include "Progress/HintSearch.h"
#include "Progress/TaskList.h"

#include <benchmark/benchmark.h>
#include <lemon/bfs.h>
#include <lemon/dijkstra.h>
#include <lemon/list_graph.h>

#include <chrono>
#include <climits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace QOR {
namespace {

constexpr int kLocations = 200;
constexpr int kCandidatesPerLocation = 20;
// Each location links to the next one and to one a few steps on, so every place is reachable and
// the shortest walks are not simply the chain.
constexpr int kSkip = 7;

// The world as plain data: what the plain program searches.
struct PlainObject {
    std::string type;
    bool shown = true;
    bool locked = false;
    int target = -1; // the location a link leads to
    int lastHint = 0;
};
struct PlainLocation {
    std::vector<PlainObject> objects;
};

std::vector<PlainLocation> MakePlainWorld()
{
    std::vector<PlainLocation> world(kLocations);
    for (int i = 0; i < kLocations; ++i) {
        for (int c = 0; c < kCandidatesPerLocation; ++c)
            world[i].objects.push_back(PlainObject{"Item"});
        world[i].objects.push_back(PlainObject{"Link", true, false, (i + 1) % kLocations});
        world[i].objects.push_back(PlainObject{"Link", true, false, (i + kSkip) % kLocations});
    }
    return world;
}

// The same world as the engine's scenes and objects under a Game.
class EngineWorld {
public:
    explicit EngineWorld(const std::vector<PlainLocation>& plain)
    {
        CreateMainLuaState();
        auto locations = std::make_unique<Scene>();
        locations->SetName("Locations");
        Scene* root = game_.AddScene(std::move(locations));
        std::vector<Scene*> scenes;
        for (int i = 0; i < kLocations; ++i) {
            auto scene = std::make_unique<Scene>();
            scene->SetName(std::string(1, 'L') += std::to_string(i));
            scenes.push_back(root->AddScene(std::move(scene)));
        }
        for (int i = 0; i < kLocations; ++i) {
            int index = 0;
            for (const PlainObject& p : plain[i].objects) {
                auto object = std::make_unique<Object>();
                object->SetName(std::string(1, 'o') += std::to_string(index++));
                object->SetType(Symbol::Intern(p.type));
                if (p.target >= 0)
                    object->SetProperty("target", Property(static_cast<Scriptable*>(scenes[p.target])));
                scenes[i]->AddObject(std::move(object));
            }
        }
        game_.SetLocationsScene(root);
        game_.SetCurrentLocation(scenes[0]);
    }
    ~EngineWorld()
    {
        while (!game_.GetScenes().empty())
            game_.ReleaseScene(game_.GetScenes().back().get());
        CloseMainLuaHost();
        ObjectRegistry::Clear();
    }
    Game& GetGame() { return game_; }

private:
    Game game_;
};

// The plain program: the same graph built with LEMON from the plain data, one breadth-first search
// and one Dijkstra run from the start, every reachable location's objects tested, the least
// recently hinted candidate of the start chosen.
__attribute__((noinline)) int PlainHint(std::vector<PlainLocation>& world, int hintNumber)
{
    using Graph = lemon::ListDigraph;
    Graph graph;
    std::vector<Graph::Node> nodes;
    nodes.reserve(world.size());
    for (size_t i = 0; i < world.size(); ++i)
        nodes.push_back(graph.addNode());
    Graph::ArcMap<int> length(graph);
    for (size_t i = 0; i < world.size(); ++i) {
        for (const PlainObject& object : world[i].objects) {
            if (object.type == "Link" && object.shown && !object.locked && object.target >= 0)
                length.set(graph.addArc(nodes[i], nodes[size_t(object.target)]), 10);
        }
    }
    Graph::NodeMap<bool> reached(graph);
    lemon::Bfs<Graph>::SetReachedMap<Graph::NodeMap<bool>>::SetPredMap<lemon::NullMap<Graph::Node, Graph::Arc>>::Create
        bfs(graph);
    lemon::NullMap<Graph::Node, Graph::Arc> noPred;
    bfs.reachedMap(reached);
    bfs.predMap(noPred);
    bfs.run(nodes[0]);
    lemon::Dijkstra<Graph, Graph::ArcMap<int>>::SetPredMap<lemon::NullMap<Graph::Node, Graph::Arc>>::Create dijkstra(
        graph, length);
    dijkstra.predMap(noPred);
    dijkstra.run(nodes[0]);
    PlainObject* best = nullptr;
    int candidates = 0;
    for (size_t i = 0; i < world.size(); ++i) {
        if (!reached[nodes[i]])
            continue;
        for (PlainObject& object : world[i].objects) {
            if (object.type == "Usable" || !object.shown || object.locked || object.type != "Item")
                continue;
            ++candidates;
            if (i == 0 && (!best || object.lastHint < best->lastHint))
                best = &object;
        }
    }
    if (best)
        best->lastHint = hintNumber;
    return candidates + dijkstra.dist(nodes[world.size() - 1]);
}

// One hint press over 200 locations of 20 candidates each, against the plain program doing the
// same graph work with the same library; also in milliseconds, against a frame's 16.7 ms.
void HintSearchOn200Locations(benchmark::State& state)
{
    std::vector<PlainLocation> plain = MakePlainWorld();
    EngineWorld world(plain);
    HintSearch hints;
    for (auto _ : state)
        benchmark::DoNotOptimize(hints.GetHint(world.GetGame()).object);

    const int rounds = 20;
    double engineSeconds = 0.0;
    double plainSeconds = 0.0;
    int sum = 0;
    for (int i = 0; i < rounds; ++i) {
        auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(hints.GetHint(world.GetGame()).object);
        engineSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        start = std::chrono::steady_clock::now();
        sum += PlainHint(plain, i + 1);
        plainSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    benchmark::DoNotOptimize(sum);
    state.counters["engine_ms"] = engineSeconds * 1e3 / rounds;
    state.counters["plain_ms"] = plainSeconds * 1e3 / rounds;
    state.counters["share_of_16.7ms_frame"] = engineSeconds * 1e3 / rounds / 16.7;
    state.counters["ratio_to_plain"] = plainSeconds > 0.0 ? engineSeconds / plainSeconds : 0.0;
}
BENCHMARK(HintSearchOn200Locations)->Unit(benchmark::kMillisecond);

// The plain tree: IDs and children, looked up by the same path walk.
struct PlainNode {
    std::string id;
    std::vector<PlainNode> children;
};

__attribute__((noinline)) const PlainNode* PlainFind(const std::vector<PlainNode>& roots, std::string_view path)
{
    const std::vector<PlainNode>* level = &roots;
    const PlainNode* found = nullptr;
    while (true) {
        const size_t slash = path.find('/');
        const std::string_view id = path.substr(0, slash);
        found = nullptr;
        for (const PlainNode& node : *level) {
            if (node.id == id) {
                found = &node;
                break;
            }
        }
        if (!found || slash == std::string_view::npos)
            return found;
        level = &found->children;
        path.remove_prefix(slash + 1);
    }
}

// Task lookups by path (root/child/grandchild) per second in a list of 20 chapters of 20 tasks of
// 10 steps, against the same walk over plain nodes.
void TaskLookupsByPath(benchmark::State& state)
{
    TaskList list;
    std::vector<PlainNode> plain;
    std::vector<std::string> paths;
    for (int r = 0; r < 20; ++r) {
        auto root = std::make_unique<TaskListNode>();
        root->SetID("chapter" + std::to_string(r));
        PlainNode plainRoot{root->GetID(), {}};
        for (int c = 0; c < 20; ++c) {
            auto child = std::make_unique<TaskListNode>();
            child->SetID("task" + std::to_string(c));
            PlainNode plainChild{child->GetID(), {}};
            for (int g = 0; g < 10; ++g) {
                auto step = std::make_unique<TaskListNode>();
                step->SetID("step" + std::to_string(g));
                plainChild.children.push_back(PlainNode{step->GetID(), {}});
                paths.push_back(root->GetID() + "/" + child->GetID() + "/" + step->GetID());
                child->AddChild(std::move(step));
            }
            plainRoot.children.push_back(std::move(plainChild));
            root->AddChild(std::move(child));
        }
        plain.push_back(std::move(plainRoot));
        list.AddRoot(std::move(root));
    }
    size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(list.Find(paths[next]));
        next = (next * 7 + 13) % paths.size();
    }

    const int lookups = 200000;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < lookups; ++i)
        benchmark::DoNotOptimize(list.Find(paths[size_t(i * 7919) % paths.size()]));
    const double engineSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    start = std::chrono::steady_clock::now();
    for (int i = 0; i < lookups; ++i)
        benchmark::DoNotOptimize(PlainFind(plain, paths[size_t(i * 7919) % paths.size()]));
    const double plainSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["engine_lookups_per_s"] = engineSeconds > 0.0 ? lookups / engineSeconds : 0.0;
    state.counters["plain_lookups_per_s"] = plainSeconds > 0.0 ? lookups / plainSeconds : 0.0;
    state.counters["ratio_to_plain"] = plainSeconds > 0.0 ? engineSeconds / plainSeconds : 0.0;
}
BENCHMARK(TaskLookupsByPath);

} // namespace
} // namespace QOR
