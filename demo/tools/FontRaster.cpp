#include "FontRaster.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

namespace QorDemo {

std::u32string DecodeUtf8(const std::string& text)
{
    std::u32string out;
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        char32_t code = 0xFFFD;
        size_t length = 1;
        if (c < 0x80)
            code = c;
        else if ((c & 0xE0) == 0xC0)
            length = 2, code = c & 0x1F;
        else if ((c & 0xF0) == 0xE0)
            length = 3, code = c & 0x0F;
        else if ((c & 0xF8) == 0xF0)
            length = 4, code = c & 0x07;
        if (length > 1) {
            if (i + length > text.size()) {
                out.push_back(0xFFFD);
                break;
            }
            for (size_t k = 1; k < length; ++k)
                code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        out.push_back(code);
        i += length;
    }
    return out;
}

std::u32string DemoFontCharacters()
{
    std::u32string chars;
    for (char32_t c = 32; c < 127; ++c)
        chars.push_back(c);
    for (char32_t c = 0xA0; c <= 0xFF; ++c)
        chars.push_back(c);
    for (char32_t c : {U'\u2013', U'\u2014', U'\u2018', U'\u2019', U'\u201C', U'\u201D', U'\u201E', U'\u2026', U'\u20AC'})
        chars.push_back(c);
    return chars;
}

namespace {
FT_Face Face(void* face)
{
    return static_cast<FT_Face>(face);
}
} // namespace

FontFace::~FontFace()
{
    if (face_)
        FT_Done_Face(Face(face_));
    if (library_)
        FT_Done_FreeType(static_cast<FT_Library>(library_));
}

bool FontFace::Open(const std::string& path, std::string& error)
{
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        error = "cannot start FreeType";
        return false;
    }
    library_ = library;
    FT_Face face = nullptr;
    if (FT_New_Face(library, path.c_str(), 0, &face) != 0) {
        error = "cannot open the font " + path + " (is fonts-dejavu-core installed?)";
        return false;
    }
    face_ = face;
    path_ = path;
    return true;
}

bool FontFace::SetSize(int pixelSize)
{
    return face_ && FT_Set_Pixel_Sizes(Face(face_), 0, FT_UInt(pixelSize)) == 0;
}

namespace {
float KerningOf(FT_Face face, FT_UInt left, FT_UInt right)
{
    if (!FT_HAS_KERNING(face) || !left || !right)
        return 0.0f;
    FT_Vector delta{};
    if (FT_Get_Kerning(face, left, right, FT_KERNING_DEFAULT, &delta) != 0)
        return 0.0f;
    return float(delta.x) / 64.0f;
}
} // namespace

float FontFace::Measure(const std::string& text, int pixelSize)
{
    if (!SetSize(pixelSize))
        return 0.0f;
    FT_Face face = Face(face_);
    float pen = 0.0f;
    FT_UInt previous = 0;
    for (char32_t c : DecodeUtf8(text)) {
        const FT_UInt index = FT_Get_Char_Index(face, c);
        pen += KerningOf(face, previous, index);
        if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) == 0)
            pen += float(face->glyph->advance.x) / 64.0f;
        previous = index;
    }
    return pen;
}

void FontFace::Draw(Canvas& canvas, float x, float baseline, const std::string& text, int pixelSize, const Rgba& color)
{
    if (!SetSize(pixelSize))
        return;
    FT_Face face = Face(face_);
    float pen = x;
    FT_UInt previous = 0;
    for (char32_t c : DecodeUtf8(text)) {
        const FT_UInt index = FT_Get_Char_Index(face, c);
        pen += KerningOf(face, previous, index);
        previous = index;
        if (FT_Load_Glyph(face, index, FT_LOAD_RENDER) != 0)
            continue;
        const FT_GlyphSlot glyph = face->glyph;
        const FT_Bitmap& bitmap = glyph->bitmap;
        const int left = int(std::lround(pen)) + glyph->bitmap_left;
        const int top = int(std::lround(baseline)) - glyph->bitmap_top;
        for (unsigned row = 0; row < bitmap.rows; ++row)
            for (unsigned column = 0; column < bitmap.width; ++column) {
                const uint8_t coverage = bitmap.buffer[row * unsigned(std::abs(bitmap.pitch)) + column];
                if (coverage)
                    canvas.Blend(left + int(column), top + int(row), color, float(coverage) / 255.0f);
            }
        pen += float(glyph->advance.x) / 64.0f;
    }
}

void FontFace::DrawCentered(Canvas& canvas, float cx, float cy, const std::string& text, int pixelSize, const Rgba& color)
{
    if (!SetSize(pixelSize))
        return;
    const FT_Size_Metrics& metrics = Face(face_)->size->metrics;
    const float ascent = float(metrics.ascender) / 64.0f;
    const float descent = -float(metrics.descender) / 64.0f;
    const float width = Measure(text, pixelSize);
    Draw(canvas, cx - width * 0.5f, cy + (ascent - descent) * 0.5f, text, pixelSize, color);
}

