#include "Foundation/Serialization/Serializer.h"
#include "Foundation/Serialization/TaggedTextTree.h"
#include "Foundation/Report/Report.h"
#include "Platform/MessageBox.h"

#include <gtest/gtest.h>

#include <map>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <functional>
#include <string>
#include <vector>

namespace QOR {
namespace {

std::string Written(const std::function<void(Serializer&)>& write)
{
    Serializer s;
    s.BeginWriteToMemory();
    write(s);
    std::string text = s.Output();
    s.End();
    return text;
}

// A stand-in for an effect or graphic: a type name, its own fields, and a factory.
struct FakeEffect {
    static int created;
    float speed = 1.0f;
    const char* GetTypeName() const { return "Waver"; }
    void Serialize(Serializer& s) const { s.WriteField("Speed", speed); }
    void Deserialize(Serializer& s)
    {
        if (s.BeginField("Speed", "float")) {
            speed = static_cast<float>(s.ReadDouble());
            s.EndField();
        }
    }
    static FakeEffect* Create(const char* type)
    {
        if (std::string(type) != "Waver")
            return nullptr;
        ++created;
        return new FakeEffect;
    }
};
int FakeEffect::created = 0;

struct GoldenCase {
    const char* name;
    std::function<void(Serializer&)> write;
    const char* expected;
};

TEST(SerializerWrite, GoldenBytes)
{
    const std::vector<GoldenCase> cases = {
        { "string field", [](Serializer& s) { s.WriteField("Name", "a b c"); }, "<Name><![CDATA[a b c]]></>" },
        { "empty string", [](Serializer& s) { s.WriteField("Name", ""); }, "<Name><![CDATA[]]></>" },
        { "bare bool", [](Serializer& s) { s.WriteField("Visible", true); }, "<Visible>true</>" },
        { "double keeps six digits", [](Serializer& s) { s.WriteField("X", 1234.5678); }, "<X>1234.57</>" },
        { "large double", [](Serializer& s) { s.WriteField("X", 1234567.0); }, "<X>1.23457e+06</>" },
        { "float", [](Serializer& s) { s.WriteField("F", 0.5f); }, "<F>0.5</>" },
        { "int", [](Serializer& s) { s.WriteField("I", -3); }, "<I>-3</>" },
        { "unsigned", [](Serializer& s) { s.WriteField("U", 4000000000u); }, "<U>4000000000</>" },
        { "uint64", [](Serializer& s) { s.WriteUInt64("Flags", 18446744073709551615ull); },
            "<Flags>18446744073709551615</>" },
        { "point", [](Serializer& s) { s.WriteField("Pos", Point { 12.f, -3.5f }); }, "<Pos>12;-3.5</>" },
        { "empty list", [](Serializer& s) {
             s.BeginFieldWrite("Events");
             s.WriteList(std::vector<int> {}, [](Serializer&, int) {});
             s.EndFieldWrite();
         },
            "<Events></>" },
        { "list of two", [](Serializer& s) {
             s.BeginFieldWrite("L");
             s.WriteList(std::vector<int> { 4, 5 }, [](Serializer& w, int v) { w.WriteFormat("%i", v); });
             s.EndFieldWrite();
         },
            "<L><elements count=\"2\"><e>4</><e>5</></></>" },
        { "null effect", [](Serializer& s) { s.WriteEffect<FakeEffect>(nullptr); }, "null" },
        { "effect", [](Serializer& s) {
             FakeEffect e;
             e.speed = 2.5f;
             s.WriteEffect(&e);
         },
            "<effect type=\"Waver\"><Speed>2.5</></>" },
        { "wide string", [](Serializer& s) { s.WriteValue(std::u16string(u"\u00e9t\u00e9")); },
            "<![CDATA[\xc3\xa9t\xc3\xa9]]>" },
        { "cdata holding the end marker", [](Serializer& s) { s.WriteCData("a]]>b"); },
            "<![CDATA[a]]]]><![CDATA[>b]]>" },
        { "sound instance", [](Serializer& s) { s.WriteSoundInstance(true, 0.5f, 44100, "rain", false, "sounds"); },
            "<Instance looped=\"true\" volume=\"0.5\" position=\"44100\" parent=\"rain\" paused=\"false\" "
            "group=\"sounds\" />" },
        { "polygon", [](Serializer& s) {
             Polygon p;
             p.points = { { 0, 0 }, { 10, 0 }, { 0, 10 } };
             p.triangles.push_back({ { 0, 1, 2 }, 50.0 });
             s.WritePolygon(p);
         },
            "<Points count=\"3\">0;0;10;0;0;10;</><Indices count=\"3\">0;1;2;</><Areas count=\"1\">50;</>" },
        { "empty polygon", [](Serializer& s) { s.WritePolygon(Polygon {}); }, "" },
    };
    for (const GoldenCase& c : cases)
        EXPECT_EQ(Written(c.write), c.expected) << c.name;
}

TEST(SerializerWrite, ConsecutivePassesStartEmpty)
{
    EXPECT_EQ(Written([](Serializer& s) { s.WriteField("A", 1); }), "<A>1</>");
    EXPECT_EQ(Written([](Serializer& s) { s.WriteField("B", 2); }), "<B>2</>");
}

TEST(SerializerRead, CDataHoldingEndMarkerRoundTrips)
{
    const std::string original = "x]]>y]]>]]>z";
    std::string text = "<R>" + Written([&](Serializer& s) { s.WriteField("T", original); }) + "</>";
    Serializer r;
    ASSERT_TRUE(r.BeginReadText(text));
    // Two CDATA sections are two value nodes; the record reader joins them.
    ASSERT_TRUE(r.BeginField("T", "string"));
    std::string joined = r.ReadString();
    r.EndField();
    EXPECT_EQ(joined, original);
}

TEST(SerializerRead, FieldsInAnyOrderAndAbsentFieldsKeepValues)
{
    Serializer r;
    ASSERT_TRUE(r.BeginReadText("<Object><B>true</><A>2.5</><Empty></><Pos>3;4</></>"));
    double a = 0;
    ASSERT_TRUE(r.BeginField("A", "Number"));
    a = r.ReadDouble();
    r.EndField();
    bool b = false;
    ASSERT_TRUE(r.BeginField("B", "bool"));
    b = r.ReadBool();
    r.EndField();
    EXPECT_EQ(a, 2.5);
    EXPECT_TRUE(b);
    EXPECT_FALSE(r.BeginField("Missing", "bool"));
    EXPECT_FALSE(r.BeginField("Empty", "bool"));
    Point pos { 9, 9 };
    EXPECT_TRUE(r.ReadPointField("Pos", pos));
    EXPECT_EQ(pos.x, 3.f);
    EXPECT_EQ(pos.y, 4.f);
    Point unchanged { 7, 7 };
    EXPECT_FALSE(r.ReadPointField("Nope", unchanged));
    EXPECT_EQ(unchanged.x, 7.f);
    // After all that the cursor is back on the record: a later field still reads.
    ASSERT_TRUE(r.BeginField("A", "Number"));
    EXPECT_EQ(r.ReadDouble(), 2.5);
    r.EndField();
}

// Whatever the order of the questions and reads, a name written twice reads its first field, and
// asking whether a field is there changes nothing of what the next reads find.
TEST(SerializerRead, RepeatedNamesReadTheirFirstFieldInAnyOrder)
{
    const char* text = "<R><A>1</><B>2</><A>3</><C>4</><B>5</><D>6</></>";
    const std::map<std::string, double> first = {{"A", 1}, {"B", 2}, {"C", 4}, {"D", 6}};
    // "?X" asks whether X is there; "X" reads it.
    const std::vector<std::vector<std::string>> orders = {
        {"?A", "A", "?B", "B", "?C", "C", "A", "B"},
        {"?C", "C", "A", "B", "A", "?E", "D"},
        {"B", "?A", "A", "C", "B", "?B", "B", "?D"},
        {"D", "A", "?C", "C", "?A", "A", "B"},
        {"?E", "C", "C", "B", "?B", "A", "D", "A"},
    };
    for (const auto& order : orders) {
        Serializer r;
        ASSERT_TRUE(r.BeginReadText(text));
        std::string trace;
        for (const std::string& step : order) {
            trace += step + " ";
            if (step[0] == '?') {
                EXPECT_EQ(r.HasField(step.c_str() + 1), first.count(step.substr(1)) == 1) << trace;
                continue;
            }
            ASSERT_TRUE(r.BeginField(step.c_str(), "Number")) << trace;
            EXPECT_EQ(r.ReadDouble(), first.at(step)) << trace;
            r.EndField();
        }
    }
}

TEST(SerializerRead, ListCountsChildrenNotTheAttribute)
{
    struct Case {
        const char* text;
        std::vector<int> expected;
    };
    const std::vector<Case> cases = {
        { "<R><L><elements count=\"5\"><e>1</><e>2</></></><After>7</></>", { 1, 2 } },
        { "<R><L><elements count=\"0\"><e>1</><e>2</><e>3</></></><After>7</></>", { 1, 2, 3 } },
        { "<R><L></><After>7</></>", {} },
        { "<R><L><elements count=\"2\"><e></><e>4</></></><After>7</></>", { 0, 4 } },
    };
    for (const Case& c : cases) {
        Serializer r;
        ASSERT_TRUE(r.BeginReadText(c.text));
        std::vector<int> items { 99 };
        if (r.BeginField("L", "list")) {
            r.ReadList(items, [](Serializer& s, int& v) { v = static_cast<int>(s.ReadDouble()); });
            r.EndField();
        } else {
            items.clear();
        }
        EXPECT_EQ(items, c.expected) << c.text;
        ASSERT_TRUE(r.BeginField("After", "Number")) << c.text;
        EXPECT_EQ(r.ReadDouble(), 7.0);
        r.EndField();
    }
}

TEST(SerializerRead, NestedListsRoundTrip)
{
    std::vector<std::vector<int>> original = { { 1, 2 }, {}, { 3 } };
    std::string text = "<R>" + Written([&](Serializer& s) {
        s.BeginFieldWrite("Rows");
        s.WriteList(original, [](Serializer& w, const std::vector<int>& row) {
            w.BeginFieldWrite("Row");
            w.WriteList(row, [](Serializer& w2, int v) { w2.WriteFormat("%i", v); });
            w.EndFieldWrite();
        });
        s.EndFieldWrite();
    }) + "</>";
    Serializer r;
    ASSERT_TRUE(r.BeginReadText(text));
    std::vector<std::vector<int>> read;
    ASSERT_TRUE(r.BeginField("Rows", "list"));
    r.ReadList(read, [](Serializer& s, std::vector<int>& row) {
        // The item's value node is the "Row" element; its own list is its child.
        s.EndElement();
        if (s.BeginField("Row", "list")) {
            s.ReadList(row, [](Serializer& s2, int& v) { v = static_cast<int>(s2.ReadDouble()); });
            s.EndField();
        }
    });
    r.EndField();
    EXPECT_EQ(read, original);
}

TEST(SerializerRead, DamagedFilesFailQuietlyWhenAsked)
{
    const char* damaged[] = {
        "",
        "<R><A>1</>",
        "just text",
        "<R><![CDATA[unterminated",
        "<?xml version=\"1.0\"?>",
    };
    for (const char* text : damaged) {
        Serializer r;
        EXPECT_FALSE(r.BeginReadText(text, Serializer::ParseFailure::Quiet)) << text;
        EXPECT_TRUE(r.ReadFailed());
        EXPECT_FALSE(r.LastError().empty());
        EXPECT_FALSE(r.BeginField("A", "Number"));
    }
}

TEST(SerializerRead, SyntaxErrorsCarryTheParsersOwnMessage)
{
    // The texts after "Error parsing XML: " are what content authors have always been shown.
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        { "", "no root element" },
        { "<!-- only a comment --><![CDATA[and data]]>", "no root element" },
        { "just text", "expected <" },
        { "<R><A>1</A", "expected >" },
        { "<R><A>1</>", "unexpected end of data" },
        { "<R a=1/>", "expected ' or \"" },
        { "<R a/>", "expected =" },
        { "<R>< A/></R>", "expected element name" },
        { "<R>&#65</R>", "expected ;" },
        { "<R a='&#x110000;'/>", "invalid numeric character entity" },
    };
    for (const auto& c : cases) {
        Serializer r;
        EXPECT_FALSE(r.BeginReadText(c.text, Serializer::ParseFailure::Quiet)) << c.text;
        EXPECT_EQ(r.LastError(), c.error) << c.text;
    }
}

TEST(SerializerRead, SyntaxErrorsSayOnWhichLineAndColumnTheyStand)
{
    // Lines count line feeds; columns count characters, not bytes, and a byte-order mark none. The
    // parse rewrites its text (entities shrink, names end in NULs) before it finds a fault further
    // on: the place is counted in the text as it was, or the third case would say line 8.
    const struct {
        const char* what;
        std::string text;
        const char* error;
        unsigned line;
        unsigned column;
    } cases[] = {
        {"the first character", "just text", "expected <", 1, 1},
        {"a closing tag cut short, where it begins", "<R>\n  <A>1</A\n\n</R>", "expected >", 2, 7},
        {"after characters of two bytes", "<R>\xC3\xA9\xC3\xA9\xC3\xA9<", "expected element name", 1, 8},
        {"after a byte-order mark", "\xEF\xBB\xBF<R a/>", "expected =", 1, 5},
        {"after entities and line feeds the parse moved", "<R>&lt;&lt;\n\n\n<A></A>\n<B x></B></R>", "expected =", 5, 5},
        {"a tab is one column", "<R>\n\t<A>&#65 </A></R>", "expected ;", 2, 9},
        {"an unclosed element at the end", "<R>\n<A>\n", "unexpected end of data", 3, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Serializer r;
        EXPECT_FALSE(r.BeginReadText(c.text, Serializer::ParseFailure::Quiet));
        EXPECT_EQ(r.LastError(), c.error);
        EXPECT_EQ(r.LastErrorPlace(), "line " + std::to_string(c.line) + ", column " + std::to_string(c.column));
    }
    Serializer fine;
    EXPECT_TRUE(fine.BeginReadText("<R><A>1</></>"));
    EXPECT_EQ(fine.LastErrorPlace(), "");
}

int AnswerDebug(const char*, const char* caption, int, int)
{
    return std::string(caption) == "QOR Error" ? kAnswerYes : kAnswerNo;
}

TEST(SerializerRead, AFileThatDoesNotParseIsNamedWithThePlaceOfItsFault)
{
    const char* root = std::getenv("QOR_TEST_TMP");
    const std::filesystem::path path =
        std::filesystem::path(root ? root : "/tmp") / ("scene-" + std::to_string(getpid()) + ".xml");
    std::ofstream(path, std::ios::binary) << "<scene>\n  <Size>1;1</>\n  <Name><![CDATA[x]]></\n  <Active>true</>\n</>";
    Platform::SetMessageBoxAnswerHook(AnswerDebug);
    testing::internal::CaptureStdout();
    Serializer r;
    EXPECT_FALSE(r.BeginRead(path.string()));
    const std::string printed = testing::internal::GetCapturedStdout();
    Platform::SetMessageBoxAnswerHook(nullptr);
    // The text every content author knows stays first; the place follows on a line of its own.
    EXPECT_NE(printed.find("Error parsing XML: expected >\n  at " + path.string() + ":3:22\n[[END ERROR]]"),
        std::string::npos) << printed;
    EXPECT_EQ(r.LastErrorPlace(), path.string() + ":3:22");
    std::filesystem::remove(path);
}

TEST(SerializerRead, DeepNestingIsRefusedBeforeParsing)
{
    std::string deep;
    for (int i = 0; i < 20000; ++i)
        deep += "<a>";
    for (int i = 0; i < 20000; ++i)
        deep += "</>";
    Serializer r;
    EXPECT_FALSE(r.BeginReadText(deep, Serializer::ParseFailure::Quiet));
}

// How deep the parse of a text got before it ended or was refused.
size_t TagNestingDepth(const std::string& text)
{
    std::string copy = text;
    QOR::TaggedTextTree tree;
    tree.Parse(copy.data(), copy.size());
    return tree.DeepestNesting();
}

std::string Repeated(const char* piece, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += piece;
    return text;
}

TEST(SerializerRead, NestingBoundHoldsWhateverTheText)
{
    // 100,000 open elements (300 KB): far deeper than a normal stack survives in the parser.
    const std::string deep = Repeated("<a>", 100000);
    const std::string refused[] = {
        "<a\">" + deep,                                  // quotes inside element names
        "<a'>" + deep,
        "<a b\"=''>" + deep,                             // a quote inside an attribute name
        "<a b='>' c=\"'\">" + deep,                      // '>' and the other quote inside values
        "<a b = \"x\"\t>" + deep,                         // blanks around '=' and before '>'
        "<a<b>" + deep,                                  // '<' is a name character to the parser
        "<!-- <a> -->" + deep,                           // comments, CDATA and instructions before
        "<r><![CDATA[<a>]]>" + deep,
        "<?pi <a> ?>" + deep,
        "<?xml version=\"1.0\"?>" + deep,
        "<!DOCTYPE r [ <!ELEMENT r ANY> ]>" + deep,
        "<!other>" + deep,
        "<a/>" + deep,                                   // a second root
        "\xEF\xBB\xBF" + deep,                            // after a byte-order mark
        deep + Repeated("</>", 100000),                  // well formed
        "<r>" + Repeated("<a>x</a>", 10) + deep,         // closed siblings before
    };
    for (const std::string& text : refused) {
        EXPECT_GT(TagNestingDepth(text), kMaxTagNesting) << text.substr(0, 40);
        Serializer r;
        EXPECT_FALSE(r.BeginReadText(text, Serializer::ParseFailure::Quiet)) << text.substr(0, 40);
        EXPECT_EQ(r.LastError(), "elements nested too deeply") << text.substr(0, 40);
    }

    // Texts full of "<a>" that the parser never descends into: read, or refused by the parser at
    // its first error, but never taken for deep.
    struct Case {
        std::string text;
        bool readable;
    } shallow[] = {
        {"<r><!--" + deep + "--></r>", true},
        {"<r><![CDATA[" + deep + "]]></r>", true},
        {"<?pi " + deep + "?><r/>", true},
        {"<r a='" + deep + "'/>", true},
        {"<!DOCTYPE r [" + deep + "]><r/>", true},
        {"<r>" + Repeated("<a></a>", 100000) + "</r>", true}, // wide, not deep
        {"<r a='x>" + deep, false},                           // an unclosed quote swallows the rest
        {"<!--" + deep, false},                               // an unclosed comment
        {"<!-->" + deep, false},                              // "-->" must follow "<!--"
        {"<?>" + deep, false},                                // "?>" must follow "<?"
        {"<r/ >" + deep, false},                              // '/' must meet '>'
        {"x" + deep, false},                                  // text before the root
        {"</r>" + deep, false},
        {"<r>" + Repeated("<a></a junk>", 2) + deep, false},  // a closing tag holds only its name
    };
    for (const Case& c : shallow) {
        EXPECT_LE(TagNestingDepth(c.text), 2u) << c.text.substr(0, 40);
        Serializer r;
        EXPECT_EQ(r.BeginReadText(c.text, Serializer::ParseFailure::Quiet), c.readable) << c.text.substr(0, 40);
        EXPECT_NE(r.LastError(), "elements nested too deeply");
    }
}

TEST(SerializerDeathTest, SyntaxErrorInDefinitionFileIsFatal)
{
    // The fatal report ends the process; its text goes to standard output, not to the death
    // test's view of standard error.
    auto endedAbnormally = [](int status) { return !(WIFEXITED(status) && WEXITSTATUS(status) == 0); };
    EXPECT_EXIT(
        {
            Serializer r;
            r.BeginReadText("<R><A>1</A", Serializer::ParseFailure::Fatal);
            std::exit(0);
        },
        endedAbnormally, "");
}

TEST(SerializerRead, BomIsSkippedAndEntitiesTranslated)
{
    Serializer r;
    ASSERT_TRUE(r.BeginReadText("\xEF\xBB\xBF<R><T>a&lt;b&amp;c</></>"));
    ASSERT_TRUE(r.BeginField("T", "string"));
    EXPECT_STREQ(r.ReadText(), "a<b&c");
    r.EndField();
}

TEST(SerializerRead, EffectSlotsByTypeName)
{
    FakeEffect e;
    e.speed = 4.0f;
    std::string text = "<R><A>" + Written([&](Serializer& s) { s.WriteEffect(&e); }) + "</><B>null</></>";
    Serializer r;
    ASSERT_TRUE(r.BeginReadText(text));
    FakeEffect* slot = new FakeEffect; // replaced, not leaked
    ASSERT_TRUE(r.BeginField("A", "effect"));
    r.ReadEffect(slot);
    r.EndField();
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->speed, 4.0f);
    ASSERT_TRUE(r.BeginField("B", "effect"));
    r.ReadEffect(slot);
    r.EndField();
    EXPECT_EQ(slot, nullptr);
}

TEST(SerializerDeathTest, UnknownEffectTypeIsFatal)
{
    auto endedAbnormally = [](int status) { return !(WIFEXITED(status) && WEXITSTATUS(status) == 0); };
    EXPECT_EXIT(
        {
            Serializer r;
            r.BeginReadText("<R><A><effect type=\"Nope\"><Speed>1</></></></>");
            FakeEffect* slot = nullptr;
            r.BeginField("A", "effect");
            r.ReadEffect(slot);
            std::exit(0);
        },
        endedAbnormally, "");
}

std::string PolygonRecord(const std::string& inner)
{
    return "<R><Shape>" + inner + "</></>";
}

TEST(SerializerRead, PolygonRoundTrip)
{
    Polygon p;
    p.points = { { 0, 0 }, { 10, 0 }, { 10, 10 }, { 0, 10 } };
    p.triangles.push_back({ { 0, 1, 2 }, 50.0 });
    p.triangles.push_back({ { 0, 2, 3 }, 50.0 });
    std::string text = PolygonRecord(Written([&](Serializer& s) { s.WritePolygon(p); }));
    Serializer r;
    ASSERT_TRUE(r.BeginReadText(text));
    Polygon read;
    ASSERT_TRUE(r.BeginField("Shape", "Polygon"));
    r.ReadPolygon(read);
    r.EndField();
    ASSERT_EQ(read.points.size(), 4u);
    EXPECT_EQ(read.points[2].x, 10.f);
    ASSERT_EQ(read.triangles.size(), 2u);
    EXPECT_EQ(read.triangles[1].indices[2], 3u);
    EXPECT_EQ(read.totalArea, 100.0);
}

TEST(SerializerRead, PolygonCountsThatLie)
{
    struct Case {
        const char* name;
        const char* inner;
        size_t points;
        size_t triangles;
        double area;
    };
    const std::vector<Case> cases = {
        { "point count larger than the text", "<Points count=\"1000000\">1;2;3;4;</>", 2, 0, 0 },
        { "negative point count", "<Points count=\"-5\">1;2;</>", 0, 0, 0 },
        { "index beyond the points",
            "<Points count=\"3\">0;0;1;0;0;1;</><Indices count=\"6\">0;1;2;0;1;7;</><Areas count=\"2\">0.5;9;</>", 3,
            1, 0.5 },
        { "negative index", "<Points count=\"3\">0;0;1;0;0;1;</><Indices count=\"3\">0;-1;2;</>", 3, 0, 0 },
        { "surplus areas ignored",
            "<Points count=\"3\">0;0;1;0;0;1;</><Indices count=\"3\">0;1;2;</><Areas count=\"4\">0.5;1;2;3;</>", 3, 1,
            0.5 },
        { "areas missing", "<Points count=\"3\">0;0;1;0;0;1;</><Indices count=\"3\">0;1;2;</>", 3, 1, 0 },
        { "indices count larger than the text",
            "<Points count=\"3\">0;0;1;0;0;1;</><Indices count=\"300000\">0;1;2;</>", 3, 1, 0 },
        { "no points", "<Indices count=\"3\">0;1;2;</>", 0, 0, 0 },
    };
    for (const Case& c : cases) {
        Serializer r;
        ASSERT_TRUE(r.BeginReadText(PolygonRecord(c.inner))) << c.name;
        Polygon read;
        read.points.push_back({ 5, 5 });
        ASSERT_TRUE(r.BeginField("Shape", "Polygon")) << c.name;
        r.ReadPolygon(read);
        r.EndField();
        EXPECT_EQ(read.points.size(), c.points) << c.name;
        EXPECT_EQ(read.triangles.size(), c.triangles) << c.name;
        EXPECT_EQ(read.totalArea, c.area) << c.name;
    }
}

TEST(SerializerRead, SoundInstanceAttributes)
{
    std::string text = "<R>"
        + Written([](Serializer& s) { s.WriteSoundInstance(true, 0.25f, 88200.5, "music1", true, "music"); })
        + "</>";
    Serializer r;
    ASSERT_TRUE(r.BeginReadText(text));
    ASSERT_TRUE(r.BeginElement("Instance", nullptr));
    Serializer::SoundInstanceAttributes a = r.ReadSoundInstanceAttributes();
    EXPECT_TRUE(a.looped);
    EXPECT_EQ(a.volume, 0.25f);
    EXPECT_EQ(a.position, 88200.5);
    EXPECT_TRUE(a.paused);
    EXPECT_EQ(a.group, "music");
    EXPECT_EQ(a.parent, "music1");
}

} // namespace
} // namespace QOR

