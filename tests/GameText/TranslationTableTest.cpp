#include "Foundation/Text/TextEncoding.h"
#include "GameText/Translation.h"
#include "GameText/TranslationTable.h"
#include "GameText/TranslationText.h"
#include "Resources/ResourceManager.h"
#include "TextTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace QOR {
namespace {

using namespace std::string_literals;

const TranslationTable& Table(TranslationTable& table, const std::u16string& text)
{
    table.Parse(text);
    return table;
}

std::u16string Text(const TranslationRecord* record, int value)
{
    return record != nullptr ? std::u16string(record->Value(value)) : u"<no record>";
}

// The table of a file's bytes, read as the resource reads them.
std::u16string Decoded(const std::string& bytes, TextFileEncoding* encodingOut = nullptr)
{
    std::u16string text;
    TextFileEncoding encoding = TextFileEncoding::kUtf8;
    EXPECT_TRUE(DecodeTextAsUtf16(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), text, encoding));
    if (encodingOut != nullptr)
        *encodingOut = encoding;
    return text;
}

std::string Utf16Bytes(const std::u16string& text, bool bigEndian)
{
    std::string bytes;
    for (char16_t unit : text) {
        const char high = char(unit >> 8);
        const char low = char(unit & 0xFF);
        bytes += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
}

const char16_t kSample[] = u"Key,Meta,Two,Three,Text\n"
                           u"[menu]\n"
                           u"Start,Begin\n"
                           u"ok,m,,,D\u00e9j\u00e0 \u20ac\n";

TEST(TranslationTable, FindsRecordsByGroupAndKey)
{
    TranslationTable table;
    Table(table, kSample);
    EXPECT_EQ(Text(table.FindRecord(u"menu", u"Start"), 1), u"Begin");
    EXPECT_EQ(Text(table.FindRecord("menu", "Start"), 1), u"Begin");
    EXPECT_EQ(Text(table.FindRecord("menu", "ok"), 4), u"D\u00e9j\u00e0 \u20ac");
    EXPECT_EQ(table.FindRecord("menu", "ok")->Value(2), u"");
    EXPECT_EQ(table.FindRecord("menu", ""), nullptr);
    EXPECT_EQ(table.FindRecord("menu", "start"), nullptr);
    EXPECT_EQ(table.FindRecord("other", "Start"), nullptr);
    // The header is a record of its group, but never found as a key.
    EXPECT_EQ(table.FindRecord("menu", "menu"), nullptr);
    ASSERT_NE(table.FindGroup("menu"), nullptr);
    EXPECT_EQ(table.FindGroup("menu")->count, 3u);
}

TEST(TranslationTable, EveryEncodingGivesTheSameTable)
{
    const std::u16string text = kSample;
    const std::string utf8 = Utf16ToUtf8(text);
    struct Case {
        const char* name;
        std::string bytes;
        TextFileEncoding encoding;
    };
    const Case cases[] = {
        {"UTF-8", utf8, TextFileEncoding::kUtf8},
        {"UTF-8 with mark", "\xEF\xBB\xBF" + utf8, TextFileEncoding::kUtf8},
        {"UTF-16 LE with mark", "\xFF\xFE" + Utf16Bytes(text, false), TextFileEncoding::kUtf16LittleEndian},
        {"UTF-16 BE with mark", "\xFE\xFF" + Utf16Bytes(text, true), TextFileEncoding::kUtf16BigEndian},
        // Without a mark the zero byte of the first ASCII character tells the order.
        {"UTF-16 LE", Utf16Bytes(text, false), TextFileEncoding::kUtf16LittleEndian},
        {"UTF-16 BE", Utf16Bytes(text, true), TextFileEncoding::kUtf16BigEndian},
    };
    for (const Case& c : cases) {
        TextFileEncoding encoding = TextFileEncoding::kUcs4BigEndian;
        EXPECT_EQ(Decoded(c.bytes, &encoding), text) << c.name;
        EXPECT_EQ(encoding, c.encoding) << c.name;
    }
    // "EF BB" not followed by "BF" is UTF-8 without a mark to skip.
    EXPECT_EQ(Decoded("\xEF\xBB" "x"), u"\uFFFDx");
}

TEST(TranslationTable, DamagedFilesReadInsideTheirData)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::u16string text;
    };
    const Case cases[] = {
        {"empty", "", u""},
        {"one byte", "A", u"A"},
        {"one zero byte", "\0"s, u""},
        {"mark only", "\xFF\xFE", u""},
        {"three bytes", "ab\n", u"ab\n"},
        {"odd UTF-16 LE", "\xFF\xFE" "A\0B"s, u"A"},
        {"odd UTF-16 BE", "\xFE\xFF" "\0A\0"s, u"A"},
        {"UTF-8 cut at the end", "ab\xE2\x82", u"ab\uFFFD"},
        {"UTF-8 lead cut by ASCII", "\xC3" "A", u"\uFFFDA"},
        {"UTF-8 stray continuation", "a\x80" "b", u"a\uFFFDb"},
        {"UTF-8 bytes no sequence starts with", "\xF8\xFF", u"\uFFFD\uFFFD"},
        {"UTF-8 beyond 16 bits", "\xF0\x9F\x98\x80!", u"\uFFFD!"},
        {"UTF-8 two and three bytes", "\xC3\xA9\xE2\x82\xAC", u"\u00e9\u20ac"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Decoded(c.bytes), c.text) << c.name;

    std::u16string text;
    TextFileEncoding encoding = TextFileEncoding::kUtf8;
    const std::string ucs4le = "\xFF\xFE\0\0A\0\0\0"s;
    const std::string ucs4be = "\0\0\xFE\xFF\0\0\0A"s;
    EXPECT_FALSE(DecodeTextAsUtf16(reinterpret_cast<const uint8_t*>(ucs4le.data()), ucs4le.size(), text, encoding));
    EXPECT_EQ(encoding, TextFileEncoding::kUcs4LittleEndian);
    EXPECT_FALSE(DecodeTextAsUtf16(reinterpret_cast<const uint8_t*>(ucs4be.data()), ucs4be.size(), text, encoding));
    EXPECT_EQ(encoding, TextFileEncoding::kUcs4BigEndian);

    // Whatever the decoder gives, the table reads it.
    for (const Case& c : cases) {
        TranslationTable table;
        table.Parse(c.text);
        EXPECT_EQ(table.Groups().size(), 1u) << c.name;
    }
}

