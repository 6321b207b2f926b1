// A scene keeps what its pick needs of each object in a table between picks. Each change below is
// made after picks have filled that table; the picks after it must answer, over a grid of points,
// what testing the objects one by one answers: the same object, and the same local mouse point
// kept in every object tested (and none kept in the others).
#include "Effects/Interpolator.h"
#include "Effects/OwnerValues.h"
#include "Foundation/Serialization/Serializer.h"
#include "Objects/Object.h"
#include "Objects/Scene.h"
#include "ObjectTestParts.h"
#include "ScriptTestState.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace QOR {
namespace {

constexpr Point kUntested{-12345.0f, -12345.0f};

bool SameBits(Point a, Point b)
{
    return std::memcmp(&a, &b, sizeof(Point)) == 0;
}

// The pick of the objects one at a time through their own hit tests, windows included: what the
// scene's pick answered before it kept a table.
Object* PickOneByOne(Scene& scene, const Matrix3& matrix, Point point, int depth = 0)
{
    Matrix3 inverse;
    if (depth >= 8 || !matrix.TryInverse(inverse))
        return nullptr;
    const Point local = inverse.TransformPoint(point);
    const Point size = scene.GetSize();
    const bool inside = local.x >= 0.0f && local.x < size.x && local.y >= 0.0f && local.y < size.y;
    const auto& objects = scene.GetObjects();
    for (size_t i = objects.size(); i-- > 0;) {
        Object* object = objects[i].get();
        if (!inside && !object->GetNoSceneClip())
            continue;
        if (!object->IsShownNow() || (object->IsFading() && !(object->GetDestFade() > 0.0f)))
            continue;
        if (const Object* parent = object->GetParentObject(); parent && !parent->IsPickable())
            continue;
        if (Scene* window = object->GetWindowedScene(); window && !object->IsLocked()) {
            const Point shown = window->GetSize();
            if (!window->IsActive() || shown.x == 0.0f || shown.y == 0.0f)
                continue;
            Matrix3 windowMatrix = object->GetTransformation().GetMatrix() * matrix;
            const Point own = object->GetSize();
            if (own.x != shown.x || own.y != shown.y)
                windowMatrix = Matrix3::Scale(own.x / shown.x, own.y / shown.y) * windowMatrix;
            if (Object* hit = PickOneByOne(*window, windowMatrix, point, depth + 1))
                return hit;
            continue;
        }
        if (object->GetPickingType() != PickingType::None && object->IsInside(matrix, true, point.x, point.y))
            return object;
    }
    return nullptr;
}

// A graphic that keeps the graphic's own hit test, which hits nothing, as labels, videos and
// particle systems do.
class UnhittableGraphic : public Graphic {
public:
    int Update(GraphicOwner&, double) override { return 0; }
    void Draw(const DrawingModifications&, float, const Color&, int) override {}
    bool CanBeHit() const override { return false; }
    const char* GetTypeName() const override { return "Unhittable"; }
};

// A graphic hit in its own local square from (90, 10) to (110, 30), right of the objects' rectangles
// (a frame may reach beyond its object's size).
std::unique_ptr<Graphic> HittableGraphic()
{
    auto graphic = std::make_unique<ObjectsTest::JournalGraphic>("hit");
    graphic->hitTest = [](const Matrix3& transform, const DrawingModifications&, Point point) {
        Matrix3 inverse;
        if (!transform.TryInverse(inverse))
            return false;
        const Point local = inverse.TransformPoint(point);
        return local.x >= 90.0f && local.x < 110.0f && local.y >= 10.0f && local.y < 30.0f;
    };
    return graphic;
}

class PickTable : public ObjectsTest::ScriptTest {
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        scene = AddScene("Hall", {400.0f, 300.0f});
        // Overlapping rectangles, so that a change uncovers or covers others.
        for (int i = 0; i < 8; ++i) {
            Object* object = Add(scene, ("o" + std::to_string(i)).c_str());
            object->SetPosition({float(i * 45), float(30 + (i % 3) * 50)});
            object->SetSize({80.0f, 70.0f});
            objects.push_back(object);
        }
        // One standing out of the scene on the right.
        objects[7]->SetPosition({370.0f, 200.0f});
    }

