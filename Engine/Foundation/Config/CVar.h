#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The configuration module: the engine's tunables as named, typed, process-wide variables
// (CVars.h lists them), read and set by name from "data/config.lua", "data/global.lua" and scripts.
// Variables are set on the main thread only; the loader and audio threads read their plain values.

struct lua_State;

namespace QOR {

// Type numbers of the configuration variables, as scripts and tools know them.
enum CVarTypeId : int {
    kCVarTypeString = -1,
    kCVarTypeBool = 1,
    kCVarTypeByte = 7,
    kCVarTypeInt = 10,
    kCVarTypeFloat = 12,
    kCVarTypeDouble = 13,
    kCVarTypeUInt64 = 23,
};

// A named, typed, process-wide setting with a compiled-in default. Each variable is a global object
// that registers itself by name during static initialisation; the registry keeps them in
// registration order for the life of the process. Variables are set on the main thread only
// (start-up and scripts); other threads read the plain value without a lock.
class CVarBase {
public:
    explicit CVarBase(const char* name);
    virtual ~CVarBase() = default;
    CVarBase(const CVarBase&) = delete;
    CVarBase& operator=(const CVarBase&) = delete;

    virtual void* GetValuePtr() = 0;
    virtual int GetTypeId() const = 0;
    // Reads the Lua value at index as the variable's type, runs the change callback with it, then
    // stores it. A value of another type is refused with the argument-type warning; the variable
    // then keeps its value (a string variable becomes empty).
    virtual void SetFromScript(lua_State* state, int index) = 0;
    virtual void PushToScript(lua_State* state) const = 0;
    virtual bool AsBool() const = 0;
    virtual std::string ToString() const = 0;

    const char* GetName() const { return name; }

    // The first variable registered under exactly this name; null when none.
    static CVarBase* Find(std::string_view name);
    // Applies the fields of the global table Config to the variables of the same names, in
    // registration order; other fields are ignored. A missing Config, or one whose fields cannot
    // be read, is warned and changes nothing further.
    static void LoadAllFromConfig(lua_State* state);
    // Every registered variable, in registration order.
    static const std::vector<CVarBase*>& All();

private:
    const char* name; // a string literal, not owned
};

template <typename T>
class CVar final : public CVarBase {
public:
    // Runs before each new value is stored: the variable still holds the old value.
    using ChangeCallback = void (*)(CVar<T>& variable, const T* newValue);

    CVar(const char* name, T defaultValue, ChangeCallback callback = nullptr)
        : CVarBase(name), defaultValue(defaultValue), value(defaultValue), callback(callback)
    {
    }

    const T& Get() const { return value; }
    operator const T&() const { return value; }
    const T& GetDefault() const { return defaultValue; }
    // Runs the change callback with the new value, then stores it.
    void Set(const T& newValue)
    {
        if (callback)
            callback(*this, &newValue);
        value = newValue;
    }
    void SetChangeCallback(ChangeCallback newCallback) { callback = newCallback; }

    void* GetValuePtr() override { return &value; }
    int GetTypeId() const override;
    void SetFromScript(lua_State* state, int index) override;
    void PushToScript(lua_State* state) const override;
    bool AsBool() const override;
    std::string ToString() const override;

private:
    T defaultValue;
    T value;
    ChangeCallback callback;
};

extern template class CVar<bool>;
extern template class CVar<unsigned char>;
extern template class CVar<int>;
extern template class CVar<float>;
extern template class CVar<double>;
extern template class CVar<uint64_t>;
extern template class CVar<std::string>;

} // namespace QOR
