#include "Foundation/Config/CVars.h"
#include "Foundation/Math/Random.h"
#include "Objects/HitShape.h"
#include "Objects/Object.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>

namespace QOR {
namespace {

// A picture made by the test: 4 x 4 pixels, one design unit each, drawn at the object's origin.
// Only its left half and its bottom-right pixel are opaque; it answers hit tests the way a frame
// does, by the alpha under the point against the picking threshold.
class PictureGraphic : public Graphic {
public:
    static constexpr int kSide = 4;
    unsigned char alpha[kSide][kSide] = {
        {255, 255, 0, 0},
        {255, 255, 0, 0},
        {255, 255, 0, 0},
        {255, 255, 0, 200},
    };

    int Update(GraphicOwner&, double) override { return 0; }
    void Draw(const DrawingModifications&, float, const Color&, int) override {}
    const char* GetTypeName() const override { return "Picture"; }
    bool HitTest(const Matrix3& transform, const DrawingModifications&, Point point) override
    {
        ++tests;
        const Point p = transform.Inverse().TransformPoint(point);
        if (!(p.x >= 0.0f && p.y >= 0.0f && p.x < kSide && p.y < kSide))
            return false;
        return alpha[int(p.y)][int(p.x)] > cvPixelPickingAlphaThreshold.Get();
    }
    int tests = 0;
};

Polygon LShape()
{
    // (0,0) (100,0) (100,20) (20,20) (20,100) (0,100), as a fan of four triangles from (0,0).
    Polygon shape;
    shape.points = {{0, 0}, {100, 0}, {100, 20}, {20, 20}, {20, 100}, {0, 100}};
    shape.triangles = {{{0, 1, 2}, 1000.0}, {{0, 2, 3}, 800.0}, {{0, 3, 4}, 800.0}, {{0, 4, 5}, 1000.0}};
    return shape;
}

struct HitCase {
    const char* name;
    int shape;
    int picking;
    Point point; // in design units; the object stands at (200, 100) with scale 2
    bool expected;
};

TEST(HitTest, PointsAgainstEachShapeAndPickingType)
{
    using S = ObjectShape;
    using P = PickingType;
    // Local point = (design - (200, 100)) / 2.
    const HitCase cases[] = {
        {"rect: origin", S::Rectangle, P::Object, {200, 100}, true},
        {"rect: inside the far corner", S::Rectangle, P::Object, {200 + 2 * 99.9f, 100 + 2 * 49.9f}, true},
        {"rect: right edge is outside", S::Rectangle, P::Object, {200 + 2 * 100.0f, 100 + 2 * 10.0f}, false},
        {"rect: left of it", S::Rectangle, P::Object, {199, 120}, false},
        {"ellipse: centre", S::Ellipse, P::Object, {300, 150}, true},
        {"ellipse: end of the long axis", S::Ellipse, P::Object, {200, 150}, true},
        {"ellipse: corner of its box", S::Ellipse, P::Object, {204, 104}, false},
        {"polygon: in the bar", S::Polygon, P::Object, {200 + 2 * 50.0f, 100 + 2 * 10.0f}, true},
        {"polygon: in the leg", S::Polygon, P::Object, {200 + 2 * 10.0f, 100 + 2 * 90.0f}, true},
        {"polygon: in the notch", S::Polygon, P::Object, {200 + 2 * 50.0f, 100 + 2 * 50.0f}, false},
        {"unknown shape never hits", 7, P::Object, {202, 102}, false},
        {"none: never", S::Rectangle, P::None, {202, 102}, false},
        {"frames: opaque pixel", S::Rectangle, P::Frames, {202, 102}, true},
        {"frames: transparent pixel inside the shape", S::Rectangle, P::Frames, {205, 101}, false},
        {"frames: weak pixel above the threshold", S::Rectangle, P::Frames, {207, 107}, true},
        {"frames: outside the picture", S::Rectangle, P::Frames, {300, 150}, false},
        {"both: shape where the picture is clear", S::Rectangle, P::ObjectAndFrames, {205, 101}, true},
        {"both: picture outside the shape", S::Ellipse, P::ObjectAndFrames, {201, 101}, true},
        {"both: neither", S::Ellipse, P::ObjectAndFrames, {205, 101}, false},
        {"other picking values test the frames", S::Rectangle, 9, {202, 102}, true},
    };
    for (const HitCase& c : cases) {
        Object object;
        object.SetSize({100.0f, 50.0f});
        if (c.shape == S::Polygon) {
            object.SetSize({100.0f, 100.0f});
            object.SetShape(LShape());
        }
        object.SetShapeType(c.shape);
        object.SetPickingType(c.picking);
        object.SetPosition({200.0f, 100.0f});
        object.SetScale({2.0f, 2.0f});
        auto picture = std::make_unique<PictureGraphic>();
        // Scaled by the object like everything it draws: the picture covers (200,100)-(208,108).
        ASSERT_TRUE(object.SetGraphic(GraphicTypes::AnimationList, std::move(picture)));
        EXPECT_EQ(object.IsInside(Matrix3(), false, c.point.x, c.point.y), c.expected) << c.name;
    }
}

TEST(HitTest, SceneMatrixParentClipAndStoredPoint)
{
    Object parent;
    parent.SetPosition({1000.0f, 0.0f});
    parent.SetRotation(std::numbers::pi_v<float>); // the parent's whole placement applies
    Object object;
    ASSERT_TRUE(object.SetParentObject(&parent));
    object.SetSize({10.0f, 10.0f});
    object.SetPickingType(PickingType::Object);
    const Matrix3 scene = Matrix3::Translation(0.0f, 500.0f);
    // Local (5, 5): turned half a circle about the parent's origin, then moved.
    EXPECT_TRUE(object.IsInside(scene, true, 995.0f, 495.0f));
    EXPECT_NEAR(object.GetLocalMousePos().x, 5.0f, 1e-3f);
    EXPECT_NEAR(object.GetLocalMousePos().y, 5.0f, 1e-3f);
    EXPECT_FALSE(object.IsInside(scene, false, 1005.0f, 505.0f));
    EXPECT_NEAR(object.GetLocalMousePos().x, 5.0f, 1e-3f); // not stored

    // A clip narrower than the shape: local x = 10 misses even where the shape would hit.
    Object clipped;
    clipped.SetPosition({100.0f, 0.0f});
    clipped.SetSize({20.0f, 10.0f});
    clipped.SetPickingType(PickingType::Object);
    clipped.SetClipBounds({0.0f, 0.0f, 10.0f, 10.0f});
    clipped.SetClip(true);
    EXPECT_TRUE(clipped.IsInside(scene, false, 109.0f, 505.0f));  // local (9, 5)
    EXPECT_FALSE(clipped.IsInside(scene, false, 110.0f, 505.0f)); // local (10, 5)
    clipped.SetClip(false);
    EXPECT_TRUE(clipped.IsInside(scene, false, 110.0f, 505.0f));
    // A matrix without an inverse is used as it is.
    Object flat;
    flat.SetSize({10.0f, 10.0f});
    flat.SetPickingType(PickingType::Object);
    flat.SetScale({0.0f, 0.0f});
    EXPECT_TRUE(flat.IsInside(Matrix3(), false, 5.0f, 5.0f));
}

TEST(HitTest, PickingByGraphicsAsksThemInSlotOrderUntilOneHits)
{
    Object object;
    object.SetSize({100.0f, 100.0f});
    auto first = std::make_unique<PictureGraphic>();
    auto second = std::make_unique<PictureGraphic>();
    PictureGraphic* firstRaw = first.get();
    PictureGraphic* secondRaw = second.get();
    object.SetGraphic(GraphicTypes::ParticlesList, std::move(second));
    object.SetGraphic(GraphicTypes::AnimationList, std::move(first));
    EXPECT_TRUE(object.IsInside(Matrix3(), false, 1.0f, 1.0f));
    EXPECT_EQ(firstRaw->tests, 1);
    EXPECT_EQ(secondRaw->tests, 0);
    EXPECT_FALSE(object.IsInside(Matrix3(), false, 50.0f, 50.0f));
    EXPECT_EQ(secondRaw->tests, 1);
}

TEST(HitTest, PickabilityNeverLoopsAndHiddenParentsHideChildren)
{
    Object a, b, c;
    ASSERT_TRUE(b.SetParentObject(&a));
    ASSERT_TRUE(c.SetParentObject(&b));
    testing::internal::CaptureStdout();
    EXPECT_FALSE(a.SetParentObject(&c));
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(c.IsPickable());
    a.SetShown(false);
    EXPECT_FALSE(c.IsPickable());
    EXPECT_TRUE(a.GetParentObject() == nullptr);
    // A parent that dies leaves its children without a parent.
    {
        Object temporary;
        ASSERT_TRUE(a.SetParentObject(&temporary));
    }
    EXPECT_EQ(a.GetParentObject(), nullptr);
}

TEST(Shapes, AreasAndPolygonPoints)
{
    Object object;
    object.SetSize({2.0f, 2.0f});
    EXPECT_DOUBLE_EQ(object.GetShapeArea(), 4.0);
    object.SetShapeType(ObjectShape::Ellipse);
    EXPECT_NEAR(object.GetShapeArea(), std::numbers::pi, 1e-12);
    object.SetShapeType(5);
    EXPECT_EQ(object.GetShapeArea(), 0.0);

    testing::internal::CaptureStdout();
    EXPECT_EQ(object.GetPolygonPoint(0), (Point{}));
    EXPECT_FALSE(object.TracePolygon({0, 0}, {1, 1}).has_value());
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("Trying to get polygon point in object that is not a polygon shape"), std::string::npos);
    EXPECT_NE(printed.find("Trying to trace against polygon in object that is not a polygon shape"), std::string::npos);

