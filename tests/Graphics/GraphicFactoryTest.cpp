#include "Foundation/Serialization/Serializer.h"
#include "GameText/TextTestSupport.h"
#include "Graphics/AnimationList.h"
#include "Graphics/Graphic.h"
#include "Graphics/Label.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace QOR {
namespace {

TEST(GraphicFactory, MakesEachKindByItsSavedName)
{
    std::unique_ptr<Graphic> list = Graphic::Create("AnimationList");
    auto* animations = dynamic_cast<AnimationList*>(list.get());
    ASSERT_NE(animations, nullptr);
    EXPECT_EQ(animations->GetAnimationCount(), 0u);
    EXPECT_EQ(animations->GetCurrentAnimationIndex(), -1);

    std::unique_ptr<Graphic> label = Graphic::Create("Label");
    ASSERT_NE(dynamic_cast<Label*>(label.get()), nullptr);

    // Every kind the factory makes starts with Picking Frames and saves under the name it was made
    // by; particle systems and videos join as their classes do.
    for (const char* name : {"AnimationList", "Label", "ParticleSystem", "Video"}) {
        SCOPED_TRACE(name);
        std::unique_ptr<Graphic> graphic = Graphic::Create(name);
        if (graphic == nullptr)
            continue;
        EXPECT_STREQ(graphic->GetTypeName(), name);
        EXPECT_EQ(graphic->Picking, PickingType::Frames);
    }
}

TEST(GraphicFactory, UnknownNamesGiveNothing)
{
    for (const char* name : {"", "animationlist", "Label ", "ParticlesList", "Sprite"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Graphic::Create(name), nullptr);
    }
    EXPECT_EQ(Graphic::Create(nullptr), nullptr);
}

TEST(GraphicFactory, TheObjectReaderReportsAnUnknownGraphic)
{
    GraphicsTest::RecordReports reports;
    Serializer in;
    ASSERT_TRUE(in.BeginReadText("<graphic type=\"Sprite\"><Picking>1</></>"));
    std::unique_ptr<Graphic> slot = Graphic::Create("Label");
    in.ReadGraphic(slot);
    EXPECT_EQ(slot, nullptr);
    EXPECT_TRUE(reports.Saw("Tried to load unsupported graphic type"));
    ASSERT_TRUE(in.BeginReadText("<graphic type=\"Label\"><Picking>1</></>"));
    in.ReadGraphic(slot);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->Picking, PickingType::Object);
}

} // namespace
} // namespace QOR
