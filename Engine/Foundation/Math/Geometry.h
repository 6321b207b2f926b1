#pragma once

// The math module: points, colours and rectangles (here), 3x3 placement matrices, the drawing
// transform stack, hit polygons, 1-D noise and the engine's random numbers. Values and pure
// functions serve any thread; the transform stack is the main thread's, and Random is safe from any.

namespace QOR {

// A position or size in design units; in text "%g;%g".
struct Point {
    float x = 0.0f;
    float y = 0.0f;

    friend constexpr Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
    friend constexpr Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
    friend constexpr Point operator*(Point a, float s) { return {a.x * s, a.y * s}; }
    Point& operator+=(Point b)
    {
        x += b.x;
        y += b.y;
        return *this;
    }
    Point& operator-=(Point b)
    {
        x -= b.x;
        y -= b.y;
        return *this;
    }
    friend constexpr bool operator==(Point a, Point b) = default;
};

// Four floats; in text "%g;%g;%g;%g". Most users store two corners (left, top, right, bottom); a
// few (the video rectangle) store x, y, width and height in the same four slots.
struct Rect {
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;

    constexpr float Width() const { return right - left; }
    constexpr float Height() const { return bottom - top; }
    friend constexpr bool operator==(const Rect& a, const Rect& b) = default;
};

// Red, green, blue and alpha in 0..1; in text "%g;%g;%g;%g". A default-made colour is opaque
// black, the same as a property's default colour, so that a forgotten colour still shows.
struct Color {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 1.0f;

    static constexpr Color White() { return {1.0f, 1.0f, 1.0f, 1.0f}; }
    friend constexpr bool operator==(const Color& a, const Color& b) = default;
};

} // namespace QOR
