#pragma once

#include "Foundation/Math/Geometry.h"

namespace QOR {

// A 2D placement as a 3x3 matrix applied to row vectors: (x, y, 1) x M. The translation lives in
// the third row (m6, m7), and in a product the transform applied first stands on the left.
// m2, m5 and m8 stay 0, 0 and 1 for every matrix the engine builds.
struct Matrix3 {
    float m0 = 1.0f, m1 = 0.0f, m2 = 0.0f;
    float m3 = 0.0f, m4 = 1.0f, m5 = 0.0f;
    float m6 = 0.0f, m7 = 0.0f, m8 = 1.0f;

    // The identity.
    constexpr Matrix3() = default;
    constexpr Matrix3(float a0, float a1, float a2, float a3, float a4, float a5, float a6, float a7, float a8)
        : m0(a0), m1(a1), m2(a2), m3(a3), m4(a4), m5(a5), m6(a6), m7(a7), m8(a8)
    {
    }

    static constexpr Matrix3 Identity() { return Matrix3(); }
    static constexpr Matrix3 Translation(float x, float y) { return {1, 0, 0, 0, 1, 0, x, y, 1}; }
    static constexpr Matrix3 Translation(Point offset) { return Translation(offset.x, offset.y); }
    static constexpr Matrix3 Scale(float sx, float sy) { return {sx, 0, 0, 0, sy, 0, 0, 0, 1}; }
    // A positive angle (radians) turns +x towards +y: clockwise on a screen whose y grows downwards.
    static Matrix3 Rotation(float radians);
    // A scale by (sx, sy) that keeps the pivot in place.
    static Matrix3 ScaleAbout(Point pivot, float sx, float sy);

    // This x other: applying the result equals applying this matrix, then the other.
    Matrix3 operator*(const Matrix3& other) const;
    Matrix3& operator*=(const Matrix3& other) { return *this = *this * other; }

    // The inverse; a matrix whose determinant is within 1e-8 of zero comes back unchanged, which
    // callers that must know use TryInverse to tell apart.
    Matrix3 Inverse() const;
    // The inverse into out and true; false (with out a copy of this matrix) when it has none.
    bool TryInverse(Matrix3& out) const;
    float Determinant() const;

    Point TransformPoint(Point p) const { return {p.x * m0 + p.y * m3 + m6, p.x * m1 + p.y * m4 + m7}; }
    Point TranslationPart() const { return {m6, m7}; }

    friend constexpr bool operator==(const Matrix3& a, const Matrix3& b) = default;
};

} // namespace QOR