TEST(TranslationTable, ReadsFilesAndRefusesMissingAndUcs4Ones)
{
    GraphicsTest::RecordReports reports;
    const auto folder = GraphicsTest::TestFolder("read");
    GraphicsTest::WriteBytes(folder / "en.csv", "\xEF\xBB\xBFKey\n[a]\nb,c\n");
    GraphicsTest::WriteBytes(folder / "ucs.csv", "\xFF\xFE\0\0A\0\0\0"s);
    std::u16string text;
    uint32_t count = 0;
    ASSERT_TRUE(ReadTextAsUTF16((folder / "en.csv").string(), text, count));
    EXPECT_EQ(text, u"Key\n[a]\nb,c\n");
    EXPECT_EQ(count, text.size() + 1);
    EXPECT_EQ(reports.Count(), 0u);

    EXPECT_FALSE(ReadTextAsUTF16((folder / "missing.csv").string(), text, count));
    EXPECT_TRUE(reports.Saw("Could not open file {" + (folder / "missing.csv").string() + "} (mode rb)"));
    EXPECT_FALSE(ReadTextAsUTF16((folder / "ucs.csv").string(), text, count));
    EXPECT_TRUE(reports.Saw("Unsupported encoding: UCS4-LE"));
    EXPECT_EQ(reports.Errors(), 0u);
}

