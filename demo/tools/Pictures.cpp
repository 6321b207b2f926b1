// The demo's pictures: backgrounds of the locations and the close-up, hidden objects, the inventory
// item, the interface, the cursors' drawn forms and the pause overlay.
#include "AssetFiles.h"
#include "DemoAssets.h"
#include "FontRaster.h"

#include <cmath>
#include <vector>

namespace QorDemo {

namespace {
constexpr int W = 1542;
constexpr int H = 1024;
constexpr float kPi = 3.14159265f;

struct Out {
    std::string root; // the data root, ending with "/"
    std::string& error;
    bool Png(const std::string& name, const Canvas& c) { return WritePng(root + name, c, error); }
    bool Jpeg(const std::string& name, const Canvas& c) { return WriteJpeg(root + name, c, 88, error); }
};

uint32_t Hash(uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7feb352d;
    x ^= x >> 15;
    x *= 0x846ca68b;
    x ^= x >> 16;
    return x;
}
float Random01(uint32_t seed)
{
    return float(Hash(seed) & 0xFFFF) / 65535.0f;
}

void Star(Canvas& c, float cx, float cy, float r, float inner, int points, const Rgba& color, float turn = 0.0f)
{
    std::vector<Pt> star;
    for (int i = 0; i < points * 2; ++i) {
        const float a = turn + kPi * float(i) / float(points) - kPi / 2;
        const float radius = i % 2 ? inner : r;
        star.push_back({cx + radius * std::cos(a), cy + radius * std::sin(a)});
    }
    c.Polygon(star, color);
}

void Manor(Canvas& c, float x, float ground, float scale, const Rgba& wall, const Rgba& window)
{
    const float s = scale;
    c.Rect(x, ground - 300 * s, x + 520 * s, ground, wall);
    c.Polygon({{x - 20 * s, ground - 300 * s}, {x + 260 * s, ground - 470 * s}, {x + 540 * s, ground - 300 * s}}, wall);
    c.Rect(x + 390 * s, ground - 520 * s, x + 440 * s, ground - 380 * s, wall); // chimney
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 4; ++col) {
            if (row == 1 && (col == 1 || col == 2))
                continue;
            const float wx = x + 50 * s + col * 120 * s;
            const float wy = ground - 270 * s + row * 140 * s;
            c.RoundRect(wx, wy, wx + 60 * s, wy + 80 * s, 6 * s, window);
            c.Glow(wx + 30 * s, wy + 40 * s, 70 * s, Rgba{window.r, window.g, window.b, 0.25f});
        }
}

bool Backgrounds(Out& out, FontFace& serif)
{
    {
        // Main menu: the manor at night under the title.
        Canvas c(W, H);
        c.VerticalGradient(Hex(0x0b1030), Hex(0x2b2450));
        for (int i = 0; i < 140; ++i)
            c.Circle(Random01(i) * W, Random01(i + 999) * H * 0.6f, 1.0f + 1.5f * Random01(i + 77), Hex(0xffffff, 0.4f + 0.5f * Random01(i + 5)));
        c.Glow(1220, 190, 240, Hex(0xfff3c0, 0.35f));
        c.Circle(1220, 190, 70, Hex(0xfff6d8));
        c.Ellipse(380, 1080, 900, 300, Hex(0x141a2a));
        c.Ellipse(1250, 1100, 800, 330, Hex(0x10152a));
        Manor(c, 520, 880, 1.0f, Hex(0x1a1a2a), Hex(0xffc766));
        c.Rect(0, 880, W, H, Hex(0x0d1120));
        serif.DrawCentered(c, W / 2.0f + 4, 174, "Lantern Manor", 110, Hex(0x000000, 0.6f));
        serif.DrawCentered(c, W / 2.0f, 170, "Lantern Manor", 110, Hex(0xf4d58d));
        c.Grain(0.02f, 1);
        if (!out.Jpeg("images/menu/background.jpg", c))
            return false;
    }
    {
        // Logos: the engine's name on black; the video plays over it.
        Canvas c(W, H, Hex(0x000000));
        c.Glow(W / 2.0f, H / 2.0f, 520, Hex(0x3050a0, 0.5f));
        c.Ring(W / 2.0f, H / 2.0f - 20, 150, 26, Hex(0xe8eefc));
        c.Line(W / 2.0f + 60, H / 2.0f + 60, W / 2.0f + 150, H / 2.0f + 150, 28, Hex(0xe8eefc));
        serif.DrawCentered(c, W / 2.0f, H / 2.0f + 260, "QOR", 96, Hex(0xe8eefc));
        if (!out.Jpeg("images/logos/background.jpg", c))
            return false;
    }
    {
        // Garden: dusk, the manor's door on the right, a path and the hedges.
        Canvas c(W, H);
        c.VerticalGradient(Hex(0x27305e), Hex(0xe49a6b));
        c.Glow(300, 620, 500, Hex(0xffd29a, 0.4f));
        c.Ellipse(400, 980, 900, 330, Hex(0x2d4a35));
        c.Ellipse(1300, 1010, 700, 360, Hex(0x27412f));
        Manor(c, 860, 780, 1.05f, Hex(0x4a3b45), Hex(0xffd27a));
        // The door of the manor (the link to the hall).
        c.RoundRect(1090, 610, 1230, 780, 40, Hex(0x2a1a14));
        c.Circle(1205, 700, 7, Hex(0xd9b25c));
        c.Rect(0, 780, W, H, Hex(0x35573c));
        c.Polygon({{1100, 780}, {1220, 780}, {1000, H}, {700, H}}, Hex(0xb79a72));
        for (int i = 0; i < 9; ++i)
            c.Ellipse(60.0f + i * 105.0f, 820.0f + 18.0f * std::sin(float(i)), 80, 60, Hex(0x1e3b26));
        for (int i = 0; i < 300; ++i)
            c.Line(Random01(i * 3) * W, 1024, Random01(i * 3) * W + 6, 1024 - 20 - 40 * Random01(i * 3 + 1), 2, Hex(0x244a2c, 0.8f));
        c.Grain(0.02f, 2);
        if (!out.Jpeg("images/garden/background.jpg", c))
            return false;
    }
    {
        // Hall: panelled walls, the library doorway on the left, the desk on the right. The way back to
        // the garden is a sign of its own (images/ui/sign.png), clear of the inventory bar.
        Canvas c(W, H);
        c.VerticalGradient(Hex(0x6b4a36), Hex(0x3a2618));
        for (int i = 0; i < 7; ++i)
            c.RoundRect(40.0f + i * 215.0f, 560, 220.0f + i * 215.0f, 760, 6, Hex(0x4d3322));
        c.Rect(0, 780, W, H, Hex(0x2b1b12));
        for (int i = 0; i < 12; ++i)
            c.Line(0, 800.0f + i * 20.0f, W, 800.0f + i * 20.0f, 2, Hex(0x3a2618, 0.6f));
        // The library doorway: dark and warm when the door has gone.
        c.RoundRect(180, 300, 420, 780, 110, Hex(0x140c08));
        c.Glow(300, 560, 220, Hex(0xffb050, 0.35f));
        // A portrait.
        c.RoundRect(660, 180, 880, 460, 8, Hex(0xb58a3c));
        c.Rect(680, 200, 860, 440, Hex(0x2e3b52));
        c.Ellipse(770, 300, 50, 62, Hex(0xd9b08c));
        c.Ellipse(770, 430, 90, 70, Hex(0x5a2b2b));
        // The desk.
        c.Rect(1120, 600, 1460, 640, Hex(0x5c3820));
        c.Rect(1140, 640, 1180, 800, Hex(0x4a2c18));
        c.Rect(1400, 640, 1440, 800, Hex(0x4a2c18));
        c.Rect(1190, 645, 1390, 700, Hex(0x53321c));
        c.Rect(1250, 560, 1330, 600, Hex(0xe9e0c8));
        c.Grain(0.02f, 3);
        if (!out.Jpeg("images/hall/background.jpg", c))
            return false;
    }
    {
        // Library: shelves of books, a window and a reading table.
        Canvas c(W, H);
        c.VerticalGradient(Hex(0x3b2a22), Hex(0x1c130e));
        c.RoundRect(620, 120, 920, 520, 140, Hex(0x7fa4c8));
        c.Rect(765, 120, 775, 520, Hex(0x3b2a22));
        c.Rect(620, 320, 920, 330, Hex(0x3b2a22));
        for (int side = 0; side < 2; ++side) {
            const float x0 = side ? 1000.0f : 60.0f;
            c.Rect(x0, 100, x0 + 480, 800, Hex(0x4a2f1e));
            for (int shelf = 0; shelf < 5; ++shelf) {
                const float y = 120.0f + shelf * 135.0f;
                c.Rect(x0, y + 118, x0 + 480, y + 134, Hex(0x2c1a10));
                float x = x0 + 10;
                uint32_t seed = uint32_t(side * 1000 + shelf * 50);
                while (x < x0 + 460) {
                    const float w = 16.0f + 22.0f * Random01(seed++);
                    const float h = 80.0f + 34.0f * Random01(seed++);
                    const Rgba colour = Mix(Hex(0x7a2a2a), Hex(0x2a4a6a), Random01(seed++));
                    c.Rect(x, y + 118 - h, std::min(x + w, x0 + 470), y + 118, Mix(colour, Hex(0x3a5a2a), Random01(seed++) * 0.5f));
                    x += w + 2;
                }
            }
        }
        c.Rect(0, 800, W, H, Hex(0x2a1a10));
        c.Ellipse(771, 930, 520, 80, Hex(0x6a2630));
        c.Rect(500, 700, 1040, 730, Hex(0x5c3820));
        c.Rect(530, 730, 560, 880, Hex(0x4a2c18));
        c.Rect(980, 730, 1010, 880, Hex(0x4a2c18));
        c.Polygon({{771, 990}, {731, 950}, {811, 950}}, Hex(0xf0e0c0, 0.8f));
        c.Grain(0.02f, 4);
        if (!out.Jpeg("images/library/background.jpg", c))
            return false;
    }
    {
        // Close-up of the desk: wood grain, a letter, the inkwell; the key lies on top as an object.
        Canvas c(W, H);
        c.VerticalGradient(Hex(0x6e4426), Hex(0x4a2c18));
        for (int i = 0; i < 60; ++i) {
            const float y = float(i) * 17.0f + 8.0f * std::sin(float(i) * 0.7f);
            c.Line(0, y, W, y + 30.0f * std::sin(float(i)), 3, Hex(0x3d2414, 0.35f));
        }
        c.RoundRect(200, 220, 700, 860, 6, Hex(0xefe6d0));
        for (int i = 0; i < 14; ++i)
            c.Line(250, 300.0f + i * 38.0f, 650.0f - 60.0f * Random01(i), 300.0f + i * 38.0f, 3, Hex(0x4a4a6a, 0.6f));
        c.Ellipse(1150, 330, 110, 110, Hex(0x1a1a22));
        c.Ellipse(1150, 310, 80, 40, Hex(0x2e2e3a));
        c.Line(1180, 300, 1360, 90, 8, Hex(0xe8e0d0));
        c.Rect(0, 940, W, H, Hex(0x000000, 0.35f));
        c.Grain(0.02f, 5);
        if (!out.Jpeg("images/desk/background.jpg", c))
            return false;
    }
    return true;
}

bool HiddenObjects(Out& out)
{
    {
        Canvas c(120, 90);
        c.RoundRect(6, 10, 114, 84, 6, Hex(0x8a2c2c));
        c.Rect(6, 10, 26, 84, Hex(0x5a1a1a));
        c.Rect(30, 22, 100, 30, Hex(0xe0c070));
        c.Rect(30, 64, 100, 70, Hex(0xe0c070));
        if (!out.Png("images/library/book.png", c))
            return false;
    }
    {
        Canvas c(60, 150);
        c.Glow(30, 30, 30, Hex(0xffd070, 0.8f));
        c.Polygon({{30, 8}, {40, 34}, {30, 46}, {20, 34}}, Hex(0xffb030));
        c.Ellipse(30, 36, 5, 9, Hex(0xfff2c0));
        c.Line(30, 44, 30, 56, 2, Hex(0x222222));
        c.RoundRect(16, 54, 44, 140, 4, Hex(0xf2ecd8));
        c.Ellipse(30, 140, 26, 8, Hex(0xb0903a));
        if (!out.Png("images/library/candle.png", c))
            return false;
    }
    {
        Canvas c(140, 70);
        c.Shape(0, 0, 140, 70, Hex(0xf4f0ff), [](float x, float y) {
            return EllipseDistance(x, y, 78, 30, 56, 16) + 3.0f * std::sin(x * 0.5f) * (x > 40 ? 0.5f : 0.0f);
        });
        c.Line(8, 60, 132, 24, 3, Hex(0x9a90b0));
        if (!out.Png("images/library/feather.png", c))
            return false;
    }
    {
        Canvas c(80, 120);
        c.Rect(6, 4, 74, 14, Hex(0x6a4020));
        c.Rect(6, 106, 74, 116, Hex(0x6a4020));
        c.Polygon({{14, 14}, {66, 14}, {44, 60}, {66, 106}, {14, 106}, {36, 60}}, Hex(0xcfe6f0, 0.7f));
        c.Polygon({{24, 90}, {56, 90}, {62, 106}, {18, 106}}, Hex(0xe0c080));
        c.Polygon({{30, 30}, {50, 30}, {40, 50}}, Hex(0xe0c080));
        if (!out.Png("images/library/hourglass.png", c))
            return false;
    }
    {
        Canvas c(120, 90);
        c.Ellipse(60, 80, 56, 9, Hex(0xdfe6ee));
        c.Ring(98, 40, 14, 7, Hex(0xeef2f6));
        c.Shape(10, 20, 104, 80, Hex(0xeef2f6), [](float x, float y) {
            return std::max(EllipseDistance(x, y, 56, 30, 46, 46), 30.0f - y);
        });
        c.Ellipse(56, 32, 44, 8, Hex(0x7a4a2a));
        c.Line(30, 52, 80, 52, 4, Hex(0x4a7ac0));
        if (!out.Png("images/library/teacup.png", c))
            return false;
    }
    return true;
}

void KeyShape(Canvas& c, float s)
{
    const Rgba gold = Hex(0xe2b84a);
    c.Ring(22 * s, 32 * s, 14 * s, 8 * s, gold);
    c.Line(36 * s, 32 * s, 112 * s, 32 * s, 8 * s, gold);
    c.Rect(92 * s, 32 * s, 100 * s, 50 * s, gold);
    c.Rect(104 * s, 32 * s, 112 * s, 46 * s, gold);
}

bool ItemsAndProps(Out& out)
{
    {
        Canvas c(120, 64);
        KeyShape(c, 1.0f);
        if (!out.Png("images/desk/key.png", c))
            return false;
    }
    {
        Canvas c(64, 64);
        c.Glow(32, 32, 32, Hex(0xfff0b0, 0.5f));
        Canvas key(120, 64);
        KeyShape(key, 1.0f);
        // The inventory icon: the same key, smaller and turned up a little.
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                const float u = (float(x) - 32.0f) * 1.7f;
                const float v = (float(y) - 32.0f) * 1.7f;
                const float a = -0.5f;
                const int sx = int(60.0f + u * std::cos(a) - v * std::sin(a));
                const int sy = int(32.0f + u * std::sin(a) + v * std::cos(a));
                if (sx >= 0 && sy >= 0 && sx < 120 && sy < 64)
                    c.Blend(x, y, key.At(sx, sy), 1.0f);
            }
        if (!out.Png("images/items/key.png", c))
            return false;
    }
    {
        // The hanging lamp of the hall; its pivot is the top of the chain.
        Canvas c(120, 260);
        c.Line(60, 0, 60, 150, 4, Hex(0x2a2a2a));
        c.Glow(60, 200, 60, Hex(0xffd070, 0.6f));
        c.Polygon({{30, 150}, {90, 150}, {100, 230}, {20, 230}}, Hex(0x3a3a3a, 0.9f));
        c.RoundRect(36, 160, 84, 224, 6, Hex(0xffe0a0, 0.9f));
        if (!out.Png("images/hall/lamp.png", c))
            return false;
    }
    {
        Canvas c(240, 480);
        c.RoundRect(0, 0, 240, 480, 120, Hex(0x5a341c));
        for (int i = 1; i < 5; ++i)
            c.Line(48.0f * i, 20, 48.0f * i, 480, 3, Hex(0x3a2010));
        c.Rect(0, 200, 240, 216, Hex(0x2a2a2a));
        c.Rect(0, 380, 240, 396, Hex(0x2a2a2a));
        c.Circle(200, 300, 12, Hex(0xd9b25c));
        c.RoundRect(192, 316, 208, 340, 4, Hex(0x1a1a1a));
        if (!out.Png("images/hall/library_door.png", c))
            return false;
    }
    {
        Canvas c(32, 32);
        c.Glow(16, 16, 16, Hex(0xe6ff9a));
        c.Circle(16, 16, 3, Hex(0xffffff));
        if (!out.Png("images/garden/firefly.png", c))
            return false;
    }
    return true;
}