    Scene* AddScene(const char* name, Point size)
    {
        auto owned = std::make_unique<Scene>();
        owned->SetName(name);
        owned->SetSize(size);
        owned->SetActive(true);
        return game.AddScene(std::move(owned));
    }
    Object* Add(Scene* to, const char* name)
    {
        auto object = std::make_unique<Object>();
        object->SetName(name);
        object->SetPickingType(PickingType::Object);
        return to->AddObject(std::move(object));
    }
    void ForgetLocalPoints()
    {
        for (const Scene* each : {scene, other})
            if (each)
                for (const auto& object : each->GetObjects())
                    object->SetLocalMousePos(kUntested);
    }
    std::vector<Point> LocalPoints() const
    {
        std::vector<Point> points;
        for (const Scene* each : {scene, other})
            if (each)
                for (const auto& object : each->GetObjects())
                    points.push_back(object->GetLocalMousePos());
        return points;
    }

    // Picks a grid of points over the scene and around it, each through the table and one by one.
    void CheckPicks(const std::string& what)
    {
        int mismatches = 0;
        for (float y = -45.0f; y < 360.0f && mismatches < 3; y += 15.0f) {
            for (float x = -45.0f; x < 460.0f && mismatches < 3; x += 15.0f) {
                ForgetLocalPoints();
                Object* hit = scene->Pick(pickMatrix, {x, y}, true);
                const std::vector<Point> kept = LocalPoints();
                ForgetLocalPoints();
                Object* expected = PickOneByOne(*scene, pickMatrix, {x, y});
                const std::vector<Point> expectedKept = LocalPoints();
                bool same = hit == expected && kept.size() == expectedKept.size();
                for (size_t i = 0; same && i < kept.size(); ++i)
                    same = SameBits(kept[i], expectedKept[i]);
                if (!same) {
                    ++mismatches;
                    ADD_FAILURE() << what << ": at " << x << ";" << y << " picked "
                                  << (hit ? hit->GetName() : std::string("nothing")) << ", one by one "
                                  << (expected ? expected->GetName() : std::string("nothing"))
                                  << (hit == expected ? " (the local points differ)" : "");
                }
            }
        }
    }

    // A pick at the point the last pick was made at, with nothing kept forgotten in between (a
    // resting mouse): the same object as one by one, and the same local point in every object the
    // objects' own tests keep one.
    void CheckRepeatedPick(const std::string& what, Point at)
    {
        Object* hit = scene->Pick(pickMatrix, at, true);
        const std::vector<Point> kept = LocalPoints();
        ForgetLocalPoints();
        Object* expected = PickOneByOne(*scene, pickMatrix, at);
        const std::vector<Point> expectedKept = LocalPoints();
        EXPECT_EQ(hit, expected) << what << " at " << at.x << ";" << at.y;
        ASSERT_EQ(kept.size(), expectedKept.size()) << what;
        for (size_t i = 0; i < kept.size(); ++i) {
            if (!SameBits(expectedKept[i], kUntested)) {
                EXPECT_TRUE(SameBits(kept[i], expectedKept[i])) << what << ": local point of object " << i;
            }
        }
    }

    Scene* scene = nullptr;
    Scene* other = nullptr;
    std::vector<Object*> objects;
    Matrix3 pickMatrix = Matrix3::Identity();
};