TEST(TranslationTable, FieldsQuotesAndGroups)
{
    TranslationTable table;
    Table(table, u"Heading, with \"quotes\"\n"
                 u"before,first group\n"
                 u"\"say \"\"hi\"\"\",quoted, with comma\n"
                 u"\"a,b\",\"x, y\"\n"
                 u"\n"
                 u"[numbers]\n"
                 u",zero\n"
                 u",one\n"
                 u"word,w\n"
                 u",two\n"
                 u"six,1,2,3,4,5,6,7\n"
                 u"cut\"x3,after\n"
                 u"\"[quoted]\"\n"
                 u"k,v");
    // Keys before the first header belong to the group "".
    EXPECT_EQ(Text(table.FindRecord("", "before"), 1), u"first group");
    // A doubled quote in a quoted field stands for one quote.
    EXPECT_EQ(Text(table.FindRecord(u"", u"say \"hi\""), 1), u"quoted");
    EXPECT_EQ(Text(table.FindRecord(u"", u"say \"hi\""), 2), u" with comma");
    EXPECT_EQ(Text(table.FindRecord("", "a,b"), 1), u"x, y");
    // Fields after the fifth are dropped with the rest of their line.
    EXPECT_EQ(Text(table.FindRecord("numbers", "six"), 4), u"4");
    // A quote ends an unquoted field and the unit after it stands for the delimiter.
    EXPECT_EQ(Text(table.FindRecord("numbers", "cut"), 1), u"3");
    EXPECT_EQ(Text(table.FindRecord("numbers", "cut"), 2), u"after");
    // A quoted header loses its brackets like an unquoted one; the text without a line feed
    // at its end still makes its last record.
    EXPECT_EQ(Text(table.FindRecord("quoted", "k"), 1), u"v");

    const TranslationGroup* numbers = table.FindGroup("numbers");
    ASSERT_NE(numbers, nullptr);
    EXPECT_EQ(numbers->numberedCount, 3u);
    // Sorted: the header, the numbered records by number, then the keyed ones by key.
    const std::vector<TranslationRecord>& records = table.Records();
    ASSERT_EQ(numbers->count, 7u);
    EXPECT_EQ(records[numbers->first].kind, TranslationRecord::kHeader);
    EXPECT_EQ(records[numbers->first].key, u"numbers");
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(records[numbers->first + 1 + i].kind, TranslationRecord::kNumbered);
        EXPECT_EQ(records[numbers->first + 1 + i].number, i);
    }
    EXPECT_EQ(records[numbers->first + 1].Value(1), u"zero");
    EXPECT_EQ(records[numbers->first + 4].key, u"cut");
    EXPECT_EQ(records[numbers->first + 6].key, u"word");

    // Each group counts exactly its own records, and together they count every record once.
    uint32_t total = 0;
    for (const TranslationGroup& group : table.Groups()) {
        for (uint32_t i = 1; i < group.count; ++i)
            EXPECT_NE(records[group.first + i].kind, TranslationRecord::kHeader) << "a header inside a group";
        total += group.count;
    }
    EXPECT_EQ(total, records.size());
    // Every value is followed by a 0 unit in the table's text.
    EXPECT_EQ(table.FindRecord("numbers", "word")->Value(1).data()[1], u'\0');
}

TEST(TranslationTable, CrLfFilesReadLikeLfFiles)
{
    const std::u16string lf = u"Key,Text\n[t]\nname,Value\n\"[q]\"\n,numbered\nk,\"v\"\n";
    std::u16string crlf;
    for (char16_t c : lf) {
        if (c == u'\n')
            crlf += u'\r';
        crlf += c;
    }
    TranslationTable a;
    TranslationTable b;
    a.Parse(lf);
    b.Parse(crlf);
    ASSERT_EQ(a.Records().size(), b.Records().size());
    for (size_t i = 0; i < a.Records().size(); ++i) {
        EXPECT_EQ(a.Records()[i].key, b.Records()[i].key);
        for (int v = 1; v <= 4; ++v)
            EXPECT_EQ(a.Records()[i].Value(v), b.Records()[i].Value(v));
    }
    EXPECT_EQ(Text(b.FindRecord("t", "name"), 1), u"Value");
    EXPECT_EQ(Text(b.FindRecord("q", "k"), 1), u"v");
    EXPECT_EQ(b.FindGroup(u"t]"), nullptr);
    // A carriage return anywhere else is an ordinary character.
    TranslationTable c;
    c.Parse(u"h\n[g]\na\rb,x\ry\n");
    EXPECT_EQ(Text(c.FindRecord(u"g", u"a\rb"), 1), u"x\ry");
}

TEST(TranslationTable, NarrowNamesMatchOnlyThroughAscii)
{
    TranslationTable table;
    Table(table, u"h\n[g\u00e9]\ncaf\u00e9,coffee\ncafe,plain\n[g]\n\u00ff,y\n");
    EXPECT_EQ(Text(table.FindRecord(u"g\u00e9", u"caf\u00e9"), 1), u"coffee");
    EXPECT_EQ(table.FindRecord("g\xC3\xA9", "caf\xC3\xA9"), nullptr);
    EXPECT_EQ(table.FindRecord("g\xE9", "caf\xE9"), nullptr);
    EXPECT_EQ(table.FindRecord("g", "\xFF"), nullptr);
    EXPECT_EQ(Text(table.FindRecord(u"g", u"\u00ff"), 1), u"y");
    EXPECT_EQ(Text(table.FindRecord(u"g\u00e9", u"cafe"), 1), u"plain");
}

TEST(TranslationTable, DuplicateKeysFindEitherAndClearForgetsAll)
{
    TranslationTable table;
    Table(table, u"h\n[g]\nk,one\nk,two\n");
    const std::u16string found = Text(table.FindRecord("g", "k"), 1);
    EXPECT_TRUE(found == u"one" || found == u"two");
    table.Clear();
    EXPECT_FALSE(table.HasText());
    EXPECT_EQ(table.FindRecord("g", "k"), nullptr);
    EXPECT_TRUE(table.Groups().empty());
}

