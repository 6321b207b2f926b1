#include "Effects/EffectParameters.h"

#include "Effects/Effect.h"
#include "Foundation/Report/Report.h"

#include <cstring>

namespace QOR {
namespace {

const char* OrEmpty(const char* text)
{
    return text ? text : "";
}

void WarnUnknownKey(const Effect& effect, const char* name)
{
    ReportWarning("Unexpected parameter key in effect `%s`: %s", effect.GetTypeName(), name);
}

} // namespace

EffectParameterWrite::EffectParameterWrite(const Effect& effect, const char* displayName, const Property& value)
    : effect_(effect), name_(OrEmpty(displayName)), value_(value)
{
}

bool EffectParameterWrite::Number(const char* displayName, double& field) const
{
    if (std::strcmp(name_, displayName) != 0)
        return false;
    if (Effect::CheckParameterType(name_, value_, displayName, Property::kNumber))
        field = value_.GetNumber();
    return true;
}

bool EffectParameterWrite::Flag(const char* displayName, bool& field) const
{
    if (std::strcmp(name_, displayName) != 0)
        return false;
    if (Effect::CheckParameterType(name_, value_, displayName, Property::kBool))
        field = value_.GetBool();
    return true;
}

bool EffectParameterWrite::Text(const char* displayName, std::string& field) const
{
    if (std::strcmp(name_, displayName) != 0)
        return false;
    if (Effect::CheckParameterType(name_, value_, displayName, Property::kString))
        field = value_.GetText();
    return true;
}

bool EffectParameterWrite::Position(const char* displayName, Point& field) const
{
    if (std::strcmp(name_, displayName) != 0)
        return false;
    if (Effect::CheckParameterType(name_, value_, displayName, Property::kPoint))
        field = value_.GetPoint();
    return true;
}

bool EffectParameterWrite::Choice(const char* displayName, int& field, std::span<const char* const> names) const
{
    if (std::strcmp(name_, displayName) != 0)
        return false;
    if (!Effect::CheckParameterType(name_, value_, displayName, Property::kString))
        return true;
    const std::string& text = value_.GetText();
    for (size_t i = 0; i < names.size(); ++i) {
        if (text == names[i]) {
            field = int(i);
            return true;
        }
    }
    ReportWarning("Unexpected enum value in effect `%s` for parameter key `%s`: %s", effect_.GetTypeName(), displayName,
        text.c_str());
    return true;
}

bool EffectParameterWrite::Unknown() const
{
    WarnUnknownKey(effect_, name_);
    return false;
}

EffectParameterRead::EffectParameterRead(const Effect& effect, const char* displayName)
    : effect_(effect), name_(OrEmpty(displayName))
{
}

bool EffectParameterRead::Is(const char* displayName) const
{
    return std::strcmp(name_, displayName) == 0;
}

Property EffectParameterRead::Unknown() const
{
    WarnUnknownKey(effect_, name_);
    return Property();
}

} // namespace QOR
