#pragma once

// The machinery every script function table is made of: one row per Lua function, one wrapper per
// row, one invoker per signature, all generated from the bound operation's C++ signature.
//
// Writing a table
// ---------------
// A table is a constant array of luaL_Reg ended by kEndOfTable. A row names the Lua function and
// the engine operation it calls:
//
//     constexpr luaL_Reg kSceneFunctions[] = {
//         // GetParentScene(scene) -> parent scene or nil
//         Row<Scene, "GetParentScene", &Scene::GetParentScene>,
//         // SetVisited(scene, boolean): sets Visited and marks the scene dirty
//         Row<Scene, "SetVisited", &SetVisited>,
//         kEndOfTable,
//     };
//
// (A table usually names its own row template, `SceneRow<"GetParentScene", ...>`, to say the class
// once.) The first template argument is the class of the called object (argument 1). The operation is a
// member function of that class or of a base, or a free function whose first parameter is a
// reference to it. Everything else comes from the operation's signature, so a row cannot disagree
// with what it calls:
//   - the wanted argument count is 1 (the called object) plus the operation's parameter count;
//   - each parameter's C++ type chooses its argument kind, read from arguments 2, 3, ... in order;
//   - the return type chooses the result kind.
// When the engine operation's signature is not the script function's (a setter that must also mark
// the object dirty, an overload, a check the table makes), bind a small free function written above
// the table whose signature is the script function's; give it and each row a one-line comment
// saying what the function takes and gives.
//
// Argument kinds, by parameter type. A refused value warns "Warning! Argument %i has type %s (value
// `%s`) (wanted type `%s`)" and reaches the operation as the neutral value shown; the call goes on.
//   const char*,        string: string or number; nil is quiet. nil and refused values give "",
//   std::string_view    never a null pointer. Valid for the duration of the call.
//   std::string         string object: string or number; nil warns. Neutral "".
//   Symbol              interned string: as std::string. Neutral: the empty Symbol.
//   int32_t, enums      integer: number or numeric string, rounded half to even. Neutral 0.
//                       Enumerations need a fixed underlying type (`enum X : int`), so that
//                       any integer a script gives converts to them.
//   uint32_t            unsigned: the rounded value's low 32 bits. Neutral 0.
//   uint64_t, size_t    unsigned 64: the rounded value's low 32 bits, high bits 0. Neutral 0.
//   unsigned char       byte: the rounded value's low 8 bits. Neutral 0.
//   float, double       number: number or numeric string. Neutral 0.
//   bool                boolean only (nil and 1 are refused). Neutral false.
//   Point, Rect, Color  tables of numbers. Neutral (0, 0), (0, 0, 0, 0), (0, 0, 0, 1).
//   Property            value: any Lua form of a Property. Neutral: null.
//   ScriptCode          code: a source string compiled, or a Lua function dumped. Neutral: empty.
//   StringMap           string map: a table's string-keyed entries; anything else warns. Neutral:
//                       empty.
//   ScriptValue         any value, nil or absent included, left on the stack for the operation to
//                       read with a reader of its own (a configuration variable's, say).
//   T*, T an engine     object: light userdata of a live object, the Game table, a path, or nil
//   class               (none). Anything else is fatal and abandons the call. An object of the
//                       wrong class is fatal "Argument %i is Scriptable, but not type Object".
//
// Result kinds, by return type. Every function gives exactly one result, nil when it has none.
//   void                nil
//   bool                boolean
//   integers, enums,    number (unsigned values convert as unsigned). Unsigned 64-bit integers
//   float, double       (size_t too) do not compile: a count is returned as int, 64 bits as Bits64.
//   Bits64              a 64-character string of "0" and "1", bit 0 first: a Lua number cannot
//                       hold 64 bits.
//   std::string,        string
//   std::string_view
//   const char*         string; nil for a null pointer
//   Symbol              its text
//   std::u16string      its UTF-8 text
//   T*, T an engine     light userdata; nil for none or for an object that no longer exists
//   class
//   Point               a table {x, y} with the metatable "PointMetatable"
//   Rect, Color         a table of four numbers (left, top, right, bottom / r, g, b, a)
//   Property            its Lua form
//   std::pair<A*, B*>   a table {[1] = a, [2] = b}
//   TouchFinger         a table {id, x, y, pressure}
//   std::vector<T>      an array table of the elements pushed by their kind; elements that push
//                       nil leave no hole, the next takes their index
//
// Failures. A wrong argument count warns "Not enough"/"Too much arguments (wanted %i, got %i)!";
// a called object that is nil or names nothing is fatal ("`this` is null!", "Could not find object
// `%s`"), one of another class is refused the same way as a bad object argument. In each case the
// operation is not called and the warning "    in call to function <name>" follows.
//
// A function that must manage the stack itself (several results, none) is written by hand as a
// lua_CFunction and listed as {name, function}. It reads its arguments through Foundation/Lua's
// readers, holds LuaContextScope and LuaStackGuard, and says in its comment why it is not a Row.
//
// The called object of class T is looked up by path with ObjectLookupOf<T>; specialise it for
// objects that scripts name by another kind of path (task-list nodes, achievements).

