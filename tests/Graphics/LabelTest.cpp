#include "Foundation/Math/TransformStack.h"
#include "Foundation/Renderer/RendererTestSupport.h"
#include "Foundation/Text/TextEncoding.h"
#include "GameText/Font.h"
#include "GameText/GameText.h"
#include "GameText/TextTestSupport.h"
#include "Graphics/GraphicRecordText.h"
#include "Graphics/GraphicsContext.h"
#include "Graphics/Label.h"
#include "Objects/Object.h"
#include "Resources/ResourceManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace QOR {
namespace {

using Priority = ResourceLoadRequestType;

// A font whose widths make layouts easy to follow: "a", the space, the backslash, "n" and every
// code without a glyph of its own are 10 units wide, "b" 20; no kerning, no spacing, no overlap.
// Every glyph is 20 high, so the line height is 20.
std::string GridFontMetrics(const char* lineOverlap = "0")
{
    return std::string("grid font\n6 0 0 0 0 ") + lineOverlap +
        "\n"
        "32 0 0 10 20 0 0\n"
        "97 10 0 10 20 0 0\n"
        "98 20 0 20 20 0 0\n"
        "92 40 0 10 20 0 0\n"
        "110 50 0 10 20 0 0\n"
        "127 0 0 10 20 0 0\n"
        "0\n";
}

const std::string kTable = "Key,Meta,Two,Three,Text\n[menu]\nstart,,,,Start\nempty,meta\n";

// A window, a resource manager over a folder of the test's own with the fonts "grid" and
// "stacked" (the same glyphs, lines drawn last first) and an English table, and the graphics
// context pointing at them.
class LabelTest : public RendererTest::RendererGL {
protected:
    void SetUp() override
    {
        Open(64, 64);
        InitTransformStack();
        root = GraphicsTest::TestFolder(std::string("label-") +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        WriteFont("fonts/grid", GridFontMetrics());
        WriteFont("fonts/stacked", GridFontMetrics("-2"));
        GraphicsTest::WriteBytes(root / "translations/en.csv", kTable);
        manager = std::make_unique<ResourceManager>();
        manager->SetDataRoot(root.string() + "/");
        texts = std::make_unique<GameText>(manager.get());
        texts->SetLanguage("en");
        context = std::make_unique<GraphicsContextScope>(GraphicsContext{manager.get(), texts.get()});
    }
    void TearDown() override
    {
        context.reset();
        texts.reset();
        manager.reset();
        RendererGL::TearDown();
        InitTransformStack();
    }

    void WriteFont(const std::string& name, const std::string& metrics)
    {
        std::filesystem::create_directories((root / name).parent_path());
        ASSERT_TRUE(RendererTest::WritePng(root / (name + ".png"), 64, 32, 4, std::vector<uint8_t>(64 * 32 * 4, 255)));
        GraphicsTest::WriteBytes(root / (name + ".font"), metrics);
    }

    std::unique_ptr<Label> MakeLabel(const std::u16string& text, Rect bounds, const char* font = "grid")
    {
        auto label = std::make_unique<Label>();
        label->SetFont(font);
        label->SetText(text);
        label->SetBounds(bounds);
        return label;
    }

    // The top-left corner of each glyph recorded since the frame began, in drawing order.
    std::vector<Point> GlyphCorners() const
    {
        std::vector<Point> corners;
        const std::vector<Vertex>& vertices = renderer->Commands().Vertices();
        for (size_t i = 0; i + 3 < vertices.size(); i += 4)
            corners.push_back(Point{vertices[i].x, vertices[i].y});
        return corners;
    }

    std::filesystem::path root;
    std::unique_ptr<ResourceManager> manager;
    std::unique_ptr<GameText> texts;
    std::unique_ptr<GraphicsContextScope> context;
    GraphicsTest::RecordReports reports;
};

using GraphicsTest::Saved;

std::unique_ptr<Label> ReadLabel(const std::string& text)
{
    std::unique_ptr<Graphic> graphic = GraphicsTest::Read(text);
    auto* label = dynamic_cast<Label*>(graphic.get());
    if (label == nullptr)
        return nullptr;
    graphic.release();
    return std::unique_ptr<Label>(label);
}

struct ExpectedLine {
    uint32_t begin;
    uint32_t end;
    float x;
    float y;
};

TEST_F(LabelTest, Layouts)
{
    const Rect box{0.0f, 0.0f, 200.0f, 100.0f};
    struct Case {
        const char* name;
        std::u16string text;
        Rect bounds;
        int horizontal;
        int vertical;
        bool wrap;
        bool fit;
        float scale;
        std::vector<ExpectedLine> lines;
        float effectiveScale;
    } cases[] = {
        {"backslash and n break the line", u"Hello\\nWorld", box, Align::Left, Align::Top, false, false, 1.0f,
            {{0, 5, 0, 0}, {7, 12, 0, 20}}, 1.0f},
        {"a backslash before anything else is a character", u"a\\b", box, Align::Left, Align::Top, false, false,
            1.0f, {{0, 3, 0, 0}}, 1.0f},
        {"a final line feed gives an empty last line", u"ab\n", box, Align::Left, Align::Bottom, false, false, 1.0f,
            {{0, 2, 0, 60}, {3, 3, 0, 80}}, 1.0f},
        {"wrapping cuts at the space before the overflowing word", u"aaaa aaaa aaaa aaaa", {0, 0, 100, 200},
            Align::Left, Align::Top, true, false, 1.0f, {{0, 9, 0, 0}, {10, 19, 0, 20}}, 1.0f},
        {"a word wider than the bounds stays whole", u"aaaaaaaaaaaa aa", {0, 0, 100, 200}, Align::Left,
            Align::Top, true, false, 1.0f, {{0, 12, 0, 0}, {13, 15, 0, 20}}, 1.0f},
        {"without wrapping spaces never break", u"aaaa aaaa aaaa aaaa", {0, 0, 100, 200}, Align::Left, Align::Top,
            false, false, 1.0f, {{0, 19, 0, 0}}, 1.0f},
        {"a line feed while wrapping", u"aaaa\naaaa aaaa", {0, 0, 100, 200}, Align::Left, Align::Top, true, false,
            1.0f, {{0, 4, 0, 0}, {5, 14, 0, 20}}, 1.0f},
        {"centred both ways", u"aaaaa", box, Align::Center, Align::Center, false, false, 1.0f, {{0, 5, 75, 40}},
            1.0f},
        {"right and bottom", u"aaaab", {10, 0, 210, 100}, Align::Right, Align::Bottom, false, false, 1.0f,
            {{0, 5, 150, 80}}, 1.0f},
        {"other alignment values place left and top", u"ab", {5, 7, 200, 100}, 9, -3, false, false, 1.0f,
            {{0, 2, 5, 7}}, 1.0f},
        {"the scale spaces the lines", u"a\na", {10, 5, 200, 100}, Align::Left, Align::Top, false, false, 2.0f,
            {{0, 1, 10, 5}, {2, 3, 10, 45}}, 2.0f},
        {"the scale counts for wrapping", u"aaaa aaaa", {0, 0, 100, 200}, Align::Left, Align::Top, true, false, 2.0f,
            {{0, 4, 0, 0}, {5, 9, 0, 40}}, 2.0f},
        {"fitting text that fits keeps the scale", u"aa", box, Align::Left, Align::Top, false, true, 1.0f,
            {{0, 2, 0, 0}}, 1.0f},
        {"fitting lines twice as tall as the box halves the scale", u"a\na\na\na", {0, 0, 200, 40}, Align::Left,
            Align::Top, false, true, 1.0f, {{0, 1, 0, 0}, {2, 3, 0, 10}, {4, 5, 0, 20}, {6, 7, 0, 30}}, 0.5f},
        {"fitting a line twice as wide as the box halves the scale", u"aaaaaaaaaa", {0, 0, 50, 100}, Align::Center,
            Align::Top, false, true, 1.0f, {{0, 10, 0, 0}}, 0.5f},
        {"the empty text is one empty line", u"", box, Align::Center, Align::Center, true, false, 1.0f,
            {{0, 0, 100, 40}}, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Label> label = MakeLabel(c.text, c.bounds);
        label->SetAlign(c.horizontal, c.vertical);
        label->SetWrapText(c.wrap);
        label->SetScaleToBounds(c.fit);
        label->SetScale(c.scale);
        EXPECT_TRUE(label->IsLayoutDue());
        label->LoadGraphics(Priority::Normal);
        ASSERT_TRUE(label->IsLoaded());
        EXPECT_TRUE(label->UpdateLayout());
        EXPECT_FALSE(label->IsLayoutDue());
        EXPECT_EQ(label->GetEffectiveScale(), c.effectiveScale);
        const std::vector<Label::Line>& lines = label->GetLines();
        ASSERT_EQ(lines.size(), c.lines.size());
        for (size_t i = 0; i < lines.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(lines[i].begin, c.lines[i].begin);
            EXPECT_EQ(lines[i].end, c.lines[i].end);
            EXPECT_FLOAT_EQ(lines[i].x, c.lines[i].x);
            EXPECT_FLOAT_EQ(lines[i].y, c.lines[i].y);
        }
    }
    EXPECT_EQ(reports.Count(), 0u);
}

TEST_F(LabelTest, FittingEndsWhateverTheBounds)
{
    // Wrapped text changes its line count with the scale; hostile bounds give slacks of any size.
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    const std::u16string text = u"aaaa bbb aa b aaaaa bb a bbbb aa aaa b aaaa bbbbb a aa bbb";
    const Rect bounds[] = {
        {0, 0, 100, 40},
        {0, 0, 37, 13},
        {0, 0, 0, 0},
        {0, 0, -50, -50},
        {0, 0, 1e-30f, 1e30f},
        {0, 0, kNaN, 100},
        {0, 0, 100, kInfinity},
    };
    for (bool wrap : {true, false}) {
        for (const Rect& box : bounds) {
            SCOPED_TRACE(std::to_string(box.right) + " x " + std::to_string(box.bottom));
            std::unique_ptr<Label> label = MakeLabel(text, box);
            label->SetWrapText(wrap);
            label->SetScaleToBounds(true);
            label->LoadGraphics(Priority::Synchronous);
            EXPECT_TRUE(label->UpdateLayout());
            const float scale = label->GetEffectiveScale();
            EXPECT_TRUE(scale > 0.0f && std::isfinite(scale)) << scale;
            EXPECT_FALSE(label->GetLines().empty());
        }
    }
    // A box the wrapped text can fit ends with the text inside it, give or take half a line.
    std::unique_ptr<Label> label = MakeLabel(text, {0, 0, 100, 40});
    label->SetWrapText(true);
    label->SetScaleToBounds(true);
    label->LoadGraphics(Priority::Synchronous);
    label->UpdateLayout();
    const float height = float(label->GetLines().size()) * label->GetEffectiveScale() * 20.0f;
    EXPECT_LT(label->GetEffectiveScale(), 1.0f);
    EXPECT_LE(height, 40.0f + 0.5f * label->GetEffectiveScale() * 20.0f);
}

TEST_F(LabelTest, TextWidthIsAtTheConfiguredScale)
{
    std::unique_ptr<Label> label = MakeLabel(u"ab\naaaaaaaaaa", {0, 0, 50, 100});
    label->SetScaleToBounds(true);
    EXPECT_FLOAT_EQ(label->GetTextWidth(), 100.0f);
    EXPECT_FLOAT_EQ(label->GetEffectiveScale(), 0.5f);
    label->SetScale(2.0f);
    EXPECT_FLOAT_EQ(label->GetTextWidth(), 200.0f);
    EXPECT_FLOAT_EQ(label->GetEffectiveScale(), 0.5f);
    EXPECT_FLOAT_EQ(label->GetFontLineHeight(), 20.0f);
}

TEST_F(LabelTest, LayoutIsRenewedOnlyAfterAChange)
{
    std::unique_ptr<Label> label = MakeLabel(u"aaaa", {0, 0, 200, 100});
    label->SetAlign(Align::Center, Align::Top);
    EXPECT_TRUE(label->UpdateLayout());
    EXPECT_FALSE(label->UpdateLayout());
    // The same values again change nothing.
    label->SetText(u"aaaa");
    label->SetAlign(Align::Center, Align::Top);
    label->SetScale(1.0f);
    label->SetBounds({0, 0, 200, 100});
    label->SetTextColor(Color{1, 0, 0, 1});
    label->SetShown(false);
    EXPECT_FALSE(label->IsLayoutDue());
    struct Change {
        const char* name;
        void (*apply)(Label&);
    } changes[] = {
        {"text", [](Label& l) { l.SetText(u"bb"); }},
        {"alignment", [](Label& l) { l.SetAlign(Align::Right, Align::Top); }},
        {"scale", [](Label& l) { l.SetScale(0.5f); }},
        {"bounds", [](Label& l) { l.SetBounds({0, 0, 300, 100}); }},
        {"wrapping", [](Label& l) { l.SetWrapText(true); }},
        {"fitting", [](Label& l) { l.SetScaleToBounds(true); }},
        {"font", [](Label& l) { l.SetFont("Fonts/grid"); }},
        {"unloading", [](Label& l) { l.UnloadGraphics(); }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        change.apply(*label);
        EXPECT_TRUE(label->IsLayoutDue());
        EXPECT_TRUE(label->UpdateLayout());
    }
    // The owner's size follows every update, the lines only the next renewal.
    Object owner;
    owner.SetSize(Point{400.0f, 50.0f});
    label->SetKeepParentSize(true);
    const float x = label->GetLines()[0].x;
    EXPECT_EQ(label->Update(owner, 0.1), 0);
    EXPECT_EQ(label->GetBounds(), (Rect{0, 0, 400, 50}));
    EXPECT_FALSE(label->IsLayoutDue());
    EXPECT_EQ(label->GetLines()[0].x, x);
    label->SetText(u"b");
    label->UpdateLayout();
    EXPECT_FLOAT_EQ(label->GetLines()[0].x, 390.0f);
}

TEST_F(LabelTest, DrawsItsLinesWithTheFont)
{
    std::unique_ptr<Label> label = MakeLabel(u"ab\na", {0, 0, 200, 100});
    label->SetAlign(Align::Center, Align::Center);
    label->SetTextColor(Color{0.25f, 0.5f, 0.75f, 1.0f});
    renderer->BeginFrame();
    // The font is loaded at the first draw.
    label->Draw(DrawingModifications{}, 0.5f, Color::White(), kBlendAlpha);
    EXPECT_EQ(GlyphCorners(), (std::vector<Point>{{85, 30}, {95, 30}, {95, 50}}));
    const Vertex& first = renderer->Commands().Vertices()[0];
    EXPECT_EQ((Color{first.r, first.g, first.b, first.a}), (Color{0.25f, 0.5f, 0.75f, 0.5f}));

    // At twice the size, under the owner's transform.
    renderer->BeginFrame();
    label->SetScale(2.0f);
    PushTransform(Matrix3::Translation(1000.0f, 0.0f));
    label->Draw(DrawingModifications{}, 1.0f, Color::White(), kBlendAlpha);
    PopTransform();
    EXPECT_EQ(GlyphCorners(), (std::vector<Point>{{1070, 10}, {1090, 10}, {1090, 50}}));

    // Hidden or invisible: nothing.
    renderer->BeginFrame();
    label->Draw(DrawingModifications{}, 0.0f, Color::White(), kBlendAlpha);
    label->SetShown(false);
    label->Draw(DrawingModifications{}, 1.0f, Color::White(), kBlendAlpha);
    EXPECT_TRUE(GlyphCorners().empty());

    // A font with a negative line overlap stacks the lines last first, in the same places.
    std::unique_ptr<Label> stacked = MakeLabel(u"ab\na", {0, 0, 200, 100}, "stacked");
    stacked->SetAlign(Align::Center, Align::Center);
    stacked->Draw(DrawingModifications{}, 1.0f, Color::White(), kBlendAlpha);
    EXPECT_EQ(GlyphCorners(), (std::vector<Point>{{95, 50}, {85, 32}, {95, 32}}));
}

TEST_F(LabelTest, LaysOutOnlyWithAReadyFont)
{
    // A font whose picture is still on its way: nothing to lay out with yet.
    ResourceRef queued = manager->GetFont("Fonts/grid");
    queued->Request(Priority::Normal);
    manager->ResumeLoader();
    ASSERT_TRUE(manager->WaitForQueue());
    std::unique_ptr<Label> label = MakeLabel(u"aaaa", {0, 0, 200, 100});
    EXPECT_FALSE(label->IsLoaded());
    EXPECT_EQ(label->GetTextWidth(), 0.0f);
    EXPECT_TRUE(label->IsLayoutDue());
    renderer->BeginFrame();
    label->Draw(DrawingModifications{}, 1.0f, Color::White(), kBlendAlpha);
    EXPECT_TRUE(GlyphCorners().empty());
    renderer->ProcessTextureCommands();
    EXPECT_TRUE(label->IsLoaded());
    EXPECT_FLOAT_EQ(label->GetTextWidth(), 40.0f);

    // A font that cannot load is reported at the first draw only and leaves the label empty.
    std::unique_ptr<Label> broken = MakeLabel(u"aaaa", {0, 0, 200, 100}, "missing");
    broken->Draw(DrawingModifications{}, 1.0f, Color::White(), kBlendAlpha);
    EXPECT_TRUE(reports.Saw("Could not load font image"));
    const size_t errors = reports.Errors();
    broken->Draw(DrawingModifications{}, 1.0f, Color::White(), kBlendAlpha);
    EXPECT_EQ(reports.Errors(), errors);
    EXPECT_EQ(broken->GetTextWidth(), 0.0f);
    EXPECT_TRUE(broken->IsLayoutDue());

    // A label without a font has nothing to load or show.
    Label bare;
    bare.SetText(u"aaaa");
    EXPECT_TRUE(bare.IsLoaded());
    bare.LoadGraphics(Priority::Synchronous);
    bare.Draw(DrawingModifications{}, 1.0f, Color::White(), kBlendAlpha);
    EXPECT_EQ(bare.GetTextWidth(), 0.0f);
    EXPECT_EQ(bare.GetFontLineHeight(), 0.0f);
    EXPECT_TRUE(GlyphCorners().empty());
}

TEST_F(LabelTest, FontNamesWithOrWithoutTheirFolderAreOneFont)
{
    EXPECT_EQ(Label::GetFontPath("main"), "Fonts/main");
    Label plain;
    plain.SetFont("grid");
    Label prefixed;
    prefixed.SetFont("Fonts/grid");
    ASSERT_NE(plain.GetFont(), nullptr);
    EXPECT_EQ(plain.GetFont(), prefixed.GetFont());
    EXPECT_STREQ(prefixed.GetFontName().c_str(), "Fonts/grid");
    // A label read before there is a resource manager takes its font at its first use.
    Label early;
    {
        GraphicsContextScope nothing{GraphicsContext{}};
        early.SetFont("grid");
        EXPECT_EQ(early.GetFont(), nullptr);
    }
    EXPECT_EQ(early.GetFont(), plain.GetFont());
}

// --- saved records ---------------------------------------------------------------------------------

const char kSavedLabel[] =
    "<graphic type=\"Label\"><Picking>2</><VerticalAlign>1</><HorizontalAlign>2</><Scale>1.5</>"
    "<Shown>false</><TextColor>1;0.5;0;1</><ScaleToBounds>true</><Text><![CDATA[1Hi th\xC3\xA9re]]></>"
    "<Bounds>-5;0;200;100.25</><WrapText>true</><KeepParentSize>true</><Font><![CDATA[grid]]></></>";

TEST_F(LabelTest, SavedRecordRoundTripsByteForByte)
{
    Label label;
    label.SetAlign(Align::Right, Align::Center);
    label.SetScale(1.5f);
    label.SetShown(false);
    label.SetTextColor(Color{1.0f, 0.5f, 0.0f, 1.0f});
    label.SetScaleToBounds(true);
    label.SetText(u"Hi th\u00e9re");
    label.SetBounds({-5.0f, 0.0f, 200.0f, 100.25f});
    label.SetWrapText(true);
    label.SetKeepParentSize(true);
    label.SetFont("grid");
    EXPECT_EQ(Saved(label), kSavedLabel);

    std::unique_ptr<Label> read = ReadLabel(kSavedLabel);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(Saved(*read), kSavedLabel);
    EXPECT_EQ(read->GetText(), u"Hi th\u00e9re");
    EXPECT_EQ(read->GetFont(), label.GetFont());
    EXPECT_TRUE(read->IsLayoutDue());

    Label defaults;
    EXPECT_EQ(Saved(defaults),
        "<graphic type=\"Label\"><Picking>2</><VerticalAlign>0</><HorizontalAlign>0</><Scale>1</><Shown>true</>"
        "<TextColor>0;0;0;1</><ScaleToBounds>false</><Text><![CDATA[1]]></><Bounds>0;0;0;0</><WrapText>false</>"
        "<KeepParentSize>false</><Font><![CDATA[]]></></>");
    EXPECT_EQ(reports.Count(), 0u);
}

TEST_F(LabelTest, SavedTextIsLiteralOrATranslationKey)
{
    struct Case {
        const char* name;
        const char* saved;
        std::u16string text;
        const char* report; // "" for none
    } cases[] = {
        {"literal", "1Start here", u"Start here", ""},
        {"a key", "0[menu]start", u"Start", ""},
        {"a key without record", "0[menu]nothing", u"#NOTEXT#", ""},
        {"a record without text", "0[menu]empty", u"", ""},
        {"the empty key", "0", u"", ""},
        {"the empty text", "", u"", "Label is empty!!!"},
        {"neither 0 nor 1", "Start", u"Start", "Loaded label text (Start) should start with '0' or '1'!!!"},
        {"a key without group", "0start", u"#NOTEXT#", "Translation key must start with a [group]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reports.Clear();
        std::unique_ptr<Label> label = ReadLabel(std::string("<graphic type=\"Label\"><Text><![CDATA[") + c.saved +
            "]]></><Font>grid</></>");
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->GetText(), c.text);
        if (*c.report != '\0')
            EXPECT_TRUE(reports.Saw(c.report));
        else
            EXPECT_EQ(reports.Count(), 0u);
        // A key is saved as the text it gave.
        EXPECT_NE(Saved(*label).find("<Text><![CDATA[1" + Utf16ToUtf8(c.text) + "]]></>"), std::string::npos);
    }
}

} // namespace
} // namespace QOR
