#include "Scripting/Enumerations.h"

#include "Foundation/Lua/LuaEnumTable.h"
#include "Foundation/Lua/LuaHost.h"
#include "Scripting/ScriptableFunctions.h"

#include <SDL_mouse.h>
#include <SDL_scancode.h>

#include <initializer_list>

namespace QOR::Lua {
namespace {

// Names and numbers are the scripts' vocabulary: the order is the order scripts have always seen
// when they walk a table, and aliases (Color and Rect, Top and Left) are kept on purpose.
const EnumTable kTables[] = {
    // The operating system's own cursor shapes (SDL's identifiers)
    {"SystemCursorType",
        {{"Arrow", SDL_SYSTEM_CURSOR_ARROW}, {"TextInput", SDL_SYSTEM_CURSOR_IBEAM}, {"Wait", SDL_SYSTEM_CURSOR_WAIT},
            {"Invalid", SDL_SYSTEM_CURSOR_NO}, {"Hand", SDL_SYSTEM_CURSOR_HAND}}},
    // Bits of an object's pause (Object.SetPause): what stops while it is set
    {"ObjectPause",
        {{"PauseNone", 0}, {"PauseUpdate", 1}, {"PauseGraphics", 2}, {"PauseParticles", 4}, {"PauseEffects", 8},
            {"PauseTimers", 16}, {"PauseSequences", 32}, {"PauseFade", 64}, {"PauseFreeze", 128}, {"PauseAll", 255}}},
    // When an object loads its pictures (Object.SetObjectLoading)
    {"ObjectLoadingBehavior", {{"Automatic", 0}, {"Manual", 1}, {"WhenShown", 2}}},
    // An object's four graphic slots, for the functions that take a slot
    {"GraphicTypes", {{"AnimationList", 0}, {"ParticlesList", 1}, {"Label", 2}, {"Video", 3}, {"All", 4}}},
    // How the mouse hits an object (Object.SetPickingType): not at all, its rectangle or shape, its frames' pixels
    {"PickingType", {{"None", 0}, {"Object", 1}, {"Frames", 2}, {"ObjectAndFrames", 3}}},
    // The shape of an object's hit area (Object.SetShapeType)
    {"ObjectShape", {{"Rectangle", 0}, {"Ellipse", 1}, {"Polygon", 2}}},
    // Bits of the screen edges an object keeps to (Object.SetDocking)
    {"ObjectDocking",
        {{"None", 0}, {"Top", 1}, {"Bottom", 2}, {"Left", 4}, {"Right", 8}, {"Horizontal", 12}, {"Vertical", 3}}},
    // The kinds of a property value; Color and Rect, String and TranslationKey, Number and Angle are the same kind
    {"PropertyType",
        {{"Null", 0}, {"Bool", 1}, {"Number", 2}, {"String", 3}, {"Scriptable", 4}, {"Point", 5}, {"Color", 6},
            {"Rect", 6}, {"TranslationKey", 3}, {"Angle", 2}}},
    // How urgently a picture or sound is loaded: at the end of the queue, at its head, or at once
    {"ResourceLoadRequestType", {{"Normal", 0}, {"Prioritized", 1}, {"Synchronous", 2}}},
    // A scene's pause (Scene.SetPaused): none, the scene alone, or with its child scenes
    {"PauseType", {{"NoPause", 0}, {"PauseSelf", 1}, {"PauseSelfAndSubscenes", 2}}},
    // When a scene's pictures are loaded (Scene.SetLoadingBehavior)
    {"LoadingBehavior", {{"Normal", 0}, {"AlwaysLoaded", 1}, {"NeverLoaded", 2}}},
    // When a scene is saved (Scene.SetSaveBehavior): when changed, never, or always
    {"SaveBehaviorTypes", {{"Default", 0}, {"NoSave", 1}, {"SaveAlways", 2}}},
    // What a sequence point waits for before the next one starts
    {"TimeEvents",
        {{"Immediate", 0}, {"Time", 1}, {"AnimationEnd", 2}, {"EffectEnd", 3}, {"FadeEnd", 4}, {"SoundEnd", 5},
            {"UserInput", 6}, {"TimerEnd", 7}, {"Pause", 8}}},
    // The state of a task of the task list (TaskList.GetState)
    {"TaskListNodeState", {{"NotStarted", 0}, {"Started", 1}, {"InProgress", 2}, {"Completed", 3}}},
    // Bit numbers of a task entry's flags (TaskList.SetFlag)
    {"TaskListFlags", {{"Optional", 0}, {"Locked", 1}, {"Hidden", 2}}},
    // The game's difficulty (Game.SetDifficulty)
    {"DifficultyLevel", {{"Easy", 0}, {"Normal", 1}, {"Hard", 2}}},
    // Pages of the platform overlay (Game.ShowSocialOverlay)
    {"SocialOverlayPage",
        {{"Default", 0}, {"Friends", 1}, {"Community", 2}, {"Players", 3}, {"Settings", 4}, {"GameGroup", 5},
            {"Stats", 6}, {"Achievements", 7}, {"MoreApps", 8}, {"All", 9}}},
    // Text alignment of labels and drawn text; Top is Left and Bottom is Right
    {"Align", {{"Left", 0}, {"Center", 1}, {"Right", 2}, {"Top", 0}, {"Bottom", 2}}},
    // Screen corners, for the platform's notifications
    {"Corner", {{"TopLeft", 0}, {"TopRight", 1}, {"BottomLeft", 2}, {"BottomRight", 3}}},
    // The curves of effects that move a value over time
    {"InterpolationFunction",
        {{"Linear", 0}, {"Quadratic", 1}, {"Cubic", 2}, {"InverseQuadratic", 3}, {"Smoothstep", 4},
            {"Smoothstep2", 5}, {"Smoothstep3", 6}, {"Overshoot", 7}}},
    // Keyboard keys as SDL scancodes: the number the global event "KeyPressed" gives
    {"Key",
        {{"A", SDL_SCANCODE_A}, {"B", SDL_SCANCODE_B}, {"C", SDL_SCANCODE_C}, {"D", SDL_SCANCODE_D},
            {"E", SDL_SCANCODE_E}, {"F", SDL_SCANCODE_F}, {"G", SDL_SCANCODE_G}, {"H", SDL_SCANCODE_H},
            {"I", SDL_SCANCODE_I}, {"J", SDL_SCANCODE_J}, {"K", SDL_SCANCODE_K}, {"L", SDL_SCANCODE_L},
            {"M", SDL_SCANCODE_M}, {"N", SDL_SCANCODE_N}, {"O", SDL_SCANCODE_O}, {"P", SDL_SCANCODE_P},
            {"Q", SDL_SCANCODE_Q}, {"R", SDL_SCANCODE_R}, {"S", SDL_SCANCODE_S}, {"T", SDL_SCANCODE_T},
            {"U", SDL_SCANCODE_U}, {"V", SDL_SCANCODE_V}, {"W", SDL_SCANCODE_W}, {"X", SDL_SCANCODE_X},
            {"Y", SDL_SCANCODE_Y}, {"Z", SDL_SCANCODE_Z}, {"N1", SDL_SCANCODE_1}, {"N2", SDL_SCANCODE_2},
            {"N3", SDL_SCANCODE_3}, {"N4", SDL_SCANCODE_4}, {"N5", SDL_SCANCODE_5}, {"N6", SDL_SCANCODE_6},
            {"N7", SDL_SCANCODE_7}, {"N8", SDL_SCANCODE_8}, {"N9", SDL_SCANCODE_9}, {"N0", SDL_SCANCODE_0},
            {"Return", SDL_SCANCODE_RETURN}, {"Escape", SDL_SCANCODE_ESCAPE}, {"Backspace", SDL_SCANCODE_BACKSPACE},
            {"Tab", SDL_SCANCODE_TAB}, {"Space", SDL_SCANCODE_SPACE}, {"MINUS", SDL_SCANCODE_MINUS},
            {"EQUALS", SDL_SCANCODE_EQUALS}, {"LEFTBRACKET", SDL_SCANCODE_LEFTBRACKET},
            {"RIGHTBRACKET", SDL_SCANCODE_RIGHTBRACKET}, {"BACKSLASH", SDL_SCANCODE_BACKSLASH},
            {"NONUSHASH", SDL_SCANCODE_NONUSHASH}, {"SEMICOLON", SDL_SCANCODE_SEMICOLON},
            {"APOSTROPHE", SDL_SCANCODE_APOSTROPHE}, {"GRAVE", SDL_SCANCODE_GRAVE}, {"COMMA", SDL_SCANCODE_COMMA},
            {"PERIOD", SDL_SCANCODE_PERIOD}, {"SLASH", SDL_SCANCODE_SLASH}, {"CAPSLOCK", SDL_SCANCODE_CAPSLOCK},
            {"F1", SDL_SCANCODE_F1}, {"F2", SDL_SCANCODE_F2}, {"F3", SDL_SCANCODE_F3}, {"F4", SDL_SCANCODE_F4},
            {"F5", SDL_SCANCODE_F5}, {"F6", SDL_SCANCODE_F6}, {"F7", SDL_SCANCODE_F7}, {"F8", SDL_SCANCODE_F8},
            {"F9", SDL_SCANCODE_F9}, {"F10", SDL_SCANCODE_F10}, {"F11", SDL_SCANCODE_F11}, {"F12", SDL_SCANCODE_F12},
            {"PRINTSCREEN", SDL_SCANCODE_PRINTSCREEN}, {"SCROLLLOCK", SDL_SCANCODE_SCROLLLOCK},
            {"PAUSE", SDL_SCANCODE_PAUSE}, {"INSERT", SDL_SCANCODE_INSERT}, {"HOME", SDL_SCANCODE_HOME},
            {"PAGEUP", SDL_SCANCODE_PAGEUP}, {"DELETE", SDL_SCANCODE_DELETE}, {"END", SDL_SCANCODE_END},
            {"PAGEDOWN", SDL_SCANCODE_PAGEDOWN}, {"RIGHT", SDL_SCANCODE_RIGHT}, {"LEFT", SDL_SCANCODE_LEFT},
            {"DOWN", SDL_SCANCODE_DOWN}, {"UP", SDL_SCANCODE_UP}, {"NUMLOCKCLEAR", SDL_SCANCODE_NUMLOCKCLEAR},
            {"KP_DIVIDE", SDL_SCANCODE_KP_DIVIDE}, {"KP_MULTIPLY", SDL_SCANCODE_KP_MULTIPLY},
            {"KP_MINUS", SDL_SCANCODE_KP_MINUS}, {"KP_PLUS", SDL_SCANCODE_KP_PLUS}, {"KP_ENTER", SDL_SCANCODE_KP_ENTER},
            {"KP_1", SDL_SCANCODE_KP_1}, {"KP_2", SDL_SCANCODE_KP_2}, {"KP_3", SDL_SCANCODE_KP_3},
            {"KP_4", SDL_SCANCODE_KP_4}, {"KP_5", SDL_SCANCODE_KP_5}, {"KP_6", SDL_SCANCODE_KP_6},
            {"KP_7", SDL_SCANCODE_KP_7}, {"KP_8", SDL_SCANCODE_KP_8}, {"KP_9", SDL_SCANCODE_KP_9},
            {"KP_0", SDL_SCANCODE_KP_0}, {"KP_PERIOD", SDL_SCANCODE_KP_PERIOD},
            {"NONUSBACKSLASH", SDL_SCANCODE_NONUSBACKSLASH}, {"AC_BACK", SDL_SCANCODE_AC_BACK}}},
    // How an object's pictures are blended over what is behind them (Object.SetBlendingMode)
    {"BlendMode",
        {{"Replace", 0}, {"Alpha", 1}, {"Additive_Premultiplied", 2}, {"Multiply_Premultiplied", 3}, {"Additive", 7}}},
    // Whether a sound is decoded ahead or streamed as it plays
    {"StreamingBehavior", {{"Normal", 0}, {"AlwaysStream", 1}, {"NeverStream", 2}}},
    // What an animation does when it reaches its last frame
    {"OnEndAnim",
        {{"Loop", 0}, {"Stop", 1}, {"BackToStart", 2}, {"Reverse", 3}, {"GoToNextAnimation", 4},
            {"GoToPrevAnimation", 5}}},
};

} // namespace

std::span<const EnumTable> EnumerationTables()
{
    return kTables;
}

void RegisterEnumerations()
{
    MainLuaHost().RegisterFunctions("Scriptable", Scripting::kScriptableFunctions);
    for (const EnumTable& table : EnumerationTables()) {
        BeginEnumTable(table.name);
        for (const EnumValue& value : table.values)
            AddEnumValue(value.name, value.value);
        EndEnumTable();
    }
}

} // namespace QOR::Lua
