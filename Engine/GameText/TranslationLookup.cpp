#include "GameText/TranslationLookup.h"

#include "Foundation/Report/Report.h"
#include "Foundation/Text/TextEncoding.h"

namespace QOR {
namespace {

template <typename View> bool SplitKey(View key, View& group, View& name)
{
    if (key.empty() || key.front() != '[')
        return false;
    const size_t close = key.find(typename View::value_type(']'));
    if (close == View::npos)
        return false;
    group = key.substr(1, close - 1);
    name = key.substr(close + 1);
    return true;
}

template <typename View> const TranslationRecord* LookUp(const TranslationTable* table, View key)
{
    View group;
    View name;
    if (!SplitKey(key, group, name)) {
        ReportError("Translation key must start with a [group]");
        return nullptr;
    }
    return table != nullptr ? table->FindRecord(group, name) : nullptr;
}

} // namespace

bool SplitTranslationKey(std::string_view key, std::string_view& group, std::string_view& name)
{
    return SplitKey(key, group, name);
}

bool SplitTranslationKey(std::u16string_view key, std::u16string_view& group, std::u16string_view& name)
{
    return SplitKey(key, group, name);
}

const TranslationRecord* GetTranslationRecord(const TranslationTable* table, const char* key)
{
    if (key == nullptr) {
        ReportError("Translation key must not be null!");
        return nullptr;
    }
    return LookUp(table, std::string_view(key));
}

const TranslationRecord* GetTranslationRecord(const TranslationTable* table, std::string_view key)
{
    return LookUp(table, key);
}

const TranslationRecord* GetTranslationRecord(const TranslationTable* table, std::u16string_view key)
{
    return LookUp(table, key);
}

std::string GetTranslationMetadata(const TranslationTable* table, std::string_view key)
{
    const TranslationRecord* record = GetTranslationRecord(table, key);
    if (record == nullptr) {
        ReportWarning("No translation for `%.*s`", int(key.size()), key.data());
        return std::string();
    }
    return Utf16ToUtf8(record->Value(1));
}

} // namespace QOR
