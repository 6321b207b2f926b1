#include "Foundation/Text/TextEncoding.h"
#include "GameText/FormatItems.h"
#include "GameText/TranslationLookup.h"
#include "Objects/Object.h"
#include "TextTestSupport.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <string>
#include <vector>

namespace QOR {
namespace {

// A script call as the game's formatting sees it: the Game at 1, the key at 2, arguments from 3,
// each argument given as a Lua expression.
class FormatItems : public ::testing::Test {
protected:
    void SetUp() override
    {
        state = luaL_newstate();
        table.Parse(u"Key,Meta,Two,Three,Text\n"
                    u"[menu]\n"
                    u"ok,,,,Fine\n"
                    u"found,,,,Found {0} of {1:i}\n"
                    u"item,,,,<{0}>\n"
                    u"empty,meta only\n"
                    u"nested,,,,[{0}]\n");
        owner.SetProperty("score", Property(42.0));
        owner.SetProperty("name", Property("Ann"));
    }
    void TearDown() override { lua_close(state); }

    void PushArguments(const std::string& key, const std::vector<std::string>& arguments)
    {
        lua_settop(state, 0);
        lua_pushnil(state); // the Game
        Push(key);
        for (const std::string& argument : arguments)
            Push(argument);
    }
    void Push(const std::string& expression)
    {
        ASSERT_EQ(luaL_loadstring(state, ("return " + expression).c_str()), LUA_OK) << expression;
        ASSERT_EQ(lua_pcall(state, 0, 1, 0), LUA_OK) << expression;
    }

    // The translation of a key with the arguments filled in, in UTF-8.
    std::string Format(const std::string& key, const std::vector<std::string>& arguments = {})
    {
        PushArguments(key, arguments);
        std::u16string out = u"left over";
        outcome = FormatTranslation(state, 2, &table, &owner.GetPropertyList(), out);
        return Utf16ToUtf8(out);
    }
    // A pattern filled directly from the arguments.
    std::string Fill(const std::u16string& pattern, const std::vector<std::string>& arguments)
    {
        PushArguments("'[menu]ok'", arguments);
        std::u16string out = u"left over";
        outcome = FillFormatItems(state, 3, pattern, &table, &owner.GetPropertyList(), out);
        EXPECT_EQ(lua_gettop(state), int(arguments.size()) + 2) << "the filler leaves the stack as it was";
        return Utf16ToUtf8(out);
    }

