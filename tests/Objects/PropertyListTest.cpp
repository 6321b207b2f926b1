#include "Foundation/Lua/PropertyList.h"
#include "Objects/Object.h"

#include <gtest/gtest.h>

namespace QOR {
namespace {

std::string NamesOf(const PropertyList& list)
{
    std::string out;
    for (Symbol name : list.Names()) {
        if (!out.empty())
            out += ",";
        out += name.c_str();
    }
    return out;
}

TEST(PropertyList, RemovalMovesTheLastEntryIntoPlace)
{
    PropertyList list;
    list.Set(Symbol::Intern("first"), Property(1.0));
    list.Set(Symbol::Intern("second"), Property(2.0));
    list.Set(Symbol::Intern("third"), Property(3.0));
    EXPECT_EQ(list.Set(Symbol::Intern("first"), Property()), PropertyList::SetResult::kRemoved);
    EXPECT_EQ(NamesOf(list), "third,second");
    // The moved entry keeps its own name and value.
    ASSERT_NE(list.Find("third"), nullptr);
    EXPECT_EQ(list.Find("third")->GetNumber(), 3.0);
    EXPECT_EQ(list.Find("first"), nullptr);
}

TEST(PropertyList, SetResultsAndNames)
{
    PropertyList list;
    EXPECT_EQ(list.Set(Symbol::Intern("a"), Property()), PropertyList::SetResult::kNothing);
    EXPECT_TRUE(list.Empty());
    EXPECT_EQ(list.Set(Symbol::Intern("a"), Property("x")), PropertyList::SetResult::kAdded);
    EXPECT_EQ(list.Set(Symbol::Intern("a"), Property(4.0)), PropertyList::SetResult::kAssigned);
    EXPECT_EQ(list.Find("a")->GetKind(), Property::kNumber);
    EXPECT_EQ(list.Find("a")->GetName(), Symbol::Intern("a"));
    // Names compare as text, not only by pointer.
    std::string name = "a";
    EXPECT_NE(list.Find(name.c_str()), nullptr);
    EXPECT_FALSE(list.Remove("absent"));
    EXPECT_TRUE(list.Remove("a"));
    EXPECT_TRUE(list.Empty());
}

TEST(ScriptableProperties, SetGetAndDirty)
{
    Object object;
    EXPECT_FALSE(object.IsDirty());
    object.SetProperty("absent", Property());
    EXPECT_TRUE(object.IsDirty());
    EXPECT_EQ(object.GetPropertyList().Size(), 0u);

    EXPECT_EQ(object.GetProperty("missing").ToString(), "nil");
    EXPECT_EQ(&object.GetProperty("missing"), &PropertyList::Null());

    object.SetTrue("open");
    EXPECT_TRUE(object.GetProperty("open").GetBool());
    object.SwapTrueFalse("open");
    EXPECT_FALSE(object.GetProperty("open").GetBool());
    object.SwapTrueFalse("never-set");
    EXPECT_TRUE(object.GetProperty("never-set").GetBool());
    object.SetProperty("count", Property(3.0));
    testing::internal::CaptureStdout();
    object.SwapTrueFalse("count");
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Trying to swap non-boolean flag. Flag set to true."),
        std::string::npos);
    EXPECT_EQ(object.GetProperty("count").GetKind(), Property::kBool);
    EXPECT_TRUE(object.GetProperty("count").GetBool());

    object.ClearDirty();
    EXPECT_FALSE(object.RemoveProperty("nothing"));
    EXPECT_FALSE(object.IsDirty());
    EXPECT_TRUE(object.RemoveProperty("count"));
    EXPECT_TRUE(object.IsDirty());
}

} // namespace
} // namespace QOR
