/*
 * Tests how Property turns into text and back: FromString reads text as a given kind, ToString
 * writes it, and GetKindName and KindFromName map kinds to names both ways. It also checks that
 * scriptable text finds or creates objects in ObjectRegistry by path, and that a destroyed
 * object's value reads as empty. The copy tests pin down how copying, moving and assigning treat
 * the name and the fields that lie outside the new kind. The registry tests clear ObjectRegistry
 * before and after they run.
 */
#include "Foundation/Lua/Property.h"
#include "Objects/Object.h"
#include "Objects/ObjectRegistry.h"
#include "Objects/Scene.h"

#include <gtest/gtest.h>

#include <memory>

namespace QOR {
namespace {

// Only the exact text "true" reads as true, so "TRUE", "1" and "true " read as false. Text that is
// not a number reads as 0. A point or color may be separated by ';' or ',', but it is always
// written with ';'.
TEST(PropertyText, ReadsEachKindFromText)
{
    struct Case {
        const char* text;
        int32_t kind;
        const char* expected; // ToString after reading
    };
    const Case cases[] = {
        {"true", Property::kBool, "true"},
        {"TRUE", Property::kBool, "false"},
        {"1", Property::kBool, "false"},
        {"true ", Property::kBool, "false"},
        {"12.5", Property::kNumber, "12.5"},
        {"-3e2", Property::kNumber, "-300"},
        {"abc", Property::kNumber, "0"},
        {"hello world", Property::kString, "hello world"},
        {"12;-3.5", Property::kPoint, "12;-3.5"},
        {"12,-3.5", Property::kPoint, "12;-3.5"},
        {"1;0.5;0;1", Property::kColor, "1;0.5;0;1"},
        {"1,0.5,0,1", Property::kColor, "1;0.5;0;1"},
        // Text that ends early: the components not reached stay 0, nothing is read past the end.
        {"7", Property::kPoint, "7;0"},
        {"", Property::kPoint, "0;0"},
        {"1;2", Property::kColor, "1;2;0;0"},
        {"1;", Property::kColor, "1;0;0;0"},
        {"", Property::kScriptable, ""},
    };
    for (const Case& c : cases) {
        Property value;
        value.FromString(c.text, c.kind);
        EXPECT_EQ(value.GetKind(), c.kind) << c.text;
        // The message names the kind through GetKindName, so a failing case shows which reader it
        // went through.
        EXPECT_EQ(value.ToString(), c.expected) << "'" << c.text << "' as " << Property::GetKindName(c.kind);
    }
}

// With six significant digits, 1234567 is written as 1.23457e+06. A null scriptable writes empty
// text.
TEST(PropertyText, WritesNumbersWithSixSignificantDigits)
{
    EXPECT_EQ(Property(1234567.0).ToString(), "1.23457e+06");
    EXPECT_EQ(Property(0.1).ToString(), "0.1");
    EXPECT_EQ(Property(Color{1.0f, 0.5f, 0.0f, 1.0f}).ToString(), "1;0.5;0;1");
    EXPECT_EQ(Property(Point{0.25f, -2.0f}).ToString(), "0.25;-2");
    EXPECT_EQ(Property().ToString(), "nil");
    EXPECT_EQ(Property(false).ToString(), "false");
    EXPECT_EQ(Property(static_cast<Scriptable*>(nullptr)).ToString(), "");
    Property outOfRange;
    // Kind 9 has no name. FromString still stores it as the kind, ToString gives "<ERROR>", and
    // its name reads as "error".
    outOfRange.FromString("5", 9);
    EXPECT_EQ(outOfRange.GetKind(), 9);
    EXPECT_EQ(outOfRange.ToString(), "<ERROR>");
    EXPECT_STREQ(Property::GetKindName(9), "error");
}

TEST(PropertyText, KindNamesBothWays)
{
    // Kinds 0 to 6 each survive a trip through their name. "rect" and "angle" read as color and
    // number. Matching is case-sensitive, so "Point" reads as null, and "error" is not a kind.
    for (int32_t kind = 0; kind <= 6; ++kind)
        EXPECT_EQ(Property::KindFromName(Property::GetKindName(kind)), kind);
    EXPECT_EQ(Property::KindFromName("rect"), Property::kColor);
    EXPECT_EQ(Property::KindFromName("angle"), Property::kNumber);
    EXPECT_EQ(Property::KindFromName("Point"), Property::kNull);
    EXPECT_EQ(Property::KindFromName("error"), Property::kNull);
}

TEST(PropertyText, ScriptableTextFindsOrCreatesByPath)
{
    ObjectRegistry::Clear();
    Property scene;
    // The trailing slash makes this path create a Scene, while "Door" below, with no trailing
    // slash, creates an Object. Reading the same path a second time returns the same object.
    scene.FromString("/PropertyText/Hall/", Property::kScriptable);
    ASSERT_NE(scene.GetObject(), nullptr);
    EXPECT_EQ(scene.GetObject()->GetTypeableType(), Scene::kTypeCode);

    Property object;
    object.FromString("/PropertyText/Hall/Door", Property::kScriptable);
    ASSERT_NE(object.GetObject(), nullptr);
    EXPECT_EQ(object.GetObject()->GetTypeableType(), Object::kTypeCode);

    Property again;
    again.FromString("/PropertyText/Hall/Door", Property::kScriptable);
    EXPECT_EQ(again.GetObject(), object.GetObject());

    // A live object's path comes from its own place in the tree.
    auto hall = std::make_unique<Scene>();
    hall->SetName("Hall");
    Object door;
    door.SetName("Door");
    door.SetParentScene(hall.get());
    // A live object's text is built from its scene's name and its own, with no leading slash.
    EXPECT_EQ(Property(&door).ToString(), "Hall/Door");

    // The objects made from text are deleted here by the test itself.
    delete scene.GetObject();
    delete object.GetObject();
    ObjectRegistry::Clear();
}

TEST(PropertyText, ValueOfDestroyedObjectReadsAsNone)
{
    auto* object = new Object();
    object->SetName("Gone");
    Property value(static_cast<Scriptable*>(object));
    EXPECT_EQ(value.ToString(), "Gone");
    delete object;
    // Once the object is deleted, the value no longer gives its old name: it reads as empty text.
    EXPECT_EQ(value.ToString(), "");
}

// Copy and move construction take the source's name. Copy and move assignment keep the target's
// own name and take only the kind and the value.
TEST(PropertyCopy, CopyKeepsNameAssignmentKeepsTarget)
{
    Property source(5.0);
    source.SetName(Symbol::Intern("speed"));

    Property copy(source);
    EXPECT_EQ(copy.GetName(), Symbol::Intern("speed"));
    EXPECT_EQ(copy.GetNumber(), 5.0);

    Property target("text");
    target.SetName(Symbol::Intern("label"));
    target = source;
    EXPECT_EQ(target.GetName(), Symbol::Intern("label"));
    EXPECT_EQ(target.GetKind(), Property::kNumber);
    EXPECT_EQ(target.GetNumber(), 5.0);

    Property moved(std::move(copy));
    EXPECT_EQ(moved.GetName(), Symbol::Intern("speed"));
    Property moveTarget;
    moveTarget.SetName(Symbol::Intern("mine"));
    moveTarget = std::move(moved);
    EXPECT_EQ(moveTarget.GetName(), Symbol::Intern("mine"));
    EXPECT_EQ(moveTarget.GetNumber(), 5.0);
}

TEST(PropertyCopy, AssigningNullKeepsOldContents)
{
    Property value("kept");
    // Assigning a null Property changes only the kind. The old text stays readable through
    // GetText, even though ToString says "nil".
    value = Property();
    EXPECT_EQ(value.GetKind(), Property::kNull);
    EXPECT_EQ(value.GetText(), "kept");
    EXPECT_EQ(value.ToString(), "nil");

    // Assigning text changes only the text and the kind.
    Property point(Point{1.0f, 2.0f});
    point.SetName(Symbol::Intern("where"));
    // Assigning text keeps the name and leaves the old point in place.
    point = "now text";
    EXPECT_EQ(point.GetKind(), Property::kString);
    EXPECT_EQ(point.GetName(), Symbol::Intern("where"));
    EXPECT_EQ(point.GetPoint(), (Point{1.0f, 2.0f}));
}

// A new value is null, with black color at alpha 1, a point at the origin, and empty name and
// text.
TEST(PropertyCopy, DefaultsOfANewValue)
{
    Property value;
    EXPECT_EQ(value.GetKind(), Property::kNull);
    EXPECT_EQ(value.GetColor(), (Color{0.0f, 0.0f, 0.0f, 1.0f}));
    EXPECT_EQ(value.GetPoint(), (Point{0.0f, 0.0f}));
    EXPECT_TRUE(value.GetName().empty());
    EXPECT_TRUE(value.GetText().empty());
}

} // namespace
} // namespace QOR
