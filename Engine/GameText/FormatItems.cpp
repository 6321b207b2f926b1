#include "GameText/FormatItems.h"

#include "Foundation/Lua/LuaArgs.h"
#include "Foundation/Lua/PropertyList.h"
#include "Foundation/Report/Report.h"
#include "Foundation/Text/TextEncoding.h"
#include "GameText/TranslationLookup.h"

#include <lua.hpp>

#include <algorithm>
#include <climits>
#include <cstdio>

namespace QOR {
namespace {

constexpr int kDefaultNumberPrecision = 8;
constexpr int kDefaultIntegerPrecision = 1;
// Beyond this a number's text outgrows its 64-unit buffer anyway; capping it keeps the C library
// from building a text of the precision's length first.
constexpr int kMaxPrecision = 60;
constexpr size_t kNumberBufferSize = 64;

bool IsItemSpace(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
}

bool IsDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

void AppendBytes(std::string_view bytes, std::u16string& out)
{
    for (char c : bytes)
        out.push_back(char16_t(static_cast<unsigned char>(c)));
}

// The item number as the C library's wide conversion to long reads it: white space, a sign and
// decimal digits, saturating instead of overflowing.
struct ItemNumber {
    long long value = 0;
    bool hasDigits = false;
    size_t end = 0;
};

ItemNumber ReadItemNumber(std::u16string_view text, size_t position)
{
    ItemNumber number;
    while (position < text.size() && IsItemSpace(text[position]))
        ++position;
    bool negative = false;
    if (position < text.size() && (text[position] == u'+' || text[position] == u'-'))
        negative = text[position++] == u'-';
    while (position < text.size() && IsDigit(text[position])) {
        number.hasDigits = true;
        const int digit = text[position++] - u'0';
        number.value = number.value > (LLONG_MAX - digit) / 10 ? LLONG_MAX : number.value * 10 + digit;
    }
    if (negative)
        number.value = -number.value;
    number.end = position;
    return number;
}

// The precision after "letter," in a number modifier, or the default.
int ModifierPrecision(std::u16string_view modifier, int fallback)
{
    if (modifier.size() < 3 || modifier[1] != u',' || !IsDigit(modifier[2]))
        return fallback;
    int precision = 0;
    for (size_t i = 2; i < modifier.size() && IsDigit(modifier[i]); ++i)
        precision = std::min(kMaxPrecision, precision * 10 + (modifier[i] - u'0'));
    return precision;
}

void AppendNumber(lua_State* state, double value, std::u16string_view modifier, long long argumentIndex,
    std::u16string& out)
{
    char16_t letter = modifier.empty() ? u'g' : modifier[0];
    if (letter != u'i' && letter != u'f' && letter != u'g') {
        const std::string shown = Utf16ToUtf8(modifier.substr(0, 1));
        ReportScriptWarning(state, "Modifier for number argument is not a number modifier (is `%s`) (arg %lld)",
            shown.c_str(), argumentIndex);
        letter = u'g';
    }
    char buffer[kNumberBufferSize];
    int written = 0;
    if (letter == u'i') {
        const int precision = ModifierPrecision(modifier, kDefaultIntegerPrecision);
        written = std::snprintf(buffer, sizeof buffer, "%.*lld", precision, (long long)Lua::RoundToInt64(value));
    } else {
        const int precision = ModifierPrecision(modifier, kDefaultNumberPrecision);
        written = std::snprintf(buffer, sizeof buffer, letter == u'f' ? "%.*f" : "%.*g", precision, value);
    }
    if (written < 0)
        return;
    AppendBytes(std::string_view(buffer, std::min(size_t(written), sizeof buffer - 1)), out);
}

void AppendTranslatedKey(lua_State* state, const TranslationTable* table, std::string_view key, std::u16string& out)
{
    if (key.empty())
        return;
    const TranslationRecord* record = GetTranslationRecord(table, key);
    if (record == nullptr) {
        out += kNoTextMarker;
        return;
    }
    const std::u16string_view text = record->Value(4);
    if (text.empty()) {
        ReportScriptWarning(state, "No translation for key `%.*s`", int(std::min<size_t>(key.size(), INT_MAX)),
            key.data());
        out += kNoTextMarker;
        return;
    }
    out += text;
}

// Writes one argument by its type and the modifier; false after a fatal report.
bool AppendArgument(lua_State* state, int index, long long itemNumber, std::u16string_view modifier,
    const TranslationTable* table, const PropertyList* properties, std::u16string& out)
{
    const int type = lua_type(state, index);
    if (type == LUA_TNUMBER) {
        AppendNumber(state, lua_tonumber(state, index), modifier, (long long)index, out);
        return true;
    }
    if (type != LUA_TSTRING) {
        ReportScriptError(state, "%lldth argument to format string should be either a string or a number",
            itemNumber + 1);
        return false;
    }
    size_t length = 0;
    const char* text = lua_tolstring(state, index, &length);
    const std::string_view value(text, length);
    if (modifier.empty() || modifier == u"t") {
        AppendTranslatedKey(state, table, value, out);
    } else if (modifier == u"s") {
        AppendBytes(value, out);
    } else if (modifier == u"p") {
        const Property* found = properties != nullptr ? properties->Find(text) : nullptr;
        const std::string property =
            properties != nullptr ? (found ? *found : PropertyList::Null()).ToString() : std::string("nil");
        AppendBytes(property, out);
    }
    return true;
}

} // namespace

FormatOutcome FillFormatItems(lua_State* state, int firstArgument, std::u16string_view pattern,
    const TranslationTable* table, const PropertyList* properties, std::u16string& out)
{
    out.clear();
    const int top = lua_gettop(state);
    size_t position = 0;
    while (position < pattern.size()) {
        const size_t brace = pattern.find(u'{', position);
        if (brace == std::u16string_view::npos) {
            out.append(pattern.substr(position));
            break;
        }
        out.append(pattern.substr(position, brace - position));

        const ItemNumber number = ReadItemNumber(pattern, brace + 1);
        if (!number.hasDigits) {
            ReportScriptError(state, "Argument format item must be a number");
            out.clear();
            return FormatOutcome::kBadItem;
        }
        if (number.value < 0) {
            ReportScriptError(state, "Numeric format item must be non-negative");
            out.clear();
            return FormatOutcome::kBadItem;
        }
        std::u16string_view modifier;
        size_t next = number.end;
        if (next < pattern.size() && pattern[next] == u':') {
            const size_t close = pattern.find(u'}', next + 1);
            // A modifier never closed runs to the text's end, which ends the scan.
            const size_t modifierEnd = close == std::u16string_view::npos ? pattern.size() : close;
            modifier = pattern.substr(next + 1, modifierEnd - next - 1);
            next = std::min(pattern.size(), modifierEnd + 1);
        } else if (next < pattern.size() && pattern[next] == u'}') {
            ++next;
        } else {
            ReportScriptWarning(state, "Argument format item must end with `}`");
            next = std::min(pattern.size(), next + 1);
        }

        const long long index = (long long)firstArgument + std::min<long long>(number.value, INT_MAX);
        if (index > top) {
            // The warning is how a translator finds the fault; the player sees nothing in its place.
            ReportScriptWarning(state, "There is no %lldth argument provided", std::min(number.value, LLONG_MAX - 1) + 1);
        } else if (!AppendArgument(state, int(index), number.value, modifier, table, properties, out)) {
            out.clear();
            return FormatOutcome::kBadItem;
        }
        position = next;
    }
    return FormatOutcome::kFilled;
}

FormatOutcome FormatTranslation(lua_State* state, int keyIndex, const TranslationTable* table,
    const PropertyList* properties, std::u16string& out)
{
    out.clear();
    if (lua_type(state, keyIndex) != LUA_TSTRING) {
        ReportScriptError(state, "Could not create format string, first argument must be translation key");
        return FormatOutcome::kBadKey;
    }
    size_t length = 0;
    const char* key = lua_tolstring(state, keyIndex, &length);
    if (length == 0)
        return FormatOutcome::kEmptyKey;
    const TranslationRecord* record = GetTranslationRecord(table, std::string_view(key, length));
    if (record == nullptr) {
        out = kNoTextMarker;
        return FormatOutcome::kNoRecord;
    }
    const std::u16string_view text = record->Value(4);
    if (text.empty()) {
        ReportScriptWarning(state, "No translation for key `%s`", key);
        return FormatOutcome::kNoText;
    }
    return FillFormatItems(state, keyIndex + 1, text, table, properties, out);
}

} // namespace QOR
