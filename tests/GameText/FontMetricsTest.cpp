#include "Foundation/Math/TransformStack.h"
#include "Foundation/Renderer/Renderer.h"
#include "Foundation/Renderer/Texture.h"
#include "GameText/FontMetrics.h"
#include "TextTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace QOR {
namespace {

using GraphicsTest::SmallFontMetrics;

FontMetrics Parsed(const std::string& text)
{
    FontMetrics metrics;
    EXPECT_TRUE(metrics.Parse(text));
    return metrics;
}

TEST(FontMetrics, ReadsHeaderGlyphsAndKerning)
{
    const FontMetrics metrics = Parsed(SmallFontMetrics());
    EXPECT_EQ(metrics.DeclaredGlyphCount(), 5);
    EXPECT_EQ(metrics.LetterOverlap(), 1.0f);
    EXPECT_EQ(metrics.LineOverlap(), 2.0f);
    EXPECT_EQ(metrics.GlyphCount(), 5u);
    const Glyph& v = metrics.FindGlyph(u'V');
    EXPECT_EQ(v.code, u'V');
    EXPECT_EQ(v.sourceX, 10.0f);
    EXPECT_EQ(v.width, 12.0f);
    EXPECT_EQ(v.spacing, 3.0f);
    EXPECT_EQ(metrics.Kerning(u'A', u'V'), -3);
    EXPECT_EQ(metrics.Kerning(u'V', u'A'), 0);
    // The glyph with the lowest code (the space, 20 high) less the line overlap.
    EXPECT_EQ(metrics.LineHeight(), 18.0f);
    // Codes without a glyph take the fallback's, codes above 255 included.
    EXPECT_EQ(metrics.FindGlyph(u'Z').code, FontMetrics::kFallbackCode);
    EXPECT_EQ(metrics.FindGlyph(u'\u20AC').code, FontMetrics::kFallbackCode);
}

TEST(FontMetrics, MeasuresRangesWithTheirSuccessor)
{
    const FontMetrics metrics = Parsed(SmallFontMetrics());
    struct Case {
        std::u16string text;
        size_t begin, end;
        float width;
    };
    const Case cases[] = {
        {u"A", 0, 1, 11.0f},        // offset + width + kerning (A, 0)
        {u"A ", 0, 1, 12.0f},       // ... + kerning (A, space) + spacing - |overlap|
        {u"AV", 0, 2, 21.0f},       // A: 1 + 10 - 3 + 2 - 1, V: 12
        {u"AV", 0, 1, 9.0f},        // the range A alone, kerned against its successor V
        {u"Z", 0, 1, 8.0f},         // no glyph: the fallback's
        {std::u16string(u"A\0B", 3), 0, 3, 11.0f}, // stops at the first 0
        {u"", 0, 0, 0.0f},
        {u"AB", 1, 1, 0.0f},
        {u"AB", 0, 99, 21.0f},      // an end past the text is the text's end
    };
    for (const Case& c : cases)
        EXPECT_EQ(metrics.MeasureText(c.text, c.begin, c.end), c.width)
            << "range " << c.begin << "-" << c.end << " of a text of " << c.text.size();
}

TEST(FontMetrics, AFontWithoutTheFallbackCodeGivesUnknownCodesNoWidth)
{
    const FontMetrics metrics = Parsed("x\n1 0 0 0 0 0\n65 0 0 10 20 0 0\n0\n");
    EXPECT_EQ(metrics.FindGlyph(u'Q').width, 0.0f);
    EXPECT_EQ(metrics.MeasureText(u"Q"), 0.0f);
    EXPECT_EQ(metrics.MeasureText(u"QA"), 10.0f);
}

// Reading a damaged or hostile metrics text never fails badly: a value that does not convert keeps
// the field's previous value, counts larger than the text stop at its end, and the text ends at its
// end or its first 0 byte.
TEST(FontMetrics, DamagedTextsReadSafely)
{
    FontMetrics metrics;
    EXPECT_FALSE(metrics.Parse("no line feed at all 1 0 0 0 0 0"));
    EXPECT_FALSE(metrics.HasGlyphs());
    EXPECT_EQ(metrics.LineHeight(), FontMetrics::kNoLineHeight);
    EXPECT_EQ(metrics.MeasureText(u"A"), 0.0f);

    // No glyphs at all: a line height from the fallback, not from an empty table.
    const FontMetrics empty = Parsed("x\n0 0 0 0 0 3\n0\n");
    EXPECT_EQ(empty.LineHeight(), 0.0f);
    EXPECT_EQ(empty.MeasureText(u"AB"), 0.0f);
    const FontMetrics nothing = Parsed("x\n");
    EXPECT_EQ(nothing.LineHeight(), 0.0f);

    // "x" does not convert: the second glyph keeps the first one's values but takes its own code.
    const FontMetrics kept = Parsed("x\n3 0 0 0 0 0\n65 1 2 10 20 1 2\n66 x 5 5 5 5 5\n");
    EXPECT_EQ(kept.FindGlyph(u'B').code, u'B');
    EXPECT_EQ(kept.FindGlyph(u'B').sourceX, 1.0f);
    EXPECT_EQ(kept.FindGlyph(u'B').width, 10.0f);
    EXPECT_EQ(kept.KerningCount(), 0u);

    // Huge counts with a short text, and numbers beyond every range, end quickly and cleanly.
    const auto start = std::chrono::steady_clock::now();
    const FontMetrics hugeGlyphs = Parsed("x\n2147483647 0 0 0 0 0\n65 0 0 10 20 0 0\n66 1 1 1 1 1 1\n");
    const FontMetrics hugeKerning = Parsed("x\n1 0 0 0 0 0\n65 0 0 10 20 0 0\n2147483647\n65 66 99999999999999999999\n");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(hugeGlyphs.FindGlyph(u'A').width, 10.0f);
    EXPECT_EQ(hugeGlyphs.FindGlyph(u'B').width, 1.0f);
    EXPECT_EQ(hugeKerning.Kerning(u'A', u'B'), 2147483647); // clamped, never an undefined conversion

    // The code is cut to its low 16 bits; a later line for the same code replaces the earlier one.
    const FontMetrics cut = Parsed("x\n2 0 0 0 0 0\n65601 0 0 7 20 0 0\n65 0 0 9 20 0 0\n0\n");
    EXPECT_EQ(cut.FindGlyph(u'A').width, 9.0f);
    EXPECT_EQ(cut.GlyphCount(), 2u); // A and the inserted fallback

    // The text ends at a 0 byte: nothing after it is read.
    const FontMetrics stopped = Parsed(std::string("x\n1 0 0 0 0 0\n65 0 0 10\0 20 0 0\n", sizeof "x\n1 0 0 0 0 0\n65 0 0 10\0 20 0 0\n" - 1));
    EXPECT_EQ(stopped.FindGlyph(u'A').width, 10.0f);
    EXPECT_EQ(stopped.FindGlyph(u'A').height, 0.0f);
}

TEST(FontMetrics, FreedGlyphsMeasureNothingAndAReloadGivesTheSameFont)
{
    FontMetrics metrics = Parsed(SmallFontMetrics());
    const float width = metrics.MeasureText(u"AV B");
    metrics.FreeGlyphs();
    EXPECT_FALSE(metrics.HasGlyphs());
    EXPECT_EQ(metrics.MeasureText(u"AV B"), 0.0f); // the kerning still held does not count
    EXPECT_EQ(metrics.LineHeight(), FontMetrics::kNoLineHeight);
    EXPECT_EQ(metrics.FindGlyph(u'A').width, 0.0f);
    EXPECT_EQ(metrics.Kerning(u'A', u'V'), -3);
    ASSERT_TRUE(metrics.Parse(SmallFontMetrics()));
    EXPECT_EQ(metrics.MeasureText(u"AV B"), width);
    EXPECT_EQ(metrics.KerningCount(), 1u);
}

// Drawing records sprites in the renderer's command list; no window is needed for that.
class FontDrawing : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitTransformStack();
        texture.width = texture.height = texture.fullWidth = texture.fullHeight = 64.0f;
        texture.glWidth = texture.glHeight = 64.0f;
        texture.channels = 4;
    }
    void TearDown() override { InitTransformStack(); }

    // The top-left corner of each recorded glyph, in drawing order.
    std::vector<Point> GlyphCorners() const
    {
        std::vector<Point> corners;
        const std::vector<Vertex>& vertices = renderer.Commands().Vertices();
        for (size_t i = 0; i + 3 < vertices.size(); i += 4)
            corners.push_back(Point{vertices[i].x, vertices[i].y});
        return corners;
    }
    float GlyphWidth(size_t glyph) const
    {
        const std::vector<Vertex>& vertices = renderer.Commands().Vertices();
        return vertices[4 * glyph + 1].x - vertices[4 * glyph].x;
    }

    Renderer renderer;
    Texture texture;
};

