// Feeds arbitrary bytes to the translation table reader, as a file's bytes: they must decode (or be
// refused as UCS-4) and parse without reading outside the data or crashing, and the table built
// must stay consistent: every record belongs to exactly one group and can be found again.
#include "GameText/TranslationTable.h"
#include "GameText/TranslationText.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::u16string text;
    QOR::TextFileEncoding encoding = QOR::TextFileEncoding::kUtf8;
    if (!QOR::DecodeTextAsUtf16(data, size, text, encoding))
        return 0;
    QOR::TranslationTable table;
    table.Parse(std::move(text));
    const auto& records = table.Records();
    size_t total = 0;
    for (const QOR::TranslationGroup& group : table.Groups()) {
        if (group.first > records.size() || group.count > records.size() - group.first)
            std::abort();
        total += group.count;
        const QOR::TranslationGroup* named = table.FindGroup(group.name);
        if (named == nullptr || named->name != group.name)
            std::abort();
        // Two headers of one name make two groups, and a lookup reaches only one of them.
        if (named != &group)
            continue;
        for (uint32_t i = 0; i < group.count; ++i) {
            const QOR::TranslationRecord& record = records[group.first + i];
            if (record.kind == QOR::TranslationRecord::kKeyed) {
                const QOR::TranslationRecord* found = table.FindRecord(group.name, record.key);
                if (found == nullptr || found->key != record.key)
                    std::abort();
            }
        }
    }
    if (total != records.size())
        std::abort();
    return 0;
}
