#include "Foundation/Math/TransformStack.h"
#include "Foundation/Text/TextEncoding.h"
#include "GameText/TranslationTable.h"
#include "Graphics/AnimationList.h"
#include "Graphics/Label.h"
#include "Objects/Object.h"
#include "Platform/MessageBox.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <functional>
#include <memory>
#include <string>

namespace QOR {
namespace {

// An object with an animation list of two animations: "walk" of three frames placed side by side,
// and "idle" of one frame. Warnings are swallowed and counted by their texts.
class ObjectAnimations : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto list = std::make_unique<AnimationList>();
        Animation walk;
        walk.Name = Symbol::Intern("walk");
        walk.AnimationSpeed = 10.0f;
        for (int i = 0; i < 3; ++i) {
            Frame frame;
            frame.Size = {20.0f, 40.0f};
            frame.Transformation.Translation = {float(i) * 25.0f, 5.0f};
            walk.Frames.push_back(frame);
        }
        list->AddAnimation(std::move(walk));
        Animation idle;
        idle.Name = Symbol::Intern("idle");
        idle.Frames.resize(1);
        list->AddAnimation(std::move(idle));
        list->SetCurrentAnimation("walk");
        animations = list.get();
        object.SetName("Hero");
        object.SetGraphic(GraphicTypes::AnimationList, std::move(list));
        object.ClearDirty();
    }
    // Runs `call`, and returns what it printed.
    template <class Call> std::string Printed(Call&& call)
    {
        testing::internal::CaptureStdout();
        call();
        return testing::internal::GetCapturedStdout();
    }
    Animation& Walk() { return *animations->FindAnimation("walk"); }

    Object object;
    AnimationList* animations = nullptr;
};

TEST_F(ObjectAnimations, CurrentAnimationPlaysStopsAndRestarts)
{
    EXPECT_TRUE(object.HasAnimation("walk"));
    EXPECT_FALSE(object.HasAnimation("run"));
    EXPECT_EQ(object.GetAnimationCount(), 2);
    EXPECT_STREQ(object.GetCurrentAnimationName().c_str(), "walk");

    object.Update(0.15);
    EXPECT_FLOAT_EQ(Walk().AnimationProgress, 1.5f);
    object.StartAnimation(); // running: left as it is
    EXPECT_FLOAT_EQ(Walk().AnimationProgress, 1.5f);
    object.StopAnimation();
    EXPECT_FALSE(Walk().Started);
    object.Update(0.1);
    EXPECT_FLOAT_EQ(Walk().AnimationProgress, 1.5f);
    Walk().Reversed = true;
    object.StartAnimation();
    EXPECT_TRUE(Walk().Started);
    EXPECT_EQ(Walk().AnimationProgress, 0.0f);
    EXPECT_FALSE(Walk().Reversed);
    object.Update(0.15);
    object.RestartAnimation(); // also when running
    EXPECT_EQ(Walk().AnimationProgress, 0.0f);
    object.SetAnimationSpeed(20.0f);
    EXPECT_EQ(Walk().AnimationSpeed, 20.0f);
    EXPECT_TRUE(object.IsDirty());

    std::string printed = Printed([&] { object.SetCurrentAnimation("run"); });
    EXPECT_NE(printed.find("No animation named `run`"), std::string::npos) << printed;
    EXPECT_STREQ(object.GetCurrentAnimationName().c_str(), "walk");
    object.SetCurrentAnimation("idle");
    EXPECT_STREQ(object.GetCurrentAnimationName().c_str(), "idle");
}