bool Interface(Out& out, FontFace& sans)
{
    {
        Canvas c(320, 72);
        c.RoundRectGradient(2, 2, 318, 70, 18, Hex(0x5a4a7a), Hex(0x2c2240));
        c.RoundRectOutline(3, 3, 317, 69, 17, 2, Hex(0xd9c08a));
        if (!out.Png("images/ui/button.png", c))
            return false;
        Canvas hover(320, 72);
        hover.RoundRectGradient(2, 2, 318, 70, 18, Hex(0x7a66a6), Hex(0x40325c));
        hover.RoundRectOutline(3, 3, 317, 69, 17, 3, Hex(0xffe6a8));
        if (!out.Png("images/ui/button_hover.png", hover))
            return false;
    }
    {
        // The panel of the profiles and the options: opaque and tall enough to hide the whole menu
        // behind it (its player line at the top to its last button), over a veil that dims the rest.
        Canvas c(640, 700);
        c.RoundRect(8, 8, 632, 692, 30, Hex(0x000000, 0.4f));
        c.RoundRectGradient(0, 0, 624, 684, 30, Hex(0x2e2642), Hex(0x1a1528));
        c.RoundRectOutline(6, 6, 618, 678, 26, 3, Hex(0xd9c08a));
        if (!out.Png("images/ui/panel.png", c))
            return false;
        // Stretched over the whole design by its frame's scale: one colour needs no more pixels.
        Canvas veil(16, 16, Hex(0x05030a, 0.7f));
        if (!out.Png("images/ui/veil.png", veil))
            return false;
    }
    {
        // Behind the messages: they stay readable over bright paper and dark walls alike.
        Canvas c(800, 56);
        c.RoundRect(0, 0, 800, 56, 18, Hex(0x1a1528, 0.82f));
        c.RoundRectOutline(2, 2, 798, 54, 16, 2, Hex(0xd9c08a, 0.8f));
        if (!out.Png("images/ui/message.png", c))
            return false;
    }
    {
        // The sign of a way back: a plate with an arrow to the left, its words a label over it.
        Canvas c(300, 84);
        c.RoundRect(0, 0, 300, 84, 20, Hex(0x1a1528, 0.85f));
        c.RoundRectOutline(3, 3, 297, 81, 17, 3, Hex(0xd9c08a));
        c.Polygon({{22, 42}, {52, 18}, {52, 32}, {74, 32}, {74, 52}, {52, 52}, {52, 66}}, Hex(0xf0e0c0));
        if (!out.Png("images/ui/sign.png", c))
            return false;
    }
    {
        Canvas c(W, 130);
        c.VerticalGradient(Hex(0x1a1528, 0.0f), Hex(0x1a1528, 0.92f));
        c.RoundRect(300, 24, W - 300, 126, 20, Hex(0x2e2642, 0.95f));
        c.RoundRectOutline(302, 26, W - 302, 124, 18, 2, Hex(0xd9c08a));
        for (int i = 0; i < 8; ++i)
            c.RoundRect(330.0f + i * 112.0f, 36, 420.0f + i * 112.0f, 114, 12, Hex(0x000000, 0.3f));
        if (!out.Png("images/ui/inventory_bar.png", c))
            return false;
    }
    {
        Canvas c(120, 120);
        c.Circle(60, 60, 56, Hex(0x2e2642));
        c.Ring(60, 60, 52, 5, Hex(0xd9c08a));
        c.Glow(60, 52, 40, Hex(0xfff0a0, 0.6f));
        c.Circle(60, 50, 22, Hex(0xffe680));
        c.Rect(50, 70, 70, 86, Hex(0xb0b0b0));
        if (!out.Png("images/ui/hint.png", c))
            return false;
    }
    {
        Canvas c(100, 100);
        c.Circle(50, 50, 46, Hex(0x2e2642));
        c.Ring(50, 50, 42, 5, Hex(0xd9c08a));
        for (int i = 0; i < 3; ++i)
            c.Line(30, 36.0f + i * 14.0f, 70, 36.0f + i * 14.0f, 6, Hex(0xf0e0c0));
        if (!out.Png("images/ui/menu.png", c))
            return false;
    }
    {
        Canvas c(80, 80);
        c.Circle(40, 40, 36, Hex(0x5a2030));
        c.Ring(40, 40, 33, 4, Hex(0xd9c08a));
        c.Line(27, 27, 53, 53, 7, Hex(0xf0e0c0));
        c.Line(53, 27, 27, 53, 7, Hex(0xf0e0c0));
        if (!out.Png("images/ui/close.png", c))
            return false;
    }
    {
        Canvas c(128, 128);
        c.Glow(64, 64, 64, Hex(0xffffff, 0.5f));
        Star(c, 64, 64, 60, 8, 4, Hex(0xffffff, 0.95f));
        Star(c, 64, 64, 30, 5, 4, Hex(0xfff6c0), kPi / 4);
        if (!out.Png("images/ui/glint.png", c))
            return false;
    }
    {
        Canvas c(24, 24);
        c.Glow(12, 12, 12, Hex(0xffffff));
        Star(c, 12, 12, 11, 2, 4, Hex(0xfffbe0));
        if (!out.Png("images/ui/sparkle.png", c))
            return false;
    }
    {
        Canvas c(200, 200);
        c.Ring(100, 100, 80, 10, Hex(0xfff0a0, 0.9f));
        c.Ring(100, 100, 90, 6, Hex(0xfff0a0, 0.4f));
        if (!out.Png("images/ui/hint_marker.png", c))
            return false;
    }
    {
        Canvas c(560, 110);
        c.RoundRectGradient(0, 0, 560, 110, 24, Hex(0x3a2f5a, 0.96f), Hex(0x1f1830, 0.96f));
        c.RoundRectOutline(4, 4, 556, 106, 20, 3, Hex(0xf4d58d));
        Star(c, 60, 55, 34, 14, 5, Hex(0xf4d58d));
        if (!out.Png("images/ui/achievement.png", c))
            return false;
    }
    {
        Canvas c(360, 420);
        c.RoundRect(0, 0, 360, 420, 24, Hex(0x1a1528, 0.85f));
        c.RoundRectOutline(3, 3, 357, 417, 22, 2, Hex(0xd9c08a));
        if (!out.Png("images/ui/tasks.png", c))
            return false;
    }
    {
        // The loading screen behind the progress: used by the engine before any scene shows.
        Canvas c(W, H);
        c.VerticalGradient(Hex(0x0b1030), Hex(0x1a1528));
        c.Glow(W / 2.0f, H / 2.0f, 420, Hex(0x3050a0, 0.35f));
        sans.DrawCentered(c, W / 2.0f, H / 2.0f, "Lantern Manor", 72, Hex(0xf4d58d));
        for (int i = 0; i < 3; ++i)
            c.Circle(W / 2.0f - 40 + 40.0f * i, H / 2.0f + 90, 10, Hex(0xf4d58d, 0.4f + 0.3f * i));
        if (!WritePng(out.root + "../data/loading.png", c, out.error))
            return false;
    }
    return true;
}

} // namespace

