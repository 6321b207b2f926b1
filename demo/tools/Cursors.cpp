#include "Cursors.h"

#include "AssetFiles.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace QorDemo {

namespace {
void Put16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}
uint8_t Byte(float v)
{
    return uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}
} // namespace

bool WriteCursorFile(const std::string& path, const Canvas& picture, int hotSpotX, int hotSpotY, std::string& error)
{
    const int w = picture.Width();
    const int h = picture.Height();
    if (w > 256 || h > 256) {
        error = "a cursor picture is at most 256 pixels on a side";
        return false;
    }
    const uint32_t maskStride = uint32_t(((w + 31) / 32) * 4);
    const uint32_t imageBytes = 40 + uint32_t(w * h * 4) + maskStride * uint32_t(h);
    std::vector<uint8_t> out;
    // The directory: reserved, type 2 (cursor), one entry.
    Put16(out, 0);
    Put16(out, 2);
    Put16(out, 1);
    out.push_back(uint8_t(w == 256 ? 0 : w));
    out.push_back(uint8_t(h == 256 ? 0 : h));
    out.push_back(0); // colour count: more than 256
    out.push_back(0);
    Put16(out, uint32_t(hotSpotX));
    Put16(out, uint32_t(hotSpotY));
    Put32(out, imageBytes);
    Put32(out, 6 + 16);
    // The bitmap header: its height counts the colour rows and the mask rows together.
    Put32(out, 40);
    Put32(out, uint32_t(w));
    Put32(out, uint32_t(h * 2));
    Put16(out, 1);
    Put16(out, 32);
    Put32(out, 0);
    Put32(out, uint32_t(w * h * 4) + maskStride * uint32_t(h));
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, 0);
    // Colour rows bottom-up, BGRA.
    for (int y = h - 1; y >= 0; --y)
        for (int x = 0; x < w; ++x) {
            const Rgba& p = picture.At(x, y);
            out.push_back(Byte(p.b));
            out.push_back(Byte(p.g));
            out.push_back(Byte(p.r));
            out.push_back(Byte(p.a));
        }
    // The mask, bottom-up, one bit per pixel: set where the screen shows through.
    for (int y = h - 1; y >= 0; --y) {
        std::vector<uint8_t> row(maskStride, 0);
        for (int x = 0; x < w; ++x)
            if (picture.At(x, y).a < 0.5f / 255.0f)
                row[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
        out.insert(out.end(), row.begin(), row.end());
    }
    return WriteBytes(path, out.data(), out.size(), error);
}

} // namespace QorDemo
