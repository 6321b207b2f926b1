#include "Foundation/Math/TransformStack.h"
#include "Foundation/Renderer/Renderer.h"
#include "Foundation/Renderer/Texture.h"
#include "GameText/FontMetrics.h"
#include "GameText/FormatItems.h"
#include "GameText/TranslationLookup.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace QOR {
namespace {

using Clock = std::chrono::steady_clock;

// Times the engine's batch and the plain batch in turn within each iteration, so that both see the
// same machine load, and reports both per item and their ratio.
template <class Engine, class Plain>
void RunInTurn(benchmark::State& state, size_t itemsPerBatch, Engine&& engine, Plain&& plain)
{
    double engineSeconds = 0.0;
    double plainSeconds = 0.0;
    for (auto _ : state) {
        const auto start = Clock::now();
        engine();
        const auto middle = Clock::now();
        plain();
        const auto end = Clock::now();
        engineSeconds += std::chrono::duration<double>(middle - start).count();
        plainSeconds += std::chrono::duration<double>(end - middle).count();
    }
    const double items = double(state.iterations()) * double(itemsPerBatch);
    state.SetItemsProcessed(int64_t(items));
    state.counters["engine_ns"] = engineSeconds * 1e9 / items;
    state.counters["plain_ns"] = plainSeconds * 1e9 / items;
    state.counters["ratio_to_plain"] = plainSeconds > 0.0 ? engineSeconds / plainSeconds : 0.0;
}

// ---- translation lookups ---------------------------------------------------------------------------

constexpr int kGroups = 100;
constexpr int kKeysPerGroup = 100;

std::string GroupName(int group)
{
    return "group" + std::to_string(group * 37 % kGroups);
}

std::string KeyName(int key)
{
    return "key_" + std::to_string(key * 53 % kKeysPerGroup) + "_text";
}

// Lookups by "[group]key" in a table of 10,000 records, against a std::map and a sorted vector of
// the same full keys.
void TranslationLookups(benchmark::State& state)
{
    std::u16string file = u"Key,Meta,Two,Three,Text\n";
    std::map<std::string, std::u16string> plainMap;
    std::vector<std::pair<std::string, std::u16string>> plainSorted;
    std::vector<std::string> keys;
    for (int g = 0; g < kGroups; ++g) {
        const std::string group = GroupName(g);
        file += u"[" + std::u16string(group.begin(), group.end()) + u"]\n";
        for (int k = 0; k < kKeysPerGroup; ++k) {
            const std::string key = KeyName(k);
            const std::u16string text = u"Translated text " + std::u16string(key.begin(), key.end());
            file += std::u16string(key.begin(), key.end()) + u",,,," + text + u"\n";
            const std::string full = "[" + group + "]" + key;
            plainMap[full] = text;
            plainSorted.emplace_back(full, text);
            keys.push_back(full);
        }
    }
    std::sort(plainSorted.begin(), plainSorted.end());
    // Looked up in an order unrelated to the table's.
    std::vector<std::string> order;
    for (size_t i = 0; i < keys.size(); ++i)
        order.push_back(keys[i * 7919 % keys.size()]);
    TranslationTable table;
    table.Parse(file);

    const size_t batch = order.size();
    size_t found = 0;
    RunInTurn(
        state, batch,
        [&] {
            for (const std::string& key : order)
                found += GetTranslationRecord(&table, std::string_view(key)) != nullptr ? 1 : 0;
        },
        [&] {
            for (const std::string& key : order)
                found += plainMap.find(key) != plainMap.end() ? 1 : 0;
        });
    benchmark::DoNotOptimize(found);

    // The sorted vector, timed against the engine once more.
    double engineSeconds = 0.0;
    double sortedSeconds = 0.0;
    for (int round = 0; round < 20; ++round) {
        auto start = Clock::now();
        for (const std::string& key : order)
            found += GetTranslationRecord(&table, std::string_view(key)) != nullptr ? 1 : 0;
        auto middle = Clock::now();
        for (const std::string& key : order) {
            const auto it = std::lower_bound(plainSorted.begin(), plainSorted.end(), key,
                [](const std::pair<std::string, std::u16string>& entry, const std::string& wanted) {
                    return entry.first < wanted;
                });
            found += it != plainSorted.end() && it->first == key ? 1 : 0;
        }
        auto end = Clock::now();
        engineSeconds += std::chrono::duration<double>(middle - start).count();
        sortedSeconds += std::chrono::duration<double>(end - middle).count();
    }
    benchmark::DoNotOptimize(found);
    state.counters["ratio_to_sorted_vector"] = sortedSeconds > 0.0 ? engineSeconds / sortedSeconds : 0.0;
}
BENCHMARK(TranslationLookups)->Unit(benchmark::kMicrosecond);

// ---- measuring and drawing -------------------------------------------------------------------------

constexpr size_t kCharacters = 1000;

// A font of the printable ASCII characters and a few accented ones, with 200 kerning pairs.
std::string BenchFontMetrics()
{
    std::string text = "bench font\n";
    std::string glyphs;
    int count = 0;
    auto add = [&](int code) {
        glyphs += std::to_string(code) + " " + std::to_string(code % 16 * 16) + " " + std::to_string(code / 16 * 20) +
                  " " + std::to_string(8 + code % 5) + " 20 " + std::to_string(code % 3) + " 1\n";
        ++count;
    };
    for (int code = 32; code < 128; ++code)
        add(code);
    for (int code = 0xC0; code < 0x100; ++code)
        add(code);
    text += std::to_string(count) + " 0 0 0 1 2\n" + glyphs + "200\n";
    for (int pair = 0; pair < 200; ++pair)
        text += std::to_string(65 + pair % 26) + " " + std::to_string(97 + pair / 26 % 26) + " -" +
                std::to_string(pair % 4) + "\n";
    return text;
}

std::u16string BenchText()
{
    const std::u16string words = u"The quick brown fox jumps over the lazy dog. \u00c9t\u00e9 \u00e0 Qu\u00e9bec! ";
    std::u16string text;
    while (text.size() < kCharacters)
        text += words;
    text.resize(kCharacters);
    return text;
}

// The plain program: glyphs in a flat table by code unit and kerning in a hash map, the same sums.
struct PlainFont {
    std::vector<Glyph> glyphs = std::vector<Glyph>(65536);
    std::unordered_map<uint32_t, int> kerning;
    float overlap = 0.0f;

