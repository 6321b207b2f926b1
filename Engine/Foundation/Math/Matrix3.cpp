#include "Foundation/Math/Matrix3.h"

#include <cmath>

namespace QOR {

Matrix3 Matrix3::Rotation(float radians)
{
    const float c = std::cos(radians);
    const float s = std::sin(radians);
    return {c, s, 0, -s, c, 0, 0, 0, 1};
}

Matrix3 Matrix3::ScaleAbout(Point pivot, float sx, float sy)
{
    return Translation(-pivot.x, -pivot.y) * Scale(sx, sy) * Translation(pivot);
}

Matrix3 Matrix3::operator*(const Matrix3& b) const
{
    const Matrix3& a = *this;
    return {
        a.m0 * b.m0 + a.m1 * b.m3 + a.m2 * b.m6,
        a.m0 * b.m1 + a.m1 * b.m4 + a.m2 * b.m7,
        a.m0 * b.m2 + a.m1 * b.m5 + a.m2 * b.m8,
        a.m3 * b.m0 + a.m4 * b.m3 + a.m5 * b.m6,
        a.m3 * b.m1 + a.m4 * b.m4 + a.m5 * b.m7,
        a.m3 * b.m2 + a.m4 * b.m5 + a.m5 * b.m8,
        a.m6 * b.m0 + a.m7 * b.m3 + a.m8 * b.m6,
        a.m6 * b.m1 + a.m7 * b.m4 + a.m8 * b.m7,
        a.m6 * b.m2 + a.m7 * b.m5 + a.m8 * b.m8,
    };
}

float Matrix3::Determinant() const
{
    return m0 * m4 * m8 + m1 * m5 * m6 + m2 * m3 * m7 - m2 * m4 * m6 - m1 * m3 * m8 - m0 * m5 * m7;
}

bool Matrix3::TryInverse(Matrix3& out) const
{
    const float d = Determinant();
    if (!(std::fabs(d) > 1e-8f)) {
        out = *this;
        return false;
    }
    const float r = 1.0f / d;
    out = {
        (m4 * m8 - m5 * m7) * r,
        (m2 * m7 - m1 * m8) * r,
        (m1 * m5 - m2 * m4) * r,
        (m5 * m6 - m3 * m8) * r,
        (m0 * m8 - m2 * m6) * r,
        (m2 * m3 - m0 * m5) * r,
        (m3 * m7 - m4 * m6) * r,
        (m1 * m6 - m0 * m7) * r,
        (m0 * m4 - m1 * m3) * r,
    };
    return true;
}

Matrix3 Matrix3::Inverse() const
{
    Matrix3 result;
    TryInverse(result);
    return result;
}

} // namespace QOR
