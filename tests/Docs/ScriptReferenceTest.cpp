// The script reference in docs/ is made from the engine's own tables: it must be what the tool
// makes of them now, and the tool must refuse rows it cannot document.
#include "Foundation/Files/FileSystemTestSupport.h"
#include "ScriptReference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace QOR {
namespace {

using namespace ScriptReference;

TEST(ScriptReference, TheCommittedReferenceIsWhatTheToolMakesFromTheTablesNow)
{
    std::string made;
    std::string error;
    ASSERT_TRUE(MakeScriptReference(QOR_SOURCE_DIR, made, error)) << error;
    const std::string committed = FileTests::ReadBytes(std::string(QOR_SOURCE_DIR) + "/" + std::string(kReferencePath));
    // Compared whole; on a difference the first differing line says where.
    if (committed != made) {
        size_t at = 0;
        while (at < committed.size() && at < made.size() && committed[at] == made[at])
            ++at;
        const size_t line = size_t(std::count(made.begin(), made.begin() + long(at), '\n')) + 1;
        const size_t begin = made.rfind('\n', at) == std::string::npos ? 0 : made.rfind('\n', at) + 1;
        FAIL() << kReferencePath << " differs from what the tables make now, from line " << line
               << "; run `cmake --build <build folder> --target script_reference` and commit the result.\n"
               << "made:      " << made.substr(begin, made.find('\n', at) - begin) << "\n";
    }
}

TEST(ScriptReference, EveryFunctionOfEveryTableIsDocumented)
{
    std::string made;
    std::string error;
    ASSERT_TRUE(MakeScriptReference(QOR_SOURCE_DIR, made, error)) << error;
    // A few rows of each table, each with what its comment says.
    for (const char* row : {"| `GetPath` | object | string |  |", "| `WaitForSceneLoad` |", "| `SetLabel` |",
             "| `PlaySound` | game, name, volume, looped |  | below 0 the sound's default volume |",
             "| `GetNthChild` |", "| `AddProgress` | achievement, amount |  | a negative amount is refused |"})
        EXPECT_NE(made.find(row), std::string::npos) << row;
    for (const char* heading : {"\n## Scriptable\n", "\n## Scene\n", "\n## Object\n", "\n## Game\n", "\n## TaskList\n",
             "\n## Achievement\n", "\n## Enumerations\n", "\n### PickingType\n", "\n### Key\n"})
        EXPECT_NE(made.find(heading), std::string::npos) << heading;
    EXPECT_NE(made.find("`Color` 6, `Rect` 6"), std::string::npos) << "aliases keep their own values";
}

TEST(ScriptReference, ARowsCommentIsTakenApart)
{
    const std::string source = "const luaL_Reg kTestFunctions[] = {\n"
                               "    // --- first things ---\n"
                               "    // GetSize(object) -> point: the size in design units, which a\n"
                               "    // second line goes on with\n"
                               "    TestRow<\"GetSize\", &GetSize>,\n"
                               "    // Hide(object)\n"
                               "    TestRow<\"Hide\", &Hide>,\n"
                               "    // Pick(object, (x, y) point) -> object or nil\n"
                               "    {\"Pick\", &Pick},\n"
                               "    kEndOfTable,\n"
                               "};\n";
    std::vector<FunctionEntry> rows;
    std::string error;
    ASSERT_TRUE(ReadTableRows(source, "kTestFunctions", rows, error)) << error;
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].section, "first things");
    EXPECT_EQ(rows[0].arguments, "object");
    EXPECT_EQ(rows[0].result, "point");
    EXPECT_EQ(rows[0].description, "the size in design units, which a second line goes on with");
    EXPECT_EQ(rows[1].result, "");
    EXPECT_EQ(rows[1].description, "");
    EXPECT_EQ(rows[2].arguments, "object, (x, y) point") << "parentheses inside the arguments";
    EXPECT_EQ(rows[2].result, "object or nil");
}

TEST(ScriptReference, RowsTheToolCannotDocumentAreRefused)
{
    const struct {
        const char* what;
        std::string rows;
        const char* error;
    } cases[] = {
        {"a row without a comment", "    TestRow<\"Hide\", &Hide>,\n", "does not begin with `Hide(`"},
        {"a comment for another row", "    // Show(object)\n    TestRow<\"Hide\", &Hide>,\n", "does not begin with `Hide(`"},
        {"a blank line between comment and row", "    // Hide(object)\n\n    TestRow<\"Hide\", &Hide>,\n",
            "does not begin with `Hide(`"},
        {"an unclosed argument list", "    // Hide(object\n    TestRow<\"Hide\", &Hide>,\n", "does not close"},
        {"a result without its arrow", "    // Hide(object) nothing\n    TestRow<\"Hide\", &Hide>,\n",
            "neither `-> result` nor"},
        {"a line that is no row", "    // Hide(object)\n    TestRow<\"Hide\", &Hide>,\n    SomethingElse,\n",
            "no row, comment or end"},
    };
    for (const auto& c : cases) {
        const std::string source = "const luaL_Reg kTestFunctions[] = {\n" + c.rows + "    kEndOfTable,\n};\n";
        std::vector<FunctionEntry> rows;
        std::string error;
        EXPECT_FALSE(ReadTableRows(source, "kTestFunctions", rows, error)) << c.what;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
    }
    std::vector<FunctionEntry> rows;
    std::string error;
    EXPECT_FALSE(ReadTableRows("const luaL_Reg kOther[] = {\n};\n", "kTestFunctions", rows, error));
    EXPECT_NE(error.find("no array kTestFunctions"), std::string::npos) << error;
}

TEST(ScriptReference, EveryEnumerationTableNeedsItsComment)
{
    std::vector<EnumerationComment> comments;
    std::string error;
    ASSERT_TRUE(ReadEnumerationComments("const EnumTable kTables[] = {\n"
                                        "    // How the mouse hits an object\n"
                                        "    {\"PickingType\", {{\"None\", 0}}},\n"
                                        "};\n",
        comments, error)) << error;
    ASSERT_EQ(comments.size(), 1u);
    EXPECT_EQ(comments[0].table, "PickingType");
    EXPECT_EQ(comments[0].comment, "How the mouse hits an object");
    EXPECT_FALSE(ReadEnumerationComments("const EnumTable kTables[] = {\n    {\"PickingType\", {{\"None\", 0}}},\n};\n",
        comments, error));
    EXPECT_NE(error.find("`PickingType` has no comment"), std::string::npos) << error;
}

} // namespace
} // namespace QOR