bool FontFace::Bake(int pixelSize, const std::u32string& characters, Canvas& picture, std::string& metrics, std::string& error)
{
    if (!SetSize(pixelSize)) {
        error = "cannot set the font size";
        return false;
    }
    FT_Face face = Face(face_);
    const int ascent = int(std::lround(float(face->size->metrics.ascender) / 64.0f));
    const int descent = int(std::lround(-float(face->size->metrics.descender) / 64.0f));
    const int lineHeight = ascent + descent;

    struct Baked {
        char32_t code;
        std::vector<uint8_t> coverage; // width x lineHeight
        int width = 0;
        int offset = 0;
        int spacing = 0;
        int x = 0, y = 0;
    };
    std::vector<Baked> glyphs;
    auto addGlyph = [&](char32_t code) -> bool {
        Baked baked;
        baked.code = code;
        if (code == 127) {
            // The stand-in for characters without a glyph: a hollow box.
            const int w = std::max(4, pixelSize * 5 / 10);
            baked.width = w;
            baked.offset = std::max(1, pixelSize / 12);
            baked.spacing = baked.offset;
            baked.coverage.assign(size_t(w) * size_t(lineHeight), 0);
            const int y0 = ascent - pixelSize * 7 / 10, y1 = ascent - 1;
            for (int y = y0; y <= y1; ++y)
                for (int x = 0; x < w; ++x)
                    if (y == y0 || y == y1 || x == 0 || x == w - 1)
                        baked.coverage[size_t(y) * size_t(w) + size_t(x)] = 255;
            glyphs.push_back(std::move(baked));
            return true;
        }
        const FT_UInt index = FT_Get_Char_Index(face, code);
        if (index == 0 || FT_Load_Glyph(face, index, FT_LOAD_RENDER) != 0)
            return false;
        const FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        const int advance = int(std::lround(float(slot->advance.x) / 64.0f));
        if (bitmap.width == 0) {
            // Blank glyphs (the spaces) cover their whole advance, so that they stand for it.
            baked.width = std::max(advance, 1);
            baked.offset = 0;
            baked.spacing = advance - baked.width;
            baked.coverage.assign(size_t(baked.width) * size_t(lineHeight), 0);
        } else {
            baked.width = int(bitmap.width);
            baked.offset = slot->bitmap_left;
            baked.spacing = advance - baked.offset - baked.width;
            baked.coverage.assign(size_t(baked.width) * size_t(lineHeight), 0);
            const int top = ascent - slot->bitmap_top;
            for (unsigned row = 0; row < bitmap.rows; ++row) {
                const int y = top + int(row);
                if (y < 0 || y >= lineHeight)
                    continue;
                for (unsigned column = 0; column < bitmap.width; ++column)
                    baked.coverage[size_t(y) * size_t(baked.width) + column]
                        = bitmap.buffer[row * unsigned(std::abs(bitmap.pitch)) + column];
            }
        }
        glyphs.push_back(std::move(baked));
        return true;
    };
    for (char32_t c : characters)
        if (c != 127 && c <= 0xFFFF)
            addGlyph(c);
    addGlyph(127);
    std::sort(glyphs.begin(), glyphs.end(), [](const Baked& a, const Baked& b) { return a.code < b.code; });

    // Rows of glyphs one line high, a pixel apart so that filtering never reaches a neighbour.
    const int atlasWidth = 512;
    int x = 1, y = 1;
    for (Baked& g : glyphs) {
        if (x + g.width + 1 > atlasWidth) {
            x = 1;
            y += lineHeight + 2;
        }
        g.x = x;
        g.y = y;
        x += g.width + 2;
    }
    int atlasHeight = y + lineHeight + 1;
    int powerOfTwo = 1;
    while (powerOfTwo < atlasHeight)
        powerOfTwo *= 2;
    atlasHeight = powerOfTwo;

    picture = Canvas(atlasWidth, atlasHeight, Rgba{1, 1, 1, 0});
    for (const Baked& g : glyphs)
        for (int row = 0; row < lineHeight; ++row)
            for (int column = 0; column < g.width; ++column) {
                const uint8_t c = g.coverage[size_t(row) * size_t(g.width) + size_t(column)];
                if (c)
                    picture.Blend(g.x + column, g.y + row, Rgba{1, 1, 1, 1}, float(c) / 255.0f);
            }

    // Kerning among the printable ASCII characters, where the face has a kerning table.
    std::vector<std::pair<std::pair<char32_t, char32_t>, int>> kerning;
    if (FT_HAS_KERNING(face))
        for (char32_t a = 33; a < 127; ++a)
            for (char32_t b = 33; b < 127; ++b) {
                const float k = KerningOf(face, FT_Get_Char_Index(face, a), FT_Get_Char_Index(face, b));
                const int amount = int(std::lround(k));
                if (amount != 0)
                    kerning.push_back({{a, b}, amount});
            }

    char line[160];
    metrics = "QOR bitmap font, " + std::string(face->family_name ? face->family_name : "?") + " "
        + std::string(face->style_name ? face->style_name : "") + " " + std::to_string(pixelSize) + "px\n";
    // Glyph count, pixel size, ascent, line height (kept, unused), letter and line overlap.
    std::snprintf(line, sizeof line, "%d %d %d %d 0 0\n", int(glyphs.size()), pixelSize, ascent, lineHeight);
    metrics += line;
    for (const Baked& g : glyphs) {
        std::snprintf(line, sizeof line, "%u %d %d %d %d %d %d\n", unsigned(g.code), g.x, g.y, g.width, lineHeight,
            g.offset, g.spacing);
        metrics += line;
    }
    metrics += std::to_string(kerning.size()) + "\n";
    for (const auto& k : kerning) {
        std::snprintf(line, sizeof line, "%u %u %d\n", unsigned(k.first.first), unsigned(k.first.second), k.second);
        metrics += line;
    }
    return true;
}

} // namespace QorDemo
