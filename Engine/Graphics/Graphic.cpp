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

// Never destroyed: a graphic may be deleted by a static owner while the program exits. Graphics are
// made and freed on the main thread only (scripts, loading), as the pool requires.
SlotPool& GraphicSlots()
{
    static SlotPool* const pool = new SlotPool(__STDCPP_DEFAULT_NEW_ALIGNMENT__);
    return *pool;
}

} // namespace

void* Graphic::operator new(size_t size)
{
    // In the leak-checked builds each graphic is a heap block of its own, so that a lost one is reported.
    if constexpr (kLeakCheckedBuild)
        return ::operator new(size);
    return GraphicSlots().Allocate(size);
}

void Graphic::operator delete(void* block, size_t size)
{
    if constexpr (kLeakCheckedBuild)
        ::operator delete(block, size);
    else
        GraphicSlots().Free(block, size);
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