    object.SetShapeType(ObjectShape::Polygon);
    object.SetShape(LShape());
    EXPECT_DOUBLE_EQ(object.GetShapeArea(), 3600.0);
    EXPECT_EQ(object.GetPolygonPointCount(), 6);
    EXPECT_EQ(object.GetPolygonPoint(3), (Point{20, 20}));
    testing::internal::CaptureStdout();
    EXPECT_EQ(object.GetPolygonPoint(6), (Point{}));
    printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("Trying get polygon point outside of point count (tried: 6, count: 6)"), std::string::npos);

    // Triangles naming points the polygon lacks are left out, and the area follows.
    Polygon damaged = LShape();
    damaged.triangles.push_back({{0, 6, 1}, 500.0});
    damaged.triangles.push_back({{4294967295u, 1, 2}, 500.0});
    testing::internal::CaptureStdout();
    object.SetShape(damaged);
    printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("2 triangles naming points it does not have"), std::string::npos) << printed;
    EXPECT_EQ(object.GetShape().triangles.size(), 4u);
    EXPECT_DOUBLE_EQ(object.GetShapeArea(), 3600.0);
}

TEST(Shapes, RandomPointsStayInsideTheirShape)
{
    SeedRandom(1234);
    for (int shape : {ObjectShape::Rectangle, ObjectShape::Ellipse, ObjectShape::Polygon}) {
        Object object;
        object.SetSize({100.0f, 60.0f});
        object.SetShapeType(shape);
        object.SetPickingType(PickingType::Object);
        if (shape == ObjectShape::Polygon) {
            object.SetSize({100.0f, 100.0f});
            object.SetShape(LShape());
        }
        int inNotchQuarter = 0;
        for (int i = 0; i < 2000; ++i) {
            const Point p = object.GetRandomPointInside();
            // Strictly inside for the rectangle; the ellipse and the polygon may put a point on
            // their rim, which the tests count as in up to rounding.
            const bool inside = object.ShapeContains(p) || object.ShapeContains({p.x - 1e-3f, p.y - 1e-3f}) ||
                object.ShapeContains({p.x + 1e-3f, p.y + 1e-3f});
            ASSERT_TRUE(inside) << shape << " " << p.x << "," << p.y;
            inNotchQuarter += p.x >= 50.0f && p.y >= 30.0f;
        }
        if (shape == ObjectShape::Rectangle) {
            EXPECT_NEAR(inNotchQuarter / 2000.0, 0.25, 0.04);
        }
    }
    // The same seed gives the same points.
    Object object;
    object.SetSize({100.0f, 60.0f});
    SeedRandom(99);
    const Point first = object.GetRandomPointInside();
    SeedRandom(99);
    EXPECT_EQ(object.GetRandomPointInside(), first);
}

