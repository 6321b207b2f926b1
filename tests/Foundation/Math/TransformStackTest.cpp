#include "Foundation/Math/TransformStack.h"

#include <gtest/gtest.h>

namespace QOR {
namespace {

class TransformStack : public ::testing::Test {
protected:
    void SetUp() override { InitTransformStack(); }
    void TearDown() override { InitTransformStack(); }
};

TEST_F(TransformStack, PushAppliesTheLocalMatrixFirstAndPopRestores)
{
    PushTransform(Matrix3::Translation(100, 0));
    PushTransform(Matrix3::Translation(5, 0));
    EXPECT_EQ(CurrentTransform().TransformPoint({0, 0}), (Point{105, 0}));
    PopTransform();
    EXPECT_EQ(CurrentTransform(), Matrix3::Translation(100, 0));
    PopTransform();
    EXPECT_EQ(CurrentTransform(), Matrix3());
    EXPECT_EQ(TransformStackDepth(), 0u);
}

TEST_F(TransformStack, LocalScaleHappensBeforeTheParentsMove)
{
    PushTransform(Matrix3::Translation(100, 0));
    PushTransform(Matrix3::Scale(2, 2));
    // A child point scaled in its own space, then moved by the parent.
    EXPECT_EQ(CurrentTransform().TransformPoint({3, 4}), (Point{106, 8}));
    PopTransform();
    PopTransform();
}

TEST_F(TransformStack, UnmatchedPopLeavesTheIdentity)
{
    SetCurrentTransform(Matrix3::Translation(7, 7));
    PopTransform();
    EXPECT_EQ(CurrentTransform(), Matrix3());
    PopTransform();
    EXPECT_EQ(CurrentTransform(), Matrix3());
}

TEST_F(TransformStack, DeepNestingUnwindsInOrder)
{
    for (int i = 0; i < 1000; ++i)
        PushTransform(Matrix3::Translation(1, 0));
    EXPECT_EQ(CurrentTransform().TransformPoint({0, 0}), (Point{1000, 0}));
    for (int i = 999; i >= 0; --i) {
        PopTransform();
        ASSERT_EQ(CurrentTransform().m6, static_cast<float>(i));
    }
}

} // namespace
} // namespace QOR
