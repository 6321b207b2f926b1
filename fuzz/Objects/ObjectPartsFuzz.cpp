// Feeds arbitrary text to the readers of an object's parts as a saved record holds them: its
// transformation and drawing groups, a graphic's and an effect's common fields, and its hit polygon.
// Each must read what it can or leave the part as it was, never crash; and whatever they read must
// then serve the object's per-frame work and hit tests without fault.
#include "Effects/Effect.h"
#include "Foundation/Math/TransformStack.h"
#include "Foundation/Serialization/Serializer.h"
#include "FuzzSupport.h"
#include "Graphics/Graphic.h"
#include "Objects/Object.h"
#include "Resources/Transformation.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

namespace {

class FuzzGraphic : public QOR::Graphic {
public:
    int Update(QOR::GraphicOwner&, double) override { return 0; }
    void Draw(const QOR::DrawingModifications&, float, const QOR::Color&, int) override {}
    const char* GetTypeName() const override { return "Fuzz"; }
};

class FuzzEffect : public QOR::Effect {
public:
    void SetParameter(const char*, const QOR::Property&) override {}
    QOR::Property GetParameter(const char*) override { return QOR::Property(); }
    bool Update(double) override { return true; }
};

// A record of every part as the engine's writers put it down.
std::string WrittenRecord()
{
    QOR::Serializer out;
    out.BeginWriteToMemory();
    out.WriteRaw("<Object><Transformation>");
    out.WriteField("Translation", QOR::Point{12.0f, -3.5f});
    out.WriteField("Rotation", 0.75f);
    out.WriteField("Scale", QOR::Point{2.0f, 0.5f});
    out.WriteField("Pivot", QOR::Point{8.0f, 8.0f});
    out.WriteRaw("</><DrawingModifications>");
    out.WriteField("UVOffset", QOR::Point{4.0f, 0.0f});
    out.WriteField("Clip", true);
    out.WriteRaw("<ClipBounds>0;0;32;24</></>");
    FuzzGraphic graphic;
    graphic.Picking = QOR::PickingType::ObjectAndFrames;
    out.WriteGraphic(&graphic);
    FuzzEffect effect;
    effect.Name = QOR::Symbol::Intern("wave");
    effect.Started = true;
    effect.Time = 2.5;
    out.WriteEffect(&effect);
    QOR::Polygon shape;
    shape.points = {{0, 0}, {40, 0}, {40, 30}, {0, 30}};
    shape.triangles = {{{0, 1, 2}, 600.0}, {{0, 2, 3}, 600.0}};
    out.BeginFieldWrite("Shape");
    out.WritePolygon(shape);
    out.EndFieldWrite();
    out.WriteRaw("</>");
    std::string text = out.Output();
    out.End();
    return text;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    QOR::Fuzz::ContinueAfterReports();
    QOR::Fuzz::WriteSeedsIfAsked({QOR::Fuzz::BytesOf(WrittenRecord())});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    QOR::Serializer in;
    if (!in.BeginReadText(text, QOR::Serializer::ParseFailure::Quiet))
        return 0;

    QOR::Object object;
    if (in.BeginElement("Transformation", "Transformation")) {
        object.MutableTransformation().Read(in);
        in.EndElement();
    }
    if (in.BeginElement("DrawingModifications", "DrawingModifications")) {
        object.MutableDrawingModifications().Read(in);
        in.EndElement();
    }
    auto graphic = std::make_unique<FuzzGraphic>();
    if (in.BeginElement("graphic", "Graphic")) {
        graphic->Load(in);
        in.EndElement();
    }
    object.SetPickingType(graphic->Picking);
    object.SetGraphic(QOR::GraphicTypes::AnimationList, std::move(graphic));
    auto effect = std::make_unique<FuzzEffect>();
    if (in.BeginElement("effect", "Effect")) {
        effect->Load(in);
        in.EndElement();
    }
    object.AddEffect(std::move(effect));
    if (in.BeginField("Shape", "Polygon")) {
        QOR::Polygon polygon;
        in.ReadPolygon(polygon);
        in.EndField();
        object.SetShape(polygon);
        object.SetShapeType(QOR::ObjectShape::Polygon);
        // Every triangle the object kept names points it has.
        for (const QOR::Polygon::Triangle& t : object.GetShape().triangles) {
            for (uint32_t index : t.indices) {
                if (index >= object.GetShape().points.size())
                    std::abort();
            }
        }
    }
    in.End();

    object.SetSize({64.0f, 48.0f});
    object.Activate();
    object.Update(0.25);
    QOR::InitTransformStack();
    object.Draw(1.0f);
    for (int shape : {QOR::ObjectShape::Rectangle, QOR::ObjectShape::Ellipse, QOR::ObjectShape::Polygon}) {
        object.SetShapeType(shape);
        object.IsInside(QOR::Matrix3(), true, 10.0f, 10.0f);
        object.GetRandomPointInside();
        object.GetShapeArea();
    }
    object.TracePolygon({-100.0f, 20.0f}, {100.0f, 20.0f});
    return 0;
}