TEST(Shapes, RandomPointOfAPolygonWithoutUsableTriangles)
{
    Polygon shape;
    shape.points = {{0, 0}, {10, 0}, {0, 10}};
    EXPECT_EQ(RandomPointInPolygon(shape), (Point{}));
    // A walk that rounding carries past the end takes the last triangle.
    shape.triangles = {{{0, 1, 2}, 50.0}};
    shape.totalArea = 1e9;
    const Point p = RandomPointInPolygon(shape);
    EXPECT_GE(p.x, 0.0f);
    EXPECT_GE(p.y, 0.0f);
    EXPECT_LE(p.x + p.y, 10.0f + 1e-4f);
    // A triangle that names a missing point is never followed.
    shape.triangles = {{{0, 1, 7}, 50.0}};
    shape.totalArea = 50.0;
    EXPECT_EQ(RandomPointInPolygon(shape), (Point{}));
}

TEST(Shapes, PointInPolygonEvenOdd)
{
    Polygon square;
    square.points = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    Polygon empty;
    EXPECT_FALSE(PointInPolygon(empty, {0, 0}));
    EXPECT_TRUE(PointInPolygon(square, {5, 5}));
    EXPECT_TRUE(PointInPolygon(square, {0, 0}));
    EXPECT_FALSE(PointInPolygon(square, {10, 5}));
    EXPECT_FALSE(PointInPolygon(square, {5, 10}));
    EXPECT_FALSE(PointInPolygon(square, {-1, 5}));
}