namespace QOR {
namespace {

std::string TestFolder(const char* name)
{
    const char* base = std::getenv("QOR_TEST_TMP");
    std::string folder = std::string(base ? base : "/tmp") + "/serializer-" + name + "-" + std::to_string(::getpid());
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

TEST(SerializerFile, WritePassReplacesTheFileAndReadsBack)
{
    const std::string path = TestFolder("replace") + "/profile.xml";
    {
        std::ofstream old(path);
        old << "<Old></>";
    }
    Serializer s;
    s.BeginWrite(path);
    s.WriteRaw("<Profile>");
    s.WriteField("Name", "Ann");
    s.WriteRaw("</>");
    // Nothing reaches the file before the pass ends.
    {
        std::ifstream before(path);
        std::string text((std::istreambuf_iterator<char>(before)), std::istreambuf_iterator<char>());
        EXPECT_EQ(text, "<Old></>");
    }
    EXPECT_TRUE(s.End());
    ASSERT_TRUE(s.BeginRead(path));
    ASSERT_TRUE(s.BeginField("Name", "string"));
    EXPECT_STREQ(s.ReadText(), "Ann");
    s.EndField();
    s.End();
    // No temporary file is left beside it.
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(path).parent_path())) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1u);
}

TEST(SerializerFile, FailedWriteKeepsTheOldFile)
{
    const std::string folder = TestFolder("failed");
    // A folder standing where the file should go cannot be replaced by a file.
    const std::string path = folder + "/scene-save.xml";
    std::filesystem::create_directories(path + "/inside");
    Serializer s;
    s.BeginWrite(path);
    s.WriteField("A", 1);
    EXPECT_FALSE(s.End());
    EXPECT_TRUE(std::filesystem::is_directory(path + "/inside"));
}