#include "Foundation/Lifetime/Typeable.h"
#include "Foundation/Lua/LuaArgs.h"
#include "Foundation/Lua/LuaObjectArgs.h"
#include "Foundation/Lua/Property.h"
#include "Foundation/Lua/ScriptCode.h"
#include "Foundation/Report/Report.h"
#include "Game/Game.h"
#include "Objects/Object.h"
#include "Objects/Scene.h"
#include "Objects/Scriptable.h"
#include "Scripting/ScriptPushers.h"

#include <lua.hpp>

#include <array>
#include <cstddef>
#include <cstdio>
#include <exception>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace QOR::Scripting {

using StringMap = std::map<std::string, std::string>;

// An argument the operation reads itself: the state and the argument's stack index, valid for the
// duration of the call.
struct ScriptValue {
    lua_State* state = nullptr;
    int index = 0;
};

// An unsigned 64-bit result, given to scripts as a 64-character bit string, bit 0 first.
struct Bits64 {
    uint64_t bits = 0;
};

// A Lua function's name, carried in the wrapper's type so that its failure warning can name it.
template <size_t N> struct FunctionName {
    constexpr FunctionName(const char (&name)[N])
    {
        for (size_t i = 0; i < N; ++i)
            text[i] = name[i];
    }
    char text[N]{};
};

// How a path string given as an object of class T is resolved.
template <class T> struct ObjectLookupOf {
    static constexpr Lua::ObjectLookup kLookup = Lua::FindScriptableByPath;
};

inline constexpr luaL_Reg kEndOfTable{nullptr, nullptr};

