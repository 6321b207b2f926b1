// Drawing and hit testing keep the matrices they composed last. Each change below is made after a
// draw and a pick have filled those caches; the next draw and pick must give, bit for bit, what
// composing everything afresh gives.
#include "Effects/Effect.h"
#include "Effects/Interpolator.h"
#include "Effects/OwnerValues.h"
#include "Foundation/Math/TransformStack.h"
#include "Foundation/Serialization/Serializer.h"
#include "ObjectTestParts.h"
#include "Objects/Object.h"
#include "Objects/Scene.h"
#include "ScriptTestState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>

namespace QOR {
namespace {

using ObjectsTest::JournalGraphic;

template <class T> bool SameBits(const T& a, const T& b)
{
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

std::string Text(const Matrix3& m)
{
    char text[256];
    std::snprintf(text, sizeof text, "(%a %a %a | %a %a %a | %a %a %a)", m.m0, m.m1, m.m2, m.m3, m.m4, m.m5, m.m6,
        m.m7, m.m8);
    return text;
}

// The placement as composed from nothing: the parent object's matrix after the own one.
Matrix3 ComposedAfresh(const Object& object)
{
    Matrix3 local = object.GetTransformation().GetMatrix();
    if (const Object* parent = object.GetParentObject())
        local = local * parent->GetTransformation().GetMatrix();
    return local;
}

class PlacementCache : public ObjectsTest::ScriptTest {
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        auto owned = std::make_unique<Scene>();
        owned->SetName("Hall");
        owned->SetSize({1542.0f, 1024.0f});
        owned->SetActive(true);
        scene = game.AddScene(std::move(owned));
        parent = Add("parent");
        other = Add("other");
        child = Add("child");
        parent->SetPosition({100.0f, 50.0f});
        other->SetPosition({-30.0f, 400.0f});
        other->SetRotation(1.25f);
        child->SetPosition({20.0f, 10.0f});
        child->SetSize({60.0f, 40.0f});
        child->SetRotation(0.3f);
        child->SetParentObject(parent);
        auto graphic = std::make_unique<JournalGraphic>("g");
        graphic->hitTest = [this](const Matrix3& transform, const DrawingModifications&, Point point) {
            hitTransform = transform;
            hitPoint = point;
            return false;
        };
        drawn = graphic.get();
        child->SetGraphic(GraphicTypes::AnimationList, std::move(graphic));
        child->SetPickingType(PickingType::ObjectAndFrames);
    }
    void TearDown() override
    {
        InitTransformStack();
        ScriptTest::TearDown();
    }
    Object* Add(const char* name)
    {
        auto object = std::make_unique<Object>();
        object->SetName(name);
        return scene->AddObject(std::move(object));
    }

    // Draws the child under `sceneMatrix` and tests `point` against it under `pickMatrix`, then
    // holds both against the afresh composition; with `pickFirst`, the pick comes before the draw.
    void CheckDrawAndPick(const std::string& what, const Matrix3& sceneMatrix, const Matrix3& pickMatrix, Point point)
    {
        if (pickFirst) {
            CheckPick(what, pickMatrix, point);
            CheckDraw(what, sceneMatrix);
        } else {
            CheckDraw(what, sceneMatrix);
            CheckPick(what, pickMatrix, point);
        }
    }
    void CheckDraw(const std::string& what, const Matrix3& sceneMatrix)
    {
        const Matrix3 local = ComposedAfresh(*child);
        InitTransformStack();
        PushTransform(sceneMatrix);
        if (setDirectly)
            SetCurrentTransform(sceneMatrix);
        // What the push made of it (the product with the identity turns a minus zero into a zero).
        const Matrix3 outer = CurrentTransform();
        drawn->drawnTransform = Matrix3(0, 0, 0, 0, 0, 0, 0, 0, 0);
        child->Draw(1.0f);
        const Matrix3 expectedDraw = local * outer;
        EXPECT_TRUE(SameBits(drawn->drawnTransform, expectedDraw))
            << what << ": drawn " << Text(drawn->drawnTransform) << ", afresh " << Text(expectedDraw);
        EXPECT_TRUE(SameBits(child->GetCachedGlobalTranslation(), expectedDraw.TranslationPart())) << what;
        EXPECT_EQ(TransformStackDepth(), 1u) << what;
    }
    void CheckPick(const std::string& what, const Matrix3& pickMatrix, Point point)
    {
        const Matrix3 local = ComposedAfresh(*child);
        const Matrix3 composed = local * pickMatrix;
        const Point expectedLocal = composed.Inverse().TransformPoint(point);
        const DrawingModifications& mods = child->GetDrawingModifications();
        const Rect& clip = mods.ClipBounds;
        const bool insideClip = !mods.Clip || (expectedLocal.x >= clip.left && expectedLocal.y >= clip.top &&
                                                  expectedLocal.x < clip.right && expectedLocal.y < clip.bottom);
        const bool expectedHit = insideClip && child->ShapeContains(expectedLocal);
        hitTransform = Matrix3(0, 0, 0, 0, 0, 0, 0, 0, 0);
        const bool hit = child->IsInside(pickMatrix, true, point.x, point.y);
        EXPECT_EQ(hit, expectedHit) << what;
        EXPECT_TRUE(SameBits(child->GetLocalMousePos(), expectedLocal))
            << what << ": local point " << child->GetLocalMousePos().x << ";" << child->GetLocalMousePos().y
            << ", afresh " << expectedLocal.x << ";" << expectedLocal.y;
        if (insideClip && !expectedHit) { // the graphics are asked only when the shape misses
            EXPECT_TRUE(SameBits(hitTransform, composed))
                << what << ": hit test under " << Text(hitTransform) << ", afresh " << Text(composed);
        }

        // Picked by its shape alone (the quick test of unclipped rectangles), twice: once from what
        // the test above kept, once from what this one kept.
        const int picking = child->GetPickingType();
        child->SetPickingType(PickingType::Object);
        for (int round = 0; round < 2; ++round) {
            child->IsInside(pickMatrix, true, -1e6f, -1e6f); // another local point kept first
            EXPECT_EQ(child->IsInside(pickMatrix, true, point.x, point.y), expectedHit) << what;
            EXPECT_TRUE(SameBits(child->GetLocalMousePos(), expectedLocal)) << what << ", by the shape alone";
        }
        child->SetPickingType(picking);
    }

    Scene* scene = nullptr;
    Object* parent = nullptr;
    Object* other = nullptr;
    Object* child = nullptr;
    JournalGraphic* drawn = nullptr;
    Matrix3 hitTransform;
    Point hitPoint;
    bool setDirectly = false; // the scene matrix made current as it is, not pushed
    bool pickFirst = false;   // each pick runs before the draw beside it

    void CheckEveryChangeOfPlacement();
};

TEST_F(PlacementCache, EveryChangeOfPlacementIsSeenByTheNextDrawAndPick)
{
    CheckEveryChangeOfPlacement();
}

// A pick composes the local matrix anew after a change, before any draw: the draw that follows must
// not take the matrix it kept for the old placement.
TEST_F(PlacementCache, EveryChangeOfPlacementIsSeenByADrawAfterAPick)
{
    pickFirst = true;
    CheckEveryChangeOfPlacement();
}

void PlacementCache::CheckEveryChangeOfPlacement()
{
    const Matrix3 letterbox(0.8f, 0.0f, 0.0f, 0.0f, 0.8f, 0.0f, 40.0f, 12.0f, 1.0f);
    Matrix3 sceneMatrix = letterbox;
    Matrix3 pickMatrix = Matrix3::Identity();
    // Each change runs after a draw and a pick of the state before it, in this order.
    struct Change {
        const char* name;
        std::function<void()> apply;
        Point point; // picked afterwards, in design units
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Change changes[] = {
        {"nothing changes", [] {}, {130.0f, 70.0f}},
        {"position", [&] { child->SetPosition({25.0f, 12.0f}); }, {140.0f, 75.0f}},
        {"move by", [&] { child->MovePosition(-3.0f, 4.0f); }, {140.0f, 75.0f}},
        {"absolute position", [&] { child->SetAbsolutePosition(150.0f, 80.0f); }, {170.0f, 100.0f}},
        {"rotation", [&] { child->SetRotation(-0.7f); }, {170.0f, 100.0f}},
        {"scale", [&] { child->SetScale({1.5f, 0.5f}); }, {170.0f, 100.0f}},
        {"pivot", [&] { child->SetPivot({30.0f, 20.0f}); }, {170.0f, 100.0f}},
        {"transformation written in place (effects, records)",
            [&] { child->MutableTransformation().Rotation = 2.0f; }, {160.0f, 90.0f}},
        {"an effect moving its owner",
            [&] {
                auto effect = std::make_unique<Interpolator>();
                effect->Name = Symbol::Intern("slide");
                effect->WavableProperty = OwnerValue::X;
                effect->StartValue = 10.0;
                effect->EndValue = 90.0;
                effect->InTime = 1.0;
                child->AddEffect(std::move(effect))->Start();
                child->Update(0.25);
            },
            {160.0f, 90.0f}},
        {"the same effect's next step", [&] { child->Update(0.25); }, {160.0f, 90.0f}},
        {"an effect scaling its owner", [&] { SetOwnerValue(*child, OwnerValue::ScaleY, OwnerValue::Count, 2.0); },
            {160.0f, 90.0f}},
        {"the parent object moves", [&] { parent->SetPosition({90.0f, 70.0f}); }, {160.0f, 90.0f}},
        {"the parent object turns", [&] { parent->SetRotation(0.5f); }, {160.0f, 90.0f}},
        {"the parent object scales about its pivot",
            [&] {
                parent->SetPivot({5.0f, 5.0f});
                parent->SetScale({2.0f, 2.0f});
            },
            {160.0f, 90.0f}},
        {"the parent object read from a record",
            [&] {
                Serializer in;
                ASSERT_TRUE(in.BeginReadText("<object name=\"parent\"><Transformation><Translation>70;-20</>"
                                             "<Rotation>0</><Scale>1;1</><Pivot>0;0</></></>"));
                parent->Deserialize(in);
                in.End();
            },
            {160.0f, 90.0f}},
        {"another parent object", [&] { child->SetParentObject(other); }, {40.0f, 450.0f}},
        {"no parent object", [&] { child->SetParentObject(nullptr); }, {40.0f, 450.0f}},
        {"a parent object standing where none was",
            [&] {
                parent->MutableTransformation() = Transformation{};
                child->SetParentObject(parent);
            },
            {40.0f, 450.0f}},
        {"docked to the right edge of the window",
            [&] {
                scene->SetSceneBoundsOnScreen({-131.0f, 0.0f, 1673.0f, 1024.0f});
                child->SetDocking(ObjectDocking::Right);
                child->Update(0.0);
            },
            {1600.0f, 450.0f}},
        {"the window (and so the letterbox) changes size",
            [&] {
                scene->SetSceneBoundsOnScreen({0.0f, -60.0f, 1542.0f, 1084.0f});
                sceneMatrix = Matrix3(0.6f, 0.0f, 0.0f, 0.0f, 0.6f, 0.0f, 0.0f, 70.0f, 1.0f);
                child->Update(0.0);
            },
            {1500.0f, 450.0f}},
        {"undocked", [&] { child->SetDocking(ObjectDocking::None); }, {1500.0f, 450.0f}},
        {"picked under another scene matrix",
            [&] { pickMatrix = Matrix3(1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 25.0f, -5.0f, 1.0f); },
            {1500.0f, 450.0f}},
        {"picked under a squeezed scene matrix (no inverse)",
            [&] { pickMatrix = Matrix3(0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f); }, {3.0f, 4.0f}},
        {"drawn in another scene, picked as before", [&] { sceneMatrix = Matrix3::Identity(); pickMatrix = Matrix3(); },
            {1500.0f, 450.0f}},
        {"a size change (not part of the placement)", [&] { child->SetSize({500.0f, 300.0f}); }, {1500.0f, 450.0f}},
        {"minus zero where zero was", [&] { child->SetPosition({-0.0f, 300.0f}); }, {10.0f, 320.0f}},
        {"zero again", [&] { child->SetPosition({0.0f, 300.0f}); }, {10.0f, 320.0f}},
        {"a rotation that is not a number", [&] { child->SetRotation(nan); }, {10.0f, 320.0f}},
        {"a number again", [&] { child->SetRotation(0.0f); }, {10.0f, 320.0f}},
        {"drawn mirrored under a matrix with minus zeros",
            [&] {
                // Set as it stands: a push would compose it with the identity and lose the signs.
                sceneMatrix = Matrix3(1.0f, -0.0f, 0.0f, -0.0f, -1.0f, 0.0f, 40.0f, -0.0f, 1.0f);
                setDirectly = true;
            },
            {10.0f, 320.0f}},
        {"the same matrix with plain zeros",
            [&] { sceneMatrix = Matrix3(1.0f, 0.0f, 0.0f, 0.0f, -1.0f, 0.0f, 40.0f, 0.0f, 1.0f); }, {10.0f, 320.0f}},
        {"picked under a matrix with minus zeros",
            [&] { pickMatrix = Matrix3(1.0f, -0.0f, 0.0f, -0.0f, 1.0f, 0.0f, -0.0f, 0.0f, 1.0f); }, {10.0f, 320.0f}},
        {"clipped", [&] { child->SetClip(true); child->SetClipBounds({0.0f, 0.0f, 3.0f, 100.0f}); },
            {10.0f, 320.0f}},
        {"unclipped", [&] { child->SetClip(false); }, {10.0f, 320.0f}},
        {"hidden and shown again", [&] {
             child->SetShown(false);
             child->SetPosition({5.0f, 310.0f});
             child->SetShown(true);
         },
            {10.0f, 320.0f}},
    };
    CheckDrawAndPick("first", sceneMatrix, pickMatrix, {130.0f, 70.0f});
    for (const Change& change : changes) {
        CheckDrawAndPick(std::string("before ") + change.name, sceneMatrix, pickMatrix, change.point);
        change.apply();
        CheckDrawAndPick(change.name, sceneMatrix, pickMatrix, change.point);
        // Twice: the second draw and pick run from what the first kept.
        CheckDrawAndPick(std::string(change.name) + ", again", sceneMatrix, pickMatrix, change.point);
    }
}

// The scene's pick reaches the same answer through the kept matrices: an object that moves away
// from under the mouse stops being picked, one that moves under it starts.
TEST_F(PlacementCache, ScenePickFollowsObjectsThatMove)
{
    child->SetParentObject(nullptr);
    child->SetRotation(0.0f);
    child->SetPosition({100.0f, 100.0f});
    child->SetPickingType(PickingType::Object);
    const Point mouse{110.0f, 110.0f};
    EXPECT_EQ(scene->Pick(Matrix3::Identity(), mouse, true), child);
    child->SetPosition({300.0f, 100.0f});
    EXPECT_EQ(scene->Pick(Matrix3::Identity(), mouse, true), nullptr);
    child->MutableTransformation().Translation = {95.0f, 95.0f};
    EXPECT_EQ(scene->Pick(Matrix3::Identity(), mouse, true), child);
    EXPECT_FLOAT_EQ(child->GetLocalMousePos().x, 15.0f);
    // The scene drawn (and so picked) somewhere else.
    EXPECT_EQ(scene->Pick(Matrix3::Translation(200.0f, 0.0f), mouse, true), nullptr);
    EXPECT_EQ(scene->Pick(Matrix3::Translation(200.0f, 0.0f), {310.0f, 110.0f}, true), child);
    // A parent object taken on moves the child with it.
    parent->SetPosition({1000.0f, 0.0f});
    child->SetParentObject(parent);
    EXPECT_EQ(scene->Pick(Matrix3::Identity(), mouse, true), nullptr);
    EXPECT_EQ(scene->Pick(Matrix3::Identity(), {1110.0f, 110.0f}, true), child);
}

} // namespace
} // namespace QOR
