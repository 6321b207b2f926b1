#include "GameText/FontMetrics.h"

#include "Foundation/Math/TransformStack.h"
#include "Foundation/Renderer/Renderer.h"
#include "Foundation/Text/Strings.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>

namespace QOR {
namespace {

const Glyph kEmptyGlyph{};

// The metrics text is read as the C library's scanning would read it with one format per record:
// each conversion skips white space and reads as much of a number as it can, even within a token;
// the record ends at the first value that does not convert. The caller then moves past as many
// whole tokens as values were converted, so a value that does not convert keeps the field's
// previous value. The text is 0-terminated, and every conversion stops at the terminator.
class RecordScanner {
public:
    explicit RecordScanner(const char* position) : position_(position) {}

    bool Int(int32_t& out)
    {
        if (failed_)
            return false;
        char* end = nullptr;
        const long long value = std::strtoll(position_, &end, 10);
        if (end == position_)
            return Fail();
        // Out-of-range numbers are clamped rather than left to an undefined conversion.
        out = int32_t(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
        position_ = end;
        ++converted_;
        return true;
    }

    bool Float(float& out)
    {
        if (failed_)
            return false;
        char* end = nullptr;
        const float value = std::strtof(position_, &end);
        if (end == position_)
            return Fail();
        out = value;
        position_ = end;
        ++converted_;
        return true;
    }

    int Converted() const { return converted_; }

private:
    bool Fail()
    {
        failed_ = true;
        return false;
    }

    const char* position_;
    int converted_ = 0;
    bool failed_ = false;
};

uint32_t KerningKey(char16_t first, char16_t second)
{
    return uint32_t(first) | (uint32_t(second) << 16);
}

} // namespace

FontMetrics::FontMetrics()
{
    std::fill(std::begin(directIndex_), std::end(directIndex_), int16_t(-1));
}

bool FontMetrics::Parse(std::string_view source)
{
    source = source.substr(0, source.find('\0'));
    const size_t firstLineEnd = source.find('\n');
    if (firstLineEnd == std::string_view::npos)
        return false;
    // A 0-terminated copy, so that the number conversions stop at the text's end.
    const std::string text(source.substr(firstLineEnd + 1));
    const char* position = text.c_str();

    {
        RecordScanner scan(position);
        scan.Int(declaredGlyphCount_) && scan.Float(headerValue2_) && scan.Float(headerValue3_) &&
            scan.Int(headerValue4_) && scan.Float(letterOverlap_) && scan.Float(lineOverlap_);
        position = SkipTokens(position, scan.Converted());
    }

    std::map<uint16_t, Glyph> glyphs;
    {
        int32_t code = 0;
        Glyph values;
        for (int32_t line = 0; line < declaredGlyphCount_; ++line) {
            RecordScanner scan(position);
            scan.Int(code) && scan.Float(values.sourceX) && scan.Float(values.sourceY) && scan.Float(values.width) &&
                scan.Float(values.height) && scan.Float(values.offset) && scan.Float(values.spacing);
            values.code = uint16_t(code);
            glyphs[values.code] = values;
            if (scan.Converted() == 0)
                break; // every further line would write this same record again
            position = SkipTokens(position, scan.Converted());
        }
    }

    std::map<uint32_t, int32_t> kerning(kerning_.begin(), kerning_.end());
    {
        int32_t kerningCount = 0;
        RecordScanner countScan(position);
        countScan.Int(kerningCount);
        position = SkipTokens(position, countScan.Converted());
        for (int32_t pair = 0; pair < kerningCount; ++pair) {
            int32_t first = 0;
            int32_t second = 0;
            int32_t amount = 0;
            RecordScanner scan(position);
            scan.Int(first) && scan.Int(second) && scan.Int(amount);
            kerning[KerningKey(char16_t(uint16_t(first)), char16_t(uint16_t(second)))] = amount;
            if (scan.Converted() == 0)
                break;
            position = SkipTokens(position, scan.Converted());
        }
    }

    // The line height comes from the glyph with the lowest code; a font without glyphs has no
    // such glyph and gets the height of its all-zero fallback glyph instead.
    lineHeight_ = glyphs.empty() ? 0.0f : glyphs.begin()->second.height - std::fabs(lineOverlap_);
    if (glyphs.find(kFallbackCode) == glyphs.end()) {
        Glyph fallback;
        fallback.code = kFallbackCode;
        glyphs[kFallbackCode] = fallback;
    }

    glyphs_.clear();
    glyphs_.reserve(glyphs.size());
    for (const auto& entry : glyphs)
        glyphs_.push_back(entry.second);
    std::fill(std::begin(directIndex_), std::end(directIndex_), int16_t(-1));
    for (size_t i = 0; i < glyphs_.size() && glyphs_[i].code < 256; ++i)
        directIndex_[glyphs_[i].code] = int16_t(i);
    fallbackIndex_ = GlyphIndex(kFallbackCode);

    kerning_.assign(kerning.begin(), kerning.end());
    kernedFirsts_.assign(kerning_.empty() ? 0 : 65536 / 64, 0);
    for (const auto& entry : kerning_) {
        const uint32_t first = entry.first & 0xFFFF;
        kernedFirsts_[first / 64] |= uint64_t(1) << (first % 64);
    }
    return true;
}

void FontMetrics::FreeGlyphs()
{
    glyphs_.clear();
    glyphs_.shrink_to_fit();
    std::fill(std::begin(directIndex_), std::end(directIndex_), int16_t(-1));
    fallbackIndex_ = -1;
    lineHeight_ = kNoLineHeight;
}

int32_t FontMetrics::GlyphIndex(char16_t code) const
{
    if (code < 256)
        return directIndex_[code];
    const auto found = std::lower_bound(glyphs_.begin(), glyphs_.end(), code,
        [](const Glyph& glyph, char16_t wanted) { return glyph.code < wanted; });
    if (found == glyphs_.end() || found->code != code)
        return -1;
    return int32_t(found - glyphs_.begin());
}

const Glyph& FontMetrics::FindGlyph(char16_t code) const
{
    int32_t index = GlyphIndex(code);
    if (index < 0)
        index = fallbackIndex_;
    return index < 0 ? kEmptyGlyph : glyphs_[size_t(index)];
}

int FontMetrics::Kerning(char16_t first, char16_t second) const
{
    if (kernedFirsts_.empty() || (kernedFirsts_[first / 64] & (uint64_t(1) << (first % 64))) == 0)
        return 0;
    const uint32_t key = KerningKey(first, second);
    const auto found = std::lower_bound(kerning_.begin(), kerning_.end(), key,
        [](const std::pair<uint32_t, int32_t>& entry, uint32_t wanted) { return entry.first < wanted; });
    return found != kerning_.end() && found->first == key ? found->second : 0;
}

float FontMetrics::MeasureText(std::u16string_view text, size_t begin, size_t end) const
{
    if (glyphs_.empty())
        return 0.0f;
    end = std::min(end, text.size());
    const float overlap = std::fabs(letterOverlap_);
    float x = 0.0f;
    for (size_t i = begin; i < end && text[i] != 0; ++i) {
        const char16_t c = text[i];
        const char16_t next = i + 1 < text.size() ? text[i + 1] : char16_t(0);
        const Glyph& glyph = FindGlyph(c);
        x += glyph.offset + glyph.width + float(Kerning(c, next));
        if (next != 0)
            x += glyph.spacing - overlap;
    }
    return x;
}

void FontMetrics::DrawGlyph(Texture* texture, const Glyph& glyph, Point position, float angle, Point scale,
    float alpha, const Color& color, int32_t blendMode) const
{
    // A glyph with no area (a code without any glyph in a font that has no fallback) shows nothing.
    if (glyph.width == 0.0f || glyph.height == 0.0f)
        return;
    TheRenderer->DrawSprite(texture, position, Point{glyph.sourceX, glyph.sourceY}, Point{glyph.width, glyph.height},
        alpha, angle, color, Point{0.0f, 0.0f}, scale, blendMode);
}

void FontMetrics::DrawText(Texture* texture, std::u16string_view text, size_t begin, size_t end, float alpha,
    const Color& color, int32_t blendMode) const
{
    end = std::min(end, text.size());
    if (TheRenderer == nullptr || texture == nullptr || glyphs_.empty() || begin >= end || text[begin] == 0)
        return;
    const Matrix3& transform = CurrentTransform();
    const float angle = std::atan2(transform.m1, transform.m0);
    const Point scale{std::hypot(transform.m0, transform.m1), std::hypot(transform.m3, transform.m4)};
    auto successor = [&text](size_t i) { return i + 1 < text.size() ? text[i + 1] : char16_t(0); };

    if (letterOverlap_ >= 0.0f) {
        float x = 0.0f;
        for (size_t i = begin; i < end; ++i) {
            const char16_t c = text[i];
            const Glyph& glyph = FindGlyph(c);
            x += glyph.offset;
            DrawGlyph(texture, glyph, transform.TransformPoint(Point{x, 0.0f}), angle, scale, alpha, color, blendMode);
            x += glyph.width + float(Kerning(c, successor(i)));
            if (i + 1 != end)
                x += glyph.spacing - letterOverlap_;
        }
        return;
    }

    // Last glyph first, each at the place the other direction would give it with the overlap's
    // absolute value: start from the pen position after the last glyph and walk back.
    float x = 0.0f;
    for (size_t i = begin; i < end; ++i) {
        const Glyph& glyph = FindGlyph(text[i]);
        x += glyph.offset + glyph.width + float(Kerning(text[i], successor(i)));
        if (i + 1 != end)
            x += glyph.spacing + letterOverlap_;
    }
    for (size_t i = end; i-- > begin;) {
        const char16_t c = text[i];
        const Glyph& glyph = FindGlyph(c);
        x -= glyph.width + float(Kerning(c, successor(i)));
        if (i + 1 != end)
            x -= glyph.spacing + letterOverlap_;
        DrawGlyph(texture, glyph, transform.TransformPoint(Point{x, 0.0f}), angle, scale, alpha, color, blendMode);
        x -= glyph.offset;
    }
}

} // namespace QOR
