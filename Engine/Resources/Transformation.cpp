#include "Resources/Transformation.h"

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
    // Most placements never turn: their zero needs no reduction (the remainder of either zero is itself).
    const float rotation = Rotation == 0.0f ? Rotation : std::fmod(Rotation, kTurn);
    const bool rotated = rotation != 0.0f;
    const bool pivoted = !(Pivot.x == 0.0f && Pivot.y == 0.0f) && (rotated || scaled);
    // The product translation(-pivot) x scale x rotation x translation(pivot) x translation, written
    // out: objects build this every frame, and the full products cost more than their drawing.
    // Rows (a, b), (c, d) are the linear part, (x, y) the translation.
    float a = 1.0f, b = 0.0f, c = 0.0f, d = 1.0f, x = 0.0f, y = 0.0f;
    if (pivoted) {
        x = -Pivot.x;
        y = -Pivot.y;
    }
    if (scaled) {
        a = Scale.x;
        d = Scale.y;
        x *= Scale.x;
        y *= Scale.y;
    }
    if (rotated) {
        const float cosine = std::cos(rotation);
        const float sine = std::sin(rotation);
        const float ra = a * cosine - b * sine, rb = a * sine + b * cosine;
        const float rc = c * cosine - d * sine, rd = c * sine + d * cosine;
        const float rx = x * cosine - y * sine, ry = x * sine + y * cosine;
        a = ra, b = rb, c = rc, d = rd, x = rx, y = ry;
    }
    if (pivoted) {
        x += Pivot.x;
        y += Pivot.y;
    }
    x += Translation.x;
    y += Translation.y;
    return Matrix3(a, b, 0.0f, c, d, 0.0f, x, y, 1.0f);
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

void Transformation::Write(Serializer& out) const
{
    out.BeginFieldWrite("Transformation");
    out.WriteField("Translation", Translation);
    out.WriteField("Rotation", Rotation);
    out.WriteField("Scale", Scale);
    out.WriteField("Pivot", Pivot);
    out.EndFieldWrite();
}

} // namespace QOR
