#include "Foundation/Lua/Property.h"

#include "Foundation/Lifetime/Typeable.h"
#include "Foundation/Text/Strings.h"

#include <cstring>
#include <utility>

namespace QOR {

Property::Property(double number) : kind_(kNumber)
{
    scalar_.number = number;
}

Property::Property(Point point) : point_(point), kind_(kPoint) {}

Property::Property(bool value) : kind_(kBool)
{
    scalar_.boolean = value;
}

Property::Property(const char* text) : text_(text ? text : ""), kind_(kString) {}

Property::Property(const std::string& text) : text_(text), kind_(kString) {}

Property::Property(std::string_view text) : text_(text), kind_(kString) {}

Property::Property(Scriptable* object)
    : objectSerial_(object ? TheObjectPaths().EntryOf(object)->GetSerial() : 0), kind_(kScriptable)
{
    scalar_.object = object;
}

Property::Property(Color color) : color_(color), kind_(kColor) {}

Property::Property(const Property& other) : name_(other.name_)
{
    AssignValue(other);
}

Property::Property(Property&& other) noexcept
    : scalar_(other.scalar_),
      objectSerial_(other.objectSerial_),
      text_(std::move(other.text_)),
      color_(other.color_),
      point_(other.point_),
      kind_(other.kind_),
      name_(other.name_)
{
}

Property& Property::operator=(const Property& other)
{
    if (this != &other)
        AssignValue(other);
    return *this;
}

Property& Property::operator=(Property&& other) noexcept
{
    if (this == &other)
        return *this;
    if (other.kind_ == kString)
        text_ = std::move(other.text_);
    else
        AssignValue(other);
    kind_ = other.kind_;
    return *this;
}

Property& Property::operator=(const char* text)
{
    text_ = text ? text : "";
    kind_ = kString;
    return *this;
}

void Property::AssignValue(const Property& other)
{
    switch (other.kind_) {
    case kBool:
    case kNumber:
        scalar_ = other.scalar_;
        break;
    case kScriptable:
        scalar_ = other.scalar_;
        objectSerial_ = other.objectSerial_;
        break;
    case kString:
        text_ = other.text_;
        break;
    case kPoint:
        point_ = other.point_;
        break;
    case kColor:
        color_ = other.color_;
        break;
    default:
        break;
    }
    kind_ = other.kind_;
}

Scriptable* Property::GetObject() const
{
    if (kind_ != kScriptable || !scalar_.object)
        return nullptr;
    // Asked by address as the light userdata of scripts is (a Scriptable's address is its Typeable
    // part's), without following a pointer that may be dead.
    return Typeable::IsLive(static_cast<const void*>(scalar_.object), objectSerial_) ? scalar_.object : nullptr;
}

std::string Property::ToString() const
{
    switch (kind_) {
    case kNull:
        return "nil";
    case kBool:
        return scalar_.boolean ? "true" : "false";
    case kNumber:
        return FormatString("%g", scalar_.number);
    case kString:
        return text_;
    case kScriptable:
        if (Scriptable* object = GetObject())
            return TheObjectPaths().PathOf(*object);
        return std::string();
    case kPoint:
        return FormatString("%g;%g", double(point_.x), double(point_.y));
    case kColor:
        return FormatString("%g;%g;%g;%g", double(color_.r), double(color_.g), double(color_.b), double(color_.a));
    default:
        return "<ERROR>";
    }
}

namespace {

// Reads up to `count` numbers, each starting one character after the end of the previous one, so
// that any single separator works. Stops at the end of the text: the components not reached stay 0.
void ParseComponents(const char* text, float* out, int count)
{
    const char* position = text;
    for (int i = 0; i < count; ++i) {
        out[i] = 0.0f;
    }
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            if (*position == '\0')
                return;
            ++position;
        }
        double value = 0.0;
        position = ParseDouble(position, value);
        out[i] = float(value);
    }
}

} // namespace

void Property::FromString(const char* text, int32_t kind)
{
    if (!text)
        text = "";
    kind_ = kind;
    switch (kind) {
    case kBool:
        scalar_.boolean = std::strcmp(text, "true") == 0;
        break;
    case kNumber: {
        double value = 0.0;
        ParseDouble(text, value);
        scalar_.number = value;
        break;
    }
    case kString:
        text_ = text;
        break;
    case kScriptable:
        scalar_.object = TheObjectPaths().FindOrCreate(text);
        objectSerial_ = scalar_.object ? TheObjectPaths().EntryOf(scalar_.object)->GetSerial() : 0;
        break;
    case kPoint: {
        float values[2];
        ParseComponents(text, values, 2);
        point_ = {values[0], values[1]};
        break;
    }
    case kColor: {
        float values[4];
        ParseComponents(text, values, 4);
        color_ = {values[0], values[1], values[2], values[3]};
        break;
    }
    default:
        break;
    }
}

const char* Property::GetKindName(int32_t kind)
{
    switch (kind) {
    case kNull:
        return "null";
    case kBool:
        return "bool";
    case kNumber:
        return "number";
    case kString:
        return "string";
    case kScriptable:
        return "scriptable";
    case kPoint:
        return "point";
    case kColor:
        return "color";
    default:
        return "error";
    }
}

int32_t Property::KindFromName(const char* name)
{
    if (!name)
        return kNull;
    static constexpr struct {
        const char* name;
        int32_t kind;
    } kNames[] = {
        {"scriptable", kScriptable},
        {"bool", kBool},
        {"string", kString},
        {"number", kNumber},
        {"point", kPoint},
        {"color", kColor},
        {"rect", kColor},
        {"angle", kNumber},
    };
    for (const auto& entry : kNames) {
        if (std::strcmp(name, entry.name) == 0)
            return entry.kind;
    }
    return kNull;
}

} // namespace QOR
