#pragma once

#include "Foundation/Lua/ObjectPaths.h"
#include "Foundation/Math/Geometry.h"
#include "Foundation/Text/Symbol.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace QOR {

// The engine's one dynamically typed value: object properties, event arguments, effect
// parameters and any value of any kind that crosses between Lua and the engine.
//
// Copying and assigning differ on purpose, and saved data relies on it: the copy constructor takes
// the source's name, assignment never does (an entry of a property list keeps its own name when a
// new value is assigned to it). Assignment copies only the member that belongs to the source's
// kind, so assigning a null value changes the kind and leaves the old contents in place.
class Property {
public:
    // The numbers are also the script enumeration PropertyType.
    enum Kind : int32_t {
        kNull = 0,
        kBool = 1,
        kNumber = 2,
        kString = 3,
        kScriptable = 4,
        kPoint = 5,
        kColor = 6,
    };

    Property() = default;
    Property(double number);
    Property(int number) : Property(double(number)) {}
    Property(Point point);
    Property(bool value);
    Property(const char* text);
    Property(const std::string& text);
    Property(std::string_view text);
    Property(Scriptable* object);
    Property(Color color);

    Property(const Property& other);
    // Moving keeps the name like copying, so that containers may relocate entries freely.
    Property(Property&& other) noexcept;
    Property& operator=(const Property& other);
    Property& operator=(Property&& other) noexcept;
    // Sets the text and the kind only; the name and every other member stay as they were.
    Property& operator=(const char* text);

    int32_t GetKind() const { return kind_; }
    Symbol GetName() const { return name_; }
    void SetName(Symbol name) { name_ = name; }

    // Each gives the member of its kind; a value of another kind gives the member's neutral value
    // for the scalar kinds and the member's current contents for the others.
    bool GetBool() const { return kind_ == kBool ? scalar_.boolean : false; }
    double GetNumber() const { return kind_ == kNumber ? scalar_.number : 0.0; }
    // The object while it lives: a value may outlive the object it names, and a destroyed object
    // reads as none even when a new one stands at its address.
    Scriptable* GetObject() const;
    // The address and serial of the object a scriptable value names, alive or not, for matching
    // against objects known to live; the address is never followed. Null and 0 for other kinds.
    const Scriptable* GetObjectAddress() const { return kind_ == kScriptable ? scalar_.object : nullptr; }
    uint64_t GetObjectSerial() const { return kind_ == kScriptable ? objectSerial_ : 0; }
    const std::string& GetText() const { return text_; }
    Point GetPoint() const { return point_; }
    Color GetColor() const { return color_; }
    // A rectangle travels in the colour member as x, y, width, height.
    Rect GetRect() const { return {color_.r, color_.g, color_.b, color_.a}; }

    bool IsNull() const { return kind_ == kNull; }

    // "nil", "true"/"false", "%g", the text, the object's path, "%g;%g" or "%g;%g;%g;%g".
    std::string ToString() const;
    // Stores `kind` unchecked, then reads the member of that kind from `text`. A scriptable kind
    // finds or creates the object at the path.
    void FromString(const char* text, int32_t kind);

    static const char* GetKindName(int32_t kind);
    // Exact, case-sensitive names; "rect" and "angle" are read but never written.
    static int32_t KindFromName(const char* name);

private:
    void AssignValue(const Property& other);

    union Scalar {
        bool boolean;
        double number;
        Scriptable* object;
    };

    Scalar scalar_{.number = 0.0};
    uint64_t objectSerial_ = 0; // which object at scalar_.object's address this value names
    std::string text_;
    Color color_{0.0f, 0.0f, 0.0f, 1.0f};
    Point point_{0.0f, 0.0f};
    int32_t kind_ = kNull;
    Symbol name_;
};

} // namespace QOR