// Drawn cursors, shared with the hardware cursor files.
Canvas CursorPicture(const std::string& name)
{
    Canvas c(32, 32);
    if (name == "hand_cursor") {
        const Rgba skin = Hex(0xffffff);
        const Rgba edge = Hex(0x101010);
        c.RoundRect(9, 13, 27, 30, 5, edge);
        c.RoundRect(11, 1, 17, 20, 3, edge);
        c.RoundRect(10, 15, 26, 29, 4, skin);
        c.RoundRect(12, 2, 16, 19, 2, skin);
        for (int i = 0; i < 3; ++i)
            c.Line(17.0f + i * 3.0f, 15, 17.0f + i * 3.0f, 20, 1, edge);
    } else if (name == "look_cursor") {
        c.Ring(13, 13, 9, 3, Hex(0x101010));
        c.Ring(13, 13, 9, 1.5f, Hex(0xf4d58d));
        c.Circle(13, 13, 7, Hex(0xbfe0ff, 0.35f));
        c.Line(20, 20, 29, 29, 5, Hex(0x101010));
        c.Line(20, 20, 28, 28, 3, Hex(0xb08040));
    } else {
        const std::vector<Pt> arrow = {{1, 1}, {1, 24}, {7, 18}, {11, 28}, {15, 26}, {11, 17}, {19, 17}};
        c.Polygon(arrow, Hex(0x101010));
        c.Polygon({{2.5f, 4}, {2.5f, 21}, {7.5f, 16}, {11.5f, 25.5f}, {13.5f, 24.5f}, {9.5f, 15.5f}, {15.5f, 15.5f}}, Hex(0xffffff));
    }
    return c;
}