TEST_F(ObjectAnimations, FramesByNameAndNumber)
{
    object.SetAnimationFrame("walk", 2);
    EXPECT_EQ(object.GetAnimationFrame("walk"), 2);
    EXPECT_EQ(object.GetAnimationFramesCount("walk"), 3);
    EXPECT_EQ(object.GetFrameBounds("walk", 1), (Rect{25.0f, 5.0f, 45.0f, 45.0f}));
    object.SetFramePosition("walk", 1, 100.0f, 200.0f);
    object.SetFrameScale("walk", 1, 2.0f, 0.5f);
    EXPECT_EQ(Walk().Frames[1].Transformation.Translation, (Point{100.0f, 200.0f}));
    EXPECT_EQ(Walk().Frames[1].Transformation.Scale, (Point{2.0f, 0.5f}));

    // Names the list lacks and frame numbers outside the animation warn and change nothing.
    object.ClearDirty();
    struct Case {
        const char* name;
        std::function<void()> call;
        const char* warning;
    };
    const Case cases[] = {
        {"frame of a missing animation", [&] { EXPECT_EQ(object.GetAnimationFrame("run"), -1); },
            "No animation called `run` in this object"},
        {"count of a missing animation", [&] { EXPECT_EQ(object.GetAnimationFramesCount("run"), -1); },
            "No animation called `run` in this object"},
        {"set frame of a missing animation", [&] { object.SetAnimationFrame("run", 1); },
            "No animation called `run` in this object"},
        {"set frame past the frames", [&] { object.SetAnimationFrame("walk", 3); },
            "No frame 3 in animation `walk` (it has 3)"},
        {"set a negative frame", [&] { object.SetAnimationFrame("walk", -1); }, "No frame -1 in animation `walk`"},
        {"bounds past the frames", [&] { EXPECT_EQ(object.GetFrameBounds("walk", 3), Rect{}); },
            "No frame 3 in animation `walk` (it has 3)"},
        {"negative frame", [&] { object.SetFramePosition("walk", -1, 1.0f, 1.0f); },
            "No frame -1 in animation `walk`"},
        {"scale past the frames", [&] { object.SetFrameScale("walk", 99, 1.0f, 1.0f); },
            "No frame 99 in animation `walk`"},
        {"drawing past the frames", [&] { object.DrawFrame("walk", 3, 0.0f, 0.0f, 1.0f, 1); },
            "No frame 3 in animation `walk`"},
        {"external frames of a missing animation", [&] { object.SetExternalFrames("run", &object, "walk"); },
            "No animation called `run` in this object"},
    };
    for (const Case& c : cases) {
        const std::string printed = Printed(c.call);
        EXPECT_NE(printed.find(c.warning), std::string::npos) << c.name << "\n" << printed;
    }
    EXPECT_FALSE(object.IsDirty());
    EXPECT_EQ(object.GetAnimationFrame("walk"), 2);
    EXPECT_EQ(Walk().Frames[1].Transformation.Translation, (Point{100.0f, 200.0f}));
    // Silent ones.
    EXPECT_EQ(Printed([&] {
        EXPECT_FALSE(object.IsAnimationLoaded("run"));
        object.LoadAnimation("run", ResourceLoadRequestType::Normal);
        object.UnloadAnimation("run");
    }),
        "");
    // Frames without pictures wait for nothing.
    EXPECT_TRUE(object.IsAnimationLoaded("walk"));
}

TEST_F(ObjectAnimations, DrawFrameKeepsTheTransformStackAndExternalFramesSwitch)
{
    InitTransformStack();
    object.DrawFrame("walk", 1, 10.0f, 20.0f, 0.5f, 1);
    object.DrawFrameTinted("walk", 0, 10.0f, 20.0f, 0.5f, 7, Color{1, 0, 0, 1});
    EXPECT_EQ(TransformStackDepth(), 0u);

    Object other;
    other.SetName("Double");
    object.SetExternalFrames("idle", &other, "walk");
    EXPECT_TRUE(animations->FindAnimation("idle")->ExternalFrames.object == &other);
    object.SetInternalFrames("idle");
    EXPECT_EQ(animations->FindAnimation("idle")->ExternalFrames.object, nullptr);
}