TEST(Shapes, SegmentTests)
{
    struct Case {
        const char* name;
        Point a, b, c, d;
        bool meets;
        Point at;
    };
    const Case cases[] = {
        {"crossing", {0, 0}, {10, 10}, {0, 10}, {10, 0}, true, {5, 5}},
        {"touching at an end", {0, 0}, {5, 5}, {5, 5}, {10, 0}, true, {5, 5}},
        {"short of each other", {0, 0}, {4, 4}, {0, 10}, {10, 0}, false, {}},
        {"parallel apart", {0, 0}, {10, 0}, {0, 1}, {10, 1}, false, {}},
        {"collinear overlap: first point along c-d", {2, 0}, {8, 0}, {10, 0}, {0, 0}, true, {8, 0}},
        {"collinear disjoint", {0, 0}, {1, 0}, {2, 0}, {3, 0}, false, {}},
        {"collinear vertical overlap", {0, 2}, {0, 20}, {0, 0}, {0, 10}, true, {0, 2}},
        {"point on segment", {3, 0}, {3, 0}, {0, 0}, {10, 0}, true, {3, 0}},
        {"segment through point", {0, 0}, {10, 0}, {4, 0}, {4, 0}, true, {4, 0}},
        {"two equal points", {1, 1}, {1, 1}, {1, 1}, {1, 1}, true, {1, 1}},
        {"two different points", {1, 1}, {1, 1}, {2, 2}, {2, 2}, false, {}},
        {"point off the line", {3, 1}, {3, 1}, {0, 0}, {10, 0}, false, {}},
    };
    for (const Case& c : cases) {
        const std::optional<Point> hit = IntersectSegments(c.a, c.b, c.c, c.d);
        ASSERT_EQ(hit.has_value(), c.meets) << c.name;
        if (hit) {
            EXPECT_NEAR(hit->x, c.at.x, 1e-5f) << c.name;
            EXPECT_NEAR(hit->y, c.at.y, 1e-5f) << c.name;
        }
    }
}

TEST(Shapes, TraceTakesTheFirstEdgeInOrderNotTheNearest)
{
    Object object;
    object.SetShapeType(ObjectShape::Polygon);
    Polygon square;
    square.points = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    object.SetShape(square);
    // Traced from p2 = (-5, 5) to p1 = (15, 5): it crosses the left edge (last point to first,
    // tried first) and the right edge; the left one answers.
    std::optional<Point> hit = object.TracePolygon({15, 5}, {-5, 5});
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(*hit, (Point{0, 5}));
    // The other way round the answer is the same edge: the order of edges decides, not nearness.
    hit = object.TracePolygon({-5, 5}, {15, 5});
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(*hit, (Point{0, 5}));
    // Crossing the bottom and top edges: (P0, P1) comes before (P2, P3).
    hit = object.TracePolygon({5, -5}, {5, 15});
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(*hit, (Point{5, 0}));
    EXPECT_FALSE(object.TracePolygon({20, 20}, {30, 30}).has_value());
    object.SetShape(Polygon{});
    EXPECT_FALSE(object.TracePolygon({-5, 5}, {15, 5}).has_value());
}

} // namespace
} // namespace QOR
