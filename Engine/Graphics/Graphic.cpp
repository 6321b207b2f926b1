#include "Graphics/Graphic.h"

#include "Foundation/Memory/SlotPool.h"
#include "Foundation/Serialization/Serializer.h"

#include <climits>
#include <cstdlib>

namespace QOR {
namespace {

// Main thread only, like every graphic. Never 0, the count element pointers see while no lookup is
// installed.
uint32_t elementGeneration = 1;

// Graphics are made and freed on the main thread only (scripts, loading), as the pool requires.
constinit ClassSlots graphicSlots(__STDCPP_DEFAULT_NEW_ALIGNMENT__);

} // namespace

void* Graphic::operator new(size_t size)
{
    return graphicSlots.Allocate(size);
}

void Graphic::operator delete(void* block, size_t size)
{
    graphicSlots.Free(block, size);
}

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
