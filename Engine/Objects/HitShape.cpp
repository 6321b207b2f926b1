#include "Objects/HitShape.h"

#include "Foundation/Math/Random.h"

#include <algorithm>
#include <cmath>

namespace QOR {
namespace {

struct Vec {
    double x;
    double y;
};

Vec ToVec(Point p)
{
    return {double(p.x), double(p.y)};
}

double Cross(Vec a, Vec b)
{
    return a.x * b.y - a.y * b.x;
}

// On a segment already known to lie on the point's line: by y for a vertical segment, else by x.
bool OnCollinearSegment(Vec p, Vec c, Vec d)
{
    if (c.x == d.x)
        return std::min(c.y, d.y) <= p.y && p.y <= std::max(c.y, d.y);
    return std::min(c.x, d.x) <= p.x && p.x <= std::max(c.x, d.x);
}

Point ToPoint(Vec v)
{
    return {float(v.x), float(v.y)};
}

} // namespace

bool PointInPolygon(const Polygon& polygon, Point point)
{
    const std::vector<Point>& p = polygon.points;
    const size_t n = p.size();
    bool inside = false;
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        if ((p[i].y > point.y) != (p[j].y > point.y) &&
            point.x < (p[j].x - p[i].x) * (point.y - p[i].y) / (p[j].y - p[i].y) + p[i].x)
            inside = !inside;
    }
    return inside;
}

Point RandomPointInRect(Point size)
{
    const double u1 = RandomUnit();
    const double u2 = RandomUnit();
    return {float(u1 * size.x), float(u2 * size.y)};
}

Point RandomPointInPolygon(const Polygon& polygon)
{
    const double u1 = RandomUnit();
    const double u2 = RandomUnit();
    const double u3 = RandomUnit();
    if (polygon.triangles.empty())
        return {};
    double v = u1 * polygon.totalArea;
    size_t chosen = 0;
    // Rounding may carry the walk past the last triangle: the last one is taken then.
    for (size_t i = 0; i < polygon.triangles.size(); ++i) {
        chosen = i;
        v -= polygon.triangles[i].area;
        if (!(v > 0.0))
            break;
    }
    const Polygon::Triangle& t = polygon.triangles[chosen];
    const size_t n = polygon.points.size();
    if (t.indices[0] >= n || t.indices[1] >= n || t.indices[2] >= n)
        return {};
    const Point p0 = polygon.points[t.indices[0]];
    const Point p1 = polygon.points[t.indices[1]];
    const Point p2 = polygon.points[t.indices[2]];
    const double r = std::sqrt(u2);
    const double s = u3;
    return {float(p0.x * (1.0 - r) + p1.x * (1.0 - s) * r + p2.x * s * r),
        float(p0.y * (1.0 - r) + p1.y * (1.0 - s) * r + p2.y * s * r)};
}

std::optional<Point> IntersectSegments(Point pa, Point pb, Point pc, Point pd)
{
    const Vec a = ToVec(pa), b = ToVec(pb), c = ToVec(pc), d = ToVec(pd);
    const Vec d1{b.x - a.x, b.y - a.y};
    const Vec d2{d.x - c.x, d.y - c.y};
    const double denominator = d2.y * d1.x - d2.x * d1.y;
    if (std::fabs(denominator) >= 1e-8) {
        const double ua = ((a.y - c.y) * d2.x - (a.x - c.x) * d2.y) / denominator;
        const double ub = ((a.y - c.y) * d1.x - (a.x - c.x) * d1.y) / denominator;
        if (ua >= 0.0 && ua <= 1.0 && ub >= 0.0 && ub <= 1.0)
            return ToPoint({a.x + d1.x * ua, a.y + d1.y * ua});
        return std::nullopt;
    }
    // Parallel: they meet only on one line.
    const Vec ac{a.x - c.x, a.y - c.y};
    if (Cross(ac, d1) != 0.0 || Cross(ac, d2) != 0.0)
        return std::nullopt;
    const bool abPoint = d1.x == 0.0 && d1.y == 0.0;
    const bool cdPoint = d2.x == 0.0 && d2.y == 0.0;
    if (abPoint && cdPoint)
        return a.x == c.x && a.y == c.y ? std::optional<Point>(pa) : std::nullopt;
    if (abPoint)
        return OnCollinearSegment(a, c, d) ? std::optional<Point>(pa) : std::nullopt;
    if (cdPoint)
        return OnCollinearSegment(c, a, b) ? std::optional<Point>(pc) : std::nullopt;
    const bool byY = d2.x == 0.0;
    const double ta = byY ? (a.y - c.y) / d2.y : (a.x - c.x) / d2.x;
    const double tb = byY ? (b.y - c.y) / d2.y : (b.x - c.x) / d2.x;
    const double low = std::min(ta, tb);
    const double high = std::max(ta, tb);
    if (high < 0.0 || low > 1.0)
        return std::nullopt;
    const double first = std::max(low, 0.0);
    return ToPoint({c.x + d2.x * first, c.y + d2.y * first});
}

std::optional<Point> TraceAgainstPolygon(const Polygon& polygon, Point from, Point to)
{
    const std::vector<Point>& p = polygon.points;
    const size_t n = p.size();
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        if (std::optional<Point> hit = IntersectSegments(from, to, p[i], p[j]))
            return hit;
    }
    return std::nullopt;
}

} // namespace QOR
