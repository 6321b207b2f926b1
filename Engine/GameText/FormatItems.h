#pragma once

// Filling the numbered format items of translated texts from script arguments: the game's text
// formatting and an object's label text both go through here.
//
// A format item is "{N}" or "{N:modifier}": N counts the script arguments after the key from 0,
// the modifier runs to the next "}". Every "{" starts an item; there is no escape for a literal
// brace. How an argument is written depends on its Lua type and the modifier:
//
//   number, no modifier      printed like "%.8g"
//   number, "g" / "f"        printed like "%.8g" / "%.8f"
//   number, "i"              rounded to the nearest integer (halves to even), at least one digit
//   number, "f,2", "i,3"...  the same conversion with that precision (digits after the point for
//                            f, significant digits for g, least digits for i)
//   string, none or "t"      the string is a translation key: its translated text ("#NOTEXT#"
//                            without a record)
//   string, "s"              the string itself, each byte as one code unit
//   string, "p"              the text form of the owner's property of that name, byte by byte
//   string, other            nothing
//
// The conversion is always one the engine chooses from the modifier's letter; nothing of the
// translated text reaches a printf format. A number prints at most 63 characters, whatever the
// precision asked for (precisions above 60 count as 60).
//
// Problems are reported on the script's channels: a missing number ("Argument format item must be
// a number") and a negative one ("Numeric format item must be non-negative") are fatal, so is an
// argument that is neither a number nor a string; an item number beyond the arguments given warns
// "There is no %ith argument provided" and inserts nothing (its modifier goes with it); an item not
// closed by "}" warns and ends at the character found there; a number modifier other than i, f
// and g warns and prints as g.

#include "GameText/TranslationTable.h"

#include <string>
#include <string_view>

struct lua_State;

namespace QOR {

class PropertyList;

enum class FormatOutcome {
    kFilled,     // out holds the text with its items filled
    kEmptyKey,   // the key was empty: out is empty
    kNoRecord,   // the key has no record: out is "#NOTEXT#"
    kNoText,     // the record has no text: warned "No translation for key `%s`", out is empty
    kBadKey,     // the key was not a string: reported fatal, out is empty
    kBadItem,    // a format item or its argument was fatal: out is empty
};

// Fills the items of `pattern` into `out` (replaced). Item N takes the script argument at stack
// index firstArgument + N. Translation keys given as arguments are looked up in `table` (which may
// be null); "p" reads `properties`, the calling object's (null: every property reads as nil).
FormatOutcome FillFormatItems(lua_State* state, int firstArgument, std::u16string_view pattern,
    const TranslationTable* table, const PropertyList* properties, std::u16string& out);

// The translated text of the key at stack index keyIndex with its items filled from the arguments
// that follow the key (the game's formatting has the Game at 1, the key at 2, its arguments from 3).
// Not a string: fatal "Could not create format string, first argument must be translation key".
FormatOutcome FormatTranslation(lua_State* state, int keyIndex, const TranslationTable* table,
    const PropertyList* properties, std::u16string& out);

} // namespace QOR
