#include "Scripting/Enumerations.h"

#include "Foundation/Lua/LuaTestState.h"

#include <SDL_scancode.h>

#include <string>
#include <utility>
#include <vector>

namespace QOR {
namespace {

using Enumerations = LuaTest::LuaStateTest;

// The tables as the scripts' documentation gives them, typed from that text: names and numbers in
// registration order.
struct Expected {
    const char* table;
    std::vector<std::pair<std::string, int>> values;
};

std::vector<std::pair<std::string, int>> KeyTable()
{
    // The values run without gap from A (4) to NONUSBACKSLASH (100), then AC_BACK is 270.
    const char* names[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q",
        "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "N1", "N2", "N3", "N4", "N5", "N6", "N7", "N8", "N9", "N0",
        "Return", "Escape", "Backspace", "Tab", "Space", "MINUS", "EQUALS", "LEFTBRACKET", "RIGHTBRACKET",
        "BACKSLASH", "NONUSHASH", "SEMICOLON", "APOSTROPHE", "GRAVE", "COMMA", "PERIOD", "SLASH", "CAPSLOCK", "F1",
        "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12", "PRINTSCREEN", "SCROLLLOCK", "PAUSE",
        "INSERT", "HOME", "PAGEUP", "DELETE", "END", "PAGEDOWN", "RIGHT", "LEFT", "DOWN", "UP", "NUMLOCKCLEAR",
        "KP_DIVIDE", "KP_MULTIPLY", "KP_MINUS", "KP_PLUS", "KP_ENTER", "KP_1", "KP_2", "KP_3", "KP_4", "KP_5",
        "KP_6", "KP_7", "KP_8", "KP_9", "KP_0", "KP_PERIOD", "NONUSBACKSLASH"};
    std::vector<std::pair<std::string, int>> values;
    int value = 4;
    for (const char* name : names)
        values.emplace_back(name, value++);
    values.emplace_back("AC_BACK", 270);
    return values;
}

const std::vector<Expected>& ExpectedTables()
{
    static const std::vector<Expected> tables = {
        {"SystemCursorType", {{"Arrow", 0}, {"TextInput", 1}, {"Wait", 2}, {"Invalid", 10}, {"Hand", 11}}},
        {"ObjectPause", {{"PauseNone", 0}, {"PauseUpdate", 1}, {"PauseGraphics", 2}, {"PauseParticles", 4},
            {"PauseEffects", 8}, {"PauseTimers", 16}, {"PauseSequences", 32}, {"PauseFade", 64},
            {"PauseFreeze", 128}, {"PauseAll", 255}}},
        {"ObjectLoadingBehavior", {{"Automatic", 0}, {"Manual", 1}, {"WhenShown", 2}}},
        {"GraphicTypes", {{"AnimationList", 0}, {"ParticlesList", 1}, {"Label", 2}, {"Video", 3}, {"All", 4}}},
        {"PickingType", {{"None", 0}, {"Object", 1}, {"Frames", 2}, {"ObjectAndFrames", 3}}},
        {"ObjectShape", {{"Rectangle", 0}, {"Ellipse", 1}, {"Polygon", 2}}},
        {"ObjectDocking", {{"None", 0}, {"Top", 1}, {"Bottom", 2}, {"Left", 4}, {"Right", 8}, {"Horizontal", 12},
            {"Vertical", 3}}},
        {"PropertyType", {{"Null", 0}, {"Bool", 1}, {"Number", 2}, {"String", 3}, {"Scriptable", 4}, {"Point", 5},
            {"Color", 6}, {"Rect", 6}, {"TranslationKey", 3}, {"Angle", 2}}},
        {"ResourceLoadRequestType", {{"Normal", 0}, {"Prioritized", 1}, {"Synchronous", 2}}},
        {"PauseType", {{"NoPause", 0}, {"PauseSelf", 1}, {"PauseSelfAndSubscenes", 2}}},
        {"LoadingBehavior", {{"Normal", 0}, {"AlwaysLoaded", 1}, {"NeverLoaded", 2}}},
        {"SaveBehaviorTypes", {{"Default", 0}, {"NoSave", 1}, {"SaveAlways", 2}}},
        {"TimeEvents", {{"Immediate", 0}, {"Time", 1}, {"AnimationEnd", 2}, {"EffectEnd", 3}, {"FadeEnd", 4},
            {"SoundEnd", 5}, {"UserInput", 6}, {"TimerEnd", 7}, {"Pause", 8}}},
        {"TaskListNodeState", {{"NotStarted", 0}, {"Started", 1}, {"InProgress", 2}, {"Completed", 3}}},
        {"TaskListFlags", {{"Optional", 0}, {"Locked", 1}, {"Hidden", 2}}},
        {"DifficultyLevel", {{"Easy", 0}, {"Normal", 1}, {"Hard", 2}}},
        {"SocialOverlayPage", {{"Default", 0}, {"Friends", 1}, {"Community", 2}, {"Players", 3}, {"Settings", 4},
            {"GameGroup", 5}, {"Stats", 6}, {"Achievements", 7}, {"MoreApps", 8}, {"All", 9}}},
        {"Align", {{"Left", 0}, {"Center", 1}, {"Right", 2}, {"Top", 0}, {"Bottom", 2}}},
        {"Corner", {{"TopLeft", 0}, {"TopRight", 1}, {"BottomLeft", 2}, {"BottomRight", 3}}},
        {"InterpolationFunction", {{"Linear", 0}, {"Quadratic", 1}, {"Cubic", 2}, {"InverseQuadratic", 3},
            {"Smoothstep", 4}, {"Smoothstep2", 5}, {"Smoothstep3", 6}, {"Overshoot", 7}}},
        {"Key", KeyTable()},
        {"BlendMode", {{"Replace", 0}, {"Alpha", 1}, {"Additive_Premultiplied", 2}, {"Multiply_Premultiplied", 3},
            {"Additive", 7}}},
        {"StreamingBehavior", {{"Normal", 0}, {"AlwaysStream", 1}, {"NeverStream", 2}}},
        {"OnEndAnim", {{"Loop", 0}, {"Stop", 1}, {"BackToStart", 2}, {"Reverse", 3}, {"GoToNextAnimation", 4},
            {"GoToPrevAnimation", 5}}},
    };
    return tables;
}

TEST_F(Enumerations, EveryTableHoldsExactlyTheDocumentedNamesAndNumbers)
{
    Run("Scriptable = {} PauseType = 'replaced'");
    Lua::RegisterEnumerations();
    ASSERT_EQ(ExpectedTables().size(), 24u);
    ASSERT_EQ(KeyTable().size(), 98u);
    for (const Expected& expected : ExpectedTables()) {
        SCOPED_TRACE(expected.table);
        lua_getglobal(state, expected.table);
        ASSERT_TRUE(lua_istable(state, -1));
        for (const auto& [name, value] : expected.values) {
            lua_getfield(state, -1, name.c_str());
            EXPECT_EQ(lua_type(state, -1), LUA_TNUMBER) << name;
            EXPECT_EQ(lua_tonumber(state, -1), value) << name;
            lua_pop(state, 1);
        }
        // Nothing more.
        size_t entries = 0;
        lua_pushnil(state);
        while (lua_next(state, -2) != 0) {
            ++entries;
            lua_pop(state, 1);
        }
        EXPECT_EQ(entries, expected.values.size());
        lua_pop(state, 1);
    }
    EXPECT_EQ(lua_gettop(state), 0);
}

TEST_F(Enumerations, KeysAreSdlScancodes)
{
    Run("Scriptable = {}");
    Lua::RegisterEnumerations();
    const std::pair<const char*, int> keys[] = {{"A", SDL_SCANCODE_A}, {"N0", SDL_SCANCODE_0},
        {"N1", SDL_SCANCODE_1}, {"Return", SDL_SCANCODE_RETURN}, {"KP_0", SDL_SCANCODE_KP_0},
        {"NONUSBACKSLASH", SDL_SCANCODE_NONUSBACKSLASH}, {"AC_BACK", SDL_SCANCODE_AC_BACK}};
    for (const auto& [name, code] : keys) {
        SCOPED_TRACE(name);
        Run((std::string("value = Key.") + name).c_str());
        lua_getglobal(state, "value");
        EXPECT_EQ(lua_tonumber(state, -1), code);
        lua_pop(state, 1);
    }
    EXPECT_EQ(lua_gettop(state), 0);
}

TEST_F(Enumerations, TheScriptableFunctionsComeFirst)
{
    Run("Scriptable = {}");
    Lua::RegisterEnumerations();
    Run("assert(type(Scriptable.GetName) == 'function' and type(Scriptable.RunEventHandler) == 'function')");
    EXPECT_EQ(lua_gettop(state), 0);
}

} // namespace
} // namespace QOR
