#pragma once

#include "GameText/TranslationTable.h"
#include "Resources/Resource.h"

#include <string>
#include <string_view>

namespace QOR {

// The texts of one language as a resource: the table file at the path, read into UTF-16 in
// whichever encoding it was written (UTF-8 or UTF-16, with or without a byte-order mark) and cut
// into sorted groups of records (see TranslationTable).
//
// Threads: Load may run on the loader thread; the table is read only once the state says it is
// there, so lookups before then, and after a failed load or an unload, find nothing.
class Translation final : public Resource::Resource {
public:
    static constexpr int32_t kType = QOR::Resource::kTypeTranslation;

    Translation(ResourceManager& manager, std::string path);
    ~Translation() override;

    int32_t GetType() const override { return kType; }

    // The table while it is loaded, else null.
    const TranslationTable* GetTable() const;
    const TranslationGroup* FindGroup(std::u16string_view name) const;
    const TranslationGroup* FindGroup(std::string_view name) const;
    const TranslationRecord* FindRecord(std::u16string_view group, std::u16string_view key) const;
    const TranslationRecord* FindRecord(std::string_view group, std::string_view key) const;

protected:
    // A file that cannot be read, or a UCS-4 one, is fatal: "Could not load translation file {%s}".
    int32_t Load() override;
    void FreeData() override;

private:
    TranslationTable table_; // written by Load and FreeData only
};

} // namespace QOR
