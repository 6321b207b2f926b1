#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Pictures for the demo game are drawn from shapes on a floating-point canvas: every shape is a signed
// distance (negative inside, in pixels), so its edge is anti-aliased by one pixel of coverage.
namespace QorDemo {

struct Rgba {
    float r = 0, g = 0, b = 0, a = 1;
};

// 0xRRGGBB with an alpha from 0 to 1.
Rgba Hex(uint32_t rgb, float alpha = 1.0f);
Rgba Mix(const Rgba& a, const Rgba& b, float t);

struct Pt {
    float x = 0, y = 0;
};

class Canvas {
public:
    Canvas(int width, int height, Rgba fill = {0, 0, 0, 0});

    int Width() const { return width_; }
    int Height() const { return height_; }
    const Rgba& At(int x, int y) const { return pixels_[size_t(y) * size_t(width_) + size_t(x)]; }

    // Composites `color` over the pixel with the given coverage (0 to 1).
    void Blend(int x, int y, const Rgba& color, float coverage);

    // A shape given by its signed distance, evaluated at pixel centres inside the box.
    void Shape(float x0, float y0, float x1, float y1, const Rgba& color, const std::function<float(float, float)>& distance);
    // The same with a colour that varies over the picture (gradients inside shapes).
    void ShadedShape(float x0, float y0, float x1, float y1, const std::function<float(float, float)>& distance,
        const std::function<Rgba(float, float)>& shade);

    void Fill(const Rgba& color);
    void VerticalGradient(const Rgba& top, const Rgba& bottom);
    void Rect(float x0, float y0, float x1, float y1, const Rgba& color);
    void RoundRect(float x0, float y0, float x1, float y1, float radius, const Rgba& color);
    void RoundRectGradient(float x0, float y0, float x1, float y1, float radius, const Rgba& top, const Rgba& bottom);
    void RoundRectOutline(float x0, float y0, float x1, float y1, float radius, float width, const Rgba& color);
    void Ellipse(float cx, float cy, float rx, float ry, const Rgba& color);
    void Circle(float cx, float cy, float r, const Rgba& color) { Ellipse(cx, cy, r, r, color); }
    void Ring(float cx, float cy, float r, float width, const Rgba& color);
    void Line(float x0, float y0, float x1, float y1, float width, const Rgba& color);
    void Polygon(const std::vector<Pt>& points, const Rgba& color);
    // A soft round light: full colour at the centre, fading to nothing at the radius.
    void Glow(float cx, float cy, float r, const Rgba& color);
    // Fine grain, so that large areas do not band; deterministic for a seed.
    void Grain(float amount, uint32_t seed);

    // 8-bit straight RGBA or RGB, rows top to bottom.
    std::vector<uint8_t> ToRgba8() const;
    std::vector<uint8_t> ToRgb8() const;

private:
    int width_;
    int height_;
    std::vector<Rgba> pixels_;
};

// Signed distances of the shapes the canvas draws, for composing others.
float RoundRectDistance(float x, float y, float x0, float y0, float x1, float y1, float radius);
float EllipseDistance(float x, float y, float cx, float cy, float rx, float ry);
float SegmentDistance(float x, float y, float x0, float y0, float x1, float y1);
float PolygonDistance(float x, float y, const std::vector<Pt>& points);

} // namespace QorDemo
