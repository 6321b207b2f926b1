#include "GameText/TranslationTable.h"

#include <algorithm>

namespace QOR {
namespace {

constexpr char16_t kLineFeed = u'\n';
constexpr char16_t kCarriageReturn = u'\r';
constexpr char16_t kComma = u',';
constexpr char16_t kQuote = u'"';
constexpr int kFieldsKept = 5;

// Code units compare as unsigned 16-bit values; narrow bytes as signed 8-bit ones, so that a byte
// above 7F compares below every code unit and never equals one.
int CompareText(std::u16string_view a, std::u16string_view b)
{
    return a.compare(b);
}

int CompareText(std::u16string_view a, std::string_view b)
{
    const size_t shared = std::min(a.size(), b.size());
    for (size_t i = 0; i < shared; ++i) {
        const int x = int(a[i]);
        const int y = int(int8_t(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool RecordLess(const TranslationRecord& a, const TranslationRecord& b)
{
    if (a.kind != b.kind)
        return a.kind < b.kind;
    if (a.kind == TranslationRecord::kNumbered)
        return a.number < b.number;
    return CompareText(a.key, b.key) < 0;
}

// Cuts fields out of the text in place: each field's text is moved to the start of its place
// (doubled quotes become one), and the unit after it becomes 0.
class FieldCutter {
public:
    FieldCutter(char16_t* text, size_t length) : text_(text), length_(length) {}

    bool AtEnd() const { return position_ >= length_; }
    bool AtLineFeed() const { return text_[position_] == kLineFeed; }
    void SkipLine()
    {
        while (position_ < length_ && text_[position_++] != kLineFeed) {
        }
    }
    void SkipLineFeed() { ++position_; }

    // The next field; lineEnded tells whether a line feed or the text's end closed it.
    std::u16string_view NextField(bool& lineEnded)
    {
        char16_t* const start = text_ + position_;
        char16_t* write = start;
        if (position_ < length_ && text_[position_] == kQuote) {
            ++position_;
            while (position_ < length_) {
                const char16_t c = text_[position_];
                if (c == kQuote) {
                    if (position_ + 1 < length_ && text_[position_ + 1] == kQuote) {
                        *write++ = kQuote;
                        position_ += 2;
                        continue;
                    }
                    ++position_;
                    return Finish(start, write, TakeDelimiter(), lineEnded);
                }
                if (c == kLineFeed) {
                    ++position_;
                    return Finish(start, write, kLineFeed, lineEnded);
                }
                *write++ = c;
                ++position_;
            }
            return Finish(start, write, 0, lineEnded);
        }
        while (position_ < length_) {
            const char16_t c = text_[position_];
            if (c == kComma || c == kLineFeed) {
                ++position_;
                return Finish(start, write, c, lineEnded);
            }
            if (c == kQuote) {
                // A quote ends an unquoted field, and the unit after it stands for its delimiter.
                ++position_;
                return Finish(start, write, TakeDelimiter(), lineEnded);
            }
            ++write;
            ++position_;
        }
        return Finish(start, write, 0, lineEnded);
    }

private:
    // The unit after a closing quote, taken as the field's delimiter; 0 at the text's end.
    char16_t TakeDelimiter()
    {
        if (position_ >= length_)
            return 0;
        return text_[position_++];
    }

    std::u16string_view Finish(char16_t* start, char16_t* write, char16_t delimiter, bool& lineEnded)
    {
        // The buffer holds two 0 units after the text, so the end of the last field is writable.
        *write = 0;
        lineEnded = delimiter == kLineFeed || delimiter == 0;
        return std::u16string_view(start, size_t(write - start));
    }

    char16_t* text_;
    size_t length_;
    size_t position_ = 0;
};

} // namespace

void TranslationTable::Clear()
{
    records_.clear();
    groups_.clear();
    repeatedGroups_.clear();
    text_.reset();
    textLength_ = 0;
}

void TranslationTable::Parse(std::u16string source)
{
    Clear();
    // A carriage return before a line feed belongs to the line end: dropped here, so that no key,
    // value or group name keeps it.
    text_ = std::make_unique<char16_t[]>(source.size() + 2);
    size_t length = 0;
    for (size_t i = 0; i < source.size(); ++i) {
        if (source[i] == kCarriageReturn && i + 1 < source.size() && source[i + 1] == kLineFeed)
            continue;
        text_[length++] = source[i];
    }
    text_[length] = 0;
    text_[length + 1] = 0;
    textLength_ = length;
    source = std::u16string();

    FieldCutter cutter(text_.get(), length);
    cutter.SkipLine(); // the heading row

    // Every line feed ends a line, inside quotes too, so lines count exactly as an editor shows them.
    uint32_t line = 2;
    TranslationGroup group{u"", 0, 0, 0, line};
    bool initialGroup = true; // the unnamed group of the lines before the first header
    for (; !cutter.AtEnd(); ++line) {
        if (cutter.AtLineFeed()) {
            cutter.SkipLineFeed();
            continue;
        }
        std::u16string_view fields[kFieldsKept];
        int fieldCount = 0;
        bool lineEnded = false;
        while (!lineEnded) {
            const std::u16string_view field = cutter.NextField(lineEnded);
            if (fieldCount < kFieldsKept)
                fields[fieldCount++] = field;
        }

        TranslationRecord record;
        for (int i = 1; i < kFieldsKept; ++i)
            record.values[i - 1] = fields[i];
        const std::u16string_view key = fields[0];
        if (!key.empty() && key.front() == u'[') {
            if (!initialGroup || group.count != 0)
                groups_.push_back(group);
            initialGroup = false;
            std::u16string_view name = key.substr(1);
            if (!name.empty() && name.back() == u']')
                name.remove_suffix(1);
            group = TranslationGroup{name, uint32_t(records_.size()), 0, 0, line};
            record.kind = TranslationRecord::kHeader;
            record.key = name;
        } else if (key.empty()) {
            record.kind = TranslationRecord::kNumbered;
            record.number = group.numberedCount++;
        } else {
            record.kind = TranslationRecord::kKeyed;
            record.key = key;
        }
        records_.push_back(record);
        ++group.count;
    }
    groups_.push_back(group);

    std::stable_sort(groups_.begin(), groups_.end(),
        [](const TranslationGroup& a, const TranslationGroup& b) { return CompareText(a.name, b.name) < 0; });
    // The sort keeps file order among equal names: each group after the first of its name is a repeat.
    for (size_t i = 1; i < groups_.size(); ++i)
        if (CompareText(groups_[i].name, groups_[i - 1].name) == 0)
            repeatedGroups_.push_back(groups_[i]);
    std::sort(repeatedGroups_.begin(), repeatedGroups_.end(),
        [](const TranslationGroup& a, const TranslationGroup& b) { return a.line < b.line; });
    for (const TranslationGroup& each : groups_) {
        const auto first = records_.begin() + each.first;
        std::stable_sort(first, first + each.count, RecordLess);
    }
}

template <typename Name> const TranslationGroup* TranslationTable::FindGroupOf(Name name) const
{
    const auto found = std::lower_bound(groups_.begin(), groups_.end(), name,
        [](const TranslationGroup& group, Name wanted) { return CompareText(group.name, wanted) < 0; });
    if (found == groups_.end() || CompareText(found->name, name) != 0)
        return nullptr;
    return &*found;
}

template <typename Name> const TranslationRecord* TranslationTable::FindRecordOf(Name groupName, Name key) const
{
    const TranslationGroup* group = FindGroupOf(groupName);
    if (group == nullptr)
        return nullptr;
    const auto first = records_.begin() + group->first;
    const auto last = first + group->count;
    const auto found = std::lower_bound(first, last, key, [](const TranslationRecord& record, Name wanted) {
        return record.kind < TranslationRecord::kKeyed ||
               (record.kind == TranslationRecord::kKeyed && CompareText(record.key, wanted) < 0);
    });
    if (found == last || found->kind != TranslationRecord::kKeyed || CompareText(found->key, key) != 0)
        return nullptr;
    return &*found;
}

const TranslationGroup* TranslationTable::FindGroup(std::u16string_view name) const
{
    return FindGroupOf(name);
}

const TranslationGroup* TranslationTable::FindGroup(std::string_view name) const
{
    return FindGroupOf(name);
}

const TranslationRecord* TranslationTable::FindRecord(std::u16string_view group, std::u16string_view key) const
{
    return FindRecordOf(group, key);
}

const TranslationRecord* TranslationTable::FindRecord(std::string_view group, std::string_view key) const
{
    return FindRecordOf(group, key);
}

} // namespace QOR
