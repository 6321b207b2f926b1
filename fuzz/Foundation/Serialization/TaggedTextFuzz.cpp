// Feeds arbitrary text to the tagged-text reader, as a definition file (syntax errors are fatal
// reports) and as a saved game (quiet failure), by the input's first byte. A parsed document is
// then read the way records read it: texts, numbers, points, colours, wide texts, properties,
// property lists, polygons, element pointers, lists, sound instances and event handlers with
// their compiled code, in nested records.
#include "Foundation/Math/Polygon.h"
#include "Foundation/Serialization/GUDPointer.h"
#include "Foundation/Serialization/Serializer.h"
#include "FuzzObjects.h"
#include "FuzzSupport.h"
#include "Objects/Events.h"
#include "Objects/Object.h"
#include "Objects/Scene.h"
#include "Records/CompiledCode.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

using QOR::Serializer;

void ReadRecord(Serializer& in, QOR::Fuzz::ObjectsMade& made, int depth)
{
    if (in.BeginField("Name", "String")) {
        (void)in.ReadString();
        in.EndField();
    }
    if (in.BeginField("Visible", "bool")) {
        (void)in.ReadBool();
        in.EndField();
    }
    if (in.BeginField("Scale", "double")) {
        (void)in.ReadDouble();
        in.EndField();
    }
    QOR::Point position;
    in.ReadPointField("Position", position);
    if (in.BeginField("Color", "Color")) {
        float color[4];
        in.ReadFloat4(color);
        in.EndField();
    }
    if (in.BeginField("Text", "wstring")) {
        (void)in.ReadWideString();
        in.EndField();
    }
    if (in.BeginField("Value", "Property")) {
        QOR::Property value;
        in.ReadProperty(value);
        made.Add(value);
        in.EndField();
    }
    if (in.BeginField("Properties", "PropertyList")) {
        QOR::PropertyList list;
        in.ReadPropertyList(list);
        made.Add(list);
        in.EndField();
    }
    if (in.BeginField("Shape", "Polygon")) {
        QOR::Polygon polygon;
        in.ReadPolygon(polygon);
        for (const QOR::Polygon::Triangle& t : polygon.triangles)
            for (uint32_t index : t.indices)
                if (index >= polygon.points.size())
                    std::abort();
        in.EndField();
    }
    if (in.BeginField("Target", "GUDPointer")) {
        QOR::GUDPointer pointer;
        pointer.Parse(in.ReadText());
        made.Add(pointer.object);
        (void)pointer.ToString();
        in.EndField();
    }
    if (in.BeginField("Numbers", "vector")) {
        std::vector<double> numbers;
        in.ReadList(numbers, [](Serializer& s, double& number) { number = s.ReadDouble(); });
        in.EndField();
    }
    if (in.BeginElement("Instance", nullptr)) {
        (void)in.ReadSoundInstanceAttributes();
        in.EndElement();
    }
    if (in.BeginElement("EventHandler", nullptr)) {
        QOR::EventHandler handler;
        QOR::ReadEventHandler(in, handler);
        in.EndElement();
    }
    if (in.BeginElement("EventCall", nullptr)) {
        QOR::EventCall call;
        QOR::ReadEventCall(in, call);
        made.Add(call.argument);
        in.EndElement();
    }
    if (depth < 8 && in.BeginElement("Child", nullptr)) {
        ReadRecord(in, made, depth + 1);
        in.EndElement();
    }
}

std::string WrittenRecord(bool withChild)
{
    Serializer out;
    out.BeginWriteToMemory();
    out.WriteRaw("<Record>");
    out.WriteField("Name", std::string_view("door ]]> with <brackets>"));
    out.WriteField("Visible", true);
    out.WriteField("Scale", 1.5);
    out.WriteField("Position", QOR::Point{12.5f, -3.0f});
    out.WriteField("Color", std::string_view("1;0.5;0;1"));
    out.BeginFieldWrite("Text");
    out.WriteValue(std::u16string_view(u"caf\u00e9 \u4e2d"));
    out.EndFieldWrite();
    out.BeginFieldWrite("Value");
    out.WriteProperty(QOR::Property(QOR::Point{1.0f, 2.0f}));
    out.EndFieldWrite();
    QOR::PropertyList list;
    list.Set(QOR::Symbol::Intern("count"), QOR::Property(3.0));
    list.Set(QOR::Symbol::Intern("label"), QOR::Property("text"));
    list.Set(QOR::Symbol::Intern("flag"), QOR::Property(true));
    list.Set(QOR::Symbol::Intern("tint"), QOR::Property(QOR::Color{1.0f, 0.0f, 0.5f, 1.0f}));
    list.Set(QOR::Symbol::Intern("nothing"), QOR::Property());
    out.BeginFieldWrite("Properties");
    out.WritePropertyList(list);
    out.EndFieldWrite();
    QOR::Polygon polygon;
    polygon.points = {{0, 0}, {10, 0}, {0, 10}, {10, 10}};
    polygon.triangles = {{{0, 1, 2}, 50.0}, {{1, 3, 2}, 50.0}};
    out.BeginFieldWrite("Shape");
    out.WritePolygon(polygon);
    out.EndFieldWrite();
    out.WriteField("Target", std::string_view("animation:/Hall/Door?Open"));
    std::vector<double> numbers = {1, 2.5, -3};
    out.BeginFieldWrite("Numbers");
    out.WriteList(numbers, [](Serializer& s, double n) { s.WriteFormat("%g", n); });
    out.EndFieldWrite();
    out.WriteSoundInstance(true, 0.5f, 1234.0, "/Hall/", false, "music");
    QOR::EventHandler handler{QOR::Symbol::Intern("Click"), {}};
    handler.code.bytes = {0x1b, 'L', 'u', 'a', 0x52, 0};
    QOR::WriteEventHandler(out, handler);
    QOR::WriteEventCall(out, QOR::EventCall{QOR::Symbol::Intern("Timer"), QOR::Property(2.0)});
    if (withChild) {
        out.WriteRaw("<Child>");
        out.WriteRaw(WrittenRecord(false));
        out.WriteRaw("</>");
    }
    out.WriteRaw("</>");
    std::string text = out.Output();
    out.End();
    return text;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    QOR::Fuzz::ContinueAfterReports();
    QOR::Fuzz::PersistentGame();
    const std::string record = WrittenRecord(true);
    QOR::Fuzz::WriteSeedsIfAsked({QOR::Fuzz::BytesOf("D" + record), QOR::Fuzz::BytesOf("Q" + record),
        QOR::Fuzz::BytesOf("D\xEF\xBB\xBF<Record><Name><![CDATA[x]]></><Child><Child></></></>")});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const auto failure = (data[0] & 1) != 0 ? Serializer::ParseFailure::Quiet : Serializer::ParseFailure::Fatal;
    QOR::Fuzz::ObjectsMade made;
    Serializer in;
    if (in.BeginReadText({reinterpret_cast<const char*>(data) + 1, size - 1}, failure) &&
        in.BeginElement(nullptr, nullptr)) {
        ReadRecord(in, made, 0);
        in.EndElement();
    }
    in.End();
    return 0;
}