namespace Detail {

// The type codes of the live objects that are T's. Every call checks its called object's class,
// and a type code compare costs far less than a dynamic_cast; classes not listed here are checked
// by dynamic_cast alone.
template <class T> struct ClassCodes {
    static constexpr std::array<uint32_t, 0> kCodes{};
};
template <> struct ClassCodes<Scriptable> {
    static constexpr std::array kCodes{Object::kTypeCode, Scene::kTypeCode, Game::kTypeCode};
};
template <> struct ClassCodes<Object> {
    static constexpr std::array kCodes{Object::kTypeCode};
};
template <> struct ClassCodes<Scene> {
    static constexpr std::array kCodes{Scene::kTypeCode, Game::kTypeCode};
};
template <> struct ClassCodes<Game> {
    static constexpr std::array kCodes{Game::kTypeCode};
};

// `object` as a T, or null when it is of another class.
template <class T> T* AsClass(Typeable* object)
{
    if constexpr (std::is_same_v<T, Typeable>) {
        return object;
    } else {
        const uint32_t code = object->GetTypeableType();
        for (uint32_t listed : ClassCodes<T>::kCodes) {
            if (code == listed)
                return static_cast<T*>(object);
        }
        return dynamic_cast<T*>(object);
    }
}

// The called object (argument 1) as a T, after the argument count check; null, reported, when
// the count is wrong or the object is none or of another class.
template <class T> T* ReadCalledObject(lua_State* state, int wantedCount)
{
    Typeable* object = Lua::ReadSelf(state, wantedCount, ObjectLookupOf<T>::kLookup);
    if (object == nullptr)
        return nullptr;
    T* typed = AsClass<T>(object);
    if (typed == nullptr)
        Lua::Detail::RefuseObject(state, 1);
    return typed;
}

// Reports the wrong class of object argument `index`; the call is abandoned.
void RefuseObjectClass(lua_State* state, int index);
// The "in call to function" warning of a failed call, with the caller's script state current again.
void ReportFailedCall(const char* name);
// A library's exception caught at the script boundary, raised as a Lua error instead.
[[noreturn]] void RaiseCaughtException(lua_State* state, const char* what, const char* name);

// Runs `body` (returning bool) with the script state current unless an outer call holds it, restored
// on every way out. Library exceptions (an allocation that failed, say) must not unwind through
// Lua's frames: one is raised as a Lua error naming `name` once the scope is left. Lua's own errors
// are not std::exceptions and pass untouched.
template <class Body> bool RunAtScriptBoundary(lua_State* state, const char* name, Body&& body)
{
    bool done = false;
    char caught[256];
    caught[0] = '\0';
    {
        LuaContextScope context(state);
        try {
            done = body();
        } catch (const std::exception& error) {
            std::snprintf(caught, sizeof(caught), "%s", error.what()[0] != '\0' ? error.what() : "exception");
        }
    }
    if (caught[0] != '\0')
        RaiseCaughtException(state, caught, name);
    return done;
}

// --- argument kinds ---------------------------------------------------------------------------------

// Local: what the invoker holds; Neutral: its value before the reader runs; Read: false only when
// the call must be abandoned (a fatal object report); Pass: what the operation receives.
template <class T, class = void> struct Argument {
    static_assert(sizeof(T) == 0, "no argument kind for this parameter type");
};

template <class T, bool (*Reader)(lua_State*, int, T&)> struct PlainArgument {
    using Local = T;
    static Local Neutral() { return T{}; }
    static bool Read(lua_State* state, int index, Local& value)
    {
        Reader(state, index, value);
        return true;
    }
    static const T& Pass(const Local& value) { return value; }
};

template <> struct Argument<const char*> {
    using Local = const char*;
    static Local Neutral() { return ""; }
    static bool Read(lua_State* state, int index, Local& value)
    {
        Lua::ReadCString(state, index, value);
        if (value == nullptr)
            value = "";
        return true;
    }
    static const char* Pass(Local value) { return value; }
};

// As const char*, with the string's length, embedded zero bytes included.
template <> struct Argument<std::string_view> {
    using Local = std::string_view;
    static Local Neutral() { return ""; }
    static bool Read(lua_State* state, int index, Local& value)
    {
        const char* text = nullptr;
        Lua::ReadCString(state, index, text);
        if (text != nullptr) {
            size_t length = 0;
            lua_tolstring(state, index, &length);
            value = std::string_view(text, length);
        }
        return true;
    }
    static std::string_view Pass(Local value) { return value; }
};

template <> struct Argument<std::string> : PlainArgument<std::string, Lua::ReadString> {};
template <> struct Argument<Symbol> : PlainArgument<Symbol, Lua::ReadSymbol> {};
template <> struct Argument<int32_t> : PlainArgument<int32_t, Lua::ReadInt> {};
template <> struct Argument<uint32_t> : PlainArgument<uint32_t, Lua::ReadUInt> {};
template <> struct Argument<uint64_t> : PlainArgument<uint64_t, Lua::ReadUInt64> {};
template <> struct Argument<unsigned char> : PlainArgument<unsigned char, Lua::ReadByte> {};
template <> struct Argument<float> : PlainArgument<float, Lua::ReadFloat> {};
template <> struct Argument<double> : PlainArgument<double, Lua::ReadDouble> {};
template <> struct Argument<bool> : PlainArgument<bool, Lua::ReadBool> {};
template <> struct Argument<Point> : PlainArgument<Point, Lua::ReadPoint> {};
template <> struct Argument<Rect> : PlainArgument<Rect, Lua::ReadRect> {};
template <> struct Argument<Color> : PlainArgument<Color, Lua::ReadColor> {};
template <> struct Argument<StringMap> : PlainArgument<StringMap, Lua::ReadStringMap> {};
template <> struct Argument<ScriptCode> : PlainArgument<ScriptCode, Lua::ReadCode> {};
template <> struct Argument<Property> : PlainArgument<Property, Lua::ReadProperty> {};

template <> struct Argument<ScriptValue> {
    using Local = ScriptValue;
    static Local Neutral() { return {}; }
    static bool Read(lua_State* state, int index, Local& value)
    {
        value = {state, index};
        return true;
    }
    static const ScriptValue& Pass(const Local& value) { return value; }
};

template <class E> struct Argument<E, std::enable_if_t<std::is_enum_v<E>>> {
    using Local = int32_t;
    static Local Neutral() { return 0; }
    static bool Read(lua_State* state, int index, Local& value)
    {
        Lua::ReadInt(state, index, value);
        return true;
    }
    static E Pass(Local value) { return static_cast<E>(value); }
};

template <class T> struct Argument<T*, std::enable_if_t<std::is_base_of_v<Typeable, T>>> {
    using Local = T*;
    static Local Neutral() { return nullptr; }
    static bool Read(lua_State* state, int index, Local& value)
    {
        Typeable* object = nullptr;
        if (!Lua::ReadTypeableObject(state, index, object, ObjectLookupOf<T>::kLookup))
            return false;
        if (object == nullptr)
            return true;
        if constexpr (std::is_base_of_v<Scriptable, T> && !std::is_same_v<T, Scriptable>) {
            // Classes of scriptables are told apart by type code, so the Game is not taken where a
            // Scene is wanted, nor a Scene where an Object is.
            Scriptable* scriptable = AsClass<Scriptable>(object);
            if (scriptable == nullptr) {
                Lua::Detail::RefuseObject(state, index);
                return false;
            }
            if (scriptable->GetTypeableType() != T::kTypeCode) {
                RefuseObjectClass(state, index);
                return false;
            }
            value = static_cast<T*>(scriptable);
        } else {
            value = AsClass<T>(object);
            if (value == nullptr) {
                Lua::Detail::RefuseObject(state, index);
                return false;
            }
        }
        return true;
    }
    static T* Pass(Local value) { return value; }
};

// --- result kinds ---------------------------------------------------------------------------------------

template <class T, class = void> struct Result {
    static_assert(sizeof(T) == 0, "no result kind for this return type");
};

template <class T> struct Result<T, std::enable_if_t<std::is_arithmetic_v<T> || std::is_enum_v<T>>> {
    // size_t and uint64_t are one type here, and a count must reach scripts as a number while a
    // 64-bit set must reach them as a bit string: the row says which.
    static_assert(!(std::is_integral_v<T> && std::is_unsigned_v<T> && sizeof(T) == 8),
        "return a count as int, or 64 bits as Bits64");
    static void Push(lua_State* state, T value)
    {
        if constexpr (std::is_same_v<T, bool>)
            lua_pushboolean(state, value ? 1 : 0);
        else
            lua_pushnumber(state, lua_Number(value));
    }
};

template <> struct Result<Bits64> {
    static void Push(lua_State* state, Bits64 value) { Lua::PushFlags64(state, value.bits); }
};

template <> struct Result<std::string> {
    static void Push(lua_State* state, const std::string& value) { lua_pushlstring(state, value.data(), value.size()); }
};

template <> struct Result<std::string_view> {
    static void Push(lua_State* state, std::string_view value) { lua_pushlstring(state, value.data(), value.size()); }
};

template <> struct Result<const char*> {
    static void Push(lua_State* state, const char* value)
    {
        if (value != nullptr)
            lua_pushstring(state, value);
        else
            lua_pushnil(state);
    }
};

template <> struct Result<Symbol> {
    static void Push(lua_State* state, Symbol value) { lua_pushstring(state, value.c_str()); }
};

template <> struct Result<std::u16string> {
    static void Push(lua_State* state, const std::u16string& value) { Lua::PushWideString(state, value); }
};

template <class T> struct Result<T*, std::enable_if_t<std::is_base_of_v<Typeable, T>>> {
    static void Push(lua_State* state, const T* value)
    {
        // Scripts keep what they are given; an address that no longer names an object goes as nil.
        Lua::PushObject(state, Typeable::IsLive(value) ? const_cast<std::remove_const_t<T>*>(value) : nullptr);
    }
};

template <> struct Result<Point> {
    static void Push(lua_State* state, Point value) { Lua::PushPoint(state, value); }
};

template <> struct Result<Color> {
    static void Push(lua_State* state, const Color& value) { Lua::PushColor(state, value); }
};

template <> struct Result<Rect> {
    static void Push(lua_State* state, const Rect& value)
    {
        Lua::PushColor(state, {value.left, value.top, value.right, value.bottom});
    }
};

template <> struct Result<Property> {
    static void Push(lua_State* state, const Property& value) { Lua::PushProperty(state, value); }
};

template <> struct Result<TouchFinger> {
    static void Push(lua_State* state, const TouchFinger& value) { PushFinger(state, value); }
};

template <class A, class B> struct Result<std::pair<A*, B*>> {
    static void Push(lua_State* state, const std::pair<A*, B*>& value)
    {
        PushObjectPair(state, Typeable::IsLive(value.first) ? value.first : nullptr,
            Typeable::IsLive(value.second) ? value.second : nullptr);
    }
};

template <class T> struct Result<std::vector<T>> {
    static void Push(lua_State* state, const std::vector<T>& values)
    {
        lua_createtable(state, int(values.size()), 0);
        int count = 0;
        for (const T& value : values) {
            Result<T>::Push(state, value);
            if (lua_isnil(state, -1))
                lua_pop(state, 1);
            else
                lua_rawseti(state, -2, ++count);
        }
    }
};

// --- signatures -----------------------------------------------------------------------------------------

template <class... T> struct TypeList {};

template <class F> struct Signature {
    static_assert(sizeof(F) == 0, "a row binds a member function or a free function taking the object first");
};

template <class R, class C, class... A> struct MemberSignature {
    using Return = R;
    using Object = C;
    using Arguments = TypeList<A...>;
    static constexpr int kArgumentCount = int(sizeof...(A));
};

template <class R, class C, class... A> struct Signature<R (C::*)(A...)> : MemberSignature<R, C, A...> {};
template <class R, class C, class... A> struct Signature<R (C::*)(A...) const> : MemberSignature<R, C, A...> {};
template <class R, class C, class... A> struct Signature<R (C::*)(A...) noexcept> : MemberSignature<R, C, A...> {};
template <class R, class C, class... A>
struct Signature<R (C::*)(A...) const noexcept> : MemberSignature<R, C, A...> {};
template <class R, class C, class... A> struct Signature<R (*)(C&, A...)> : MemberSignature<R, C, A...> {};
template <class R, class C, class... A> struct Signature<R (*)(C&, A...) noexcept> : MemberSignature<R, C, A...> {};

template <class T> using ArgumentOf = Argument<std::remove_cvref_t<T>>;

template <class Self, auto Operation, class... A, size_t... I>
bool InvokeWith(lua_State* state, TypeList<A...>, std::index_sequence<I...>)
{
    using Sig = Signature<decltype(Operation)>;
    static_assert(std::is_base_of_v<typename Sig::Object, Self>, "the operation does not belong to the table's class");
    constexpr int kWanted = 1 + Sig::kArgumentCount;

    Self* self = ReadCalledObject<Self>(state, kWanted);
    if (self == nullptr)
        return false;
    [[maybe_unused]] std::tuple<typename ArgumentOf<A>::Local...> locals{ArgumentOf<A>::Neutral()...};
    // Read in order; an object argument's fatal report abandons the call there.
    if (!(ArgumentOf<A>::Read(state, int(I) + 2, std::get<I>(locals)) && ...))
        return false;
    // `self` is not touched after the call: the operation may run scripts that delete it.
    using R = typename Sig::Return;
    if constexpr (std::is_void_v<R>) {
        std::invoke(Operation, *self, ArgumentOf<A>::Pass(std::get<I>(locals))...);
        lua_pushnil(state);
    } else {
        Result<std::remove_cvref_t<R>>::Push(
            state, std::invoke(Operation, *self, ArgumentOf<A>::Pass(std::get<I>(locals))...));
    }
    return true;
}

// The invoker of one signature: pushes exactly one result and returns true, or pushes nothing and
// returns false when the call failed before the operation ran.
template <class Self, auto Operation> bool Invoke(lua_State* state)
{
    using Sig = Signature<decltype(Operation)>;
    return InvokeWith<Self, Operation>(state, typename Sig::Arguments{}, std::make_index_sequence<Sig::kArgumentCount>{});
}

} // namespace Detail

// The lua_CFunction of one row. The script state is current for the call unless an outer call
// holds it, and is restored on every way out.
template <class Self, FunctionName Name, auto Operation> int Wrapper(lua_State* state)
{
    LuaStackGuard guard(state, 1);
    if (!Detail::RunAtScriptBoundary(state, Name.text, [state] { return Detail::Invoke<Self, Operation>(state); })) {
        Detail::ReportFailedCall(Name.text);
        lua_pushnil(state);
    }
    return 1;
}

// One row of a function table.
template <class Self, FunctionName Name, auto Operation>
inline constexpr luaL_Reg Row{Name.text, &Wrapper<Self, Name, Operation>};

// The number of rows of a table ended by kEndOfTable.
constexpr size_t RowCount(const luaL_Reg* rows)
{
    size_t count = 0;
    while (rows[count].name != nullptr)
        ++count;
    return count;
}

} // namespace QOR::Scripting
