#include "Foundation/Math/TransformStack.h"

#include <benchmark/benchmark.h>

namespace QOR {
namespace {

// One nested draw: save, multiply the local placement in front, restore.
void TransformPushPop(benchmark::State& state)
{
    InitTransformStack();
    PushTransform(Matrix3::Translation(100, 50));
    Matrix3 local = Matrix3::ScaleAbout({10, 10}, 1.5f, 1.5f) * Matrix3::Rotation(0.3f);
    for (auto _ : state) {
        PushTransform(local);
        benchmark::DoNotOptimize(CurrentTransform().m6);
        PopTransform();
        benchmark::ClobberMemory();
    }
    PopTransform();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(TransformPushPop);

} // namespace
} // namespace QOR
