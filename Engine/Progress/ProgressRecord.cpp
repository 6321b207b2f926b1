#include "Progress/ProgressRecord.h"

#include "Foundation/Serialization/Serializer.h"
#include "Foundation/Text/Strings.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace QOR::ProgressRecord {
namespace {

// Digits after optional blanks; a minus sign gives 0, not the wrap-around strtoull would give.
uint64_t ParseUnsigned(const char* text, uint64_t maximum)
{
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r')
        ++text;
    if (*text == '+')
        ++text;
    uint64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        const uint64_t digit = uint64_t(*text - '0');
        if (value > (maximum - digit) / 10)
            return maximum;
        value = value * 10 + digit;
    }
    return value;
}

} // namespace

bool ReadUInt32(Serializer& in, const char* name, const char* typeName, uint32_t& out)
{
    if (!in.BeginField(name, typeName))
        return false;
    out = uint32_t(ParseUnsigned(in.ReadText(), UINT32_MAX));
    in.EndField();
    return true;
}

bool ReadUInt64(Serializer& in, const char* name, const char* typeName, uint64_t& out)
{
    if (!in.BeginField(name, typeName))
        return false;
    out = ParseUnsigned(in.ReadText(), UINT64_MAX);
    in.EndField();
    return true;
}

bool ReadNumber(Serializer& in, const char* name, const char* typeName, double& out)
{
    if (!in.BeginField(name, typeName))
        return false;
    // Read as the C library reads it, so that the shortest text written gives the same double back.
    const char* text = in.ReadText();
    const char* end = text;
    const double value = ReadCDouble(text, &end);
    if (end != text && !std::isnan(value))
        out = value;
    in.EndField();
    return true;
}

bool ReadFloat(Serializer& in, const char* name, const char* typeName, float& out)
{
    double value = 0.0;
    bool hasValue = false;
    if (!in.BeginField(name, typeName))
        return false;
    const char* text = in.ReadText();
    const char* end = ParseDouble(text, value);
    hasValue = end != text && !std::isnan(value);
    in.EndField();
    if (hasValue)
        out = value > FLT_MAX ? FLT_MAX : value < -FLT_MAX ? -FLT_MAX : float(value);
    return true;
}

void WriteNumber(Serializer& out, const char* name, double value)
{
    char text[40];
    std::snprintf(text, sizeof(text), "%.15g", value);
    if (std::strtod(text, nullptr) != value)
        std::snprintf(text, sizeof(text), "%.17g", value);
    out.BeginFieldWrite(name);
    out.WriteRaw(text);
    out.EndFieldWrite();
}

} // namespace QOR::ProgressRecord
