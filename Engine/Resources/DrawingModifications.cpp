#include "Resources/DrawingModifications.h"

#include "Foundation/Serialization/Serializer.h"

#include <cmath>

namespace QOR {
namespace {

float MapCoordinate(float p, int size, bool clip, float clipStart, float clipEnd, float offset)
{
    if (size <= 0 || !(p >= 0.0f && p < static_cast<float>(size)))
        return -1.0f;
    if (clip && !(clipStart <= p && p < clipEnd))
        return -1.0f;
    // The scroll wraps around the picture in both directions: a negative scroll must still land
    // inside it, not on a negative pixel.
    const float extent = static_cast<float>(size);
    float pixel = std::fmod(p + offset, extent);
    if (pixel < 0.0f)
        pixel += extent;
    // Adding the extent to a tiny negative remainder can round up to the extent itself.
    if (pixel >= extent)
        pixel = 0.0f;
    if (!(pixel >= 0.0f)) // a non-finite scroll
        return -1.0f;
    return pixel;
}

} // namespace

Point DrawingModifications::MapToImagePixel(const DrawingModifications& mods, int imageWidth, int imageHeight,
    Point p, const Matrix3& imageFromOwner)
{
    const Point clipStart = imageFromOwner.TransformPoint({mods.ClipBounds.left, mods.ClipBounds.top});
    const Point clipEnd = imageFromOwner.TransformPoint({mods.ClipBounds.right, mods.ClipBounds.bottom});
    return {
        MapCoordinate(p.x, imageWidth, mods.Clip, clipStart.x, clipEnd.x, mods.UVOffset.x),
        MapCoordinate(p.y, imageHeight, mods.Clip, clipStart.y, clipEnd.y, mods.UVOffset.y),
    };
}

void DrawingModifications::Read(Serializer& in)
{
    in.ReadPointField("UVOffset", UVOffset);
    if (in.BeginField("Clip", "bool")) {
        Clip = in.ReadBool();
        in.EndField();
    }
    if (in.BeginField("ClipBounds", "Rect")) {
        float bounds[4];
        in.ReadFloat4(bounds);
        ClipBounds = {bounds[0], bounds[1], bounds[2], bounds[3]};
        in.EndField();
    }
}

void DrawingModifications::Write(Serializer& out) const
{
    out.BeginFieldWrite("DrawingModifications");
    out.WriteField("UVOffset", UVOffset);
    out.WriteField("Clip", Clip);
    out.BeginFieldWrite("ClipBounds");
    out.WriteFormat("%g;%g;%g;%g", double(ClipBounds.left), double(ClipBounds.top), double(ClipBounds.right),
        double(ClipBounds.bottom));
    out.EndFieldWrite();
    out.EndFieldWrite();
}

} // namespace QOR
