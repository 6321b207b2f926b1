#pragma once

#include "Foundation/Math/Geometry.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace QOR {

struct Texture;

// Where one glyph lies in the font picture and how it moves the pen.
struct Glyph {
    float sourceX = 0.0f; // top-left corner in the picture, in picture pixels
    float sourceY = 0.0f;
    float width = 0.0f;   // also the size on screen before the transform's scale
    float height = 0.0f;
    float offset = 0.0f;  // moved along the baseline before the glyph
    float spacing = 0.0f; // moved along the baseline after it when another glyph follows
    uint16_t code = 0;
};

// The metrics of a bitmap font as its ".font" text gives them: glyph rectangles, pen advances,
// kerning pairs and the line height; it measures and draws UTF-16 text.
//
// Text is given as a whole string and a range [begin, end) inside it. The code unit after the
// range (0 past the string's end) counts as the range's successor: it is kerned against the last
// glyph and decides whether the last glyph's spacing is added, as when a label measures one line
// of a longer text.
//
// Glyph records are kept by value and found by index, never by pointer, so emptying the glyphs
// (a freed font) leaves nothing that points into them; an empty font measures 0 and draws nothing.
class FontMetrics {
public:
    FontMetrics();

    // Code units without a glyph of their own are measured and drawn with this code's glyph.
    static constexpr uint16_t kFallbackCode = 127;
    // Line height of a font never loaded or freed.
    static constexpr float kNoLineHeight = -1.0f;

    // Reads the metrics text (a free first line, then whitespace-separated numbers; the text ends
    // at its end or at a 0 byte). Glyphs are replaced; kerning pairs are written over the pairs
    // already held. False, with nothing changed, when the text has no line feed.
    bool Parse(std::string_view text);
    // Empties the glyph table (the kerning stays, as a reload writes the same pairs again).
    void FreeGlyphs();

    bool HasGlyphs() const { return !glyphs_.empty(); }
    size_t GlyphCount() const { return glyphs_.size(); }
    size_t KerningCount() const { return kerning_.size(); }
    // The glyph of exactly this code, else the fallback glyph; an all-zero glyph when empty.
    const Glyph& FindGlyph(char16_t code) const;
    // The amount stored for the pair, else 0.
    int Kerning(char16_t first, char16_t second) const;

    // Width of text[begin, end), stopping early at a 0 code unit; 0 for an empty font.
    float MeasureText(std::u16string_view text, size_t begin, size_t end) const;
    float MeasureText(std::u16string_view text) const { return MeasureText(text, 0, text.size()); }

    // Draws text[begin, end) with the renderer's sprites under the current transform, the glyphs'
    // tops on the line y = 0. Nothing without a renderer, a texture or glyphs, for an empty range
    // or one whose first code unit is 0.
    void DrawText(Texture* texture, std::u16string_view text, size_t begin, size_t end, float alpha,
        const Color& color, int32_t blendMode) const;

    float LineHeight() const { return lineHeight_; }
    int32_t DeclaredGlyphCount() const { return declaredGlyphCount_; }
    float HeaderValue2() const { return headerValue2_; }
    float HeaderValue3() const { return headerValue3_; }
    int32_t HeaderValue4() const { return headerValue4_; }
    // Taken off the pen between glyphs (absolute value); negative draws a range last glyph first.
    float LetterOverlap() const { return letterOverlap_; }
    // Taken off the line height (absolute value); negative makes labels stack lines last first.
    float LineOverlap() const { return lineOverlap_; }

private:
    // Index into glyphs_ of a code, or -1.
    int32_t GlyphIndex(char16_t code) const;
    void DrawGlyph(Texture* texture, const Glyph& glyph, Point position, float angle, Point scale, float alpha,
        const Color& color, int32_t blendMode) const;

    int32_t declaredGlyphCount_ = 0;
    float headerValue2_ = 0.0f;
    float headerValue3_ = 0.0f;
    int32_t headerValue4_ = 0;
    float letterOverlap_ = 0.0f;
    float lineOverlap_ = 0.0f;
    float lineHeight_ = kNoLineHeight;

    std::vector<Glyph> glyphs_;             // sorted by code
    int32_t fallbackIndex_ = -1;            // index of the glyph of kFallbackCode
    int16_t directIndex_[256];              // glyph index of each code below 256, -1 for none
    std::vector<std::pair<uint32_t, int32_t>> kerning_; // (first | second << 16, amount), sorted
    std::vector<uint64_t> kernedFirsts_;    // one bit per first code that has a kerning pair
};

} // namespace QOR
