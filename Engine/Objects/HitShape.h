#pragma once

#include "Foundation/Math/Geometry.h"
#include "Foundation/Math/Polygon.h"
#include "Foundation/Math/Random.h"

#include <optional>

namespace QOR {

// The geometry of objects' hit shapes, in local coordinates.

// Even-odd rule; a polygon without points contains nothing.
bool PointInPolygon(const Polygon& polygon, Point point);

// A uniform point in [0, size.x) x [0, size.y).
Point RandomPointInRect(Point size);

// A uniform point of the polygon's triangles, chosen by area. Triangles that name points the
// polygon lacks are never used: the result is then (0, 0), as for a polygon without triangles.
Point RandomPointInPolygon(const Polygon& polygon);

// The first point where the segment a-b meets the segment c-d, if any. Segments that lie on one
// line meet along their overlap, whose first point along c-d is the answer.
std::optional<Point> IntersectSegments(Point a, Point b, Point c, Point d);

// Traces the segment from `from` to `to` against the polygon's edges in the order (last, first),
// (first, second) ... and gives the meeting point with the first edge it meets, not the nearest.
std::optional<Point> TraceAgainstPolygon(const Polygon& polygon, Point from, Point to);

} // namespace QOR
