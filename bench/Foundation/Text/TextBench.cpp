/*
 * Benchmarks for text helpers: interning names into the Symbol pool, both on lookups of pooled
 * names and on first insertions, parsing decimal texts with ParseDouble beside the C library's
 * strtod, and converting between UTF-8 and UTF-16. Each benchmark builds its input before the
 * timed loop, cycles through it one item per iteration and reports items or bytes processed.
 */
#include "Foundation/Text/Strings.h"
#include "Foundation/Text/Symbol.h"
#include "Foundation/Text/TextEncoding.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace QOR {
namespace {

// 7919 is prime and divides neither 10000 nor 100000, so i * 7919 % count visits each index once
// in a scrambled order. For count 10000, i = 1 gives 7919 and i = 2 gives 5838, so every name is
// distinct.
std::vector<std::string> MakeNames(size_t count, const char* prefix)
{
    std::vector<std::string> names;
    names.reserve(count);
    for (size_t i = 0; i < count; ++i)
        names.push_back(std::string(prefix) + "Object_" + std::to_string(i * 7919 % count) + "_Anim");
    return names;
}

// Lookups of names already pooled: the hot path of property, event and animation lookups.
void SymbolInternHit(benchmark::State& state)
{
    const std::vector<std::string> names = MakeNames(static_cast<size_t>(state.range(0)), "Hit");
    // Interning every name before the timed loop makes each timed call a hit on an existing entry.
    for (const std::string& name : names)
        Symbol::Intern(name);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Symbol::Intern(names[i]));
        if (++i == names.size())
            i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(SymbolInternHit)->Arg(10000)->Arg(100000);

// First interning of every name: one allocation and one insertion each. The pool is emptied
// between rounds (outside the timing), so no Symbol may outlive a round here.
void SymbolInternMiss(benchmark::State& state)
{
    const std::vector<std::string> names = MakeNames(static_cast<size_t>(state.range(0)), "Miss");
    for (auto _ : state) {
        state.PauseTiming();
        // Emptying the pool with the timer paused makes every timed Intern call a first insertion,
        // without counting the cost of the clear.
        Symbol::ClearPool();
        state.ResumeTiming();
        for (const std::string& name : names)
            benchmark::DoNotOptimize(Symbol::Intern(name));
    }
    // The final clear keeps the Miss names out of the pool for the benchmarks that run afterwards.
    Symbol::ClearPool();
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(SymbolInternMiss)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

const std::vector<std::string>& NumberTexts()
{
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> result;
        const char* samples[] = {"0", "1", "-12.5e2", "3.14159", "1542", "0.000125", "-0.5", "1e-3", "768.25",
            "12345.678", "2.5E+10", "100"};
        // The list holds 1024 entries, a power of two, so the benchmarks can wrap their index with
        // a mask. The 12 samples repeat in order.
        for (int i = 0; i < 1024; ++i)
            result.push_back(samples[i % 12]);
        return result;
    }();
    return texts;
}

void ParseDoubleNumbers(benchmark::State& state)
{
    const std::vector<std::string>& texts = NumberTexts();
    size_t i = 0;
    for (auto _ : state) {
        double value;
        benchmark::DoNotOptimize(ParseDouble(texts[i].c_str(), value));
        benchmark::DoNotOptimize(value);
        // Masking with 1023 equals taking the index modulo 1024 for this list of 1024 texts, so
        // the index wraps from 1023 back to 0.
        i = (i + 1) & 1023;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ParseDoubleNumbers);

// The C library's reading of the same texts, for comparison in the same run.
void StrtodNumbers(benchmark::State& state)
{
    const std::vector<std::string>& texts = NumberTexts();
    size_t i = 0;
    for (auto _ : state) {
        char* end;
        benchmark::DoNotOptimize(std::strtod(texts[i].c_str(), &end));
        benchmark::DoNotOptimize(end);
        i = (i + 1) & 1023;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(StrtodNumbers);

// A translated text: mostly ASCII with accented letters and a few three-byte characters.
void Utf8ToUtf16Throughput(benchmark::State& state)
{
    std::string text;
    // Whole phrases are appended until the text reaches the argument, so it may run past it by
    // part of one phrase. Throughput uses the actual size.
    while (text.size() < static_cast<size_t>(state.range(0)))
        text += "Le ch\xC3\xA2teau de l'\xC3\xA9t\xC3\xA9 co\xC3\xBBte 5 \xE2\x82\xAC. ";
    std::u16string out;
    for (auto _ : state) {
        out.clear();
        AppendUtf8AsUtf16(text, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(Utf8ToUtf16Throughput)->Arg(256)->Arg(64 << 10);

void Utf16ToUtf8Throughput(benchmark::State& state)
{
    std::u16string text;
    while (text.size() < static_cast<size_t>(state.range(0)))
        text += u"Le ch\u00E2teau de l'\u00E9t\u00E9 co\u00FBte 5 \u20AC. ";
    std::string out;
    for (auto _ : state) {
        out.clear();
        EncodeUtf16AsUtf8(text, out);
        benchmark::DoNotOptimize(out.data());
    }
    // Bytes are counted as UTF-16 code units times two, so the input size matches the UTF-8
    // benchmark's measure.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size() * sizeof(char16_t)));
}
BENCHMARK(Utf16ToUtf8Throughput)->Arg(64 << 10);

} // namespace
} // namespace QOR
