// The mouse dispatch of one frame over a game of 10 scenes of 200 objects, the mouse moving across
// them (hover changes, presses, releases and clicks, the drawn cursor following the hovered object),
// beside a plain loop that finds the same objects under the same points by testing their rectangles
// top down (the limit). Like the engine, which skips hidden objects and keeps for every object it
// tests the mouse in that object's own units (scripts read it), the plain loop skips boxes that are
// not shown and keeps the point in each box it tests. Reports the ratio and the allocations of a
// steady frame.
#include "AllocationCount.h"
#include "Foundation/Lua/LuaHost.h"
#include "Game/Game.h"
#include "Objects/Object.h"
#include "Objects/ObjectRegistry.h"
#include "Objects/Scene.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace QOR {
namespace {

constexpr int kScenes = 10;
constexpr int kObjectsPerScene = 200;
constexpr int kPath = 97; // points the mouse visits, over and over

Point Placement(int scene, int i)
{
    return Point{float((i * 37 + scene * 101) % 990), float((i * 53 + scene * 71) % 740)};
}

Point MouseAt(int step)
{
    return Point{float((step * 173) % 1024), float((step * 89) % 768)};
}

struct Box {
    Point at;
    Point size;
    bool shown = true;
    Point local; // the mouse in the box's units at its last test
};

void MouseDispatch(benchmark::State& state)
{
    ObjectRegistry::Clear();
    CreateMainLuaState();
    auto game = std::make_unique<Game>();
    CurrentGame = game.get();
    game->SetUseHardwareCursors(false);
    auto cursors = std::make_unique<Scene>();
    cursors->SetName("Cursors");
    Scene* cursorScene = game->AddScene(std::move(cursors));
    game->SetCursorsScene(cursorScene);
    for (const char* name : {"default_cursor", "hand"}) {
        auto cursor = std::make_unique<Object>();
        cursor->SetName(name);
        cursor->SetShown(false);
        cursorScene->AddObject(std::move(cursor));
    }
    // The plain loop's view of the same objects: the last scene's last object first.
    std::vector<std::vector<Box>> boxes(kScenes);
    for (int s = 0; s < kScenes; ++s) {
        auto scene = std::make_unique<Scene>();
        std::string sceneName = "Scene";
        sceneName += std::to_string(s);
        scene->SetName(std::move(sceneName));
        scene->SetSize(Point{1024, 768});
        scene->SetDrawSelf(true);
        scene->SetActive(true);
        Scene* added = game->AddScene(std::move(scene));
        for (int i = 0; i < kObjectsPerScene; ++i) {
            auto object = std::make_unique<Object>();
            std::string name = "o";
            name += std::to_string(i);
            object->SetName(std::move(name));
            object->SetPosition(Placement(s, i));
            object->SetSize(Point{40, 30});
            object->SetPickingType(PickingType::Object);
            if (i % 3 == 0)
                object->SetCursor(Symbol::Intern("hand"));
            added->AddObject(std::move(object));
            boxes[s].push_back(Box{Placement(s, i), Point{40, 30}, true, Point{}});
        }
    }

    int step = 0;
    uint32_t lastButtons = 0;
    auto frame = [&] {
        const Point mouse = MouseAt(step);
        const uint32_t buttons = (step % 4 == 1 || step % 4 == 2) ? 1u : 0u;
        game->SetMousePositions(mouse, mouse);
        game->SetMouseButtons(buttons, lastButtons);
        game->DispatchMouse();
        lastButtons = buttons;
        ++step;
    };
    // The queued mouse events would pile up without the objects' updates: emptied outside the timing.
    auto forgetEvents = [&] {
        for (const auto& scene : game->GetScenes())
            for (const auto& object : scene->GetObjects())
                object->MutableReceivedEvents().clear();
    };
    // One whole round of the mouse's points first (they repeat every 3,072 frames), so that every
    // object that is ever pressed has had its first event.
    for (int i = 0; i < 3072; ++i)
        frame();
    forgetEvents();

    double engineSeconds = 0.0;
    double plainSeconds = 0.0;
    double boxTestSeconds = 0.0;
    uint64_t allocations = 0;
    int found = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        {
            Bench::CountAllocations counting;
            const uint64_t before = Bench::CppAllocations();
            for (int i = 0; i < kPath; ++i)
                frame();
            allocations += Bench::CppAllocations() - before;
        }
        const auto middle = std::chrono::steady_clock::now();
        for (int i = 0; i < kPath; ++i) {
            const Point mouse = MouseAt(step + i);
            const Box* hit = nullptr;
            for (int s = kScenes; s-- > 0 && !hit;) {
                for (size_t k = boxes[s].size(); k-- > 0;) {
                    Box& box = boxes[s][k];
                    if (!box.shown)
                        continue;
                    box.local = Point{mouse.x - box.at.x, mouse.y - box.at.y};
                    if (box.local.x >= 0.0f && box.local.y >= 0.0f && box.local.x < box.size.x &&
                        box.local.y < box.size.y) {
                        hit = &box;
                        break;
                    }
                }
            }
            found += hit != nullptr;
            benchmark::DoNotOptimize(hit);
        }
        const auto end = std::chrono::steady_clock::now();
        // The rectangle tests alone, as the figure was first taken: kept beside, so that the two
        // limits can be told apart.
        for (int i = 0; i < kPath; ++i) {
            const Point mouse = MouseAt(step + i);
            const Box* hit = nullptr;
            for (int s = kScenes; s-- > 0 && !hit;) {
                for (size_t k = boxes[s].size(); k-- > 0;) {
                    const Box& box = boxes[s][k];
                    if (mouse.x >= box.at.x && mouse.y >= box.at.y && mouse.x < box.at.x + box.size.x &&
                        mouse.y < box.at.y + box.size.y) {
                        hit = &box;
                        break;
                    }
                }
            }
            found += hit != nullptr;
            benchmark::DoNotOptimize(hit);
        }
        const auto last = std::chrono::steady_clock::now();
        engineSeconds += std::chrono::duration<double>(middle - start).count();
        plainSeconds += std::chrono::duration<double>(end - middle).count();
        boxTestSeconds += std::chrono::duration<double>(last - end).count();
        state.PauseTiming();
        forgetEvents();
        state.ResumeTiming();
    }
    benchmark::DoNotOptimize(found);
    benchmark::DoNotOptimize(boxes.data());
    const double frames = double(state.iterations()) * kPath;
    state.counters["engine_us_per_frame"] = frames > 0 ? engineSeconds * 1e6 / frames : 0.0;
    state.counters["plain_us_per_frame"] = frames > 0 ? plainSeconds * 1e6 / frames : 0.0;
    state.counters["ratio"] = plainSeconds > 0.0 ? engineSeconds / plainSeconds : 0.0;
    state.counters["ratio_to_box_tests_alone"] = boxTestSeconds > 0.0 ? engineSeconds / boxTestSeconds : 0.0;
    // A steady frame allocates nothing: hover, presses, releases, clicks, the cursor and picking.
    state.counters["allocations_per_frame"] = frames > 0 ? double(allocations) / frames : 0.0;

    game.reset();
    CurrentGame = nullptr;
    CloseMainLuaHost();
    ObjectRegistry::Clear();
}
BENCHMARK(MouseDispatch)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace QOR
