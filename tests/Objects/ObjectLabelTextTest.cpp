#include "Foundation/Report/Report.h"
#include "Foundation/Report/ReportHooks.h"
#include "Foundation/Text/TextEncoding.h"
#include "GameText/TranslationTable.h"
#include "Objects/Object.h"
#include "Platform/MessageBox.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <string>
#include <vector>

namespace QOR {
namespace {

std::vector<std::string> boxes;

// Warnings answered No, fatal reports Yes (debug), so that a fatal report returns and the label's
// text can be read after it.
int AnswerBoxes(const char* text, const char*, int icon, int)
{
    boxes.push_back(text);
    return icon == kIconError ? kAnswerYes : kAnswerNo;
}

// A script's SetLabel call: the object at 1, the key at 2, the format arguments after it.
class LabelText : public ::testing::Test {
protected:
    void SetUp() override
    {
        boxes.clear();
        EnableWarningBoxes();
        Platform::SetMessageBoxAnswerHook(AnswerBoxes);
        state = luaL_newstate();
        table.Parse(u"Key,Meta,Two,Three,Text\n"
                    u"[hud]\n"
                    u"pi,,,,{0}\n"
                    u"whole,,,,{0:i}\n"
                    u"cents,,,,\"{0:f,2}\"\n"
                    u"second,,,,a{1}b\n"
                    u"score,,,,Score: {0:p}\n"
                    u"bad,,,,{x}\n"
                    u"silent,meta only\n");
        label.SetName("Counter");
        label.SetProperty("points", Property(1200.0));
    }
    void TearDown() override
    {
        lua_close(state);
        Platform::SetMessageBoxAnswerHook(nullptr);
        EnableWarningBoxes();
    }

    std::string Text(const char* key, const std::vector<const char*>& arguments)
    {
        lua_settop(state, 0);
        lua_pushlightuserdata(state, &label);
        if (key)
            lua_pushstring(state, key);
        else
            lua_pushnil(state);
        for (const char* argument : arguments) {
            EXPECT_EQ(luaL_loadstring(state, (std::string("return ") + argument).c_str()), LUA_OK);
            EXPECT_EQ(lua_pcall(state, 0, 1, 0), LUA_OK);
        }
        testing::internal::CaptureStdout();
        const std::string text = Utf16ToUtf8(label.FormatLabelText(state, &table));
        testing::internal::GetCapturedStdout();
        return text;
    }
    bool Saw(const std::string& part) const
    {
        for (const std::string& box : boxes) {
            if (box.find(part) != std::string::npos)
                return true;
        }
        return false;
    }

    lua_State* state = nullptr;
    TranslationTable table;
    Object label;
};

TEST_F(LabelText, FormatItemsFromTheScriptsArguments)
{
    struct Case {
        const char* key;
        std::vector<const char*> arguments;
        const char* expected;
    };
    const Case cases[] = {
        {"[hud]pi", {"3.14159"}, "3.14159"},
        {"[hud]whole", {"3.14159"}, "3"},
        {"[hud]cents", {"3.14159"}, "3.14"},
        {"[hud]score", {"'points'"}, "Score: 1200"}, // the labelled object's property
        {"", {}, ""},
        {"[hud]missing", {}, "#NOTEXT#"},
        {"[hud]silent", {}, "#NOTEXT#"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text(c.key, c.arguments), c.expected) << c.key;
    EXPECT_TRUE(Saw("No translation for key `[hud]silent`"));
}

TEST_F(LabelText, MissingArgumentsWarnAndRefusedCallsShowAnError)
{
    EXPECT_EQ(Text("[hud]second", {"1"}), "ab");
    EXPECT_TRUE(Saw("There is no 2th argument provided"));
    boxes.clear();
    EXPECT_EQ(Text(nullptr, {}), "#ERROR#");
    EXPECT_TRUE(Saw("Could not create format string, first argument must be translation key"));
    EXPECT_EQ(Text("[hud]bad", {"1"}), "#ERROR#");
    EXPECT_TRUE(Saw("Argument format item must be a number"));
}

} // namespace
} // namespace QOR
