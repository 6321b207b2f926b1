#pragma once

// The records module: what every saved record and scene file shares, below the objects that write
// them: the field forms of the records of scriptables, objects, scenes, the Game and the progress
// layer (Record::), the field readers of effects and sequences (SavedFields.h), and compiled
// handler code with the "bytecode.dat" its records point into (CompiledCode.h, ByteCodeFile.h).
// Objects are named by path through ObjectPaths; the running game's "bytecode.dat" comes through
// the lookup the Game installs. Main thread only.

#include "Foundation/Lua/ObjectPaths.h"
#include "Foundation/Math/Geometry.h"
#include "Foundation/Serialization/Serializer.h"
#include "Foundation/Text/Symbol.h"

#include <cstdint>
#include <string>
#include <string_view>

// The field forms that the saved records of scriptables, objects, scenes and the Game share: one
// reader per value kind (each leaves the member alone when the field is absent or empty, and
// says whether it read), the writers the serializer lacks, and the list rule of the records.

namespace QOR {


namespace Record {

// "<name>" + "%g;%g;%g;%g" + "</>".
void WriteColorField(Serializer& out, const char* name, const Color& color);
// The object's path as CDATA; the empty text for none.
void WriteReferenceField(Serializer& out, const char* name, const Scriptable* object);
// An attribute value between quotation marks: the characters that would end the value or the
// element are written as entities, which the reader translates back.
std::string AttributeText(std::string_view text);

// A whole number as the C decimal conversion reads it; values beyond int are kept at its ends.
int ParseInt(const char* text);
// "%i", read with the C decimal conversion; values beyond int are kept at its ends.
bool ReadInt(Serializer& in, const char* name, const char* typeName, int& out);
bool ReadUInt64(Serializer& in, const char* name, const char* typeName, uint64_t& out);
// True only for the exact text "true".
bool ReadBool(Serializer& in, const char* name, const char* typeName, bool& out);
bool ReadFloat(Serializer& in, const char* name, const char* typeName, float& out);
bool ReadSymbol(Serializer& in, const char* name, const char* typeName, Symbol& out);
bool ReadString(Serializer& in, const char* name, const char* typeName, std::string& out);
bool ReadColor(Serializer& in, const char* name, const char* typeName, Color& out);
// An object reference: the object of that path, found or created; null for the empty text. False
// when the field is absent or empty (then `out` is left alone).
bool ReadReference(Serializer& in, const char* name, const char* typeName, Scriptable*& out);

// A list field. Absent: the list is left as it is. Present: the old items go and the list holds
// exactly the items written, none when the field is empty. Returns whether the field was present.
template <class Container, class ReadItem>
bool ReadListField(Serializer& in, const char* name, const char* typeName, Container& items, ReadItem&& readItem)
{
    if (in.BeginField(name, typeName)) {
        in.ReadList(items, readItem);
        in.EndField();
        return true;
    }
    if (!in.HasField(name))
        return false;
    items.clear();
    return true;
}

} // namespace Record
} // namespace QOR
