#include "Foundation/Lua/LuaObjectArgs.h"

#include "Foundation/Lua/LuaArgs.h"
#include "Foundation/Lua/LuaRawAccess.h"
#include "Foundation/Lua/Property.h"
#include "Foundation/Lifetime/Typeable.h"
#include "Foundation/Report/Report.h"

namespace QOR::Lua {

Typeable* FindScriptableByPath(const char* path)
{
    return TheObjectPaths().EntryOf(TheObjectPaths().Find(path));
}

bool IsGameTable(lua_State* state, int index)
{
    if (lua_type(state, index) != LUA_TTABLE)
        return false;
    index = lua_absindex(state, index);
    PushRawField(state, LUA_REGISTRYINDEX, "GameID");
    bool same = lua_rawequal(state, index, -1) != 0;
    lua_pop(state, 1);
    return same;
}

namespace Detail {

void RefuseObject(lua_State* state, int index)
{
    WarnArgumentType(state, index, kWantedObject);
    ReportScriptError(state, "%s", "");
}

} // namespace Detail

namespace {

// The live engine object at a light userdata's address, or null.
Typeable* LiveObjectAt(lua_State* state, int index)
{
    return Typeable::FromAddress(lua_touserdata(state, index));
}

} // namespace

bool ReadTypeableObject(lua_State* state, int index, Typeable*& out, ObjectLookup lookup)
{
    out = nullptr;
    switch (lua_type(state, index)) {
    case LUA_TNIL:
        return true;
    case LUA_TLIGHTUSERDATA:
        if (Typeable* object = LiveObjectAt(state, index)) {
            out = object;
            return true;
        }
        break;
    case LUA_TTABLE:
        if (IsGameTable(state, index)) {
            // The Game sits at the table's raw element 1; anything else there is no object.
            lua_rawgeti(state, index, 1);
            Typeable* game = lua_type(state, -1) == LUA_TLIGHTUSERDATA ? LiveObjectAt(state, -1) : nullptr;
            lua_pop(state, 1);
            out = game;
            return true;
        }
        break;
    case LUA_TSTRING: {
        const char* path = lua_tostring(state, index);
        Typeable* object = lookup != nullptr ? lookup(path) : nullptr;
        if (object == nullptr) {
            ReportScriptError(state, "Could not find object `%s`", path);
            return false;
        }
        out = object;
        return true;
    }
    default:
        break;
    }
    Detail::RefuseObject(state, index);
    return false;
}

bool ReadScriptable(lua_State* state, int index, Scriptable*& out, ObjectLookup lookup)
{
    // ReadObject<Scriptable>, with the object model's own conversion in place of the cast.
    return Detail::ReadConvertedObject(
        state, index, out, lookup, [](Typeable* object) { return TheObjectPaths().AsScriptable(object); });
}

Typeable* ReadSelf(lua_State* state, int expectedCount, ObjectLookup lookup)
{
    const int count = lua_gettop(state);
    if (count != expectedCount) {
        ReportScriptWarning(state, "%s arguments (wanted %i, got %i)!\n", count < expectedCount ? "Not enough" : "Too much",
            expectedCount, count);
        return nullptr;
    }
    Typeable* self = nullptr;
    ReadTypeableObject(state, 1, self, lookup);
    if (self == nullptr)
        ReportScriptError(state, "`this` is null!");
    return self;
}

Typeable* ReadTypeable(lua_State* state, int index)
{
    const int type = lua_type(state, index);
    if (type != LUA_TLIGHTUSERDATA) {
        ReportScriptError(state, "Argument %i has type %s, but an engine object was wanted", index,
            lua_typename(state, type));
        return nullptr;
    }
    Typeable* object = LiveObjectAt(state, index);
    if (object == nullptr)
        ReportScriptError(state, "Argument %i is not a live engine object", index);
    return object;
}

bool ReadProperty(lua_State* state, int index, Property& out)
{
    switch (lua_type(state, index)) {
    case LUA_TNIL:
        out = Property();
        return true;
    case LUA_TBOOLEAN:
        out = Property(lua_toboolean(state, index) != 0);
        return true;
    case LUA_TNUMBER:
        out = Property(lua_tonumber(state, index));
        return true;
    case LUA_TSTRING: {
        size_t length = 0;
        const char* text = lua_tolstring(state, index, &length);
        out = Property(std::string_view(text, length));
        return true;
    }
    case LUA_TTABLE: {
        const size_t length = lua_rawlen(state, index);
        // The table readers cannot refuse a table, so these always write.
        if (length == 2) {
            Point point;
            ReadPoint(state, index, point);
            out = Property(point);
            return true;
        }
        if (length == 4) {
            Color color;
            ReadColor(state, index, color);
            out = Property(color);
            return true;
        }
        [[fallthrough]];
    }
    case LUA_TLIGHTUSERDATA: {
        Scriptable* object = nullptr;
        bool read = ReadScriptable(state, index, object, FindScriptableByPath);
        out = Property(object);
        return read;
    }
    default:
        WarnArgumentType(state, index, kWantedProperty);
        return false;
    }
}

void PushProperty(lua_State* state, const Property& value)
{
    switch (value.GetKind()) {
    case Property::kBool:
        lua_pushboolean(state, value.GetBool() ? 1 : 0);
        break;
    case Property::kNumber:
        lua_pushnumber(state, value.GetNumber());
        break;
    case Property::kString:
        lua_pushlstring(state, value.GetText().data(), value.GetText().size());
        break;
    case Property::kScriptable: {
        PushObject(state, value.GetObject());
        break;
    }
    case Property::kPoint:
        PushPoint(state, value.GetPoint());
        break;
    case Property::kColor:
        PushColor(state, value.GetColor());
        break;
    default:
        lua_pushnil(state);
        break;
    }
}

int GetTypeableType(lua_State* state)
{
    LuaContextScope context(state);
    Typeable* object = ReadTypeable(state, 1);
    if (object == nullptr) {
        lua_pushnil(state);
        return 1;
    }
    lua_pushnumber(state, double(object->GetTypeableType()));
    return 1;
}

} // namespace QOR::Lua
