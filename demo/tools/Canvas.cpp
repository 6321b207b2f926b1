#include "Canvas.h"

#include <algorithm>
#include <cmath>

namespace QorDemo {

Rgba Hex(uint32_t rgb, float alpha)
{
    return Rgba{float((rgb >> 16) & 0xFF) / 255.0f, float((rgb >> 8) & 0xFF) / 255.0f, float(rgb & 0xFF) / 255.0f, alpha};
}

Rgba Mix(const Rgba& a, const Rgba& b, float t)
{
    return Rgba{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

Canvas::Canvas(int width, int height, Rgba fill)
    : width_(std::max(width, 1))
    , height_(std::max(height, 1))
    , pixels_(size_t(width_) * size_t(height_), fill)
{
}

void Canvas::Blend(int x, int y, const Rgba& color, float coverage)
{
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return;
    const float a = std::clamp(color.a * coverage, 0.0f, 1.0f);
    if (a <= 0.0f)
        return;
    Rgba& d = pixels_[size_t(y) * size_t(width_) + size_t(x)];
    // Straight alpha "over": the result keeps colours right where the destination is transparent.
    const float outA = a + d.a * (1.0f - a);
    if (outA <= 0.0f)
        return;
    d.r = (color.r * a + d.r * d.a * (1.0f - a)) / outA;
    d.g = (color.g * a + d.g * d.a * (1.0f - a)) / outA;
    d.b = (color.b * a + d.b * d.a * (1.0f - a)) / outA;
    d.a = outA;
}

void Canvas::ShadedShape(float x0, float y0, float x1, float y1, const std::function<float(float, float)>& distance,
    const std::function<Rgba(float, float)>& shade)
{
    const int ix0 = std::max(0, int(std::floor(std::min(x0, x1))) - 1);
    const int iy0 = std::max(0, int(std::floor(std::min(y0, y1))) - 1);
    const int ix1 = std::min(width_ - 1, int(std::ceil(std::max(x0, x1))) + 1);
    const int iy1 = std::min(height_ - 1, int(std::ceil(std::max(y0, y1))) + 1);
    for (int y = iy0; y <= iy1; ++y)
        for (int x = ix0; x <= ix1; ++x) {
            const float px = float(x) + 0.5f;
            const float py = float(y) + 0.5f;
            const float coverage = std::clamp(0.5f - distance(px, py), 0.0f, 1.0f);
            if (coverage > 0.0f)
                Blend(x, y, shade(px, py), coverage);
        }
}

void Canvas::Shape(float x0, float y0, float x1, float y1, const Rgba& color, const std::function<float(float, float)>& distance)
{
    ShadedShape(x0, y0, x1, y1, distance, [&color](float, float) { return color; });
}

void Canvas::Fill(const Rgba& color)
{
    std::fill(pixels_.begin(), pixels_.end(), color);
}

void Canvas::VerticalGradient(const Rgba& top, const Rgba& bottom)
{
    for (int y = 0; y < height_; ++y) {
        const Rgba c = Mix(top, bottom, height_ > 1 ? float(y) / float(height_ - 1) : 0.0f);
        for (int x = 0; x < width_; ++x)
            pixels_[size_t(y) * size_t(width_) + size_t(x)] = c;
    }
}

float RoundRectDistance(float x, float y, float x0, float y0, float x1, float y1, float radius)
{
    const float cx = (x0 + x1) * 0.5f;
    const float cy = (y0 + y1) * 0.5f;
    const float hx = std::fabs(x1 - x0) * 0.5f;
    const float hy = std::fabs(y1 - y0) * 0.5f;
    radius = std::min({radius, hx, hy});
    const float qx = std::fabs(x - cx) - (hx - radius);
    const float qy = std::fabs(y - cy) - (hy - radius);
    const float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
    return outside + std::min(std::max(qx, qy), 0.0f) - radius;
}

float EllipseDistance(float x, float y, float cx, float cy, float rx, float ry)
{
    rx = std::max(rx, 0.01f);
    ry = std::max(ry, 0.01f);
    const float nx = (x - cx) / rx;
    const float ny = (y - cy) / ry;
    const float k = std::sqrt(nx * nx + ny * ny);
    // First-order distance: the implicit value over its gradient's length.
    const float gx = nx / rx;
    const float gy = ny / ry;
    const float g = std::sqrt(gx * gx + gy * gy);
    if (g < 1e-6f)
        return -std::min(rx, ry);
    return (k - 1.0f) * k / g;
}

float SegmentDistance(float x, float y, float x0, float y0, float x1, float y1)
{
    const float dx = x1 - x0;
    const float dy = y1 - y0;
    const float length2 = dx * dx + dy * dy;
    float t = length2 > 0.0f ? ((x - x0) * dx + (y - y0) * dy) / length2 : 0.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    return std::hypot(x - (x0 + t * dx), y - (y0 + t * dy));
}

float PolygonDistance(float x, float y, const std::vector<Pt>& points)
{
    if (points.size() < 3)
        return 1e9f;
    float best = 1e9f;
    bool inside = false;
    for (size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
        const Pt& a = points[i];
        const Pt& b = points[j];
        best = std::min(best, SegmentDistance(x, y, a.x, a.y, b.x, b.y));
        if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x)
            inside = !inside;
    }
    return inside ? -best : best;
}

void Canvas::Rect(float x0, float y0, float x1, float y1, const Rgba& color)
{
    RoundRect(x0, y0, x1, y1, 0.0f, color);
}

void Canvas::RoundRect(float x0, float y0, float x1, float y1, float radius, const Rgba& color)
{
    Shape(x0, y0, x1, y1, color, [=](float x, float y) { return RoundRectDistance(x, y, x0, y0, x1, y1, radius); });
}

void Canvas::RoundRectGradient(float x0, float y0, float x1, float y1, float radius, const Rgba& top, const Rgba& bottom)
{
    ShadedShape(x0, y0, x1, y1, [=](float x, float y) { return RoundRectDistance(x, y, x0, y0, x1, y1, radius); },
        [=](float, float y) { return Mix(top, bottom, std::clamp((y - y0) / std::max(y1 - y0, 1.0f), 0.0f, 1.0f)); });
}

void Canvas::RoundRectOutline(float x0, float y0, float x1, float y1, float radius, float width, const Rgba& color)
{
    Shape(x0 - width, y0 - width, x1 + width, y1 + width, color,
        [=](float x, float y) { return std::fabs(RoundRectDistance(x, y, x0, y0, x1, y1, radius)) - width * 0.5f; });
}

void Canvas::Ellipse(float cx, float cy, float rx, float ry, const Rgba& color)
{
    Shape(cx - rx, cy - ry, cx + rx, cy + ry, color, [=](float x, float y) { return EllipseDistance(x, y, cx, cy, rx, ry); });
}

void Canvas::Ring(float cx, float cy, float r, float width, const Rgba& color)
{
    const float outer = r + width;
    Shape(cx - outer, cy - outer, cx + outer, cy + outer, color,
        [=](float x, float y) { return std::fabs(std::hypot(x - cx, y - cy) - r) - width * 0.5f; });
}

void Canvas::Line(float x0, float y0, float x1, float y1, float width, const Rgba& color)
{
    const float w = width * 0.5f + 1.0f;
    Shape(std::min(x0, x1) - w, std::min(y0, y1) - w, std::max(x0, x1) + w, std::max(y0, y1) + w, color,
        [=](float x, float y) { return SegmentDistance(x, y, x0, y0, x1, y1) - width * 0.5f; });
}

void Canvas::Polygon(const std::vector<Pt>& points, const Rgba& color)
{
    if (points.empty())
        return;
    float x0 = points[0].x, x1 = points[0].x, y0 = points[0].y, y1 = points[0].y;
    for (const Pt& p : points) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    Shape(x0, y0, x1, y1, color, [&points](float x, float y) { return PolygonDistance(x, y, points); });
}

void Canvas::Glow(float cx, float cy, float r, const Rgba& color)
{
    const int x0 = std::max(0, int(cx - r));
    const int y0 = std::max(0, int(cy - r));
    const int x1 = std::min(width_ - 1, int(cx + r) + 1);
    const int y1 = std::min(height_ - 1, int(cy + r) + 1);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const float d = std::hypot(float(x) + 0.5f - cx, float(y) + 0.5f - cy) / r;
            if (d < 1.0f) {
                const float falloff = (1.0f - d) * (1.0f - d);
                Blend(x, y, color, falloff);
            }
        }
}

void Canvas::Grain(float amount, uint32_t seed)
{
    uint32_t state = seed * 2654435761u + 1u;
    for (Rgba& p : pixels_) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        const float n = (float(state & 0xFFFF) / 65535.0f - 0.5f) * amount;
        p.r = std::clamp(p.r + n, 0.0f, 1.0f);
        p.g = std::clamp(p.g + n, 0.0f, 1.0f);
        p.b = std::clamp(p.b + n, 0.0f, 1.0f);
    }
}

namespace {
uint8_t ToByte(float v)
{
    return uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}
} // namespace

std::vector<uint8_t> Canvas::ToRgba8() const
{
    std::vector<uint8_t> out;
    out.reserve(pixels_.size() * 4);
    for (const Rgba& p : pixels_) {
        out.push_back(ToByte(p.r));
        out.push_back(ToByte(p.g));
        out.push_back(ToByte(p.b));
        out.push_back(ToByte(p.a));
    }
    return out;
}

std::vector<uint8_t> Canvas::ToRgb8() const
{
    std::vector<uint8_t> out;
    out.reserve(pixels_.size() * 3);
    for (const Rgba& p : pixels_) {
        // Opaque pictures are seen over black.
        out.push_back(ToByte(p.r * p.a));
        out.push_back(ToByte(p.g * p.a));
        out.push_back(ToByte(p.b * p.a));
    }
    return out;
}

} // namespace QorDemo