    lua_State* state = nullptr;
    TranslationTable table;
    Object owner;
    FormatOutcome outcome = FormatOutcome::kFilled;
    GraphicsTest::RecordReports reports;
};

TEST_F(FormatItems, EveryKindOfItem)
{
    struct Case {
        std::u16string pattern;
        std::vector<std::string> arguments;
        std::string result;
    };
    const Case cases[] = {
        {u"Found {0} of {1:i}", {"3.5", "7"}, "Found 3.5 of 7"},
        {u"{0:f,2}", {"3.5"}, "3.50"},
        {u"{0:i,3}", {"7"}, "007"},
        {u"{0}", {"3.14159"}, "3.14159"},
        {u"{0:i}", {"3.14159"}, "3"},
        {u"{0:f,2}", {"3.14159"}, "3.14"},
        {u"{0:f}", {"1"}, "1.00000000"},
        {u"{0:g,3}", {"1234.5"}, "1.23e+03"},
        {u"{0}", {"1/3"}, "0.33333333"},
        {u"{0:i}", {"2.5"}, "2"}, // rounded to nearest, halves to even
        {u"{0:i}", {"-3.5"}, "-4"},
        {u"{0:i}", {"0/0"}, "0"},
        {u"{0}", {"1/0"}, "inf"},
        {u"{ +1}", {"'x'", "'[menu]ok'"}, "Fine"}, // white space and a sign before the number
        {u"{0}", {"'[menu]ok'"}, "Fine"},
        {u"{0:t}", {"'[menu]ok'"}, "Fine"},
        {u"{0:s}", {"'[menu]ok'"}, "[menu]ok"},
        {u"{0:s}", {"'caf\\195\\169'"}, "caf\xC3\x83\xC2\xA9"}, // each byte one unit
        {u"{0}", {"''"}, ""},
        {u"{0}", {"'[menu]absent'"}, "#NOTEXT#"},
        {u"{0}", {"'[menu]empty'"}, "#NOTEXT#"},
        {u"{0:p} {1:p} {2:p}", {"'score'", "'name'", "'none'"}, "42 Ann nil"},
        {u"{0:x}", {"'text'"}, ""},
        {u"a{0}b{1}c", {"1", "2", "3"}, "a1b2c"}, // extra arguments are left alone
        {u"no items", {}, "no items"},
        {u"", {}, ""},
    };
    for (const Case& c : cases) {
        reports.Clear();
        EXPECT_EQ(Fill(c.pattern, c.arguments), c.result) << Utf16ToUtf8(c.pattern);
        EXPECT_EQ(outcome, FormatOutcome::kFilled) << Utf16ToUtf8(c.pattern);
        EXPECT_EQ(reports.Errors(), 0u) << Utf16ToUtf8(c.pattern);
    }
    reports.Clear();
    Fill(u"{0}", {"'[menu]empty'"});
    EXPECT_TRUE(reports.Saw("No translation for key `[menu]empty`"));
}

// The warning is how a translator finds the fault; the player sees the text without the item.
TEST_F(FormatItems, ItemsBeyondTheArgumentsInsertNothingWithAWarning)
{
    EXPECT_EQ(Fill(u"A{2}B", {"1", "2"}), "AB");
    EXPECT_TRUE(reports.Saw("There is no 3th argument provided"));
    EXPECT_EQ(outcome, FormatOutcome::kFilled);
    reports.Clear();
    EXPECT_EQ(Fill(u"a {2:f,2} b {0}", {"1", "2"}), "a  b 1"); // the modifier goes with the item
    EXPECT_TRUE(reports.Saw("There is no 3th argument provided"));
    reports.Clear();
    EXPECT_EQ(Fill(u"{99999999999999999999999:f,2}!", {}), "!");
    EXPECT_TRUE(reports.Saw("There is no 9223372036854775807th argument provided"));
    EXPECT_EQ(reports.Errors(), 0u);
}

TEST_F(FormatItems, MalformedItemsWarnOrFail)
{
    // Fatal: the whole result is empty.
    for (const std::u16string pattern : {u"x{x}y", u"{}", u"{-1}", u"{ - 2}", u"ok {0} {"}) {
        reports.Clear();
        EXPECT_EQ(Fill(pattern, {"1"}), "") << Utf16ToUtf8(pattern);
        EXPECT_EQ(outcome, FormatOutcome::kBadItem) << Utf16ToUtf8(pattern);
        EXPECT_EQ(reports.Errors(), 1u) << Utf16ToUtf8(pattern);
    }
    EXPECT_TRUE(reports.Saw("Argument format item must be a number"));
    reports.Clear();
    Fill(u"{-1}", {});
    EXPECT_TRUE(reports.Saw("Numeric format item must be non-negative"));

    // Arguments that are neither numbers nor strings.
    for (const char* argument : {"nil", "true", "{}", "print"}) {
        reports.Clear();
        EXPECT_EQ(Fill(u"a{1}", {"1", argument}), "") << argument;
        EXPECT_TRUE(reports.Saw("2th argument to format string should be either a string or a number")) << argument;
    }

    // Warnings: the item ends at the character found, or at the text's end.
    reports.Clear();
    EXPECT_EQ(Fill(u"{1] and {0:f,1", {"2", "3"}), "3 and 2.0");
    EXPECT_TRUE(reports.Saw("Argument format item must end with `}`"));
    EXPECT_EQ(reports.Errors(), 0u);
    reports.Clear();
    EXPECT_EQ(Fill(u"<{0}", {"5"}), "<5");
    EXPECT_EQ(Fill(u"<{0", {"5"}), "<5");
    EXPECT_EQ(reports.Errors(), 0u);
}

// Precision, width or conversions asked for by translation data never reach a printf format, and
// a number's text stays bounded.
TEST_F(FormatItems, HostileModifiersStayBounded)
{
    struct Case {
        std::u16string pattern;
        std::string result;
        bool warns;
    };
    const Case cases[] = {
        {u"{0:f,99999999999}", "2.5" + std::string(59, '0'), false}, // precision read as 60
        {u"{0:g,2147483648}", "2.5", false},
        {u"{0:i,1000}", std::string(59, '0') + "2", false},
        {u"{0:%n}", "2.5", true},
        {u"{0:%s%s%s%s}", "2.5", true},
        {u"{0:s}", "2.5", true},
        {u"{0:F,2}", "2.5", true},
        {u"{0:\u20ac}", "2.5", true},
        {u"{0:f,-3}", "2.50000000", false},
        {u"{0:f,x}", "2.50000000", false},
        {u"{0:f2}", "2.50000000", false},
    };
    for (const Case& c : cases) {
        reports.Clear();
        EXPECT_EQ(Fill(c.pattern, {"2.5"}), c.result) << Utf16ToUtf8(c.pattern);
        EXPECT_EQ(reports.Saw("is not a number modifier"), c.warns) << Utf16ToUtf8(c.pattern);
        EXPECT_EQ(reports.Errors(), 0u);
    }
    reports.Clear();
    Fill(u"{0:q}", {"1"});
    EXPECT_TRUE(reports.Saw("Modifier for number argument is not a number modifier (is `q`) (arg 3)"));
    // A huge number in f prints its first 63 characters.
    EXPECT_EQ(Fill(u"{0:f,2}", {"1e300"}).size(), 63u);
}

TEST_F(FormatItems, TheGamesFormattingOfAKey)
{
    EXPECT_EQ(Format("'[menu]found'", {"3.5", "7"}), "Found 3.5 of 7");
    EXPECT_EQ(outcome, FormatOutcome::kFilled);
    EXPECT_EQ(Format("'[menu]nested'", {"'[menu]item'"}), "[<{0}>]"); // a nested text is not filled again
    EXPECT_EQ(Format("''"), "");
    EXPECT_EQ(outcome, FormatOutcome::kEmptyKey);
    EXPECT_EQ(Format("'[menu]absent'"), "#NOTEXT#");
    EXPECT_EQ(outcome, FormatOutcome::kNoRecord);
    EXPECT_EQ(reports.Count(), 0u);

    EXPECT_EQ(Format("'[menu]empty'"), "");
    EXPECT_EQ(outcome, FormatOutcome::kNoText);
    EXPECT_TRUE(reports.Saw("No translation for key `[menu]empty`"));
    EXPECT_EQ(reports.Errors(), 0u);

    for (const char* key : {"nil", "12", "{}"}) {
        reports.Clear();
        EXPECT_EQ(Format(key), "") << key;
        EXPECT_EQ(outcome, FormatOutcome::kBadKey) << key;
        EXPECT_TRUE(reports.Saw("Could not create format string, first argument must be translation key")) << key;
    }
    // A key without a group is fatal in the lookup; should the run go on, it has no record.
    reports.Clear();
    EXPECT_EQ(Format("'menu.ok'"), "#NOTEXT#");
    EXPECT_TRUE(reports.Saw("Translation key must start with a [group]"));
}

TEST(TranslationLookup, KeysSplitIntoGroupAndName)
{
    GraphicsTest::RecordReports reports;
    TranslationTable table;
    table.Parse(u"h\n[menu]\nok,meta,,,Fine\n[]\nbare,,,,b\n[a]b]\nc,,,,x\n");
    struct Case {
        const char* key;
        const char16_t* text; // null: no record
        size_t errors;
    };
    const Case cases[] = {
        {"[menu]ok", u"Fine", 0},
        {"[]bare", u"b", 0},
        {"[menu]", nullptr, 0},
        {"[menu]OK", nullptr, 0},
        {"[a]b]c", nullptr, 0}, // the group ends at the first "]": "a", which has no key "b]c"
        {"menu]ok", nullptr, 1},
        {"[menu ok", nullptr, 1},
        {"", nullptr, 1},
        {nullptr, nullptr, 1},
    };
    for (const Case& c : cases) {
        reports.Clear();
        const TranslationRecord* record = GetTranslationRecord(&table, c.key);
        if (c.text == nullptr)
            EXPECT_EQ(record, nullptr) << (c.key ? c.key : "null");
        else if (record == nullptr)
            ADD_FAILURE() << c.key << " has no record";
        else
            EXPECT_EQ(record->Value(4), c.text) << c.key;
        EXPECT_EQ(reports.Errors(), c.errors) << (c.key ? c.key : "null");
    }
    EXPECT_TRUE(reports.Saw("Translation key must not be null!"));
    reports.Clear();
    GetTranslationRecord(&table, "bad");
    EXPECT_TRUE(reports.Saw("Translation key must start with a [group]"));

    EXPECT_NE(GetTranslationRecord(&table, std::u16string_view(u"[menu]ok")), nullptr);
    EXPECT_EQ(GetTranslationRecord(nullptr, "[menu]ok"), nullptr);
    EXPECT_EQ(GetTranslationMetadata(&table, "[menu]ok"), "meta");
    reports.Clear();
    EXPECT_EQ(GetTranslationMetadata(&table, "[menu]none"), "");
    EXPECT_TRUE(reports.Saw("No translation for `[menu]none`"));
}

} // namespace
} // namespace QOR
