// Reading and writing scene-like tagged text: objects with properties, handlers and polygons.
#include "AllocationCount.h"
#include "Foundation/Math/Polygon.h"
#include "Foundation/Serialization/Serializer.h"
#include "Foundation/Serialization/TaggedTextTree.h"

#include <benchmark/benchmark.h>
#include <rapidxml.hpp>

#include <algorithm>
#include <chrono>
#include <memory>

#include <string>
#include <vector>

namespace {

using QOR::Serializer;

struct FakeObject {
    std::string name;
    double x = 0, y = 0;
    bool visible = true;
    std::vector<std::pair<std::string, std::string>> handlers;
    QOR::Polygon shape;

    // Read again into the same list, an object keeps the storage its members own.
    void ResetToDefaults()
    {
        name.clear();
        x = y = 0;
        visible = true;
        handlers.clear();
        shape.Clear();
    }
};

std::vector<FakeObject> MakeObjects(size_t count)
{
    std::vector<FakeObject> objects(count);
    for (size_t i = 0; i < count; ++i) {
        FakeObject& o = objects[i];
        o.name = "object" + std::to_string(i);
        o.x = static_cast<double>(i) * 1.5;
        o.y = static_cast<double>(i) * 0.25;
        o.visible = i % 3 != 0;
        o.handlers = { { "Click", "return function(self, arg) Game.Say(self, 'hello') end" },
            { "MouseOver", "return function(self, arg) Object.SetAlpha(self, 0.5) end" } };
        for (int k = 0; k < 12; ++k)
            o.shape.points.push_back({ static_cast<float>(k * 10), static_cast<float>((k * 7) % 50) });
        for (uint32_t k = 1; k + 1 < 12; ++k)
            o.shape.triangles.push_back({ { 0, k, k + 1 }, 12.5 });
    }
    return objects;
}

void WriteObjects(Serializer& s, const std::vector<FakeObject>& objects)
{
    s.WriteRaw("<Scene>");
    s.BeginFieldWrite("Objects");
    s.WriteList(objects, [](Serializer& w, const FakeObject& o) {
        w.WriteField("Name", o.name);
        w.WriteField("X", o.x);
        w.WriteField("Y", o.y);
        w.WriteField("Visible", o.visible);
        w.BeginFieldWrite("Events");
        w.WriteList(o.handlers, [](Serializer& h, const std::pair<std::string, std::string>& e) {
            h.WriteField("Name", e.first);
            h.WriteField("Code", e.second);
        });
        w.EndFieldWrite();
        w.BeginFieldWrite("Shape");
        w.WritePolygon(o.shape);
        w.EndFieldWrite();
    });
    s.EndFieldWrite();
    s.WriteRaw("</>");
}

const std::string& SceneText()
{
    static std::string text = [] {
        Serializer s;
        s.BeginWriteToMemory();
        WriteObjects(s, MakeObjects(8500));
        std::string out = s.Output();
        s.End();
        return out;
    }();
    return text;
}

void ReadObjects(Serializer& s, std::vector<FakeObject>& objects)
{
    if (!s.BeginField("Objects", nullptr))
        return;
    s.ReadList(objects, [](Serializer& r, FakeObject& o) {
        r.EndElement(); // from the item's first field back to the item
        if (r.BeginField("Name", "string")) {
            o.name = r.ReadText();
            r.EndField();
        }
        if (r.BeginField("X", "Number")) {
            o.x = r.ReadDouble();
            r.EndField();
        }
        if (r.BeginField("Y", "Number")) {
            o.y = r.ReadDouble();
            r.EndField();
        }
        if (r.BeginField("Visible", "bool")) {
            o.visible = r.ReadBool();
            r.EndField();
        }
        if (r.BeginField("Events", nullptr)) {
            r.ReadList(o.handlers, [](Serializer& h, std::pair<std::string, std::string>& e) {
                h.EndElement();
                if (h.BeginField("Name", "string")) {
                    e.first = h.ReadText();
                    h.EndField();
                }
                if (h.BeginField("Code", "string")) {
                    e.second = h.ReadText();
                    h.EndField();
                }
            });
            r.EndField();
        }
        if (r.BeginField("Shape", "Polygon")) {
            r.ReadPolygon(o.shape);
            r.EndField();
        }
    });
    s.EndField();
}

void BM_ReadParseAndWalk(benchmark::State& state)
{
    const std::string& text = SceneText();
    std::vector<FakeObject> objects;
    for (auto _ : state) {
        Serializer s;
        s.BeginReadText(text);
        ReadObjects(s, objects);
        s.End();
        benchmark::DoNotOptimize(objects.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.counters["text_MB"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK(BM_ReadParseAndWalk)->Unit(benchmark::kMillisecond);

// The limit: RapidXML parsing the same text, with the one copy the reader needs.
void ParseWithRapidXml(const std::string& text, std::vector<char>& buffer)
{
    buffer.assign(text.begin(), text.end());
    buffer.push_back('\0');
    auto document = std::make_unique<rapidxml::xml_document<char>>();
    document->parse<0>(buffer.data());
    benchmark::DoNotOptimize(document->first_node());
}

void BM_RapidXmlParseOnly(benchmark::State& state)
{
    const std::string& text = SceneText();
    std::vector<char> buffer;
    for (auto _ : state)
        ParseWithRapidXml(text, buffer);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_RapidXmlParseOnly)->Unit(benchmark::kMillisecond);

// The most bytes a read pass holds at once while it takes in the text (its copy and the tree),
// and the same for RapidXML's parse with the copy it needs.
size_t ReadPeakBytes(const std::string& text)
{
    Serializer s;
    QOR::Bench::TrackHeldBytes track;
    s.BeginReadText(text);
    return track.Peak();
}

// The C++ allocations of one whole read into a list that already holds the objects, as each timed
// pass reads.
uint64_t ReadAllocations(const std::string& text, std::vector<FakeObject>& objects)
{
    QOR::Bench::CountAllocations count;
    const uint64_t before = QOR::Bench::CppAllocations();
    Serializer s;
    s.BeginReadText(text);
    ReadObjects(s, objects);
    s.End();
    return QOR::Bench::CppAllocations() - before;
}

size_t RapidXmlPeakBytes(const std::string& text)
{
    std::vector<char> buffer;
    QOR::Bench::TrackHeldBytes track;
    ParseWithRapidXml(text, buffer);
    return track.Peak();
}

// The whole read (parse, walk and the records built) beside RapidXML's parse of the same text with
// the one copy the reader needs, in turn, so that both meet the same machine: "read_to_parse" is
// read / parse, "walk_to_parse" (read - parse) / parse, the cost of everything but a parse in
// parses; "peak_to_text" is the most a read pass holds at once over the text's size.
void BM_ReadBesideRapidXml(benchmark::State& state)
{
    const std::string& text = SceneText();
    std::vector<FakeObject> objects;
    std::vector<char> buffer;
    double readSeconds = 0.0;
    double parseSeconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        {
            Serializer s;
            s.BeginReadText(text);
            ReadObjects(s, objects);
            s.End();
        }
        const auto middle = std::chrono::steady_clock::now();
        ParseWithRapidXml(text, buffer);
        const auto end = std::chrono::steady_clock::now();
        readSeconds += std::chrono::duration<double>(middle - start).count();
        parseSeconds += std::chrono::duration<double>(end - middle).count();
        benchmark::DoNotOptimize(objects.data());
    }
    const double megabytes = double(text.size()) * double(state.iterations()) / 1e6;
    state.counters["read_MB_per_s"] = megabytes / readSeconds;
    state.counters["rapidxml_parse_MB_per_s"] = megabytes / parseSeconds;
    state.counters["read_to_parse"] = readSeconds / parseSeconds;
    state.counters["walk_to_parse"] = (readSeconds - parseSeconds) / parseSeconds;
    state.counters["peak_to_text"] = double(ReadPeakBytes(text)) / double(text.size());
    state.counters["rapidxml_peak_to_text"] = double(RapidXmlPeakBytes(text)) / double(text.size());
    state.counters["read_allocations_per_object"] = double(ReadAllocations(text, objects)) / double(objects.size());
}
BENCHMARK(BM_ReadBesideRapidXml)->Unit(benchmark::kMillisecond);

// The engine's parse alone (the copy and the tree) beside RapidXML's, in turn: "parse_ratio" is
// ours over theirs.
void BM_ParseBesideRapidXml(benchmark::State& state)
{
    const std::string& text = SceneText();
    std::vector<char> ours;
    std::vector<char> theirs;
    double ourSeconds = 0.0;
    double theirSeconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        {
            ours.assign(text.begin(), text.end());
            ours.push_back('\0');
            QOR::TaggedTextTree tree;
            tree.Parse(ours.data(), text.size());
            benchmark::DoNotOptimize(tree.Root());
        }
        const auto middle = std::chrono::steady_clock::now();
        ParseWithRapidXml(text, theirs);
        const auto end = std::chrono::steady_clock::now();
        ourSeconds += std::chrono::duration<double>(middle - start).count();
        theirSeconds += std::chrono::duration<double>(end - middle).count();
    }
    const double megabytes = double(text.size()) * double(state.iterations()) / 1e6;
    state.counters["parse_MB_per_s"] = megabytes / ourSeconds;
    state.counters["rapidxml_parse_MB_per_s"] = megabytes / theirSeconds;
    state.counters["parse_ratio"] = ourSeconds / theirSeconds;
}
BENCHMARK(BM_ParseBesideRapidXml)->Unit(benchmark::kMillisecond);

void BM_Write(benchmark::State& state)
{
    const std::vector<FakeObject> objects = MakeObjects(8500);
    size_t bytes = 0;
    for (auto _ : state) {
        Serializer s;
        s.BeginWriteToMemory();
        WriteObjects(s, objects);
        bytes = s.Output().size();
        s.End();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_Write)->Unit(benchmark::kMillisecond);

} // namespace
