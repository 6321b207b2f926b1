// The object's hit shape: hit testing, areas, random points and the polygon's points and edges.

#include "Objects/Object.h"
#include "Objects/ObjectInternals.h"

#include "Foundation/Math/TransformStack.h"
#include "Foundation/Report/Report.h"
#include "Foundation/Text/TextEncoding.h"
#include "GameText/FormatItems.h"
#include "GameText/TranslationLookup.h"
#include "Graphics/AnimationList.h"
#include "Graphics/Label.h"
#include "Objects/GameHost.h"
#include "Objects/HitShape.h"
#include "Objects/Scene.h"
#include "Resources/ImageResource.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <numbers>

namespace QOR {

// --- shapes and hit testing ------------------------------------------------------------------------

void Object::KeepPickMatrices(const Object* parentObject, const Matrix3& scene)
{
    // Recomputes only when PickCacheHolds says the cache no longer holds for this parent and scene
    // matrix, and then only when the kept scene matrix differs bit for bit; composed maps local
    // points to scene points, and its inverse maps them back for hit tests.
    PlacementCache& cache = placement_;
    if (!PickCacheHolds(parentObject, scene)) {
        const Matrix3& placement = LocalMatrix(parentObject);
        if (!cache.pickValid || !SameBits(cache.scene, scene)) {
            cache.scene = scene;
            cache.composed = placement * scene;
            cache.inverse = cache.composed.Inverse();
            cache.pickValid = true;
        }
    }
}

bool Object::IsInsideAfresh(const Matrix3& parent, bool storeLocal, float x, float y)
{
    // Refreshes the kept matrices first, so that the local point and the matrix handed to the
    // graphics belong to this parent and scene.
    KeepPickMatrices(parentObject_.Get(), parent);
    const PlacementCache& cache = placement_;
    const Matrix3& t = cache.composed;
    const Point local = cache.inverse.TransformPoint({x, y});
    if (storeLocal)
        localMousePos_ = local;
    if (drawingModifications_.Clip) {
        const Rect& clip = drawingModifications_.ClipBounds;
        // Written as the negation of the inside test, so a local coordinate that is not a number
        // counts as outside the clip.
        if (!(local.x >= clip.left && local.y >= clip.top && local.x < clip.right && local.y < clip.bottom))
            return false;
    }
    // None never hits, Object tests only the shape, ObjectAndFrames tests the shape and then the
    // graphics, and any other type reaches only the graphics loop.
    switch (pickingType_) {
    case PickingType::None:
        return false;
    case PickingType::Object:
        // The rectangle, most objects' shape, tested here as ShapeContains tests it.
        if (shapeType_ == ObjectShape::Rectangle)
            return local.x >= 0.0f && local.x < size_.x && local.y >= 0.0f && local.y < size_.y;
        return ShapeContains(local);
    case PickingType::ObjectAndFrames:
        if (ShapeContains(local))
            return true;
        break;
    default:
        break;
    }
    // The graphics test the point in design units under the composed matrix.
    for (const auto& graphic : graphicSlot_) {
        // The graphics get the original scene point and the composed matrix, not the local point.
        if (graphic && graphic->HitTest(t, drawingModifications_, Point{x, y}))
            return true;
    }
    return false;
}

bool Object::GraphicsCanBeHit() const
{
    for (const auto& graphic : graphicSlot_) {
        if (graphic && graphic->CanBeHit())
            return true;
    }
    return false;
}

// Succeeds only when the scene's pick may replace IsInside with a test of the point, under the
// returned inverse, against the size rectangle.
bool Object::KeepPickRectangle(const Matrix3& scene, Matrix3& inverse)
{
    // The conditions of IsInside's rectangle test (the only one left when no graphic can be hit),
    // and those under which the scene's pick asks it.
    if (!shown_ || fading_ || parentObject_.IsSet() || windowedScene_.IsSet() ||
        shapeType_ != ObjectShape::Rectangle || drawingModifications_.Clip)
        return false;
    // ObjectAndFrames qualifies only when no graphic can be hit, because the shape is then its
    // only test.
    if (pickingType_ != PickingType::Object &&
        !(pickingType_ == PickingType::ObjectAndFrames && !GraphicsCanBeHit()))
        return false;
    KeepPickMatrices(nullptr, scene);
    inverse = placement_.inverse;
    return true;
}

// Succeeds for a Frames object whose graphics cannot be hit: its IsInside would only store the
// local point and miss.
bool Object::KeepPickMiss(const Matrix3& scene, Matrix3& inverse)
{
    // The clip bounds cannot matter: they only ever turn a hit into a miss, after the local point
    // is kept.
    if (!shown_ || fading_ || parentObject_.IsSet() || windowedScene_.IsSet() ||
        pickingType_ != PickingType::Frames || GraphicsCanBeHit())
        return false;
    KeepPickMatrices(nullptr, scene);
    inverse = placement_.inverse;
    return true;
}

void Object::SetLocalMousePos(Point local)
{
    // The scene's remembered walk assumed the local points that walk stored, so it is dropped.
    localMousePos_ = local;
    if (parentScene_)
        parentScene_->ForgetPickWalk();
}

void Object::ForgetPickNow()
{
    // The scene marks only the entry at this object's slot stale, or drops its whole table when
    // the slot no longer matches.
    pickListed_ = false;
    if (parentScene_)
        parentScene_->ForgetPickEntry(this, pickSlot_);
}

bool Object::ShapeContains(Point local) const
{
    switch (shapeType_) {
    case ObjectShape::Rectangle:
        return local.x >= 0.0f && local.x < size_.x && local.y >= 0.0f && local.y < size_.y;
    // The ellipse is inscribed in the size rectangle, with its centre at (a, b). For size 4×2, a =
    // 2 and b = 1; (3, 1) gives 1/4 ≤ 1 and is inside, while (0, 0) gives 1 + 1 = 2 and is
    // outside. The boundary counts as inside.
    case ObjectShape::Ellipse: {
        const float a = size_.x * 0.5f;
        const float b = size_.y * 0.5f;
        // A flat ellipse has no inside (and would divide by zero).
        if (!(a > 0.0f && b > 0.0f))
            return false;
        const float dx = local.x - a;
        const float dy = local.y - b;
        return dx * dx / (a * a) + dy * dy / (b * b) <= 1.0f;
    }
    case ObjectShape::Polygon:
        return PointInPolygon(shape_, local);
    default:
        return false;
    }
}

double Object::GetShapeArea() const
{
    switch (shapeType_) {
    case ObjectShape::Rectangle:
        return double(size_.x) * double(size_.y);
    case ObjectShape::Ellipse:
        // π·a·b with a and b the half-sizes. For size 4×2 this is 8·π/4 ≈ 6.28.
        return double(size_.x) * double(size_.y) * std::numbers::pi * 0.25;
    case ObjectShape::Polygon:
        return shape_.totalArea;
    default:
        return 0.0;
    }
}

Point Object::GetRandomPointInside() const
{
    switch (shapeType_) {
    case ObjectShape::Rectangle:
        return RandomPointInRect(size_);
    case ObjectShape::Ellipse: {
        // The square root of the radius fraction spreads the points evenly over the area instead
        // of bunching them at the centre. The result is then stretched by the half-sizes and moved
        // to the centre.
        const double u1 = RandomUnit();
        const double u2 = RandomUnit();
        const double a = size_.x * 0.5;
        const double b = size_.y * 0.5;
        const double angle = u1 * 2.0 * std::numbers::pi;
        const double radius = std::sqrt(u2);
        return {float(std::cos(angle) * radius * a + a), float(std::sin(angle) * radius * b + b)};
    }
    case ObjectShape::Polygon:
        return RandomPointInPolygon(shape_);
    default:
        return {};
    }
}

Point Object::PlaceOnScene(Point local) const
{
    // Added one after the other, as the particles were always placed: a precomputed sum would round
    // differently and move where they are born.
    local += GetPosition();
    // Only the direct parent's position is added, not those of its ancestors.
    if (const Object* parent = GetParentObject())
        local += parent->GetPosition();
    return local;
}

int Object::GetPolygonPointCount() const
{
    // Counts the points whatever the shape type, unlike GetPolygonPoint.
    return int(shape_.points.size());
}

Point Object::GetPolygonPoint(uint32_t index) const
{
    if (shapeType_ != ObjectShape::Polygon) {
        ReportWarning("Trying to get polygon point in object that is not a polygon shape");
        return {};
    }
    // An index past the end only warns and gives the zero point.
    if (index >= shape_.points.size()) {
        ReportWarning("Trying get polygon point outside of point count (tried: %u, count: %u)", index,
            unsigned(shape_.points.size()));
        return {};
    }
    return shape_.points[index];
}

std::optional<Point> Object::TracePolygon(Point p1, Point p2) const
{
    if (shapeType_ != ObjectShape::Polygon) {
        ReportWarning("Trying to trace against polygon in object that is not a polygon shape");
        return std::nullopt;
    }
    // The end point is passed first, then the start.
    return TraceAgainstPolygon(shape_, p2, p1);
}

} // namespace QOR