TEST_F(ObjectAnimations, WithoutTheSlotEverythingIsNeutral)
{
    Object bare;
    bare.ClearDirty();
    const std::string printed = Printed([&] {
        EXPECT_FALSE(bare.HasAnimation("walk"));
        EXPECT_EQ(bare.GetAnimationCount(), 0);
        EXPECT_STREQ(bare.GetCurrentAnimationName().c_str(), "");
        bare.StartAnimation();
        bare.SetAnimationFrame("walk", 1);
        EXPECT_EQ(bare.GetAnimationFrame("walk"), -1);
        EXPECT_EQ(bare.GetAnimationFramesCount("walk"), -1);
        EXPECT_EQ(bare.GetFrameBounds("walk", 0), Rect{});
        bare.SetLabelText(u"text");
        EXPECT_EQ(bare.GetLabelTextLength(), 0);
        EXPECT_EQ(bare.GetLabelUTF8Text(), "");
        EXPECT_EQ(bare.GetLabelTextWidth(), 0.0f);
        EXPECT_EQ(bare.GetLabelFontHeight(), 0.0f);
    });
    EXPECT_EQ(printed, "");
    EXPECT_FALSE(bare.IsDirty());
}

TEST_F(ObjectAnimations, HitTestsReachTheCurrentFrame)
{
    // The list's own picking decides how: ObjectAndFrames tests the frame's rectangle.
    animations->Picking = PickingType::ObjectAndFrames;
    object.SetPickingType(PickingType::Frames);
    object.SetPosition({100.0f, 0.0f});
    // Frame 0 of "walk" covers (0, 5)-(20, 45) of the object.
    EXPECT_TRUE(object.IsInside(Matrix3(), false, 110.0f, 10.0f));
    EXPECT_FALSE(object.IsInside(Matrix3(), false, 120.0f, 10.0f)); // its right edge is outside
    EXPECT_FALSE(object.IsInside(Matrix3(), false, 110.0f, 2.0f));
    object.SetAnimationFrame("walk", 1); // (25, 5)-(45, 45)
    EXPECT_TRUE(object.IsInside(Matrix3(), false, 130.0f, 10.0f));
    object.SetPickingType(PickingType::None);
    EXPECT_FALSE(object.IsInside(Matrix3(), false, 130.0f, 10.0f));
}

TEST(ObjectLabel, TextLookAndSetLabel)
{
    Object object;
    auto owned = std::make_unique<Label>();
    Label* label = owned.get();
    ASSERT_TRUE(object.SetGraphic(GraphicTypes::Label, std::move(owned)));
    object.ClearDirty();
    object.SetLabelText(u"Caf\u00e9");
    EXPECT_TRUE(object.IsDirty());
    EXPECT_EQ(object.GetLabelTextLength(), 4);
    EXPECT_EQ(object.GetLabelUTF8Text(), "Caf\xC3\xA9");
    object.SetLabelColor({0.5f, 0.25f, 1.0f, 1.0f});
    object.SetLabelShown(false);
    object.SetLabelScale(2.0f);
    object.SetLabelAlign(2, 1);
    EXPECT_EQ(label->GetTextColor(), (Color{0.5f, 0.25f, 1.0f, 1.0f}));
    EXPECT_FALSE(label->IsShown());
    EXPECT_EQ(label->GetScale(), 2.0f);
    EXPECT_EQ(label->GetHorizontalAlign(), 2);
    EXPECT_EQ(label->GetVerticalAlign(), 1);
    EXPECT_TRUE(label->IsLayoutDue());
    EXPECT_EQ(object.GetLabelFontHeight(), 0.0f); // no font

    // A script's SetLabel: the object, the key, the arguments.
    TranslationTable table;
    table.Parse(u"Key,Meta,Two,Three,Text\n[hud]\ncoins,,,,Coins: {0:i}\n");
    lua_State* state = luaL_newstate();
    lua_pushlightuserdata(state, &object);
    lua_pushstring(state, "[hud]coins");
    lua_pushnumber(state, 41.6);
    object.SetLabel(state, &table);
    EXPECT_EQ(object.GetLabelUTF8Text(), "Coins: 42");
    lua_close(state);
}

} // namespace
} // namespace QOR
