#include "Scripting/ScriptableFunctions.h"

#include "Foundation/Lua/LuaHost.h"
#include "Objects/RunEventHandler.h"
#include "Objects/Scriptable.h"
#include "Scripting/ScriptCall.h"

namespace QOR::Scripting {
namespace {

// A class chain longer than this is not content but a fault (a chain made before cycles were
// refused); the walk gives up rather than loop.
constexpr int kMaxClassDepth = 256;

std::string GetCType(Scriptable& object)
{
    const uint32_t code = object.GetTypeableType();
    const char text[4] = {char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
    return std::string(text, 4);
}

Bits64 GetFlags(Scriptable& object)
{
    return {object.GetFlags()};
}

void SetName(Scriptable& object, const char* name)
{
    // The registry keeps the old path: objects are found by the path they were created under.
    object.SetName(name);
    object.SetDirty();
}

void SetClass(Scriptable& object, Scriptable* classObject)
{
    // A class that would make a cycle is refused with a warning, and nothing changes.
    if (object.SetClass(classObject))
        object.SetDirty();
}

bool Is(Scriptable& object, Scriptable* classObject)
{
    int depth = 0;
    for (const Scriptable* step = object.GetClass(); step != nullptr && depth < kMaxClassDepth;
         step = step->GetClass(), ++depth) {
        if (step == classObject)
            return true;
    }
    return false;
}

void SetTimer(Scriptable& object, int32_t index, double seconds)
{
    // Written so that NaN fails the test too: a NaN timer would never run out.
    if (index < 0 || index >= Scriptable::kTimerCount || !(seconds >= 0.0)) {
        ReportError("Trying to set timer #%i to time %g", index, seconds);
        return;
    }
    object.SetTimer(index, seconds);
    object.SetDirty();
}

double GetTimer(Scriptable& object, int32_t index)
{
    if (index < 0 || index >= Scriptable::kTimerCount) {
        // "set" as in the setter's message: scripts' authors search the log for these words.
        ReportWarning("Trying to set timer #%i", index);
        return 0.0;
    }
    return object.GetTimer(index);
}

void ExecuteEvent(Scriptable& object, const char* name, const Property& argument)
{
    object.ExecuteEvent(name, argument);
}

bool AddEventHandler(Scriptable& object, const char* name, const char* source)
{
    return object.AddEventHandler(name, source);
}

bool ExecuteCodeInThread(Scriptable& object, const ScriptCode& code, const Property& argument)
{
    LuaHost host = MainLuaHost();
    lua_State* state = host.State();
    const int top = lua_gettop(state);
    const bool ran = host.RunScriptCode(&object, code, [&] { Lua::PushProperty(state, argument); });
    // The code's results are not wanted.
    lua_settop(state, top);
    return ran;
}

} // namespace

template <FunctionName Name, auto Operation> inline constexpr luaL_Reg ScriptableRow = Row<Scriptable, Name, Operation>;

const luaL_Reg kScriptableFunctions[] = {
    // GetCType(object) -> string: the type code as four characters, most significant first
    ScriptableRow<"GetCType", &GetCType>,
    // GetFlags(object) -> bit string: the 64 flag bits, bit 0 first
    ScriptableRow<"GetFlags", &GetFlags>,
    // SetName(object, string): sets the name and marks the object dirty
    ScriptableRow<"SetName", &SetName>,
    // GetName(object) -> string
    ScriptableRow<"GetName", &Scriptable::GetName>,
    // SetClass(object, class object or nil): sets the class whose handlers the object inherits
    ScriptableRow<"SetClass", &SetClass>,
    // GetClass(object) -> class object or nil
    ScriptableRow<"GetClass", &Scriptable::GetClass>,
    // Is(object, class object) -> boolean: whether the class is in the object's class chain
    ScriptableRow<"Is", &Is>,
    // GetType(object) -> string: the type word, "" when none was set
    ScriptableRow<"GetType", &Scriptable::GetType>,
    // GetPath(object) -> string
    ScriptableRow<"GetPath", &Scriptable::GetPath>,
    // SetTimer(object, index 0-7, seconds >= 0): starts a count-down timer
    ScriptableRow<"SetTimer", &SetTimer>,
    // GetTimer(object, index 0-7) -> seconds left
    ScriptableRow<"GetTimer", &GetTimer>,
    // ClearParticles(object): empties the object's live particles
    ScriptableRow<"ClearParticles", &Scriptable::ClearParticles>,
    // SetDirty(object): marks the object for saving
    ScriptableRow<"SetDirty", &Scriptable::SetDirty>,
    // CallEvent(object, event, value) -> number: queues the event; its index in the queue
    ScriptableRow<"CallEvent", &Scriptable::CallEvent>,
    // CallEventIfPresent(object, event, value) -> number: queues it when a handler exists, else -1
    ScriptableRow<"CallEventIfPresent", &Scriptable::CallEventIfPresent>,
    // ExecuteEvent(object, event, value): runs the handler at once
    ScriptableRow<"ExecuteEvent", &ExecuteEvent>,
    // HasEventHandler(object, event) -> boolean: own or inherited
    ScriptableRow<"HasEventHandler", &Scriptable::HasEventHandler>,
    // AddEventHandlerCompiled(object, event, code) -> boolean: false when one exists already
    ScriptableRow<"AddEventHandlerCompiled", &Scriptable::AddEventHandlerCompiled>,
    // AddEventHandler(object, event, source) -> boolean: compiles a chunk returning the handler
    ScriptableRow<"AddEventHandler", &AddEventHandler>,
    // SetProperty(object, name, value): nil removes the property
    ScriptableRow<"SetProperty", &Scriptable::SetProperty>,
    // GetProperty(object, name) -> value, nil when absent
    ScriptableRow<"GetProperty", &Scriptable::GetProperty>,
    // SetTrue(object, name)
    ScriptableRow<"SetTrue", &Scriptable::SetTrue>,
    // SetFalse(object, name)
    ScriptableRow<"SetFalse", &Scriptable::SetFalse>,
    // SwapTrueFalse(object, name): true becomes false, anything else true
    ScriptableRow<"SwapTrueFalse", &Scriptable::SwapTrueFalse>,
    // ExecuteQuestionEvent(object, event, value, default) -> boolean: the handler's answer
    ScriptableRow<"ExecuteQuestionEvent", &Scriptable::ExecuteQuestionEvent>,
    // ExecuteCodeInThread(object, code, value) -> boolean: runs the code at once with (object,
    // value); true when it ran without error
    ScriptableRow<"ExecuteCodeInThread", &ExecuteCodeInThread>,
    // RunEventHandler(object, owner, event, value) -> every value of its frame: runs the owner's
    // handler with the object as self. Written by hand, since it gives the handler's results.
    {"RunEventHandler", &RunEventHandler},
    kEndOfTable,
};

} // namespace QOR::Scripting
