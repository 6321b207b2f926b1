#pragma once

#include <cstdint>

namespace QOR {

class Serializer;

// Field forms of the task-list, achievement and profile records that the shared record readers do
// not give. Each reader leaves the value alone when the field is absent or empty and says whether
// it read; damaged numbers never reach the value as anything but a number of its range.
namespace ProgressRecord {

// A decimal unsigned 32-bit number: a sign, other text or a value past the range stops at the
// range's ends (0 for no digits at all).
bool ReadUInt32(Serializer& in, const char* name, const char* typeName, uint32_t& out);
// A decimal unsigned 64-bit number, the same way.
bool ReadUInt64(Serializer& in, const char* name, const char* typeName, uint64_t& out);
// A number as the C library reads it; a text that is no number, or NaN, leaves the value alone.
bool ReadNumber(Serializer& in, const char* name, const char* typeName, double& out);
// A float in the engine's number grammar; a double read past the float range would not fit: kept at the range's ends; a text
// that is no number, or not a number at all (NaN), leaves the value alone.
bool ReadFloat(Serializer& in, const char* name, const char* typeName, float& out);
// The shortest decimal text that reads back as exactly the same double.
void WriteNumber(Serializer& out, const char* name, double value);

} // namespace ProgressRecord
} // namespace QOR
