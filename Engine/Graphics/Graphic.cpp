#include "Graphics/Graphic.h"

#include "Foundation/Serialization/Serializer.h"

#include <climits>
#include <cstdlib>

namespace QOR {
namespace {

// Main thread only, like every graphic. Never 0, the count element pointers see while no lookup is
// installed.
uint32_t elementGeneration = 1;

} // namespace

Graphic::~Graphic() = default;

int Graphic::ParseSavedInt(const char* text)
{
    const long value = std::strtol(text ? text : "", nullptr, 10);
    return value < INT_MIN ? INT_MIN : value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

uint32_t Graphic::ElementGeneration()
{
    return elementGeneration;
}

void Graphic::ElementsChanged()
{
    if (++elementGeneration == 0)
        elementGeneration = 1;
}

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

} // namespace QOR
