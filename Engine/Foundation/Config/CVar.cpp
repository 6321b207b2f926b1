#include "Foundation/Config/CVar.h"

#include "Foundation/Config/CVars.h"
#include "Foundation/Lua/LuaArgs.h"
#include "Foundation/Lua/LuaRawAccess.h"
#include "Foundation/Lua/LuaScriptWatch.h"
#include "Foundation/Report/Report.h"
#include "Foundation/Text/Strings.h"

#include <cmath>
#include <type_traits>
#include <unordered_map>

namespace QOR {
namespace {

struct Registry {
    std::vector<CVarBase*> ordered;
    std::unordered_map<std::string_view, CVarBase*> byName; // the first variable of each name
};

// Built on first use, since variables register from static initialisers in any order, and never
// destroyed, since variables of other units may outlive any static here.
Registry& TheRegistry()
{
    static Registry* registry = new Registry;
    return *registry;
}

// Runs inside a protected call: reading a field of the script's table may run a metamethod that
// raises an error. The global itself is the engine's to find, whatever the globals' metatable does.
int ApplyConfigTable(lua_State* state)
{
    Lua::PushRawGlobal(state, "Config");
    if (!lua_istable(state, -1)) {
        ReportWarning("The table `Config` is missing; the configuration variables keep their values");
        lua_pop(state, 1);
        return 0;
    }
    for (CVarBase* variable : TheRegistry().ordered) {
        lua_getfield(state, -1, variable->GetName());
        if (!lua_isnil(state, -1))
            variable->SetFromScript(state, -1);
        lua_pop(state, 1);
    }
    lua_pop(state, 1);
    return 0;
}

} // namespace

CVarBase::CVarBase(const char* variableName) : name(variableName)
{
    Registry& registry = TheRegistry();
    registry.ordered.push_back(this);
    registry.byName.emplace(std::string_view(variableName), this);
}

CVarBase* CVarBase::Find(std::string_view wanted)
{
    // Looking variables up must see the engine's own, which a static library would otherwise
    // leave out of a program that names none of them.
    LinkEngineCVars();
    const Registry& registry = TheRegistry();
    const auto found = registry.byName.find(wanted);
    return found == registry.byName.end() ? nullptr : found->second;
}

const std::vector<CVarBase*>& CVarBase::All()
{
    LinkEngineCVars();
    return TheRegistry().ordered;
}

void CVarBase::LoadAllFromConfig(lua_State* state)
{
    LinkEngineCVars();
    LuaStackGuard guard(state);
    lua_pushcfunction(state, ApplyConfigTable);
    if (CallScript(state, 0, 0, 0) != LUA_OK) {
        const char* message = lua_tostring(state, -1);
        ReportWarning("Could not read the table `Config`: %s", message ? message : "(no message)");
        lua_pop(state, 1);
    }
}

template <typename T>
int CVar<T>::GetTypeId() const
{
    if constexpr (std::is_same_v<T, bool>)
        return kCVarTypeBool;
    else if constexpr (std::is_same_v<T, unsigned char>)
        return kCVarTypeByte;
    else if constexpr (std::is_same_v<T, int>)
        return kCVarTypeInt;
    else if constexpr (std::is_same_v<T, float>)
        return kCVarTypeFloat;
    else if constexpr (std::is_same_v<T, double>)
        return kCVarTypeDouble;
    else if constexpr (std::is_same_v<T, uint64_t>)
        return kCVarTypeUInt64;
    else
        return kCVarTypeString;
}

template <typename T>
void CVar<T>::SetFromScript(lua_State* state, int index)
{
    // A refused value leaves the reader's output as it was given: the variable's own value, or
    // for a string the empty text.
    T newValue = value;
    if constexpr (std::is_same_v<T, bool>) {
        Lua::ReadBool(state, index, newValue);
    } else if constexpr (std::is_same_v<T, unsigned char>) {
        Lua::ReadByte(state, index, newValue);
    } else if constexpr (std::is_same_v<T, int>) {
        Lua::ReadInt(state, index, newValue);
    } else if constexpr (std::is_same_v<T, float>) {
        Lua::ReadFloat(state, index, newValue);
    } else if constexpr (std::is_same_v<T, double>) {
        Lua::ReadDouble(state, index, newValue);
    } else if constexpr (std::is_same_v<T, uint64_t>) {
        if (Lua::ReadUInt64(state, index, newValue)) {
            // Scripts pass these through a 32-bit integer; a value that does not fit keeps only
            // its low 32 bits, which is rarely what the script meant.
            const double given = lua_tonumber(state, index);
            const double rounded = std::nearbyint(given);
            if (!(rounded >= 0.0 && rounded <= 4294967295.0))
                ReportWarning("CVar `%s` takes 32-bit values: %.17g is stored as %llu", GetName(), given,
                              static_cast<unsigned long long>(newValue));
        }
    } else {
        newValue.clear();
        Lua::ReadString(state, index, newValue);
    }
    Set(newValue);
}

template <typename T>
void CVar<T>::PushToScript(lua_State* state) const
{
    if constexpr (std::is_same_v<T, bool>)
        lua_pushboolean(state, value ? 1 : 0);
    else if constexpr (std::is_same_v<T, uint64_t>)
        Lua::PushFlags64(state, value);
    else if constexpr (std::is_same_v<T, std::string>)
        lua_pushlstring(state, value.data(), value.size());
    else
        lua_pushnumber(state, static_cast<lua_Number>(value));
}

template <typename T>
bool CVar<T>::AsBool() const
{
    if constexpr (std::is_same_v<T, bool>)
        return value;
    else if constexpr (std::is_same_v<T, std::string>)
        return value.size() == 4 && ToLower(value) == "true";
    else
        return value != T(0); // NaN counts as true, being different from 0
}

template <typename T>
std::string CVar<T>::ToString() const
{
    if constexpr (std::is_same_v<T, bool>)
        return value ? "true" : "false";
    else if constexpr (std::is_same_v<T, unsigned char>)
        return FormatString("%u", unsigned(value));
    else if constexpr (std::is_same_v<T, int>)
        return FormatString("%i", value);
    else if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>)
        return FormatString("%g", double(value));
    else if constexpr (std::is_same_v<T, uint64_t>)
        return FormatString("%llu", static_cast<unsigned long long>(value));
    else
        return value;
}

template class CVar<bool>;
template class CVar<unsigned char>;
template class CVar<int>;
template class CVar<float>;
template class CVar<double>;
template class CVar<uint64_t>;
template class CVar<std::string>;

} // namespace QOR
