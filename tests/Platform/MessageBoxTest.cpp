#include "Platform/MessageBox.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace QOR::Platform {
namespace {

struct SeenBox {
    std::string text;
    std::string caption;
    int icon = 0;
    int buttons = -9;
};
SeenBox seen;

int Answer(const char* text, const char* caption, int icon, int buttons)
{
    seen = SeenBox{text, caption, icon, buttons};
    return 1;
}

class MessageBoxTest : public testing::Test {
protected:
    void SetUp() override
    {
        setenv("QOR_UNATTENDED", "1", 1);
        seen = SeenBox{};
    }
    void TearDown() override { SetMessageBoxAnswerHook(nullptr); }
};

TEST_F(MessageBoxTest, UnattendedRunTakesEachBoxsDefaultAnswer)
{
    struct Case {
        int buttons;
        int answer;
    };
    // OK alone, OK/Cancel, Yes/No, Yes/No/Cancel, flags above the low 12 bits, unknown sets.
    const Case cases[] = {{0, 0}, {1, 3}, {2, 2}, {3, 2}, {0x1002, 2}, {0x4003, 2}, {4, 0}, {0xFFF, 0}, {-1, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(DefaultMessageBoxAnswer(c.buttons), c.answer) << c.buttons;
        EXPECT_EQ(ShowMessageBox("text", "caption", 16, c.buttons), c.answer) << c.buttons;
    }
    EXPECT_TRUE(IsUnattendedRun());
}

TEST_F(MessageBoxTest, AnswerHookSeesTheBoxWithItsButtonSet)
{
    SetMessageBoxAnswerHook(Answer);
    EXPECT_EQ(ShowMessageBox("Is it?", "Question", 32, 0x2003), 1);
    EXPECT_EQ(seen.text, "Is it?");
    EXPECT_EQ(seen.caption, "Question");
    EXPECT_EQ(seen.icon, 32);
    EXPECT_EQ(seen.buttons, 3);
    ShowMessageBox(nullptr, nullptr, 0, 9);
    EXPECT_EQ(seen.text, "");
    EXPECT_EQ(seen.buttons, 0) << "an unknown set is an OK box";
}

// A box that cannot be shown must not stop the run: it goes on as an unattended one would.
TEST_F(MessageBoxTest, WithoutADesktopTakesTheDefaultAnswer)
{
    struct SavedVariable {
        const char* name;
        std::string value;
        bool set;
    };
    SavedVariable saved[] = {{"DISPLAY", "", false}, {"WAYLAND_DISPLAY", "", false}};
    for (SavedVariable& variable : saved) {
        if (const char* value = std::getenv(variable.name)) {
            variable.value = value;
            variable.set = true;
        }
        unsetenv(variable.name);
    }
    unsetenv("QOR_UNATTENDED");
    EXPECT_EQ(ShowMessageBox("Nobody sees this", "QOR Warning", 32, 3), 2);
    EXPECT_EQ(ShowMessageBox("Nobody sees this", "Info", 64, 0), 0);
    for (const SavedVariable& variable : saved)
        if (variable.set)
            setenv(variable.name, variable.value.c_str(), 1);
}

TEST_F(MessageBoxTest, OnlyExactlyOneMeansUnattended)
{
    setenv("QOR_UNATTENDED", "yes", 1);
    EXPECT_FALSE(IsUnattendedRun());
    unsetenv("QOR_UNATTENDED");
    EXPECT_FALSE(IsUnattendedRun());
    setenv("QOR_UNATTENDED", "1", 1);
    EXPECT_TRUE(IsUnattendedRun());
}

} // namespace
} // namespace QOR::Platform
