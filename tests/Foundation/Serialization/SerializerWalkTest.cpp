// The reader's walk over a parsed record: list items read again into a filled container, and
// fields found whatever order they were stored in.
#include "Foundation/Serialization/Serializer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace QOR {
namespace {

// An item record that reads only the fields it finds, as saved records do.
struct Shape {
    std::string name;
    int sides = 3;
    std::vector<int> marks;

    void Read(Serializer& in)
    {
        in.EndElement(); // from the item's first field back to the item
        if (in.BeginField("Name", "string")) {
            name = in.ReadText();
            in.EndField();
        }
        if (in.BeginField("Sides", "Number")) {
            sides = static_cast<int>(in.ReadDouble());
            in.EndField();
        }
        if (in.BeginField("Marks", "list")) {
            in.ReadList(marks, [](Serializer& s, int& mark) { mark = static_cast<int>(s.ReadDouble()); });
            in.EndField();
        }
    }
};

// The same record, able to keep its storage when it is reset.
struct KeptShape : Shape {
    int resets = 0;
    void ResetToDefaults()
    {
        name.clear();
        sides = 3;
        marks.clear();
        ++resets;
    }
};

const char* kShapes = "<R><L><elements count=\"3\">"
                      "<e><Name>a</></>"
                      "<e><Sides>5</></>"
                      "<e><Marks><elements count=\"1\"><e>9</></></></>"
                      "</></></>";

template <class Item> std::vector<Item> ReadShapes(std::vector<Item> items)
{
    Serializer r;
    EXPECT_TRUE(r.BeginReadText(kShapes));
    EXPECT_TRUE(r.BeginField("L", "list"));
    r.ReadList(items, [](Serializer& s, Item& item) { item.Read(s); });
    r.EndField();
    return items;
}

template <class Item> void ExpectShapesFromDefaults(const std::vector<Item>& read, const char* what)
{
    ASSERT_EQ(read.size(), 3u) << what;
    EXPECT_EQ(read[0].name, "a") << what;
    EXPECT_EQ(read[0].sides, 3) << what;
    EXPECT_TRUE(read[0].marks.empty()) << what;
    EXPECT_EQ(read[1].name, "") << what;
    EXPECT_EQ(read[1].sides, 5) << what;
    EXPECT_TRUE(read[1].marks.empty()) << what;
    EXPECT_EQ(read[2].name, "") << what;
    EXPECT_EQ(read[2].sides, 3) << what;
    EXPECT_EQ(read[2].marks, std::vector<int> { 9 }) << what;
}

TEST(SerializerWalk, ListItemsReadAgainStartFromTheirDefaults)
{
    // Each item of the text lacks fields that the item already in its place had.
    for (size_t before : { 0u, 1u, 3u, 5u }) {
        const std::string what = std::to_string(before) + " items before";
        Shape old { "old", 8, { 1, 2 } };
        ExpectShapesFromDefaults(ReadShapes(std::vector<Shape>(before, old)), what.c_str());

        KeptShape kept;
        static_cast<Shape&>(kept) = old;
        const std::vector<KeptShape> read = ReadShapes(std::vector<KeptShape>(before, kept));
        ExpectShapesFromDefaults(read, what.c_str());
        // Items that were there are reset in place, keeping their storage; new ones are new.
        for (size_t i = 0; i < read.size(); ++i) {
            EXPECT_EQ(read[i].resets, i < before ? 1 : 0) << what << ", item " << i;
            if (i < before) {
                EXPECT_GE(read[i].marks.capacity(), 2u) << what << ", item " << i;
            }
        }
    }
}

// Items that note in one shared log when they are reset (in place, or by being made anew) and read.
struct LoggedItem {
    std::vector<std::string>* log = nullptr;
    int id = 0;
    void Read(Serializer&) { log->push_back("read " + std::to_string(id)); }
};
struct ItemResetInPlace : LoggedItem {
    void ResetToDefaults() { log->push_back("reset " + std::to_string(id)); }
};
struct ItemMadeAnew : LoggedItem {
    ItemMadeAnew() = default;
    ItemMadeAnew(std::vector<std::string>* itemLog, int itemId) : LoggedItem { itemLog, itemId } {}
    ItemMadeAnew(const ItemMadeAnew&) = default;
    ItemMadeAnew& operator=(const ItemMadeAnew&) = default;
    ~ItemMadeAnew()
    {
        if (log)
            log->push_back("made anew " + std::to_string(id));
    }
};

template <class Item> std::vector<std::string> ResetsAndReads()
{
    std::vector<std::string> log;
    std::vector<Item> items(2);
    for (int i = 0; i < 2; ++i) {
        items[static_cast<size_t>(i)].log = &log;
        items[static_cast<size_t>(i)].id = i;
    }
    Serializer r;
    EXPECT_TRUE(r.BeginReadText(kShapes));
    EXPECT_TRUE(r.BeginField("L", "list"));
    r.ReadList(items, [](Serializer& s, Item& item) {
        // A reset in place keeps the item's log; an item made anew has none and is read unlogged.
        if (item.log)
            item.Read(s);
    });
    r.EndField();
    return log;
}

TEST(SerializerWalk, ListItemsResetInPlaceAreResetAsTheWalkReachesThem)
{
    // A reset that touches only its item comes just before the item's reading, while the item is in
    // the cache; items made anew, whose destruction may reach further, are all made before any is read.
    EXPECT_EQ(ResetsAndReads<ItemResetInPlace>(),
        (std::vector<std::string> { "reset 0", "read 0", "reset 1", "read 1" }));
    EXPECT_EQ(ResetsAndReads<ItemMadeAnew>(), (std::vector<std::string> { "made anew 0", "made anew 1" }));
}

TEST(SerializerWalk, ListItemsOfLibraryKindsStartFromTheirDefaults)
{
    // Items whose reader reads nothing show what the walk left in them.
    const char* text = "<R><L><elements count=\"2\"><e>x</><e>y</></></></>";
    auto readNothing = [&](auto items) {
        Serializer r;
        EXPECT_TRUE(r.BeginReadText(text));
        EXPECT_TRUE(r.BeginField("L", "list"));
        r.ReadList(items, [](Serializer&, auto&) {});
        r.EndField();
        return items;
    };
    using Texts = std::pair<std::string, std::string>;
    const std::string longText(100, 'z');
    EXPECT_EQ(readNothing(std::vector<std::string> { longText, longText, longText }),
        (std::vector<std::string> { "", "" }));
    EXPECT_EQ(readNothing(std::vector<Texts> { { longText, "b" } }), (std::vector<Texts> { {}, {} }));
    EXPECT_EQ(readNothing(std::vector<double> { 4.5, 6.5, 7.5 }), (std::vector<double> { 0.0, 0.0 }));
    EXPECT_EQ(readNothing(std::vector<std::vector<int>> { { 1, 2 } }), (std::vector<std::vector<int>> { {}, {} }));
    std::vector<std::unique_ptr<int>> owned;
    owned.push_back(std::make_unique<int>(1));
    owned = readNothing(std::move(owned));
    ASSERT_EQ(owned.size(), 2u);
    EXPECT_EQ(owned[0], nullptr);
    EXPECT_EQ(owned[1], nullptr);
}

// A record with a nested record and a list between its plain fields, read in one fixed order,
// ending with a field read a second time.
struct Record {
    double a = 0;
    std::string b;
    bool c = false;
    std::vector<int> list;
    double innerX = 0;
    std::string innerY;
    double f = 0;
    double aAgain = 0;
    bool operator==(const Record&) const = default;
};

Record ReadRecord(const std::string& text)
{
    Record record;
    Serializer r;
    EXPECT_TRUE(r.BeginReadText(text)) << text;
    auto number = [&](const char* name, double& out) {
        if (r.BeginField(name, "Number")) {
            out = r.ReadDouble();
            r.EndField();
        }
    };
    auto words = [&](const char* name, std::string& out) {
        if (r.BeginField(name, "string")) {
            out = r.ReadText();
            r.EndField();
        }
    };
    number("A", record.a);
    words("B", record.b);
    if (r.BeginField("C", "bool")) {
        record.c = r.ReadBool();
        r.EndField();
    }
    if (r.BeginField("List", "list")) {
        r.ReadList(record.list, [](Serializer& s, int& v) { v = static_cast<int>(s.ReadDouble()); });
        r.EndField();
    }
    if (r.BeginElement("Inner", "Record")) {
        number("X", record.innerX);
        words("Y", record.innerY);
        r.EndElement();
    }
    number("F", record.f);
    number("A", record.aAgain);
    return record;
}

TEST(SerializerWalk, FieldsReadTheSameInAnyOrder)
{
    const std::string a = "<A>1.5</>", b = "<B>bee</>", c = "<C>true</>",
                      list = "<List><elements count=\"2\"><e>4</><e>5</></></>", f = "<F>9</>";
    const std::string inner = "<Inner><X>2</><Y>why</></>", innerReversed = "<Inner><Y>why</><X>2</></>";
    const Record whole { 1.5, "bee", true, { 4, 5 }, 2, "why", 9, 1.5 };
    Record withoutCAndF = whole;
    withoutCAndF.c = false;
    withoutCAndF.f = 0;
    Record withoutB = whole;
    withoutB.b.clear();
    struct Case {
        const char* name;
        std::string fields;
        Record expected;
    };
    const std::vector<Case> cases = {
        { "written order", a + b + c + list + inner + f, whole },
        { "reversed", f + innerReversed + list + c + b + a, whole },
        { "shuffled", c + inner + a + f + list + b, whole },
        { "unknown fields between", "<Z>0</>" + a + "<Q></>" + b + "<Long>x</>" + c + list + "<X>7</>" + inner + f
                + "<Y>no</>",
            whole },
        { "fields absent", b + list + inner + a, withoutCAndF },
        // A lookup that finds nothing learns which names follow; the fields among them still read.
        { "a field absent before the others", a + c + list + f + inner, withoutB },
        { "fields absent, then one found before the last", a + "<Z>0</>" + list + inner + f + c, withoutB },
        // Of two fields with one name, the first is read, wherever the one read before them stands.
        { "duplicate after the others", a + b + c + list + inner + f + "<A>7</><B>other</>", whole },
        { "duplicate after its first", b + a + c + "<A>7</>" + list + f + inner + "<C>false</>", whole },
        { "duplicates in the nested record", a + b + c + list + "<Inner><X>2</><Y>why</><X>8</><Y>not</></>" + f,
            whole },
    };
    for (const Case& item : cases)
        EXPECT_EQ(ReadRecord("<R>" + item.fields + "</>"), item.expected) << item.name;
}

TEST(SerializerWalk, PolygonNumbersEndWithTheirText)
{
    struct Case {
        const char* name;
        const char* inner;
        std::vector<Point> points;
        size_t triangles;
        double area;
    };
    const std::vector<Case> cases = {
        { "last separators missing", "<Points count=\"3\">0;0;1.5;0;0;-1</><Indices count=\"3\">0;1;2</><Areas count=\"1\">0.75</>",
            { { 0, 0 }, { 1.5f, 0 }, { 0, -1 } }, 1, 0.75 },
        { "a NUL ends the text", "<Points count=\"3\">0;0;1&#0;0;0;1;</>", { { 0, 0 } }, 0, 0 },
        { "the text ends inside a pair", "<Points count=\"2\">4;5;6</>", { { 4, 5 } }, 0, 0 },
        { "numbers of every form", "<Points count=\"3\">1e1;-.5;0x10;+2;  7;12345678901234567890;</>",
            { { 10, -0.5f }, { 16, 2 }, { 7, 12345678901234567890.0f } }, 0, 0 },
        { "indices end inside a triangle",
            "<Points count=\"3\">0;0;1;0;0;1;</><Indices count=\"6\">0;1;2;2;1</><Areas count=\"2\">2;3;</>",
            { { 0, 0 }, { 1, 0 }, { 0, 1 } }, 1, 2 },
    };
    for (const Case& c : cases) {
        Serializer r;
        ASSERT_TRUE(r.BeginReadText(std::string("<R><Shape>") + c.inner + "</></>")) << c.name;
        ASSERT_TRUE(r.BeginField("Shape", "Polygon")) << c.name;
        Polygon read;
        r.ReadPolygon(read);
        r.EndField();
        ASSERT_EQ(read.points.size(), c.points.size()) << c.name;
        for (size_t i = 0; i < c.points.size(); ++i) {
            EXPECT_EQ(read.points[i].x, c.points[i].x) << c.name << ", point " << i;
            EXPECT_EQ(read.points[i].y, c.points[i].y) << c.name << ", point " << i;
        }
        EXPECT_EQ(read.triangles.size(), c.triangles) << c.name;
        EXPECT_EQ(read.totalArea, c.area) << c.name;
    }
}

TEST(SerializerWalk, PolygonPartsReadInAnyLayout)
{
    // The first part of each name is read, wherever the parts stand and whatever stands between.
    const std::string points = "<Points count=\"3\">0;0;2;0;0;2;</>";
    const std::string otherPoints = "<Points count=\"2\">5;5;6;6;</>";
    const std::string indices = "<Indices count=\"3\">0;1;2;</>";
    const std::string otherIndices = "<Indices count=\"6\">2;1;0;0;1;2;</>";
    const std::string areas = "<Areas count=\"1\">2</>";
    const std::string otherAreas = "<Areas count=\"1\">9</>";
    struct Case {
        const char* name;
        std::string inner;
        size_t points;
        size_t triangles;
        double area;
    };
    const std::vector<Case> cases = {
        { "written order", points + indices + areas, 3, 1, 2 },
        { "reversed", areas + indices + points, 3, 1, 2 },
        { "indices first", indices + points + areas, 3, 1, 2 },
        { "a field between", points + "<Name>x</>" + indices + "<Y>1</>" + areas, 3, 1, 2 },
        { "points twice in a row", points + otherPoints + indices + areas, 3, 1, 2 },
        { "indices twice in a row", points + indices + otherIndices + areas, 3, 1, 2 },
        { "areas twice", points + indices + areas + otherAreas, 3, 1, 2 },
        { "areas before indices, then again", points + areas + indices + otherAreas, 3, 1, 2 },
        { "indices between two points", otherPoints + indices + points + areas, 2, 0, 0 },
        { "no indices", points + areas, 3, 0, 0 },
        { "no points", indices + areas, 0, 0, 0 },
        { "a text before the parts", "7" + points + indices + areas, 3, 1, 2 },
    };
    for (const Case& c : cases) {
        Serializer r;
        ASSERT_TRUE(r.BeginReadText("<R><Shape>" + c.inner + "</></>", Serializer::ParseFailure::Quiet)) << c.name;
        Polygon read;
        if (r.BeginField("Shape", "Polygon")) {
            r.ReadPolygon(read);
            r.EndField();
        }
        EXPECT_EQ(read.points.size(), c.points) << c.name;
        EXPECT_EQ(read.triangles.size(), c.triangles) << c.name;
        EXPECT_EQ(read.totalArea, c.area) << c.name;
        if (c.points == 3) {
            EXPECT_EQ(read.points[1].x, 2.0f) << c.name;
        }
    }
}

} // namespace
} // namespace QOR
