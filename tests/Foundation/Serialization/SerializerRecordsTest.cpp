// What records of saved games need of the reader beyond single fields: telling an empty field from
// an absent one, and a quiet pass that marks a record naming unknown kinds instead of ending.
#include "Foundation/Serialization/Serializer.h"
#include "Resources/DrawingModifications.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace QOR {
namespace {

// A slot kind whose factory knows only "Known".
struct Part {
    static std::unique_ptr<Part> Create(const char* type)
    {
        return std::string(type) == "Known" ? std::make_unique<Part>() : nullptr;
    }
    void Deserialize(Serializer&) {}
};

TEST(SerializerRecords, EmptyFieldsArePresent)
{
    Serializer in;
    ASSERT_TRUE(in.BeginReadText("<R><Empty></><Full>1</></>"));
    EXPECT_TRUE(in.HasField("Empty"));
    EXPECT_FALSE(in.BeginField("Empty", nullptr)); // nothing to read in it
    EXPECT_TRUE(in.HasField("Full"));
    EXPECT_FALSE(in.HasField("Absent"));
}

TEST(SerializerRecords, QuietPassMarksRecordsNamingUnknownKinds)
{
    struct Case {
        const char* type;
        bool made;
    };
    for (const Case& c : {Case{"Known", true}, Case{"Unknown", false}}) {
        Serializer in;
        ASSERT_TRUE(in.BeginReadText(std::string("<R><Slot><part type=\"") + c.type + "\"></></></>",
            Serializer::ParseFailure::Quiet));
        std::unique_ptr<Part> slot;
        ASSERT_TRUE(in.BeginField("Slot", nullptr));
        in.ReadGraphic(slot);
        in.EndField();
        EXPECT_EQ(bool(slot), c.made) << c.type;
        EXPECT_EQ(in.RecordDamaged(), !c.made) << c.type;
        if (!c.made) {
            EXPECT_EQ(in.LastError(), "Tried to load unsupported graphic type");
        }
        // A new pass starts undamaged.
        ASSERT_TRUE(in.BeginReadText("<R></>", Serializer::ParseFailure::Quiet));
        EXPECT_FALSE(in.RecordDamaged());
    }
}

TEST(SerializerRecords, DrawingGroupWritesWhatItReads)
{
    DrawingModifications mods;
    mods.UVOffset = Point{1.5f, -2.0f};
    mods.Clip = true;
    mods.ClipBounds = Rect{1.0f, 2.0f, 30.0f, 40.5f};
    Serializer out;
    out.BeginWriteToMemory();
    out.WriteRaw("<R>");
    mods.Write(out);
    out.WriteRaw("</>");
    const std::string text = out.Output();
    out.End();
    EXPECT_EQ(text, "<R><DrawingModifications><UVOffset>1.5;-2</><Clip>true</><ClipBounds>1;2;30;40.5</></></>");
    Serializer in;
    ASSERT_TRUE(in.BeginReadText(text));
    ASSERT_TRUE(in.BeginElement("DrawingModifications", nullptr));
    DrawingModifications back;
    back.Read(in);
    EXPECT_EQ(back.UVOffset, mods.UVOffset);
    EXPECT_EQ(back.Clip, mods.Clip);
    EXPECT_EQ(back.ClipBounds, mods.ClipBounds);
}

} // namespace
} // namespace QOR
