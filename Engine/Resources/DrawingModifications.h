#pragma once

#include "Foundation/Math/Geometry.h"
#include "Foundation/Math/Matrix3.h"

#include <cstdint>
#include <cstring>

namespace QOR {

class Serializer;

// The drawing group of an object, handed to its graphics when they draw and when they are
// hit-tested.
struct DrawingModifications {
    Point UVOffset;   // a wrap-around scroll of the pictures, in pixels
    Rect ClipBounds;  // left, top, right, bottom in the owner's space
    bool Clip = false;

    // Neither scrolled nor clipped: the pictures are drawn whole. Asked for every picture drawn, so
    // the scroll's two coordinates are tested as one word: -0 is no scroll, as with ==, and a scroll
    // that is not a number is one.
    bool DrawsWhole() const
    {
        static_assert(sizeof(Point) == sizeof(uint64_t), "a point is two floats");
        uint64_t bits = 0;
        std::memcpy(&bits, &UVOffset, sizeof(bits));
        return (bits & 0x7fffffff7fffffffULL) == 0 && !Clip;
    }

    // Reads the optional fields "UVOffset", "Clip" and "ClipBounds" of the element under the
    // cursor; absent ones keep their values.
    void Read(Serializer& in);
    // Writes the group "DrawingModifications" with every member, as Read takes it back.
    void Write(Serializer& out) const;

    // The pixel of an image (width x height) under p, a point already in the image's space, with
    // the scroll applied; imageFromOwner brings ClipBounds into that space. Each coordinate is
    // decided on its own: one outside the image or the clip becomes -1, and a caller treats any -1
    // as a miss. Any other result lies in [0, width) x [0, height), whatever the scroll's sign.
    static Point MapToImagePixel(const DrawingModifications& mods, int imageWidth, int imageHeight, Point p,
        const Matrix3& imageFromOwner);
};

} // namespace QOR