bool GeneratePictures(const std::string& work, std::string& error)
{
    FontFace serif;
    FontFace sans;
    if (!serif.Open(SerifFontPath(), error) || !sans.Open(DefaultFontPath(), error))
        return false;
    Out out{work + "/" + kDataRootFolder + "/", error};
    if (!Backgrounds(out, serif) || !HiddenObjects(out) || !ItemsAndProps(out) || !Interface(out, sans))
        return false;
    for (const char* name : {"default_cursor", "hand_cursor", "look_cursor"})
        if (!out.Png(std::string("images/cursors/") + name + ".png", CursorPicture(name)))
            return false;
    return true;
}

bool GenerateOverlayPictures(const std::string& work, std::string& error)
{
    FontFace sans;
    if (!sans.Open(DefaultFontPath(), error))
        return false;
    {
        // The veil: white, tinted black by the overlay.
        Canvas c(64, 64, Hex(0xffffff));
        if (!WriteJpeg(work + "/data/white.jpg", c, 95, error))
            return false;
    }
    struct Language {
        std::string folder;
        const char* title;
        const char* buttons[3]; // bottom (main menu), middle (options), top (resume)
    };
    const Language languages[] = {
        {work + "/data/", "Paused", {"Main menu", "Options", "Resume"}},
        {work + "/DataLocal/de/", "Pause", {"Hauptmen\xC3\xBC", "Optionen", "Weiter"}},
    };
    for (const Language& language : languages) {
        Canvas bg(520, 460);
        bg.RoundRect(6, 6, 520, 460, 30, Hex(0x000000, 0.45f));
        bg.RoundRectGradient(0, 0, 510, 450, 30, Hex(0x2e2642), Hex(0x1a1528));
        bg.RoundRectOutline(6, 6, 504, 444, 26, 3, Hex(0xd9c08a));
        sans.DrawCentered(bg, 255, 52, language.title, 36, Hex(0xf4d58d));
        if (!WritePng(language.folder + "ps_bg.png", bg, error))
            return false;
        for (int b = 0; b < 3; ++b)
            for (int s = 0; s < 2; ++s) {
                Canvas button(340, 72);
                button.RoundRectGradient(2, 2, 338, 70, 18, s ? Hex(0x7a66a6) : Hex(0x5a4a7a), s ? Hex(0x40325c) : Hex(0x2c2240));
                button.RoundRectOutline(3, 3, 337, 69, 17, s ? 3.0f : 2.0f, s ? Hex(0xffe6a8) : Hex(0xd9c08a));
                sans.DrawCentered(button, 170, 36, language.buttons[b], 28, s ? Hex(0xffffff) : Hex(0xf0e0c0));
                if (!WritePng(language.folder + "ps_button" + std::to_string(b) + std::to_string(s) + ".png", button, error))
                    return false;
            }
    }
    return true;
}

} // namespace QorDemo
