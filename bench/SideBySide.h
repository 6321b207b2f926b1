#pragma once

// What a benchmark timed beside its plain program reports: each side's time per run and how many
// times the plain side's the engine's took.

#include <benchmark/benchmark.h>

namespace QOR::Bench {

// Seconds summed over `runs` runs, reported per run in units of `scale` (1e3 for milliseconds, 1e6
// for microseconds) under the two names, and their ratio under the third (0 when the plain side
// took no time).
inline void ReportSides(benchmark::State& state, const char* engineName, const char* plainName,
    const char* ratioName, double engineSeconds, double plainSeconds, double runs, double scale)
{
    state.counters[engineName] = engineSeconds * scale / runs;
    state.counters[plainName] = plainSeconds * scale / runs;
    state.counters[ratioName] = plainSeconds > 0.0 ? engineSeconds / plainSeconds : 0.0;
}

} // namespace QOR::Bench
