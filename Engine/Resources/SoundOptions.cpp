#include "Resources/SoundOptions.h"

#include "Foundation/Text/Strings.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace QOR {
namespace {

// A C decimal integer; values beyond the int's range stop at its ends rather than wrapping.
int32_t ParseDecimalInt(const char* text)
{
    const long long value = std::strtoll(text, nullptr, 10);
    if (value < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    if (value > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    return int32_t(value);
}

} // namespace

void SoundOptions::Read(Deserializer& in)
{
    if (in.BeginField("Unique", "bool")) {
        Unique = in.ReadBool();
        in.EndField();
    }
    if (in.BeginField("StreamingBehavior", "int")) {
        StreamingBehavior = ParseDecimalInt(in.ReadText());
        in.EndField();
    }
    if (in.BeginField("Preload", "bool")) {
        Preload = in.ReadBool();
        in.EndField();
    }
    if (in.BeginField("DefaultVolume", "float")) {
        double value = 1.0;
        ParseDouble(in.ReadText(), value);
        // Narrowed within the float's range: a larger double has no float to become.
        constexpr double kLargest = std::numeric_limits<float>::max();
        DefaultVolume = float(std::clamp(value, -kLargest, kLargest));
        in.EndField();
    }
}

} // namespace QOR
