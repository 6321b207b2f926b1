#include "GameText/Font.h"
#include "TextResourceSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace QOR {
namespace {

using Resource::State;
using Priority = ResourceLoadRequestType;

class FontResource : public GraphicsTest::TextResources {
protected:
    Resource::Font* FontOf(const ResourceRef& ref) { return ref.As<Resource::Font>(); }
};

TEST_F(FontResource, LoadsMeasuresAndDrawsWithKerning)
{
    ResourceRef ref = manager->GetFont(FontResourceName("main"));
    Resource::Font* font = FontOf(ref);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GetType(), Resource::kTypeFont);
    EXPECT_EQ(font->GetPath(), root.string() + "/fonts/main");
    // Never loaded: nothing to measure or draw with.
    EXPECT_EQ(font->MeasureText(u"AV"), 0.0f);
    EXPECT_EQ(font->GetLineHeight(), FontMetrics::kNoLineHeight);

    ref->Request(Priority::Synchronous);
    ASSERT_EQ(font->GetState(), State::Ready);
    EXPECT_TRUE(font->IsReady());
    EXPECT_EQ(font->MeasureText(u"AV"), 21.0f);
    EXPECT_EQ(font->GetLineHeight(), 18.0f);

    NewFrame();
    PushTransform(Matrix3::Translation(10.0f, 5.0f));
    font->DrawText(u"AV", 0, 2, 1.0f, Color::White(), kBlendAlpha);
    PopTransform();
    const std::vector<Point> corners = GlyphCorners();
    ASSERT_EQ(corners.size(), 2u);
    EXPECT_EQ(corners[0], (Point{11.0f, 5.0f}));
    EXPECT_EQ(corners[1], (Point{19.0f, 5.0f})); // 3 units left of where V stands without the pair
    bool boundFontTexture = false;
    for (const RenderCommand& command : renderer->Commands().Commands())
        boundFontTexture |= command.type == kCommandBindTexture && command.TextureArgument() == font->GetTexture();
    EXPECT_TRUE(boundFontTexture);
    renderer->EndFrame();
}

TEST_F(FontResource, NamesWithAndWithoutTheFontsFolderAreOneFont)
{
    for (const char* name : {"Fonts/main", "fonts/main", "FONTS/Main"})
        EXPECT_EQ(FontResourceName(name), name);
    EXPECT_EQ(FontResourceName("main"), "Fonts/main");
    EXPECT_EQ(FontResourceName("Fontsmain"), "Fonts/Fontsmain");
    ResourceRef a = manager->GetFont(FontResourceName("main"));
    ResourceRef b = manager->GetFont(FontResourceName("Fonts/Main"));
    EXPECT_EQ(a, b);
}

TEST_F(FontResource, FreedFontMeasuresNothingAndReloadsTheSame)
{
    ResourceRef ref = manager->GetFont("Fonts/main");
    Resource::Font* font = FontOf(ref);
    ref->Request(Priority::Synchronous);
    ASSERT_TRUE(font->IsReady());
    const float width = font->MeasureText(u"AV B");
    ref->Unload();
    EXPECT_EQ(font->GetState(), State::Unloaded);
    EXPECT_EQ(font->MeasureText(u"AV B"), 0.0f);
    EXPECT_EQ(font->GetLineHeight(), FontMetrics::kNoLineHeight);
    EXPECT_FALSE(font->GetMetrics().HasGlyphs());
    NewFrame();
    font->DrawText(u"AV", 0, 2, 1.0f, Color::White(), kBlendAlpha);
    EXPECT_EQ(GlyphCount(), 0u);

    ref->Request(Priority::Synchronous);
    ASSERT_TRUE(font->IsReady());
    EXPECT_EQ(font->MeasureText(u"AV B"), width);
    EXPECT_EQ(font->GetMetrics().Kerning(u'A', u'V'), -3);
    EXPECT_EQ(font->GetMetrics().KerningCount(), 1u);
    renderer->EndFrame();
}

TEST_F(FontResource, FailuresAreReportedAndLeaveAFontThatDrawsNothing)
{
    GraphicsTest::RecordReports reports;
    std::filesystem::copy_file(root / "fonts/main.png", root / "fonts/nometrics.png");
    GraphicsTest::WriteBytes(root / "fonts/nolinefeed.font", "1 0 0 0 0 0 65 0 0 10 20 0 0");
    std::filesystem::copy_file(root / "fonts/main.png", root / "fonts/nolinefeed.png");
    struct Case {
        std::string name;
        std::string report;
    };
    const std::string longName = "Fonts/" + std::string(1100, 'x');
    const Case cases[] = {
        {"Fonts/missing", "Could not load font image {" + root.string() + "/fonts/missing}"},
        {"Fonts/nometrics", "Could not load font metrics {" + root.string() + "/fonts/nometrics.font}"},
        {"Fonts/nolinefeed", "Could not load font metrics"},
        {longName, "Could not load font image {"},
    };
    for (const Case& c : cases) {
        reports.Clear();
        ResourceRef ref = manager->GetFont(c.name);
        Resource::Font* font = FontOf(ref);
        ref->Request(Priority::Synchronous);
        EXPECT_EQ(font->GetState(), State::Failed) << c.name.substr(0, 40);
        EXPECT_TRUE(reports.Saw(c.report)) << c.name.substr(0, 40);
        EXPECT_FALSE(font->IsReady());
        EXPECT_EQ(font->MeasureText(u"AV"), 0.0f);
        EXPECT_EQ(font->GetLineHeight(), FontMetrics::kNoLineHeight);
        EXPECT_EQ(font->GetTexture(), nullptr);
        NewFrame();
        font->DrawText(u"AV", 0, 2, 1.0f, Color::White(), kBlendAlpha);
        EXPECT_EQ(GlyphCount(), 0u);
        // A failed font ignores requests until it is unloaded.
        reports.Clear();
        ref->Request(Priority::Synchronous);
        EXPECT_EQ(reports.Count(), 0u);
    }
    renderer->EndFrame();
}

// The loader thread loads the font while the main thread draws.
using FontResourceThreads = FontResource;

TEST_F(FontResourceThreads, LoadedOffTheRenderThreadMeasuresAtOnceAndDrawsOnceUploaded)
{
    ResourceRef ref = manager->GetFont("Fonts/main");
    Resource::Font* font = FontOf(ref);
    ref->Request(Priority::Normal);
    manager->ResumeLoader();
    ASSERT_TRUE(manager->WaitForQueue());
    ASSERT_EQ(font->GetState(), State::Loaded);
    EXPECT_EQ(font->MeasureText(u"AV"), 21.0f);
    NewFrame();
    font->DrawText(u"AV", 0, 2, 1.0f, Color::White(), kBlendAlpha);
    EXPECT_EQ(GlyphCount(), 0u);
    renderer->ProcessTextureCommands();
    EXPECT_TRUE(font->IsReady());
    font->DrawText(u"AV", 0, 2, 1.0f, Color::White(), kBlendAlpha);
    EXPECT_EQ(GlyphCount(), 2u);
    renderer->EndFrame();
}

} // namespace
} // namespace QOR
