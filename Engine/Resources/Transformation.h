#pragma once

#include "Foundation/Math/Geometry.h"
#include "Foundation/Math/Matrix3.h"

namespace QOR {

class Serializer;
using Deserializer = Serializer;

// A placement: moved by minus the pivot, scaled, rotated (radians), moved back by the pivot, then
// translated. Objects, animation frames and labels are placed by one.
struct Transformation {
    Point Translation;
    float Rotation = 0.0f;
    Point Scale{1.0f, 1.0f};
    Point Pivot;

    // The matrix for row vectors. Each step is left out when it would change nothing, so a pivot
    // without rotation or scale has no effect, and the rotation is reduced to one turn first.
    Matrix3 GetMatrix() const;

    // Reads the optional fields "Translation", "Rotation", "Scale" and "Pivot" of the element under
    // the cursor; absent ones keep their values.
    void Read(Deserializer& in);
    // Writes the group "Transformation" with every member, as Read takes it back.
    void Write(Serializer& out) const;

    friend bool operator==(const Transformation& a, const Transformation& b) = default;
};

} // namespace QOR