TEST_F(FontDrawing, KerningMovesTheSecondGlyph)
{
    const FontMetrics metrics = Parsed(SmallFontMetrics());
    metrics.DrawText(&texture, u"AV", 0, 2, 1.0f, Color::White(), kBlendAlpha);
    const std::vector<Point> corners = GlyphCorners();
    ASSERT_EQ(corners.size(), 2u);
    EXPECT_EQ(corners[0], (Point{1.0f, 0.0f}));
    // Without the pair V would start at 1 + 10 + 2 - 1 = 12; the pair's -3 moves it left.
    EXPECT_EQ(corners[1], (Point{9.0f, 0.0f}));
    // Texture coordinates of V's rectangle (10, 0, 12 x 20) in the 64-pixel picture.
    const Vertex& v = renderer.Commands().Vertices()[4];
    EXPECT_FLOAT_EQ(v.u, 10.0f / 64.0f);
    EXPECT_FLOAT_EQ(renderer.Commands().Vertices()[5].u, 22.0f / 64.0f);
    EXPECT_FLOAT_EQ(renderer.Commands().Vertices()[6].v, 20.0f / 64.0f);
}

TEST_F(FontDrawing, NegativeLetterOverlapDrawsTheSamePlacesLastGlyphFirst)
{
    // A range inside a longer text: its last glyph is kerned against the unit after it.
    const std::u16string text = u"AVB A";
    Parsed(SmallFontMetrics("2")).DrawText(&texture, text, 0, 4, 1.0f, Color::White(), kBlendAlpha);
    Parsed(SmallFontMetrics("-2")).DrawText(&texture, text, 0, 4, 1.0f, Color::White(), kBlendAlpha);
    const std::vector<Point> corners = GlyphCorners();
    ASSERT_EQ(corners.size(), 8u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(corners[i], corners[7 - i]) << "glyph " << i;
    EXPECT_EQ(corners[1].x, 1.0f + 10.0f - 3.0f + 2.0f - 2.0f);
}

TEST_F(FontDrawing, GlyphsFollowTheCurrentTransform)
{
    const FontMetrics metrics = Parsed(SmallFontMetrics());
    PushTransform(Matrix3::Scale(2.0f, 3.0f) * Matrix3::Translation(100.0f, 50.0f));
    metrics.DrawText(&texture, u"AV", 0, 2, 0.5f, Color{1.0f, 0.0f, 0.0f, 1.0f}, kBlendAdditive);
    PopTransform();
    const std::vector<Point> corners = GlyphCorners();
    ASSERT_EQ(corners.size(), 2u);
    EXPECT_EQ(corners[0], (Point{102.0f, 50.0f}));
    EXPECT_EQ(corners[1], (Point{118.0f, 50.0f}));
    EXPECT_EQ(GlyphWidth(0), 20.0f);
    const Vertex& first = renderer.Commands().Vertices()[0];
    EXPECT_EQ(first.r, 1.0f);
    EXPECT_EQ(first.g, 0.0f);
    EXPECT_EQ(first.a, 0.5f);
    EXPECT_EQ(renderer.Commands().Vertices()[2].y, 50.0f + 60.0f);
    bool additive = false;
    for (const RenderCommand& command : renderer.Commands().Commands())
        additive |= command.type == kCommandSetBlendMode && command.argument == kBlendAdditive;
    EXPECT_TRUE(additive);
}

TEST_F(FontDrawing, NothingIsDrawnWithoutGlyphsTextureOrText)
{
    FontMetrics metrics = Parsed(SmallFontMetrics());
    metrics.DrawText(nullptr, u"A", 0, 1, 1.0f, Color::White(), kBlendAlpha);
    metrics.DrawText(&texture, std::u16string(u"\0A", 2), 0, 2, 1.0f, Color::White(), kBlendAlpha);
    metrics.DrawText(&texture, u"A", 1, 1, 1.0f, Color::White(), kBlendAlpha);
    metrics.DrawText(&texture, u"A", 3, 9, 1.0f, Color::White(), kBlendAlpha);
    metrics.FreeGlyphs();
    metrics.DrawText(&texture, u"AV", 0, 2, 1.0f, Color::White(), kBlendAlpha);
    EXPECT_TRUE(renderer.Commands().Vertices().empty());

    // A code without a glyph in a font without the fallback code shows nothing, but keeps its place.
    const FontMetrics noFallback = Parsed("x\n1 0 0 0 0 0\n65 0 0 10 20 0 0\n0\n");
    noFallback.DrawText(&texture, u"QA", 0, 2, 1.0f, Color::White(), kBlendAlpha);
    const std::vector<Point> corners = GlyphCorners();
    ASSERT_EQ(corners.size(), 1u);
    EXPECT_EQ(corners[0].x, 0.0f);
}

} // namespace
} // namespace QOR
