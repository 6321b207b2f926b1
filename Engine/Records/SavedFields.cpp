#include "Records/SavedFields.h"

#include "Foundation/Serialization/Serializer.h"
#include "Foundation/Text/Strings.h"

#include <climits>
#include <cstdlib>

namespace QOR {

bool ReadSavedField(Deserializer& in, const char* key, const char* typeName, bool& value)
{
    if (!in.BeginField(key, typeName))
        return false;
    value = in.ReadBool();
    in.EndField();
    return true;
}

bool ReadSavedField(Deserializer& in, const char* key, const char* typeName, int& value)
{
    if (!in.BeginField(key, typeName))
        return false;
    const long long number = std::strtoll(in.ReadText(), nullptr, 10);
    value = number < INT_MIN ? INT_MIN : number > INT_MAX ? INT_MAX : int(number);
    in.EndField();
    return true;
}

bool ReadSavedField(Deserializer& in, const char* key, const char* typeName, float& value)
{
    double number = value;
    if (!ReadSavedField(in, key, typeName, number))
        return false;
    value = float(number);
    return true;
}

bool ReadSavedField(Deserializer& in, const char* key, const char* typeName, double& value)
{
    if (!in.BeginField(key, typeName))
        return false;
    value = in.ReadDouble();
    in.EndField();
    return true;
}

bool ReadSavedField(Deserializer& in, const char* key, const char* typeName, std::string& value)
{
    if (!in.BeginField(key, typeName))
        return false;
    value = in.ReadText();
    in.EndField();
    return true;
}

bool ReadSavedField(Deserializer& in, const char* key, const char* typeName, Point& value)
{
    // The point reader asks for "Point" itself; every point field of a record is of that type.
    (void)typeName;
    return in.ReadPointField(key, value);
}

} // namespace QOR
