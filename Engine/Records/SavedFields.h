#pragma once

#include "Foundation/Math/Geometry.h"

#include <string>

namespace QOR {

class Serializer;
using Deserializer = Serializer;

// Reading one field of the element under the cursor into a value of its kind, by key and by the
// type name the reader asks for (compared only when type checks are on). An absent field leaves
// the value as it was. Texts are read the writer's way: bool true only for "true", int as a C
// decimal kept inside int's range, float and double by the engine's number reader, points as
// "x;y", strings as they stand. Each returns whether the field was there.
bool ReadSavedField(Deserializer& in, const char* key, const char* typeName, bool& value);
bool ReadSavedField(Deserializer& in, const char* key, const char* typeName, int& value);
bool ReadSavedField(Deserializer& in, const char* key, const char* typeName, float& value);
bool ReadSavedField(Deserializer& in, const char* key, const char* typeName, double& value);
bool ReadSavedField(Deserializer& in, const char* key, const char* typeName, std::string& value);
bool ReadSavedField(Deserializer& in, const char* key, const char* typeName, Point& value);

} // namespace QOR
