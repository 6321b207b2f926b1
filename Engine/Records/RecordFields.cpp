#include "Records/RecordFields.h"

#include "Foundation/Text/Strings.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace QOR::Record {

void WriteColorField(Serializer& out, const char* name, const Color& color)
{
    out.BeginFieldWrite(name);
    out.WriteFormat("%g;%g;%g;%g", double(color.r), double(color.g), double(color.b), double(color.a));
    out.EndFieldWrite();
}

void WriteReferenceField(Serializer& out, const char* name, const Scriptable* object)
{
    out.BeginFieldWrite(name);
    out.WriteValue(object);
    out.EndFieldWrite();
}

std::string AttributeText(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            result += "&amp;";
            break;
        case '"':
            result += "&quot;";
            break;
        case '<':
            result += "&lt;";
            break;
        case '>':
            result += "&gt;";
            break;
        default:
            result += c;
            break;
        }
    }
    return result;
}

int ParseInt(const char* text)
{
    // The engine's reader gives what the library's strtol gives, without the library for the usual
    // short numbers; long has the 64 bits of long long here.
    static_assert(sizeof(long) == sizeof(long long));
    const long value = ReadCLong(text ? text : "", nullptr);
    return value < INT_MIN ? INT_MIN : (value > INT_MAX ? INT_MAX : int(value));
}

bool ReadInt(Serializer& in, const char* name, const char* typeName, int& out)
{
    if (!in.BeginField(name, typeName))
        return false;
    const char* text = in.ReadText();
    in.CheckNumberText(text);
    out = ParseInt(text);
    in.EndField();
    return true;
}

bool ReadUInt64(Serializer& in, const char* name, const char* typeName, uint64_t& out)
{
    if (!in.BeginField(name, typeName))
        return false;
    const char* text = in.ReadText();
    in.CheckNumberText(text);
    out = std::strtoull(text, nullptr, 10);
    in.EndField();
    return true;
}

bool ReadBool(Serializer& in, const char* name, const char* typeName, bool& out)
{
    if (!in.BeginField(name, typeName))
        return false;
    out = in.ReadBool();
    in.EndField();
    return true;
}

bool ReadFloat(Serializer& in, const char* name, const char* typeName, float& out)
{
    if (!in.BeginField(name, typeName))
        return false;
    out = float(in.ReadDouble());
    in.EndField();
    return true;
}

bool ReadSymbol(Serializer& in, const char* name, const char* typeName, Symbol& out)
{
    if (!in.BeginField(name, typeName))
        return false;
    out = Symbol::Intern(in.ReadText());
    in.EndField();
    return true;
}

bool ReadString(Serializer& in, const char* name, const char* typeName, std::string& out)
{
    if (!in.BeginField(name, typeName))
        return false;
    out = in.ReadText();
    in.EndField();
    return true;
}

bool ReadColor(Serializer& in, const char* name, const char* typeName, Color& out)
{
    if (!in.BeginField(name, typeName))
        return false;
    float values[4];
    in.ReadFloat4(values);
    out = Color{values[0], values[1], values[2], values[3]};
    in.EndField();
    return true;
}

bool ReadReference(Serializer& in, const char* name, const char* typeName, Scriptable*& out)
{
    if (!in.BeginField(name, typeName))
        return false;
    const char* path = in.ReadText();
    out = *path ? TheObjectPaths().FindOrCreate(path) : nullptr;
    in.EndField();
    return true;
}

} // namespace QOR::Record
