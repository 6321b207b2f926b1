/*
 * Tests Matrix3: the identity default, the order in which a product applies its operands, the
 * direction of rotation, scaling about a pivot, and inversion. Results are checked as transformed
 * points within 1e-4. A singular matrix comes back unchanged from Inverse and makes TryInverse
 * fail.
 */
#include "Foundation/Math/Matrix3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace QOR {
namespace {

void ExpectPointNear(Point actual, Point expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-4f);
    EXPECT_NEAR(actual.y, expected.y, 1e-4f);
}

TEST(Matrix3, DefaultIsIdentity)
{
    Matrix3 m;
    ExpectPointNear(m.TransformPoint({3, -4}), {3, -4});
    EXPECT_EQ(m, Matrix3::Identity());
}

TEST(Matrix3, ProductAppliesLeftOperandFirst)
{
    // Traced for (1,1): scaling by (2,3) gives (2,3), then moving gives (12,23). Moving first
    // gives (11,21), which the scale turns into (22,63).
    const Matrix3 scale = Matrix3::Scale(2, 3);
    const Matrix3 move = Matrix3::Translation(10, 20);
    // Scale first, then move.
    ExpectPointNear((scale * move).TransformPoint({1, 1}), {12, 23});
    // Move first, then scale.
    ExpectPointNear((move * scale).TransformPoint({1, 1}), {22, 63});
    const Point p{5, -7};
    ExpectPointNear((scale * move).TransformPoint(p), move.TransformPoint(scale.TransformPoint(p)));
}

TEST(Matrix3, RotationTurnsXTowardsY)
{
    ExpectPointNear(Matrix3::Rotation(std::numbers::pi_v<float> / 2).TransformPoint({1, 0}), {0, 1});
}

TEST(Matrix3, ScaleAboutKeepsThePivot)
{
    // The point (11,10) lies one unit right of the pivot, so after scaling it lies two units
    // right, at (12,10).
    const Matrix3 m = Matrix3::ScaleAbout({10, 10}, 2, 2);
    ExpectPointNear(m.TransformPoint({10, 10}), {10, 10});
    ExpectPointNear(m.TransformPoint({11, 10}), {12, 10});
}

TEST(Matrix3, InverseRoundTrips)
{
    const Matrix3 m = Matrix3::ScaleAbout({3, 4}, 2.5f, -0.5f) * Matrix3::Rotation(0.7f) * Matrix3::Translation(-40, 12);
    Matrix3 inverse;
    ASSERT_TRUE(m.TryInverse(inverse));
    // The product of m and its inverse must match the identity element by element within 1e-5, and
    // Inverse must equal what TryInverse wrote.
    const Matrix3 p = m * inverse;
    const float got[] = {p.m0, p.m1, p.m2, p.m3, p.m4, p.m5, p.m6, p.m7, p.m8};
    const float identity[] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(got[i], identity[i], 1e-5f) << "element " << i;
    for (Point p : {Point{0, 0}, Point{17, -3}, Point{-250, 900}})
        ExpectPointNear(inverse.TransformPoint(m.TransformPoint(p)), p);
    EXPECT_EQ(m.Inverse(), inverse);
}

TEST(Matrix3, SingularMatrixComesBackUnchangedAndIsReported)
{
    // The third matrix's second row is twice its first, so its determinant is 0.
    const Matrix3 cases[] = {
        Matrix3::Scale(0, 1),
        Matrix3::Scale(1e-5f, 1e-5f) * Matrix3::Translation(3, 4), // determinant 1e-10
        Matrix3(1, 2, 0, 2, 4, 0, 7, 8, 1), // parallel rows
    };
    for (const Matrix3& m : cases) {
        EXPECT_EQ(m.Inverse(), m);
        Matrix3 out = Matrix3::Translation(1, 1);
        EXPECT_FALSE(m.TryInverse(out));
        // On failure, out is overwritten with m itself, replacing the translation it held.
        EXPECT_EQ(out, m);
    }
}

} // namespace
} // namespace QOR