TEST_F(PickTable, EveryChangeOfWhatAPickReadsIsSeenByTheNextPick)
{
    Object* a = objects[2];
    Object* b = objects[5];
    Object* out = objects[7];
    other = AddScene("Closet", {100.0f, 100.0f});
    Add(other, "shelf")->SetSize({40.0f, 40.0f});
    std::unique_ptr<Object> released;
    struct Change {
        const char* name;
        std::function<void()> apply;
    };
    const Change changes[] = {
        {"nothing changes", [] {}},
        {"position", [&] { a->SetPosition({200.0f, 180.0f}); }},
        {"move by", [&] { a->MovePosition(-60.0f, 35.0f); }},
        {"absolute position", [&] { a->SetAbsolutePosition(20.0f, 200.0f); }},
        {"rotation", [&] { a->SetRotation(0.8f); }},
        {"scale", [&] { a->SetScale({2.0f, 0.5f}); }},
        {"pivot", [&] { a->SetPivot({40.0f, 35.0f}); }},
        {"size", [&] { b->SetSize({150.0f, 20.0f}); }},
        {"transformation written in place", [&] { b->MutableTransformation().Translation = {10.0f, 250.0f}; }},
        {"an effect moving its owner",
            [&] {
                auto effect = std::make_unique<Interpolator>();
                effect->Name = Symbol::Intern("slide");
                effect->WavableProperty = OwnerValue::X;
                effect->StartValue = 300.0;
                effect->EndValue = 0.0;
                effect->InTime = 1.0;
                b->AddEffect(std::move(effect))->Start();
                b->Update(0.25);
            }},
        {"the same effect's next step", [&] { b->Update(0.5); }},
        {"an effect scaling its owner", [&] { SetOwnerValue(*b, OwnerValue::ScaleY, OwnerValue::Count, 3.0); }},
        {"clip bounds, not clipping yet", [&] { a->SetClipBounds({0.0f, 0.0f, 20.0f, 20.0f}); }},
        {"clipped", [&] { a->SetClip(true); }},
        {"unclipped", [&] { a->SetClip(false); }},
        {"clipped in place", [&] { a->MutableDrawingModifications().Clip = true; }},
        {"unclipped in place", [&] { a->MutableDrawingModifications().Clip = false; }},
        {"not picked", [&] { a->SetPickingType(PickingType::None); }},
        {"picked by its frames (it has none)", [&] { a->SetPickingType(PickingType::Frames); }},
        {"picked by its shape again", [&] { a->SetPickingType(PickingType::Object); }},
        {"picked by its frames, with a graphic that cannot be hit",
            [&] {
                a->SetPickingType(PickingType::Frames);
                a->SetGraphic(GraphicTypes::Label, std::make_unique<UnhittableGraphic>());
            }},
        {"the unhittable one unturned, unscaled and moved clear of the others",
            [&] {
                a->SetRotation(0.0f);
                a->SetScale({1.0f, 1.0f});
                a->SetPivot({0.0f, 0.0f});
                a->SetPosition({200.0f, 220.0f});
            }},
        {"the unhittable one clipped", [&] { a->SetClip(true); }},
        {"the unhittable one unclipped", [&] { a->SetClip(false); }},
        {"a graphic that can be hit beside it",
            [&] { a->SetGraphic(GraphicTypes::AnimationList, HittableGraphic()); }},
        {"the graphic that can be hit taken away", [&] { a->SetGraphic(GraphicTypes::AnimationList, nullptr); }},
        {"picked by its shape and its unhittable frames", [&] { a->SetPickingType(PickingType::ObjectAndFrames); }},
        {"a graphic that can be hit in the shape's pick",
            [&] { a->SetGraphic(GraphicTypes::Video, HittableGraphic()); }},
        {"and taken away again", [&] { a->SetGraphic(GraphicTypes::Video, nullptr); }},
        {"the unhittable graphic taken away, picked by its frames",
            [&] {
                a->SetGraphic(GraphicTypes::Label, nullptr);
                a->SetPickingType(PickingType::Frames);
            }},
        {"picked by its shape again, keeping a graphic that can be hit",
            [&] {
                a->SetGraphic(GraphicTypes::AnimationList, HittableGraphic());
                a->SetPickingType(PickingType::Object);
            }},
        {"an unhittable one out of the scene, picked outside the scene's clip",
            [&] {
                out->SetPickingType(PickingType::Frames);
                out->SetGraphic(GraphicTypes::ParticlesList, std::make_unique<UnhittableGraphic>());
                out->SetNoSceneClip(true);
            }},
        {"the unhittable one clipped by the scene again", [&] { out->SetNoSceneClip(false); }},
        {"the one out of the scene picked by its shape again",
            [&] {
                out->SetGraphic(GraphicTypes::ParticlesList, nullptr);
                out->SetPickingType(PickingType::Object);
            }},
        {"an ellipse", [&] { a->SetShapeType(ObjectShape::Ellipse); }},
        {"a rectangle again", [&] { a->SetShapeType(ObjectShape::Rectangle); }},
        {"hidden", [&] { b->SetShown(false); }},
        {"shown", [&] { b->SetShown(true); }},
        {"fading out", [&] {
             b->Activate();
             b->Hide();
         }},
        {"shown while inactive, ending the fade-out's hide", [&] {
             b->Deactivate();
             b->Show();
         }},
        {"fading out again", [&] {
             b->Activate();
             b->Hide();
         }},
        {"shown during its fade-out", [&] { b->Show(); }},
        {"hidden again", [&] { b->Hide(); }},
        {"faded out", [&] {
             b->Update(1.0);
             b->Update(1.0);
         }},
        {"fading in", [&] { b->Show(); }},
        {"faded in", [&] {
             b->Update(1.0);
             b->Update(1.0);
         }},
        {"a parent object", [&] { a->SetParentObject(b); }},
        {"the parent object moves", [&] { b->SetPosition({150.0f, 20.0f}); }},
        {"the parent object hidden", [&] { b->SetShown(false); }},
        {"the parent object shown", [&] { b->SetShown(true); }},
        {"no parent object", [&] { a->SetParentObject(nullptr); }},
        {"picked outside the scene's clip", [&] { out->SetNoSceneClip(true); }},
        {"clipped by the scene again", [&] { out->SetNoSceneClip(false); }},
        {"docked to the right edge of the window",
            [&] {
                scene->SetSceneBoundsOnScreen({-30.0f, 0.0f, 430.0f, 300.0f});
                out->SetDocking(ObjectDocking::Right | ObjectDocking::Top);
                out->Update(0.0);
            }},
        {"the window (and so the letterbox) changes size",
            [&] {
                scene->SetSceneBoundsOnScreen({0.0f, -40.0f, 400.0f, 340.0f});
                out->Update(0.0);
            }},
        {"undocked and moved", [&] {
             out->SetDocking(ObjectDocking::None);
             out->SetPosition({100.0f, 100.0f});
         }},
        {"read from a record",
            [&] {
                Serializer in;
                ASSERT_TRUE(in.BeginReadText("<object name=\"o2\"><PickingType>1</><Size>60;90</>"
                                             "<Transformation><Translation>250;150</><Rotation>0</>"
                                             "<Scale>1;1</><Pivot>0;0</></></>"));
                a->Deserialize(in);
                in.End();
            }},
        {"the defaults (picked by frames, at the origin)", [&] { b->SetDefaults(); }},
        {"picked by its shape at a place of its own",
            [&] {
                b->SetPickingType(PickingType::Object);
                b->SetSize({70.0f, 70.0f});
                b->SetPosition({300.0f, 10.0f});
            }},
        {"a window onto another scene", [&] { ASSERT_TRUE(a->SetWindowedScene(other)); }},
        {"the window moves", [&] { a->SetPosition({150.0f, 40.0f}); }},
        {"no window", [&] { ASSERT_TRUE(a->SetWindowedScene(nullptr)); }},
        {"an object added on top", [&] { Add(scene, "top")->SetSize({400.0f, 40.0f}); }},
        {"an object taken away", [&] { released = scene->ReleaseObject(objects[4]); }},
        {"the object taken away destroyed", [&] { released.reset(); }},
        {"an object taken away and added on top again",
            [&] { scene->AddObject(scene->ReleaseObject(objects[0]))->SetPosition({0.0f, 0.0f}); }},
        {"an object destroyed and another made in its place",
            [&] {
                scene->ReleaseObject(objects[1]).reset();
                Add(scene, "new")->SetSize({50.0f, 300.0f});
            }},
        {"picked under another scene matrix",
            [&] { pickMatrix = Matrix3(0.8f, 0.0f, 0.0f, 0.0f, 0.8f, 0.0f, 40.0f, 12.0f, 1.0f); }},
        {"picked under the identity again", [&] { pickMatrix = Matrix3::Identity(); }},
    };
    CheckPicks("first");
    // Inside the first rectangles of `a` and `b`, where most changes have something to show.
    const Point resting[] = {{130.0f, 165.0f}, {250.0f, 110.0f}};
    for (const Change& change : changes) {
        CheckPicks(std::string("before ") + change.name);
        for (Point at : resting) {
            scene->Pick(pickMatrix, at, true);
            CheckRepeatedPick(std::string("resting before ") + change.name, at);
            ForgetLocalPoints();
            CheckRepeatedPick(std::string("resting after the local points were written, before ") + change.name, at);
            scene->Pick(pickMatrix, at, true);
        }
        change.apply();
        CheckRepeatedPick(std::string("resting after ") + change.name, resting[1]);
        CheckPicks(change.name);
        CheckPicks(std::string(change.name) + ", again");
    }
}

// Two scenes that show each other in windows: a pick of one passes through the other into the
// first again, under another matrix, while its outer pick is still going over its objects.
TEST_F(PickTable, AWindowOntoTheScenePickedInsideItsOwnPick)
{
    other = AddScene("Closet", {200.0f, 150.0f});
    Object* inCloset = Add(other, "shelf");
    inCloset->SetPosition({20.0f, 20.0f});
    inCloset->SetSize({60.0f, 60.0f});
    Object* backWindow = Add(other, "back");
    backWindow->SetSize({200.0f, 150.0f});
    backWindow->SetPosition({100.0f, 75.0f});
    ASSERT_TRUE(backWindow->SetWindowedScene(scene));
    Object* window = Add(scene, "window");
    window->SetPosition({150.0f, 100.0f});
    window->SetSize({200.0f, 150.0f});
    ASSERT_TRUE(window->SetWindowedScene(other));
    CheckPicks("windows onto each other");
    window->SetPosition({120.0f, 80.0f});
    objects[3]->SetPosition({0.0f, 200.0f});
    CheckPicks("after moves in the outer scene");
    inCloset->SetPosition({100.0f, 0.0f});
    CheckPicks("after a move in the window");
}

} // namespace
} // namespace QOR
