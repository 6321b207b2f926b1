#include "GameText/Translation.h"

#include "Foundation/Report/Report.h"
#include "Foundation/Text/TextEncoding.h"
#include "GameText/TranslationText.h"
#include "Resources/ResourceManager.h"

namespace QOR {

ResourceRef ResourceManager::GetTranslation(std::string_view name)
{
    return GetOrCreate<Translation>(name);
}

Translation::Translation(ResourceManager& manager, std::string path) : Resource(manager, std::move(path)) {}

Translation::~Translation() = default;

const TranslationTable* Translation::GetTable() const
{
    return GetState() == QOR::Resource::State::Ready && table_.HasText() ? &table_ : nullptr;
}

const TranslationGroup* Translation::FindGroup(std::u16string_view name) const
{
    const TranslationTable* table = GetTable();
    return table != nullptr ? table->FindGroup(name) : nullptr;
}

const TranslationGroup* Translation::FindGroup(std::string_view name) const
{
    const TranslationTable* table = GetTable();
    return table != nullptr ? table->FindGroup(name) : nullptr;
}

const TranslationRecord* Translation::FindRecord(std::u16string_view group, std::u16string_view key) const
{
    const TranslationTable* table = GetTable();
    return table != nullptr ? table->FindRecord(group, key) : nullptr;
}

const TranslationRecord* Translation::FindRecord(std::string_view group, std::string_view key) const
{
    const TranslationTable* table = GetTable();
    return table != nullptr ? table->FindRecord(group, key) : nullptr;
}

int32_t Translation::Load()
{
    if (!CanStartLoad())
        return 1;
    std::u16string text;
    uint32_t count = 0;
    if (!ReadTextAsUTF16(GetPath(), text, count)) {
        ReportError("Could not load translation file {%s}", GetPath().c_str());
        SetState(QOR::Resource::State::Failed);
        return 1;
    }
    table_.Parse(std::move(text));
    for (const TranslationGroup& repeated : table_.RepeatedGroups()) {
        const TranslationGroup* first = table_.FindGroup(repeated.name);
        ReportWarning("Translation file {%s}, line %u: the group [%s] begins again (first at line %u); "
                      "the keys under this line are never found: keep a group's keys under one header",
            GetPath().c_str(), repeated.line, Utf16ToUtf8(repeated.name).c_str(), first != nullptr ? first->line : 0u);
    }
    if (GetSize() == 0)
        SetSize(count);
    return 0;
}

void Translation::FreeData()
{
    table_.Clear();
}

} // namespace QOR
