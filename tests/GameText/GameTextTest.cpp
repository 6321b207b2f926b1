#include "Foundation/Config/CVars.h"
#include "Foundation/Text/TextEncoding.h"
#include "GameText/Font.h"
#include "GameText/GameText.h"
#include "GameText/Translation.h"
#include "Objects/Object.h"
#include "TextResourceSupport.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <string>

namespace QOR {
namespace {

using namespace std::string_literals;
using Resource::State;
using Priority = ResourceLoadRequestType;

const std::string kEnglish = "Key,Meta,Two,Three,Text\n[menu]\nstart,m-start,,,Start\nscore,,,,Score {0:i} of {1}\n"
                             "third,,,,A{2}B\nblank,only metadata\n[hud]\nav,,,,AV\n";

// Translation tables for "en" (UTF-8 with a mark) and "pt" (UTF-16 little-endian with a mark,
// CRLF line ends), and the font "Fonts/main".
class GameTextTest : public GraphicsTest::TextResources {
protected:
    void SetUp() override
    {
        TextResources::SetUp();
        GraphicsTest::WriteBytes(root / "translations/en.csv", "\xEF\xBB\xBF" + kEnglish);
        std::string pt = "\xFF\xFE";
        for (char16_t unit : std::u16string(u"Key,Meta,Two,Three,Text\r\n[menu]\r\nstart,,,,Come\u00e7ar\r\n"))
            pt += std::string{char(unit & 0xFF), char(unit >> 8)};
        GraphicsTest::WriteBytes(root / "translations/pt.csv", pt);
        text = std::make_unique<GameText>(manager.get());
    }
    void TearDown() override
    {
        text.reset();
        cvDefaultLanguage.Set(cvDefaultLanguage.GetDefault());
        TextResources::TearDown();
    }

    std::string Translated(const char* key)
    {
        const TranslationRecord* record = text->GetTranslationRecord(key);
        return record != nullptr ? Utf16ToUtf8(record->Value(4)) : "<none>";
    }

