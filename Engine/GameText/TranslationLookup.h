#pragma once

#include "GameText/TranslationTable.h"

#include <string>
#include <string_view>

namespace QOR {

// What a player sees for a key the table has no record for.
inline constexpr char16_t kNoTextMarker[] = u"#NOTEXT#";
// What a label shows after a fatal error in its formatting, should the run go on.
inline constexpr char16_t kErrorTextMarker[] = u"#ERROR#";

// A translation key is "[group]key": the group runs from the leading "[" to the first "]", the key
// is everything after that "]". False when the key does not have that form.
bool SplitTranslationKey(std::string_view key, std::string_view& group, std::string_view& name);
bool SplitTranslationKey(std::u16string_view key, std::u16string_view& group, std::u16string_view& name);

// The record of a key in the table, null when there is none (or no table). A null key is fatal
// ("Translation key must not be null!"), so is a key without a group ("Translation key must start
// with a [group]"); both give null should the run go on. Keys from scripts are UTF-8 and match
// only through their ASCII bytes; keys from labels are UTF-16.
const TranslationRecord* GetTranslationRecord(const TranslationTable* table, const char* key);
const TranslationRecord* GetTranslationRecord(const TranslationTable* table, std::string_view key);
const TranslationRecord* GetTranslationRecord(const TranslationTable* table, std::u16string_view key);

// The record's metadata (value 1) in UTF-8; without a record, the warning "No translation for
// `%s`" and "".
std::string GetTranslationMetadata(const TranslationTable* table, std::string_view key);

} // namespace QOR