TEST(SerializerFile, DamagedSaveFailsQuietlyAndMissingFileFails)
{
    const std::string folder = TestFolder("damaged");
    const std::string path = folder + "/scene-save.xml";
    {
        std::ofstream damaged(path);
        damaged << "<Scene><Name><![CDATA[half";
    }
    Serializer s;
    EXPECT_FALSE(s.BeginRead(path, Serializer::ParseFailure::Quiet));
    EXPECT_TRUE(s.ReadFailed());
    EXPECT_FALSE(s.BeginRead(folder + "/missing.xml", Serializer::ParseFailure::Quiet));
    EXPECT_TRUE(s.ReadFailed());
}

} // namespace
} // namespace QOR

#include "Foundation/Config/CVars.h"

namespace QOR {
namespace {

TEST(SerializerRead, TypeCheckWarnsOnlyWhenEnabled)
{
    testing::internal::CaptureStdout();
    const char* text = "<R><Speed type=\"float\">2</></>";
    for (bool enabled : { false, true }) {
        cvCheckDeserializationType.Set(enabled);
        Serializer r;
        ASSERT_TRUE(r.BeginReadText(text));
        ASSERT_TRUE(r.BeginField("Speed", "Number"));
        EXPECT_EQ(r.ReadDouble(), 2.0); // reading goes on either way
        r.EndField();
    }
    cvCheckDeserializationType.Set(false);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string warning
        = "Deserializing, object has different type (`float`) than requested (`Number`) for field `Speed`";
    const size_t first = out.find(warning);
    EXPECT_NE(first, std::string::npos);
    EXPECT_EQ(out.find(warning, first + 1), std::string::npos);
}

TEST(SerializerWrite, OutputCapacityFollowsTheSetting)
{
    Serializer s;
    s.BeginWriteToMemory();
    EXPECT_GE(s.Output().capacity(), 786432u);
    s.End();
    EXPECT_GE(s.Output().capacity(), 786432u); // kept from pass to pass
}

} // namespace
} // namespace QOR
