/*
 * Benchmarks the engine's per-frame effect update against hand-written loops that do the same
 * arithmetic on plain structs. RunEffectFrames fills a scene with objects that each carry ten
 * started effects from a caller-supplied factory. Each iteration it times one engine frame and
 * then one plain frame, summing the two times separately, and counts allocations during the engine
 * frame only. Each benchmark builds its plain data with the same settings its factory gives the
 * effects, so both sides compute matching values. The nine-kinds benchmark installs its own Game
 * as CurrentGame and puts the previous one back afterwards.
 */
#include "AllocationCount.h"
#include "Effects/AdvanceEffects.h"
#include "Effects/Effect.h"
#include "Effects/Flicker.h"
#include "Effects/Fog.h"
#include "Effects/Interpolation.h"
#include "Effects/Interpolator.h"
#include "Effects/NamedSounds.h"
#include "Effects/RotatedAround.h"
#include "Effects/Shake.h"
#include "Effects/SlideTo.h"
#include "Effects/SoundFade.h"
#include "Effects/Waver.h"
#include "Effects/ZoomTo.h"
#include "Game/Game.h"
#include "Objects/Object.h"
#include "Objects/Scene.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace QOR {
namespace {

// Together with kEffectsPerObject this gives 10,000 effects advanced per frame on each side.
constexpr int kObjects = 1000;
constexpr int kEffectsPerObject = 10;
// One frame at 60 frames a second; both sides advance by exactly this much per iteration.
constexpr double kStep = 1.0 / 60.0;
constexpr double kTwoPi = 6.283185307179586;

// The owner values a plain loop writes: what an object holds of them, without the object.
struct PlainOwner {
    Point translation;
    float rotation = 0.0f;
    float alpha = 1.0f;
    // Set by the plain loops wherever the engine loop would call SetDirty, so both sides do that
    // write.
    bool dirty = false;
};

// 1,000 objects with ten effects of one kind each, all running for good (Restart, no slowdown, no
// stop angle), beside the same arithmetic on plain structs in a plain loop: the limit. Both run in
// turn in each iteration; the ratio is engine time over plain time.
template <class MakeEffect, class PlainFrame>
void RunEffectFrames(benchmark::State& state, MakeEffect&& makeEffect, PlainFrame&& plainFrame)
{
    Scene scene;
    scene.SetSize({1542.0f, 1024.0f});
    for (int i = 0; i < kObjects; ++i) {
        Object* object = scene.AddObject(std::make_unique<Object>());
        // Lays the objects out on a grid of 40 columns spaced 30 apart, giving 25 rows; for
        // example i = 41 lands at (30, 30).
        object->SetPosition({float(i % 40) * 30.0f, float(i / 40) * 30.0f});
        for (int e = 0; e < kEffectsPerObject; ++e)
            object->AddEffect(makeEffect(i, e))->Start();
    }
    // Captures the scene by reference, so every call advances the same effects further.
    auto engineFrame = [&] {
        // The owner's effect loop, as its update runs it.
        for (const auto& object : scene.GetObjects()) {
            if (AdvanceEffects(object->GetEffects(), kStep))
                object->SetDirty();
        }
    };
    // One untimed frame of each side first, so the timed loop starts from state that has already
    // advanced once.
    engineFrame();
    plainFrame();
    // Constructed before the timed loop and alive until the function returns, around every
    // CppAllocations reading below.
    const Bench::CountAllocations counting;
    double engineSeconds = 0.0;
    double plainSeconds = 0.0;
    uint64_t allocations = 0;
    for (auto _ : state) {
        // The allocation count is taken around the engine frame alone, so anything the plain frame
        // allocates is not counted.
        const uint64_t before = Bench::CppAllocations();
        const auto start = std::chrono::steady_clock::now();
        engineFrame();
        const auto middle = std::chrono::steady_clock::now();
        allocations += Bench::CppAllocations() - before;
        plainFrame();
        const auto end = std::chrono::steady_clock::now();
        // Timed by hand with steady_clock because the benchmark's own time covers both frames
        // together.
        engineSeconds += std::chrono::duration<double>(middle - start).count();
        plainSeconds += std::chrono::duration<double>(end - middle).count();
        // Keeps a scene value observable so the engine work cannot be dropped as unused.
        benchmark::DoNotOptimize(scene.GetObjects().front()->GetPosition());
    }
    // Total effects advanced; for example 500 iterations give 500 × 1000 × 10 = 5,000,000.
    const double effects = double(state.iterations()) * kObjects * kEffectsPerObject;
    state.counters["engine_ns_per_effect"] = engineSeconds * 1e9 / effects;
    state.counters["plain_ns_per_effect"] = plainSeconds * 1e9 / effects;
    // Reports zero rather than dividing when the plain time is zero.
    state.counters["ratio"] = plainSeconds > 0.0 ? engineSeconds / plainSeconds : 0.0;
    // Mean allocations made by one engine frame across all iterations.
    state.counters["engine_allocs_per_frame"] = double(allocations) / double(state.iterations());
}

// Interpolators on the owner's x, Restart, Smooth: the most common effect.
struct PlainInterpolator {
    double startValue, endValue, inTime, time;
    // An InterpolationKind value, passed to Interpolate as the curve to use.
    int kind;
    PlainOwner* owner;
};

void EffectsInterpolator(benchmark::State& state)
{
    std::vector<PlainOwner> owners(kObjects);
    std::vector<PlainInterpolator> plain;
    // Mirrors the factory: effect e ends at 100 + e over 1 + 0.1 × e seconds, so for e = 3 that is
    // 103 over 1.3 seconds.
    for (int i = 0; i < kObjects; ++i) {
        for (int e = 0; e < kEffectsPerObject; ++e)
            plain.push_back({0.0, 100.0 + e, 1.0 + 0.1 * e, 0.0, InterpolationKind::Smoothstep, &owners[size_t(i)]});
    }
    auto make = [](int, int e) {
        auto effect = std::make_unique<Interpolator>();
        effect->EndValue = 100.0 + e;
        effect->InTime = 1.0 + 0.1 * e;
        effect->AtEnd = AtEndRule::Restart;
        effect->WavableProperty = OwnerValue::X;
        effect->InterpolationFunction = InterpolationKind::Smoothstep;
        return effect;
    };
    auto plainFrame = [&] {
        for (PlainInterpolator& p : plain) {
            // Wraps time back into [0, inTime), matching Restart; a time of 1.31 with inTime 1.3
            // becomes 0.01.
            p.time = std::fmod(p.time, p.inTime);
            // Interpolate receives the start, the span (end minus start) and the fraction of the
            // run done.
            p.owner->translation.x = float(Interpolate(p.kind, p.startValue, p.endValue - p.startValue, p.time / p.inTime));
            p.owner->dirty = true;
            // Time advances after the write, so the first frame writes the value at time 0.
            p.time += kStep;
        }
        benchmark::DoNotOptimize(owners.data());
    };
    RunEffectFrames(state, make, plainFrame);
}
BENCHMARK(EffectsInterpolator)->Unit(benchmark::kMicrosecond);

// Wavers on the rotation, no slowdown: a sine per effect.
struct PlainWaver {
    // The values pushed below set slowdown to 0 and speed to 1, so the amplitude never decays.
    double startValue, endValue, inTime, slowdown, speed, time;
    PlainOwner* owner;
};

void EffectsWaver(benchmark::State& state)
{
    std::vector<PlainOwner> owners(kObjects);
    std::vector<PlainWaver> plain;
    for (int i = 0; i < kObjects; ++i) {
        for (int e = 0; e < kEffectsPerObject; ++e)
            plain.push_back({-0.2, 0.2, 0.5 + 0.1 * e, 0.0, 1.0, 0.0, &owners[size_t(i)]});
    }
    auto make = [](int, int e) {
        auto effect = std::make_unique<Waver>();
        effect->StartValue = -0.2;
        effect->EndValue = 0.2;
        effect->InTime = 0.5 + 0.1 * e;
        return effect;
    };
    auto plainFrame = [&] {
        for (PlainWaver& p : plain) {
            // Speed never drops below zero; with zero slowdown it stays at 1.
            p.speed = std::max(0.0, p.speed - p.slowdown * kStep);
            // Centres the swing on the midpoint; with -0.2 and 0.2 the midpoint is 0 and the
            // rotation is 0.2 × sin(phase).
            const double half = (p.endValue - p.startValue) * 0.5;
            // Maps the time within one period to an angle in [0, 2π).
            const double phase = std::fmod(p.time, p.inTime) / p.inTime * kTwoPi;
            p.owner->rotation = float(p.startValue + half + half * p.speed * std::sin(phase));
            p.owner->dirty = true;
            p.time += kStep;
        }
        benchmark::DoNotOptimize(owners.data());
    };
    RunEffectFrames(state, make, plainFrame);
}
BENCHMARK(EffectsWaver)->Unit(benchmark::kMicrosecond);

// RotatedAround, clockwise for ever with an acceleration: float angle and speed, a cosine and a
// sine per effect.
struct PlainTurn {
    Point startPos, pivot;
    double acceleration;
    float angularSpeed, currentAngle;
    PlainOwner* owner;
};

void EffectsRotatedAround(benchmark::State& state)
{
    std::vector<PlainOwner> owners(kObjects);
    std::vector<PlainTurn> plain;
    for (int i = 0; i < kObjects; ++i) {
        const Point start{float(i % 40) * 30.0f, float(i / 40) * 30.0f};
        for (int e = 0; e < kEffectsPerObject; ++e)
            plain.push_back({start, {start.x - 50.0f, start.y}, 0.01, float(kTwoPi / (2.0 + e)), 0.0f,
                &owners[size_t(i)]});
    }
    auto make = [](int i, int e) {
        auto effect = std::make_unique<RotatedAround>();
        // The same pivot as the plain side, worked out from the grid position the object is given.
        effect->Pivot = {float(i % 40) * 30.0f - 50.0f, float(i / 40) * 30.0f};
        effect->InTime = 2.0 + e;
        effect->Acceleration = 0.01;
        return effect;
    };
    auto plainFrame = [&] {
        for (PlainTurn& p : plain) {
            const float previous = p.currentAngle;
            // Speed gains acceleration × kStep each frame, 0.01 / 60 here, before the angle moves.
            p.angularSpeed = float(p.angularSpeed + p.acceleration * kStep);
            p.currentAngle = float(p.currentAngle + p.angularSpeed * kStep);
            const double a = p.currentAngle;
            const Point d = p.startPos - p.pivot;
            // Rotates the start's offset from the pivot by angle a; with an offset of (50, 0) and
            // a = π/2 the point lands 50 below the pivot in y.
            p.owner->translation = {float(p.pivot.x + d.x * std::cos(a) - d.y * std::sin(a)),
                float(p.pivot.y + d.y * std::cos(a) + d.x * std::sin(a))};
            // Dirty only when the angle did not decrease this frame.
            p.owner->dirty = p.currentAngle >= previous;
        }
        benchmark::DoNotOptimize(owners.data());
    };
    RunEffectFrames(state, make, plainFrame);
}
BENCHMARK(EffectsRotatedAround)->Unit(benchmark::kMicrosecond);

// All nine kinds, mixed over the objects, as a scene would have them.
class SilentSounds : public NamedSounds {
public:
    // Reports every volume change as done and no sound as playing, so SoundFade effects run
    // without audio.
    bool SetSoundVolume(const char*, float) override { return true; }
    bool IsSoundPlaying(const char*) override { return false; }
};

void EffectsAllNineKinds(benchmark::State& state)
{
    Game game;
    // Saved so the caller's CurrentGame can be put back once the run ends.
    Game* previous = CurrentGame;
    CurrentGame = &game;
    // The SoundFade effects below look up their sound by name through these silent sounds.
    game.SetNamedSounds(std::make_unique<SilentSounds>());
    auto make = [](int i, int e) -> std::unique_ptr<Effect> {
        // Long runs that never end by themselves: the steady state of a scene.
        switch ((i * kEffectsPerObject + e) % 9) {
        // Effect slot (i × 10 + e) modulo 9 picks the kind, so consecutive slots cycle through all
        // nine; for example i = 1, e = 0 gives slot 10, kind 1.
        case 0: {
            auto effect = std::make_unique<Waver>();
            effect->EndValue = 0.2, effect->InTime = 0.7;
            return effect;
        }
        case 1: {
            auto effect = std::make_unique<Interpolator>();
            effect->EndValue = 1.0, effect->InTime = 2.0, effect->AtEnd = AtEndRule::Restart;
            effect->WavableProperty = OwnerValue::Alpha;
            return effect;
        }
        case 2: {
            auto effect = std::make_unique<SoundFade>();
            effect->SoundName = "rain", effect->InTime = 3.0, effect->AtEnd = AtEndRule::Reverse;
            return effect;
        }
        case 3: {
            auto effect = std::make_unique<Fog>();
            effect->Speed = 10.0;
            return effect;
        }
        case 4: {
            auto effect = std::make_unique<Shake>();
            effect->HorizontalOffset = 4.0, effect->HorizontalTime = 0.5;
            return effect;
        }
        case 5: {
            auto effect = std::make_unique<SlideTo>();
            // An InTime of a million seconds, about 11.6 days, keeps the slide from finishing
            // during any run.
            effect->Destination = {500, 500}, effect->InTime = 1e6;
            return effect;
        }
        case 6: {
            auto effect = std::make_unique<ZoomTo>();
            // Same long InTime as the slide, so the zoom is still running throughout.
            effect->ZoomFactor = 2.0, effect->InTime = 1e6;
            return effect;
        }
        case 7: {
            auto effect = std::make_unique<RotatedAround>();
            effect->Pivot = {100, 100}, effect->InTime = 4.0;
            return effect;
        }
        default: {
            auto effect = std::make_unique<Flicker>();
            effect->EndValue = 1.0, effect->FlickeredProperty = OwnerValue::Alpha;
            return effect;
        }
        }
    };
    // An empty plain frame, so only the engine side does real work.
    RunEffectFrames(state, make, [] {});
    // No plain loop here: the kinds' own limits are above.
    state.counters.erase("plain_ns_per_effect");
    // Ratio would compare against an empty loop, so it is dropped along with the plain time.
    state.counters.erase("ratio");
    // Restores the game that was current before this benchmark.
    CurrentGame = previous;
}
BENCHMARK(EffectsAllNineKinds)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace QOR