// Lookups find only the first group of a name: a header that begins a group of the same name again is
// listed with its line, which blank lines, CRLF line ends and a line feed inside quotes all count.
TEST(TranslationTable, RepeatedGroupsAreListedWithTheirLines)
{
    struct Case {
        const char16_t* text;
        std::vector<uint32_t> repeatedLines;
    };
    const Case cases[] = {
        {u"h\n[a]\nk1,one\n[b]\nk,x\n[a]\nk2,two\n", {6}},
        {u"h\r\n\r\n[a]\r\nk1,one\r\n\r\n[a]\r\nk2,two\r\n[a]\n", {6, 8}},
        {u"h\n[a]\nk1,\"one\nmore\"\n[a]\nk2,two", {5}},
        {u"h\nk0,zero\n[]\nk2,two\n", {3}},
        {u"h\n[a]\n[b]\n[c]\n", {}},
        {u"h", {}},
    };
    for (const Case& c : cases) {
        TranslationTable table;
        Table(table, c.text);
        std::vector<uint32_t> lines;
        for (const TranslationGroup& repeated : table.RepeatedGroups())
            lines.push_back(repeated.line);
        EXPECT_EQ(lines, c.repeatedLines) << Utf16ToUtf8(std::u16string_view(c.text));
        table.Clear();
        EXPECT_TRUE(table.RepeatedGroups().empty());
    }
    TranslationTable table;
    Table(table, cases[0].text);
    EXPECT_EQ(Text(table.FindRecord("a", "k1"), 1), u"one");
    EXPECT_EQ(table.FindRecord("a", "k2"), nullptr);
    EXPECT_EQ(table.FindGroup("a")->line, 2u);
}

// Loading such a file warns once per repeated header, naming the file, the line and the first header.
TEST(TranslationTable, LoadingWarnsOfARepeatedGroupWithFileAndLine)
{
    GraphicsTest::RecordReports reports;
    const auto folder = GraphicsTest::TestFolder("repeated");
    GraphicsTest::WriteBytes(folder / "translations/en.csv", "key,,,,text\n[hall]\nrug,,,,A rug\n[study]\n"
                                                             "note,,,,A note\n[hall]\ndoor,,,,A door\n");
    GraphicsTest::WriteBytes(folder / "translations/de.csv", "key,,,,text\n[hall]\nrug,,,,Ein Teppich\n");
    ResourceManager manager;
    manager.SetDataRoot(folder.string() + "/");
    ResourceRef repeated = manager.GetTranslation("Translations/en.csv");
    ResourceRef plain = manager.GetTranslation("Translations/de.csv");
    repeated->Request(ResourceLoadRequestType::Synchronous);
    plain->Request(ResourceLoadRequestType::Synchronous);
    ASSERT_EQ(repeated->GetState(), Resource::State::Ready);
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_TRUE(reports.Saw("en.csv}, line 6: the group [hall] begins again (first at line 2)")) << reports.All()[0];
    EXPECT_EQ(reports.Errors(), 0u);
    EXPECT_EQ(Text(repeated.As<Translation>()->FindRecord("study", "note"), 4), u"A note");
}

} // namespace
} // namespace QOR

namespace QOR {
namespace {

// The loader thread reads the table while the main thread looks keys up: nothing is found until the
// table is there, then everything is.
TEST(TranslationThreads, LookupsDuringAQueuedLoadFindNothingUntilItIsDone)
{
    const auto folder = GraphicsTest::TestFolder("threads");
    std::string file = "Key,Text\n[g]\n";
    for (int i = 0; i < 5000; ++i)
        file.append("k").append(std::to_string(i)).append(",v").append(std::to_string(i)).append("\n");
    GraphicsTest::WriteBytes(folder / "translations/en.csv", file);
    ResourceManager manager;
    manager.SetDataRoot(folder.string() + "/");
    ResourceRef ref = manager.GetTranslation("Translations/en.csv");
    const Translation* translation = ref.As<Translation>();
    ASSERT_NE(translation, nullptr);
    ref->Request(ResourceLoadRequestType::Normal);
    manager.ResumeLoader();
    int lookups = 0;
    while (translation->GetState() != Resource::State::Ready && translation->GetState() != Resource::State::Failed) {
        const TranslationRecord* record = translation->FindRecord("g", "k4999");
        if (record != nullptr) {
            EXPECT_EQ(record->Value(1), u"v4999");
        }
        ++lookups;
        std::this_thread::yield();
    }
    ASSERT_TRUE(manager.WaitForQueue());
    EXPECT_EQ(translation->GetState(), Resource::State::Ready);
    EXPECT_EQ(Text(translation->FindRecord("g", "k4999"), 1), u"v4999");
    EXPECT_EQ(Text(translation->FindRecord(u"g", u"k0"), 1), u"v0");
    EXPECT_GT(lookups, 0);
}

} // namespace
} // namespace QOR
