#include "Graphics/Transformation.h"

#include "Foundation/Serialization/Serializer.h"

#include <cmath>

namespace QOR {
namespace {

// One turn as the float that saved content was made with.
constexpr float kTurn = 6.2831854820251465f;

} // namespace

Matrix3 Transformation::GetMatrix() const
{
    const bool scaled = !(Scale.x == 1.0f && Scale.y == 1.0f);
    const float rotation = std::fmod(Rotation, kTurn);
    const bool rotated = rotation != 0.0f;
    const bool pivoted = !(Pivot.x == 0.0f && Pivot.y == 0.0f) && (rotated || scaled);
    Matrix3 m;
    if (pivoted)
        m = Matrix3::Translation(-Pivot.x, -Pivot.y);
    if (scaled)
        m *= Matrix3::Scale(Scale.x, Scale.y);
    if (rotated)
        m *= Matrix3::Rotation(rotation);
    if (pivoted)
        m *= Matrix3::Translation(Pivot);
    if (!(Translation.x == 0.0f && Translation.y == 0.0f))
        m *= Matrix3::Translation(Translation);
    return m;
}

void Transformation::Read(Deserializer& in)
{
    in.ReadPointField("Translation", Translation);
    if (in.BeginField("Rotation", "float")) {
        Rotation = static_cast<float>(in.ReadDouble());
        in.EndField();
    }
    in.ReadPointField("Scale", Scale);
    in.ReadPointField("Pivot", Pivot);
}

} // namespace QOR
