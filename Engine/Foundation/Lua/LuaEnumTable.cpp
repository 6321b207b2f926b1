#include "Foundation/Lua/LuaEnumTable.h"

#include "Foundation/Lua/LuaHost.h"
#include "Foundation/Lua/LuaRawAccess.h"

#include <string>

namespace QOR::Lua {
namespace {

// The table being built; main thread only.
std::string enumTableName;

} // namespace

void BeginEnumTable(const char* name)
{
    enumTableName = name;
    lua_newtable(MainLuaHost().State());
}

void AddEnumValue(const char* name, int value)
{
    lua_State* state = MainLuaHost().State();
    lua_pushnumber(state, value);
    lua_setfield(state, -2, name);
}

void EndEnumTable()
{
    // Stored raw: the globals table of a running game may carry metamethods.
    SetRawGlobal(MainLuaHost().State(), enumTableName.c_str());
}

} // namespace QOR::Lua
