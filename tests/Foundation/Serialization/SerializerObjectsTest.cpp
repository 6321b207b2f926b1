// The tagged-text forms that name engine objects: properties, property lists, object references and
// element pointers.
#include "Foundation/Lua/Property.h"
#include "Foundation/Lua/PropertyList.h"
#include "Foundation/Serialization/GUDPointer.h"
#include "Foundation/Serialization/Serializer.h"
#include "Objects/Object.h"
#include "Objects/Scene.h"
#include "Objects/Scriptable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace QOR {
namespace {

// Gives the object at `path` the name and parent that a scene file would, so that its own path
// comes out as `path`.
Scriptable* Placed(const std::string& path)
{
    Scriptable* object = Scriptable::GetOrCreate(path.c_str());
    if (path == "/")
        return object;
    const bool isScene = path.back() == '/';
    const std::string trimmed = isScene ? path.substr(0, path.size() - 1) : path;
    const size_t slash = trimmed.rfind('/');
    Scene* parent = static_cast<Scene*>(Placed(trimmed.substr(0, slash + 1)));
    object->SetName(trimmed.substr(slash + 1));
    if (isScene)
        static_cast<Scene*>(object)->SetParentScene(parent);
    else
        static_cast<Object*>(object)->SetParentScene(parent);
    return object;
}

std::string WrittenProperty(const Property& p)
{
    Serializer s;
    s.BeginWriteToMemory();
    s.WriteProperty(p);
    std::string text = s.Output();
    s.End();
    return text;
}

Property Named(Property p, const char* name)
{
    p.SetName(Symbol::Intern(name));
    return p;
}

TEST(SerializerProperty, GoldenBytes)
{
    struct Case {
        Property value;
        const char* expected;
    };
    const std::vector<Case> cases = {
        { Named(Property(2.5), "speed"), "<property type=\"number\" name=\"speed\">2.5</>" },
        { Named(Property(), "speed"), "<property type=\"null\" name=\"speed\">nil</>" },
        { Named(Property(true), "on"), "<property type=\"bool\" name=\"on\">true</>" },
        { Named(Property("a]]>b"), "t"), "<property type=\"string\" name=\"t\"><![CDATA[a]]]]><![CDATA[>b]]></>" },
        { Named(Property(static_cast<Scriptable*>(nullptr)), "o"), "<property type=\"scriptable\" name=\"o\"><![CDATA[]]></>" },
        { Named(Property(Point { 1, -2 }), "p"), "<property type=\"point\" name=\"p\">1;-2</>" },
        { Named(Property(Color { 1, 0.5f, 0, 1 }), "c"), "<property type=\"color\" name=\"c\">1;0.5;0;1</>" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(WrittenProperty(c.value), c.expected);
}

TEST(SerializerProperty, ListRoundTripPerKind)
{
    Scriptable* target = Placed("/Locations/SerializerHall/lamp");
    ASSERT_NE(target, nullptr);
    PropertyList list;
    list.Set(Symbol::Intern("n"), Property(1234567.0));
    list.Set(Symbol::Intern("b"), Property(false));
    list.Set(Symbol::Intern("s"), Property("x]]>y"));
    list.Set(Symbol::Intern("o"), Property(target));
    list.Set(Symbol::Intern("p"), Property(Point { 12, -3.5f }));
    list.Set(Symbol::Intern("c"), Property(Color { 0.25f, 0.5f, 0.75f, 1 }));

    Serializer s;
    s.BeginWriteToMemory();
    s.WriteRaw("<R>");
    s.WritePropertyList(list);
    s.WriteRaw("</>");
    std::string text = s.Output();
    s.End();

    ASSERT_TRUE(s.BeginReadText(text));
    PropertyList read;
    ASSERT_TRUE(s.BeginField("PropertyList", "PropertyList"));
    s.ReadPropertyList(read);
    s.EndField();
    ASSERT_EQ(read.Size(), list.Size());
    for (size_t i = 0; i < list.Size(); ++i) {
        const Property& a = list.Entries()[i];
        const Property& b = read.Entries()[i];
        EXPECT_EQ(a.GetName(), b.GetName());
        EXPECT_EQ(a.GetKind(), b.GetKind()) << a.GetName().c_str();
        EXPECT_EQ(a.ToString(), b.ToString()) << a.GetName().c_str();
    }
    EXPECT_EQ(read.Find("o")->GetObject(), target);
}

TEST(SerializerProperty, EmptyListWritesTheFieldWithoutContent)
{
    Serializer s;
    s.BeginWriteToMemory();
    s.WritePropertyList(PropertyList {});
    EXPECT_EQ(s.Output(), "<PropertyList></>");
    s.End();
}

TEST(SerializerProperty, TypeNamesReadAsTheirKinds)
{
    struct Case {
        const char* type;
        const char* text;
        int32_t kind;
    };
    const std::vector<Case> cases = {
        { "rect", "1;2;3;4", Property::kColor },
        { "angle", "1.5", Property::kNumber },
        { "Point", "1;2", Property::kNull },
        { "whatever", "1", Property::kNull },
    };
    for (const Case& c : cases) {
        std::string text = std::string("<R><P><property type=\"") + c.type + "\" name=\"v\">" + c.text + "</></></>";
        Serializer s;
        ASSERT_TRUE(s.BeginReadText(text));
        ASSERT_TRUE(s.BeginField("P", nullptr));
        Property p;
        s.ReadProperty(p);
        s.EndField();
        EXPECT_EQ(p.GetKind(), c.kind) << c.type;
        EXPECT_STREQ(p.GetName().c_str(), "v");
    }
}

TEST(SerializerObjectReference, PathAndNull)
{
    Scriptable* scene = Placed("/Locations/SerializerRefs/");
    Serializer s;
    s.BeginWriteToMemory();
    s.WriteValue(scene);
    s.WriteValue(static_cast<const Scriptable*>(nullptr));
    EXPECT_EQ(s.Output(), "<![CDATA[/Locations/SerializerRefs/]]><![CDATA[]]>");
    s.End();
}

// Lookups over a tiny table standing in for the objects' animation lists.
struct FakeAnimations {
    static inline int searches = 0;
    static inline uint32_t generation = 1;
    static inline int frames = 0;
    static inline int record = 0;
    static bool Find(Scriptable*, Symbol name, void** animation, void** frameList)
    {
        ++searches;
        if (name == Symbol::Intern("burn")) {
            *animation = &record;
            *frameList = &frames;
        } else {
            *animation = nullptr;
            *frameList = nullptr;
        }
        return true;
    }
    static uint32_t Generation(const Scriptable*) { return generation; }
};

class GUDPointerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GUDPointerLookups lookups;
        lookups.findAnimation = &FakeAnimations::Find;
        lookups.elementGeneration = &FakeAnimations::Generation;
        SetGUDPointerLookups(lookups);
        FakeAnimations::searches = 0;
    }
    void TearDown() override { SetGUDPointerLookups(GUDPointerLookups {}); }
};

TEST_F(GUDPointerTest, ParseCreatesTheObjectAndRoundTrips)
{
    ASSERT_EQ(Scriptable::FindByPath("/Scenes/GudHall/lamp"), nullptr);
    GUDPointer p;
    p.Parse("Animation:/Scenes/GudHall/lamp?burn");
    EXPECT_STREQ(p.elementType.c_str(), "Animation");
    EXPECT_STREQ(p.elementName.c_str(), "burn");
    ASSERT_NE(p.object, nullptr);
    EXPECT_EQ(p.object, Scriptable::FindByPath("/Scenes/GudHall/lamp"));
    Placed("/Scenes/GudHall/lamp");
    EXPECT_EQ(p.ToString(), "Animation:/Scenes/GudHall/lamp?burn");

    GUDPointer empty;
    empty.Parse("");
    EXPECT_EQ(empty.object, nullptr);
    EXPECT_EQ(empty.ToString(), "");
    EXPECT_EQ(empty.Resolve(), nullptr);
}

TEST_F(GUDPointerTest, ResolveCachesUntilTheElementsChange)
{
    GUDPointer p;
    p.Parse("Animation:/Scenes/GudHall/lamp?burn");
    EXPECT_EQ(p.Resolve(), &FakeAnimations::frames);
    EXPECT_EQ(p.Resolve(), &FakeAnimations::frames);
    EXPECT_EQ(FakeAnimations::searches, 1);
    ++FakeAnimations::generation; // the animation list was reloaded
    EXPECT_EQ(p.Resolve(), &FakeAnimations::frames);
    EXPECT_EQ(FakeAnimations::searches, 2);
    p.Parse("AnimationPtr:/Scenes/GudHall/lamp?burn");
    EXPECT_EQ(p.Resolve(), &FakeAnimations::record);
    EXPECT_EQ(FakeAnimations::searches, 3);
}

TEST_F(GUDPointerTest, MissingAnimationIsSearchedEveryTime)
{
    GUDPointer p;
    p.Parse("Animation:/Scenes/GudHall/lamp?nothing");
    EXPECT_EQ(p.Resolve(), nullptr);
    EXPECT_EQ(p.Resolve(), nullptr);
    EXPECT_EQ(FakeAnimations::searches, 2);
}

TEST_F(GUDPointerTest, MalformedTextsReadMissingPartsAsEmpty)
{
    GUDPointer p;
    p.Parse("Animation");
    EXPECT_STREQ(p.elementType.c_str(), "Animation");
    EXPECT_EQ(p.object, nullptr);
    p.Parse("ParticleType:/Scenes/GudHall/fire");
    EXPECT_STREQ(p.elementName.c_str(), "");
    EXPECT_NE(p.object, nullptr);
    // No particle system lookup is installed: no target, no crash.
    EXPECT_EQ(p.Resolve(), nullptr);
}

} // namespace
} // namespace QOR
