#pragma once

// ".cur" files made by the tests: a directory of entries, each a bitmap (colour rows, then the 1-bit
// transparency mask, both bottom-up) or PNG bytes.

#include <png.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <utility>
#include <vector>

namespace QOR::CursorTest {

using Bytes = std::vector<uint8_t>;

struct Rgba {
    uint8_t r, g, b, a;
    bool operator==(const Rgba&) const = default;
    bool operator<(const Rgba& o) const { return Key() < o.Key(); }
    uint32_t Key() const { return uint32_t(r) << 24 | uint32_t(g) << 16 | uint32_t(b) << 8 | a; }
};

// A picture as the test wants to see it, top row first.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<Rgba> pixels;
    const Rgba& At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

inline void Put16(Bytes& out, uint32_t value)
{
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

inline void Put32(Bytes& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

struct BitmapOptions {
    uint32_t headerSize = 40;
    int32_t heightField = 0; // 0: twice the height
    uint16_t planes = 1;
    uint32_t compression = 0;
    uint32_t coloursUsed = 0; // written as given; the palette always has every colour used
    bool withMask = true;
    // Pixels whose mask bit is set over a colour: the screen is inverted there.
    std::vector<std::pair<int, int>> inverted;

    // One change each, for tables of damaged files.
    BitmapOptions Header(uint32_t size) const { BitmapOptions o = *this; o.headerSize = size; return o; }
    BitmapOptions HeightField(int32_t value) const { BitmapOptions o = *this; o.heightField = value; return o; }
    BitmapOptions Planes(uint16_t value) const { BitmapOptions o = *this; o.planes = value; return o; }
    BitmapOptions Compression(uint32_t value) const { BitmapOptions o = *this; o.compression = value; return o; }
    BitmapOptions ColoursUsed(uint32_t value) const { BitmapOptions o = *this; o.coloursUsed = value; return o; }
    BitmapOptions WithoutMask() const { BitmapOptions o = *this; o.withMask = false; return o; }
    BitmapOptions Inverted(std::vector<std::pair<int, int>> pixels) const { BitmapOptions o = *this; o.inverted = std::move(pixels); return o; }
};

// Encodes the picture at the given depth. Transparent pixels (alpha 0) get mask 1 over black; the
// other pixels keep their colour with mask 0, except at 32 bits with alpha, where the alpha channel
// itself holds the transparency and the mask is all 0.
inline Bytes EncodeBitmap(const Picture& picture, int bits, bool keepAlpha = false, const BitmapOptions& options = {})
{
    const int w = picture.width, h = picture.height;
    std::map<Rgba, uint32_t> palette;
    if (bits <= 8) {
        for (const Rgba& p : picture.pixels) {
            Rgba colour{p.r, p.g, p.b, 0};
            if (p.a == 0)
                colour = Rgba{0, 0, 0, 0};
            palette.emplace(colour, 0);
        }
        uint32_t index = 0;
        for (auto& [colour, slot] : palette)
            slot = index++;
        if (palette.size() > (1u << bits))
            std::abort();
    }
    Bytes out;
    Put32(out, options.headerSize);
    Put32(out, uint32_t(w));
    Put32(out, uint32_t(options.heightField != 0 ? options.heightField : 2 * h));
    Put16(out, options.planes);
    Put16(out, uint32_t(bits));
    Put32(out, options.compression);
    for (int i = 0; i < 5; ++i)
        Put32(out, i == 3 ? options.coloursUsed : 0);
    out.resize(options.headerSize, 0);
    if (bits <= 8) {
        const size_t entries = options.coloursUsed != 0 ? options.coloursUsed : (size_t(1) << bits);
        Bytes table(entries * 4, 0);
        for (auto& [colour, slot] : palette) {
            table[slot * 4] = colour.b;
            table[slot * 4 + 1] = colour.g;
            table[slot * 4 + 2] = colour.r;
        }
        out.insert(out.end(), table.begin(), table.end());
    }
    const size_t colourStride = (size_t(w) * bits + 31) / 32 * 4;
    const size_t maskStride = (size_t(w) + 31) / 32 * 4;
    for (int y = h - 1; y >= 0; --y) {
        Bytes row(colourStride, 0);
        for (int x = 0; x < w; ++x) {
            const Rgba& p = picture.At(x, y);
            const Rgba colour = p.a == 0 && !keepAlpha ? Rgba{0, 0, 0, 0} : p;
            if (bits <= 8) {
                const uint32_t index = palette.at(Rgba{colour.r, colour.g, colour.b, 0});
                const size_t bit = size_t(x) * bits;
                row[bit / 8] |= uint8_t(index << (8 - bits - bit % 8));
            } else {
                uint8_t* at = row.data() + size_t(x) * (bits / 8);
                at[0] = colour.b;
                at[1] = colour.g;
                at[2] = colour.r;
                if (bits == 32)
                    at[3] = keepAlpha ? colour.a : 0;
            }
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    if (options.withMask) {
        for (int y = h - 1; y >= 0; --y) {
            Bytes row(maskStride, 0);
            for (int x = 0; x < w; ++x) {
                bool set = !keepAlpha && picture.At(x, y).a == 0;
                for (auto [ix, iy] : options.inverted)
                    set = set || (ix == x && iy == y);
                if (set)
                    row[size_t(x) / 8] |= uint8_t(0x80 >> (x % 8));
            }
            out.insert(out.end(), row.begin(), row.end());
        }
    }
    return out;
}

inline Bytes EncodePng(const Picture& picture)
{
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = uint32_t(picture.width);
    png.height = uint32_t(picture.height);
    png.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    if (!png_image_write_get_memory_size(png, size, 0, picture.pixels.data(), 0, nullptr))
        std::abort();
    Bytes out(size);
    if (!png_image_write_to_memory(&png, out.data(), &size, 0, picture.pixels.data(), 0, nullptr))
        std::abort();
    out.resize(size);
    return out;
}

struct CursorEntry {
    Bytes image;
    uint8_t width = 0; // as the directory says it (0 stands for 256)
    uint8_t height = 0;
    uint16_t hotSpotX = 0;
    uint16_t hotSpotY = 0;
};

// The directory (type 2), then each entry's bytes in order.
inline Bytes MakeCursorFile(const std::vector<CursorEntry>& entries, uint16_t type = 2)
{
    Bytes out;
    Put16(out, 0);
    Put16(out, type);
    Put16(out, uint32_t(entries.size()));
    uint32_t offset = uint32_t(6 + 16 * entries.size());
    for (const CursorEntry& entry : entries) {
        out.push_back(entry.width);
        out.push_back(entry.height);
        out.push_back(0);
        out.push_back(0);
        Put16(out, entry.hotSpotX);
        Put16(out, entry.hotSpotY);
        Put32(out, uint32_t(entry.image.size()));
        Put32(out, offset);
        offset += uint32_t(entry.image.size());
    }
    for (const CursorEntry& entry : entries)
        out.insert(out.end(), entry.image.begin(), entry.image.end());
    return out;
}

// A 5 x 3 picture (odd width, so rows are padded): a transparent corner and distinct colours.
inline Picture SamplePicture(int colours = 256)
{
    Picture picture;
    picture.width = 5;
    picture.height = 3;
    const Rgba few[] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {0, 0, 0, 0}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            Rgba p;
            if (x == 0 && y == 0)
                p = {0, 0, 0, 0};
            else if (colours <= 2)
                p = (x + y) % 2 ? Rgba{255, 255, 255, 255} : Rgba{0, 0, 0, 0};
            else if (colours <= 16)
                p = few[(x + 2 * y) % 3];
            else
                p = Rgba{uint8_t(40 * x + 10), uint8_t(70 * y + 5), uint8_t(17 * (x + y) + 1), 255};
            picture.pixels.push_back(p);
        }
    return picture;
}

inline Picture SolidPicture(int side, Rgba colour)
{
    Picture picture;
    picture.width = picture.height = side;
    picture.pixels.assign(size_t(side) * side, colour);
    return picture;
}

} // namespace QOR::CursorTest