    std::unique_ptr<GameText> text;
    GraphicsTest::RecordReports reports;
};

TEST_F(GameTextTest, SetLanguageLoadsItsTableAtOnce)
{
    EXPECT_EQ(text->GetTable(), nullptr);
    EXPECT_EQ(Translated("[menu]start"), "<none>");

    text->SetLanguage("en");
    EXPECT_EQ(text->GetCurrentLanguage(), "en");
    ASSERT_NE(text->GetTable(), nullptr);
    EXPECT_EQ(Translated("[menu]start"), "Start");
    EXPECT_TRUE(text->HasTranslationRecord("[menu]start"));
    EXPECT_FALSE(text->HasTranslationRecord("[menu]absent"));
    EXPECT_FALSE(text->HasTranslationRecord("[nogroup]start"));
    EXPECT_EQ(text->GetTranslationMetadata("[menu]start"), "m-start");
    EXPECT_EQ(text->GetTranslationMetadata("[menu]blank"), "only metadata");
    EXPECT_EQ(text->GetTranslationRecord(u"[hud]av")->Value(4), u"AV");
    EXPECT_EQ(reports.Count(), 0u);
    EXPECT_EQ(text->GetTranslationMetadata("[menu]absent"), "");
    EXPECT_TRUE(reports.Saw("No translation for `[menu]absent`"));

    // A new language releases the old table, which unloads.
    const ResourceRef english = manager->GetTranslation("Translations/en.csv");
    EXPECT_EQ(english->GetSize(), kEnglish.size() + 1); // the text's length plus one
    text->SetLanguage("pt");
    EXPECT_EQ(Translated("[menu]start"), "Come\xC3\xA7" "ar");
    EXPECT_EQ(english->GetReferenceCount(), 1);
    text->Reset();
    EXPECT_EQ(text->GetTable(), nullptr);
    EXPECT_EQ(text->GetCurrentLanguage(), "pt");
}

TEST_F(GameTextTest, UnreadableTablesAndHostileCodes)
{
    GraphicsTest::WriteBytes(root / "translations/ucs.csv", "\xFF\xFE\0\0K\0\0\0"s);
    text->SetLanguage("de");
    EXPECT_TRUE(reports.Saw("Could not open file {" + root.string() + "/translations/de.csv} (mode rb)"));
    EXPECT_TRUE(reports.Saw("Could not load translation file {" + root.string() + "/translations/de.csv}"));
    EXPECT_EQ(text->GetTable(), nullptr);
    EXPECT_EQ(Translated("[menu]start"), "<none>");
    EXPECT_EQ(manager->GetTranslation("Translations/de.csv")->GetState(), State::Failed);

    reports.Clear();
    text->SetLanguage("ucs");
    EXPECT_TRUE(reports.Saw("Unsupported encoding: UCS4-LE"));
    EXPECT_TRUE(reports.Saw("Could not load translation file {"));

    // A code that would reach outside the translations folder is never used as a path.
    reports.Clear();
    cvDefaultLanguage.Set("en");
    text->SetLanguage("../translations/pt");
    EXPECT_TRUE(reports.Saw("Language code `../translations/pt` cannot name a translation table; using `en`"));
    EXPECT_EQ(text->GetCurrentLanguage(), "en");
    EXPECT_EQ(Translated("[menu]start"), "Start");
}

TEST_F(GameTextTest, ChooseLanguageTriesEachCodeThenItsBase)
{
    cvDefaultLanguage.Set("en");
    EXPECT_EQ(text->ChooseLanguage({"pt-BR", "en-US"}), "pt");
    EXPECT_EQ(text->GetCurrentLanguage(), "pt");
    EXPECT_EQ(Translated("[menu]start"), "Come\xC3\xA7" "ar");
    EXPECT_EQ(text->ChooseLanguage({"fr-FR", "EN"}), "EN"); // paths are lower-cased below the root
    EXPECT_EQ(text->ChooseLanguage({"fr-FR", "de"}), "en");
    EXPECT_EQ(text->ChooseLanguage({}), "en");
    EXPECT_EQ(Translated("[menu]start"), "Start");
    EXPECT_EQ(reports.Count(), 0u);
}

TEST_F(GameTextTest, FormatStringFillsItemsFromTheScriptCall)
{
    text->SetLanguage("en");
    Object game;
    lua_State* state = luaL_newstate();
    lua_pushnil(state);
    lua_pushstring(state, "[menu]score");
    lua_pushnumber(state, 6.5);
    lua_pushstring(state, "[hud]av");
    EXPECT_EQ(text->FormatString(state, &game.GetPropertyList()), u"Score 6 of AV");
    EXPECT_EQ(text->PushFormattedString(state, &game.GetPropertyList()), 1);
    EXPECT_STREQ(lua_tostring(state, -1), "Score 6 of AV");
    EXPECT_EQ(lua_gettop(state), 5);

    // An item beyond the arguments inserts nothing, for the scripts as for labels.
    lua_settop(state, 0);
    lua_pushnil(state);
    lua_pushstring(state, "[menu]third");
    lua_pushnumber(state, 1);
    lua_pushnumber(state, 2);
    EXPECT_EQ(text->PushFormattedString(state, &game.GetPropertyList()), 1);
    EXPECT_STREQ(lua_tostring(state, -1), "AB");
    EXPECT_TRUE(reports.Saw("There is no 3th argument provided"));

    lua_settop(state, 0);
    lua_pushnil(state);
    lua_pushstring(state, "[menu]blank");
    EXPECT_EQ(text->PushFormattedString(state, &game.GetPropertyList()), 1);
    EXPECT_STREQ(lua_tostring(state, -1), "");
    EXPECT_TRUE(reports.Saw("No translation for key `[menu]blank`"));
    lua_close(state);
}

TEST_F(GameTextTest, DirectTextAnchorsHoldAtEveryScale)
{
    // "AV" is 21 font units wide; its first glyph starts 1 unit in.
    struct Case {
        int32_t anchor;
        float scale;
        float left;  // where the text starts, in the caller's coordinates
    };
    const Case cases[] = {
        {2, 1.0f, 500.0f - 21.0f},
        {2, 2.0f, 500.0f - 42.0f},   // still ends at 500
        {1, 2.0f, 500.0f - 21.0f},   // centred on 500
        {1, 0.5f, 500.0f - 5.25f},
        {0, 2.0f, 500.0f},
        {7, 3.0f, 500.0f},           // any other anchor starts at the position
    };
    for (const Case& c : cases) {
        NewFrame();
        text->DrawTextDirect("main", "AV", Point{500.0f, 40.0f}, Color::White(), c.scale, 0, c.anchor);
        const std::vector<Point> corners = GlyphCorners();
        ASSERT_EQ(corners.size(), 2u) << "anchor " << c.anchor;
        EXPECT_FLOAT_EQ(corners[0].x, c.left + 1.0f * c.scale) << "anchor " << c.anchor << " scale " << c.scale;
        EXPECT_FLOAT_EQ(corners[0].y, 40.0f);
        // V is 12 wide: the text's right edge lies 21 scaled units right of its start.
        EXPECT_FLOAT_EQ(LastGlyphRight(), c.left + 21.0f * c.scale) << "anchor " << c.anchor;
    }
    // Drawn with alpha blending, whatever the alignment flags.
    size_t blendModes = 0;
    for (const RenderCommand& command : renderer->Commands().Commands()) {
        if (command.type != kCommandSetBlendMode)
            continue;
        ++blendModes;
        EXPECT_EQ(command.argument, uintptr_t(kBlendAlpha));
    }
    EXPECT_GT(blendModes, 0u);
    renderer->EndFrame();
    EXPECT_EQ(reports.Count(), 0u);
}

TEST_F(GameTextTest, TranslatedTextDrawsTheKeysTextOrTheMarker)
{
    text->SetLanguage("en");
    NewFrame();
    text->DrawText("Fonts/main", "[hud]av", Point{10.0f, 20.0f}, Color::White(), 2.0f, 2);
    ASSERT_EQ(GlyphCount(), 2u);
    EXPECT_EQ(GlyphCorners()[0], (Point{12.0f, 20.0f}));
    EXPECT_EQ(GlyphCorners()[1], (Point{28.0f, 20.0f}));

    NewFrame();
    text->DrawText("main", "", Point{}, Color::White(), 1.0f, 0);
    text->DrawText("main", "[menu]blank", Point{}, Color::White(), 1.0f, 0);
    EXPECT_EQ(GlyphCount(), 0u);
    text->DrawText("main", "[menu]absent", Point{}, Color::White(), 1.0f, 0);
    EXPECT_EQ(GlyphCount(), 8u); // "#NOTEXT#", each with the fallback glyph
    EXPECT_EQ(reports.Count(), 0u);

    // The font is loaded once, kept, and known with or without its folder.
    EXPECT_EQ(text->GetFontHeight("main"), 18.0f);
    EXPECT_EQ(text->GetFontHeight("Fonts/main"), 18.0f);
    EXPECT_EQ(manager->GetFont("Fonts/main")->GetReferenceCount(), 3);
    text->Reset();
    EXPECT_EQ(manager->GetFont("Fonts/main")->GetState(), State::Unloaded);

    // A font that cannot load is reported once and draws nothing.
    text->DrawTextDirect("missing", "AV", Point{}, Color::White(), 1.0f, 0, 0);
    text->DrawTextDirect("missing", "AV", Point{}, Color::White(), 1.0f, 0, 0);
    EXPECT_EQ(reports.Errors(), 2u); // the picture's own report, then the font's
    EXPECT_EQ(text->GetFontHeight("missing"), FontMetrics::kNoLineHeight);
    EXPECT_EQ(GlyphCount(), 8u);
    renderer->EndFrame();
}

} // namespace
} // namespace QOR
