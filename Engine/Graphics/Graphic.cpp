#include "Graphics/Graphic.h"

#include "Foundation/Serialization/Serializer.h"

#include <climits>
#include <cstdlib>

namespace QOR {
namespace {

// A whole number from a saved text, kept inside int whatever the text says.
int ParseSavedInt(const char* text)
{
    const long value = std::strtol(text, nullptr, 10);
    return value < INT_MIN ? INT_MIN : value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

} // namespace

Graphic::~Graphic() = default;

bool Graphic::HitTest(const Matrix3&, const DrawingModifications&, Point)
{
    return false;
}

void Graphic::Save(Serializer& out) const
{
    out.WriteField("Picking", Picking);
}

void Graphic::Load(Deserializer& in)
{
    if (in.BeginField("Picking", "int")) {
        Picking = ParseSavedInt(in.ReadText());
        in.EndField();
    }
}

std::unique_ptr<Graphic> Graphic::Create(const char* typeName)
{
    if (!typeName)
        return nullptr;
    // Each kind joins this chain, in the order of its saved name below, when its class lands:
    // "AnimationList", "Label", "ParticleSystem", "Video".
    return nullptr;
}

} // namespace QOR
