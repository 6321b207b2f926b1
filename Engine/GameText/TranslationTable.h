#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace QOR {

// One line of a translation table.
struct TranslationRecord {
    enum Kind : int32_t { kHeader = 1, kNumbered = 2, kKeyed = 3 };

    std::u16string_view key;   // the first field; a header's group name; empty for a numbered record
    uint32_t number = 0;       // a numbered record's running number within its group
    int32_t kind = kKeyed;
    // Fields two to five; empty when absent. Value 4 is the translated text, value 1 the metadata.
    std::u16string_view values[4];

    std::u16string_view Value(int n) const { return values[n - 1]; }
};

// The records of one "[name]" header line and the lines under it.
struct TranslationGroup {
    std::u16string_view name;  // "" for the lines before the first header
    uint32_t first = 0;        // index of the group's first record
    uint32_t count = 0;        // its records, the header's own included
    uint32_t numberedCount = 0;
    uint32_t line = 0;         // the line of its header in the file (the heading is line 1)
};

// The texts of one language: a comma-separated table cut into groups by header lines "[name]",
// each group's records sorted, searched by group name and key.
//
// The text is held in one buffer that never moves; records and groups are views into it, and each
// view is followed by a 0 code unit there. They stay valid until the next Parse or Clear.
//
// Reading rules: the first line is a heading and is skipped; empty lines are skipped; a field ends
// at a comma or a line end; a field in double quotes may hold commas and doubled quotes (one quote
// each); fields after the fifth are ignored. A carriage return before a line feed belongs to the
// line end, so files with CRLF line ends read exactly like LF ones.
class TranslationTable {
public:
    // Takes the text and cuts it into records. Always succeeds.
    void Parse(std::u16string text);
    void Clear();
    bool HasText() const { return text_ != nullptr; }
    size_t TextLength() const { return textLength_; }

    const std::vector<TranslationRecord>& Records() const { return records_; }
    const std::vector<TranslationGroup>& Groups() const { return groups_; }
    // Groups whose header names a group begun further up: lookups find only the first group of a
    // name, so the keys under these are never found. In file order.
    const std::vector<TranslationGroup>& RepeatedGroups() const { return repeatedGroups_; }

    // Exact match, code unit by code unit. A narrow name matches only through its ASCII bytes: a
    // byte above 7F never equals a code unit.
    const TranslationGroup* FindGroup(std::u16string_view name) const;
    const TranslationGroup* FindGroup(std::string_view name) const;
    // The keyed record (header and numbered records never match) with this key in the group.
    const TranslationRecord* FindRecord(std::u16string_view group, std::u16string_view key) const;
    const TranslationRecord* FindRecord(std::string_view group, std::string_view key) const;

private:
    template <typename Name> const TranslationGroup* FindGroupOf(Name name) const;
    template <typename Name> const TranslationRecord* FindRecordOf(Name group, Name key) const;

    std::unique_ptr<char16_t[]> text_; // the text with two 0 units after it
    size_t textLength_ = 0;
    std::vector<TranslationRecord> records_;
    std::vector<TranslationGroup> groups_;
    std::vector<TranslationGroup> repeatedGroups_;
};

} // namespace QOR