    explicit PlainFont(const FontMetrics& metrics) : overlap(metrics.LetterOverlap())
    {
        for (uint32_t code = 0; code < 65536; ++code)
            glyphs[code] = metrics.FindGlyph(char16_t(code));
        for (uint32_t first = 0; first < 65536; ++first)
            for (uint32_t second = 0; second < 256; ++second)
                if (int amount = metrics.Kerning(char16_t(first), char16_t(second)); amount != 0)
                    kerning[first | second << 16] = amount;
    }
    int Kern(char16_t a, char16_t b) const
    {
        const auto found = kerning.find(uint32_t(a) | uint32_t(b) << 16);
        return found != kerning.end() ? found->second : 0;
    }
    float Measure(const std::u16string& text) const
    {
        float x = 0.0f;
        for (size_t i = 0; i < text.size(); ++i) {
            const Glyph& g = glyphs[text[i]];
            const char16_t next = i + 1 < text.size() ? text[i + 1] : 0;
            x += g.offset + g.width + float(Kern(text[i], next));
            if (next != 0)
                x += g.spacing - overlap;
        }
        return x;
    }
};

void MeasureThousandCharacters(benchmark::State& state)
{
    FontMetrics metrics;
    metrics.Parse(BenchFontMetrics());
    const PlainFont plain(metrics);
    const std::u16string text = BenchText();
    float sum = 0.0f;
    RunInTurn(
        state, kCharacters, [&] { sum += metrics.MeasureText(text); }, [&] { sum += plain.Measure(text); });
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(MeasureThousandCharacters);

// Recording 1,000 glyphs into the renderer's command list (no window is needed to record), against
// a hand-written loop making the same sprites from the plain font.
void DrawThousandCharacters(benchmark::State& state)
{
    Renderer renderer;
    Texture texture;
    texture.width = texture.height = texture.fullWidth = texture.fullHeight = 256.0f;
    texture.glWidth = texture.glHeight = 256.0f;
    texture.channels = 4;
    FontMetrics metrics;
    metrics.Parse(BenchFontMetrics());
    const PlainFont plain(metrics);
    const std::u16string text = BenchText();
    InitTransformStack();
    PushTransform(Matrix3::Scale(1.5f, 1.5f) * Matrix3::Translation(100.0f, 200.0f));
    const Matrix3 transform = CurrentTransform();
    RunInTurn(
        state, kCharacters,
        [&] {
            renderer.BeginFrame();
            metrics.DrawText(&texture, text, 0, text.size(), 1.0f, Color::White(), kBlendAlpha);
        },
        [&] {
            renderer.BeginFrame();
            float x = 0.0f;
            for (size_t i = 0; i < text.size(); ++i) {
                const Glyph& g = plain.glyphs[text[i]];
                x += g.offset;
                renderer.DrawSprite(&texture, transform.TransformPoint(Point{x, 0.0f}), Point{g.sourceX, g.sourceY},
                    Point{g.width, g.height}, 1.0f, 0.0f, Color::White(), Point{}, Point{1.5f, 1.5f}, kBlendAlpha);
                x += g.width + float(plain.Kern(text[i], i + 1 < text.size() ? text[i + 1] : 0));
                if (i + 1 != text.size())
                    x += g.spacing - plain.overlap;
            }
        });
    PopTransform();
}
BENCHMARK(DrawThousandCharacters);

// ---- format filling ----------------------------------------------------------------------------------

void FormatFilling(benchmark::State& state)
{
    lua_State* L = luaL_newstate();
    lua_pushnil(L);
    lua_pushstring(L, "[menu]found");
    lua_pushnumber(L, 3.5);
    lua_pushnumber(L, 7.0);
    lua_pushnumber(L, 1.25);
    const std::u16string pattern = u"Found {0} of {1:i} in {2:f,2} seconds";
    std::u16string out;
    out.reserve(128);
    char buffer[128];
    std::u16string plainOut;
    plainOut.reserve(128);
    constexpr int kBatch = 100;
    RunInTurn(
        state, kBatch,
        [&] {
            for (int i = 0; i < kBatch; ++i)
                FillFormatItems(L, 3, pattern, nullptr, nullptr, out);
        },
        [&] {
            // The same values through the C library, widened to UTF-16 as the engine's result is.
            for (int i = 0; i < kBatch; ++i) {
                const int n = std::snprintf(buffer, sizeof buffer, "Found %.8g of %.1lld in %.2f seconds", 3.5,
                    7LL, 1.25);
                plainOut.assign(buffer, buffer + n);
            }
        });
    benchmark::DoNotOptimize(out);
    benchmark::DoNotOptimize(plainOut);
    lua_close(L);
}
BENCHMARK(FormatFilling);

} // namespace
} // namespace QOR
