#pragma once

#include "Foundation/Lua/Property.h"

#include <span>
#include <string>

namespace QOR {

class Effect;

// Setting one parameter of an effect by the display name scripts use. Each kind chains one call per
// parameter, in its table's order, and ends the chain with Unknown:
//     set.Number("Start value", StartValue) || set.Choice("Function", WaveFunction, names) || set.Unknown();
// A call whose display name matches takes the value when its kind is right (and, for a choice,
// when the text names one of the values) and warns otherwise; either way it answers true, so the
// chain stops at the first match and a known name never also gives the unexpected-key warning.
class EffectParameterWrite {
public:
    EffectParameterWrite(const Effect& effect, const char* displayName, const Property& value);

    bool Number(const char* displayName, double& field) const;
    bool Flag(const char* displayName, bool& field) const;
    bool Text(const char* displayName, std::string& field) const;
    bool Position(const char* displayName, Point& field) const;
    // An enumerated parameter: the value is the text of one of `names`, the field takes its index.
    bool Choice(const char* displayName, int& field, std::span<const char* const> names) const;
    // Warns "Unexpected parameter key in effect `%s`: %s".
    bool Unknown() const;

private:
    const Effect& effect_;
    const char* name_;
    const Property& value_;
};

// Reading one parameter: the kind's GetParameter answers the first display name that Is() the one
// asked for, and ends with Unknown, which warns and gives a null value.
class EffectParameterRead {
public:
    EffectParameterRead(const Effect& effect, const char* displayName);

    bool Is(const char* displayName) const;
    Property Unknown() const;

private:
    const Effect& effect_;
    const char* name_;
};

} // namespace QOR
