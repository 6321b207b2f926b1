#include "Foundation/Config/CVars.h"
#include "Foundation/Math/TransformStack.h"
#include "Foundation/Renderer/RendererTestSupport.h"
#include "Foundation/Serialization/Serializer.h"
#include "GameText/TextTestSupport.h"
#include "Graphics/GraphicRecordText.h"
#include "Graphics/AnimationList.h"
#include "Graphics/GraphicsContext.h"
#include "Objects/Object.h"
#include "Objects/Scene.h"
#include "Resources/ImageResource.h"
#include "Resources/ResourceManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace QOR {
namespace {

using Priority = ResourceLoadRequestType;

// An animation of `frames` frames of 4 x 4 units, each showing `image` (none when empty).
Animation MakeAnimation(const char* name, int frames, float speed, int onEnd, const char* image = "")
{
    Animation animation;
    animation.Name = Symbol::Intern(name);
    animation.AnimationSpeed = speed;
    animation.OnEnd = onEnd;
    animation.Frames.resize(size_t(frames));
    for (Frame& frame : animation.Frames) {
        frame.Size = Point{4.0f, 4.0f};
        frame.SourceImageFile = image;
    }
    return animation;
}

// The index of the frame on show, or -1.
int ShownFrame(Animation& animation)
{
    const Frame* frame = animation.GetCurrentFrame();
    std::vector<Frame>* frames = animation.GetFrames();
    return frame != nullptr && frames != nullptr ? int(frame - frames->data()) : -1;
}

using GraphicsTest::Read;
using GraphicsTest::Saved;

// An object registered under `path` whose own path comes out as `path` (its scene is made too).
Object* PlacedObject(const std::string& path)
{
    const size_t slash = path.rfind('/');
    auto* scene = static_cast<Scene*>(Scriptable::GetOrCreate(path.substr(0, slash + 1).c_str()));
    // A top scene's path is its name and a slash: the name carries the leading one.
    scene->SetName(path.substr(0, slash));
    auto* object = static_cast<Object*>(Scriptable::GetOrCreate(path.c_str()));
    object->SetName(path.substr(slash + 1));
    object->SetParentScene(scene);
    return object;
}

// Deletes a placed object and its scene.
void Unplace(Object* object)
{
    if (object == nullptr)
        return;
    Scene* scene = object->GetParentScene();
    delete object;
    delete scene;
}

std::unique_ptr<AnimationList> ReadList(const std::string& text)
{
    std::unique_ptr<Graphic> graphic = Read(text);
    auto* list = dynamic_cast<AnimationList*>(graphic.get());
    if (list == nullptr)
        return nullptr;
    graphic.release();
    return std::unique_ptr<AnimationList>(list);
}

class AnimationPlay : public ::testing::Test {
protected:
    Object owner;
    GraphicsTest::RecordReports reports;
};

TEST_F(AnimationPlay, EndRules)
{
    // Ten frames at 20 frames per second, 0.6 s: the progress reaches 12 and the animation ends.
    struct Case {
        const char* name;
        int onEnd;
        float progress;
        bool started;
        bool reversed;
        int shown;
        // The next update, by 0.05 s:
        int nextFlags;
        float nextProgress;
        int nextShown;
    } cases[] = {
        {"Loop wraps", OnEndAnim::Loop, 2.0f, true, false, 2, Graphic::kChanged, 3.0f, 3},
        {"Stop holds the last frame", OnEndAnim::Stop, 9.0f, false, false, 9, 0, 9.0f, 9},
        {"BackToStart shows the first", OnEndAnim::BackToStart, 0.0f, false, false, 0, 0, 0.0f, 0},
        {"Reverse wraps and runs backwards", OnEndAnim::Reverse, 2.0f, true, true, 7, Graphic::kChanged, 3.0f, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnimationList list;
        list.AddAnimation(MakeAnimation("run", 10, 20.0f, c.onEnd));
        ASSERT_TRUE(list.SetCurrentAnimation("run"));
        Animation& run = *list.GetCurrentAnimation();
        EXPECT_EQ(list.Update(owner, 0.6), Graphic::kChanged | Graphic::kEnded);
        EXPECT_TRUE(run.AnimationEnded);
        EXPECT_EQ(run.AnimationProgress, c.progress);
        EXPECT_EQ(run.Started, c.started);
        EXPECT_EQ(run.Reversed, c.reversed);
        EXPECT_EQ(ShownFrame(run), c.shown);
        // The end is reported once.
        EXPECT_EQ(list.Update(owner, 0.05), c.nextFlags);
        EXPECT_EQ(run.AnimationProgress, c.nextProgress);
        EXPECT_EQ(ShownFrame(run), c.nextShown);
    }
}

TEST_F(AnimationPlay, AdvancesAtItsSpeedUntilTheEnd)
{
    AnimationList list;
    list.AddAnimation(MakeAnimation("walk", 8, 4.0f, OnEndAnim::Loop));
    list.SetCurrentAnimationIndex(0);
    Animation& walk = *list.GetCurrentAnimation();
    const int expected[] = {1, 2, 3, 4, 5, 6, 7, 0, 1};
    for (int shown : expected) {
        const int flags = list.Update(owner, 0.25);
        EXPECT_EQ(ShownFrame(walk), shown);
        EXPECT_EQ(flags, shown == 0 ? Graphic::kChanged | Graphic::kEnded : Graphic::kChanged);
    }
    // A stopped animation stays where it is and changes nothing.
    walk.Started = false;
    EXPECT_EQ(list.Update(owner, 10.0), 0);
    EXPECT_EQ(ShownFrame(walk), 1);
    // No current animation: nothing happens.
    list.SetCurrentAnimationIndex(-1);
    EXPECT_EQ(list.Update(owner, 1.0), 0);
}

TEST_F(AnimationPlay, NextAndPreviousAnimationMoveTheSelectionAround)
{
    AnimationList list;
    list.AddAnimation(MakeAnimation("first", 3, 10.0f, OnEndAnim::GoToPrevAnimation));
    list.AddAnimation(MakeAnimation("middle", 3, 10.0f, OnEndAnim::Loop));
    list.AddAnimation(MakeAnimation("last", 3, 10.0f, OnEndAnim::GoToNextAnimation));
    list.SetCurrentAnimation("last");
    EXPECT_EQ(list.Update(owner, 0.3), Graphic::kChanged | Graphic::kEnded);
    EXPECT_EQ(list.GetCurrentAnimationIndex(), 0);
    // The ended animation keeps its progress at its frame count...
    EXPECT_EQ(list.GetAnimation(2)->AnimationProgress, 3.0f);
    EXPECT_EQ(list.Update(owner, 0.3), Graphic::kChanged | Graphic::kEnded);
    EXPECT_EQ(list.GetCurrentAnimationIndex(), 2);
    // ...so, selected again, it ends at its next update and passes the selection on.
    list.SetCurrentAnimation("last");
    list.Update(owner, 0.0);
    EXPECT_EQ(list.GetCurrentAnimationIndex(), 0);
}

TEST_F(AnimationPlay, OneFrameNeverEnds)
{
    AnimationList list;
    list.AddAnimation(MakeAnimation("still", 1, 100.0f, OnEndAnim::Stop));
    list.SetCurrentAnimationIndex(0);
    Animation& still = *list.GetCurrentAnimation();
    still.AnimationProgress = 5.0f;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(list.Update(owner, 1.0), 0);
    EXPECT_EQ(still.AnimationProgress, 0.0f);
    EXPECT_FALSE(still.AnimationEnded);
    EXPECT_TRUE(still.Started);
}

TEST_F(AnimationPlay, AnyProgressShowsAFrameOfTheAnimation)
{
    // A negative speed runs the frames backwards; progress from files and scripts may be anything.
    AnimationList list;
    list.AddAnimation(MakeAnimation("spin", 4, -10.0f, OnEndAnim::Loop));
    list.SetCurrentAnimationIndex(0);
    Animation& spin = *list.GetCurrentAnimation();
    EXPECT_EQ(list.Update(owner, 0.15), Graphic::kChanged);
    EXPECT_EQ(spin.AnimationProgress, -1.5f);
    EXPECT_EQ(ShownFrame(spin), 2);
    EXPECT_FALSE(spin.AnimationEnded);
    struct Case {
        float progress;
        int shown;
    } cases[] = {
        {-0.25f, 3},
        {-4.0f, 0},
        {0.0f, 0},
        {-0.0f, 0},
        {2.0f, 2},
        {3.99f, 3},
        {4.0f, 0},
        {4.5f, 0},
        {1e10f, 0},
        {-1e30f, 0},
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {std::numeric_limits<float>::infinity(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.progress);
        spin.AnimationProgress = c.progress;
        EXPECT_EQ(ShownFrame(spin), c.shown);
    }
    spin.Reversed = true;
    spin.AnimationProgress = -0.25f;
    EXPECT_EQ(ShownFrame(spin), 0);
    spin.AnimationProgress = 1.5f;
    EXPECT_EQ(ShownFrame(spin), 2);
}

TEST_F(AnimationPlay, FrameNumbersAndSelectionsAreChecked)
{
    AnimationList list;
    list.AddAnimation(MakeAnimation("a", 3, 1.0f, OnEndAnim::Loop));
    list.AddAnimation(MakeAnimation("b", 2, 1.0f, OnEndAnim::Loop));
    Animation& a = *list.GetAnimation(0);
    EXPECT_EQ(a.GetFrame(0), &a.Frames[0]);
    EXPECT_EQ(a.GetFrame(2), &a.Frames[2]);
    EXPECT_EQ(a.GetFrame(3), nullptr);
    EXPECT_EQ(a.GetFrame(-1), nullptr);

    EXPECT_EQ(list.GetCurrentAnimation(), nullptr);
    EXPECT_FALSE(list.SetCurrentAnimationIndex(2));
    EXPECT_FALSE(list.SetCurrentAnimationIndex(-2));
    EXPECT_EQ(list.GetCurrentAnimationIndex(), -1);
    EXPECT_TRUE(list.SetCurrentAnimation("b"));
    EXPECT_FALSE(list.SetCurrentAnimation("c"));
    EXPECT_TRUE(reports.Saw("No animation named `c`"));
    EXPECT_EQ(list.GetCurrentAnimationIndex(), 1);

    // Names match by symbol or by text.
    char name[] = {'b', '\0'};
    EXPECT_EQ(list.FindAnimation(name), list.GetAnimation(1));
    EXPECT_EQ(list.FindAnimation(Symbol::Intern("a")), list.GetAnimation(0));
    EXPECT_EQ(list.FindAnimation("B"), nullptr);
    EXPECT_EQ(list.FindAnimation(nullptr), nullptr);
}

TEST_F(AnimationPlay, SavedSelectionOutsideTheListBecomesNone)
{
    const char* texts[] = {
        "<graphic type=\"AnimationList\"><Animations><elements count=\"1\"><e><Animation><Name>a</></></></>"
        "</><CurrentAnimation>1</></>",
        "<graphic type=\"AnimationList\"><CurrentAnimation>0</></>",
        "<graphic type=\"AnimationList\"><CurrentAnimation>-7</></>",
        "<graphic type=\"AnimationList\"><CurrentAnimation>99999999999999</></>",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        reports.Clear();
        std::unique_ptr<AnimationList> list = ReadList(text);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->GetCurrentAnimationIndex(), -1);
        EXPECT_TRUE(reports.Saw("none is current now"));
        EXPECT_EQ(list->Update(owner, 1.0), 0);
    }
}

// --- saved records ---------------------------------------------------------------------------------

const char kSavedList[] =
    "<graphic type=\"AnimationList\"><Picking>2</><Animations><elements count=\"1\"><e><Animation>"
    "<Name><![CDATA[idle]]></><Started>true</><AnimationProgress>0</><AnimationSpeed>10</>"
    "<Frames><elements count=\"1\"><e><Frame><Size>4;4</><SourceImageFile><![CDATA[frames/spot.png]]></>"
    "<Transformation><Translation>10;20</><Rotation>0</><Scale>1;1</><Pivot>0;0</></></></></></>"
    "<ExternalFrames><![CDATA[]]></><OnEnd>0</><AnimationEnded>false</></></></></><CurrentAnimation>0</></>";

TEST(AnimationListRecord, WritesEveryFieldInOrder)
{
    AnimationList list;
    Animation idle = MakeAnimation("idle", 1, 10.0f, OnEndAnim::Loop, "frames/spot.png");
    idle.Frames[0].Transformation.Translation = Point{10.0f, 20.0f};
    list.AddAnimation(std::move(idle));
    list.SetCurrentAnimationIndex(0);
    EXPECT_EQ(Saved(list), kSavedList);

    AnimationList empty;
    EXPECT_EQ(Saved(empty), "<graphic type=\"AnimationList\"><Picking>2</><Animations></><CurrentAnimation>-1</></>");
}

TEST(AnimationListRecord, ReadsBackByteForByte)
{
    // Every field away from its default, an external animation and a frame placed every way.
    Object* other = PlacedObject("/AnimRecords/other");
    AnimationList list;
    list.Picking = PickingType::ObjectAndFrames;
    Animation walk = MakeAnimation("walk", 2, 12.5f, OnEndAnim::BackToStart, "frames/a.png");
    walk.Started = false;
    walk.AnimationProgress = 1.5f;
    walk.AnimationEnded = true;
    walk.Frames[1].SourceImageFile = "frames/b c.png";
    walk.Frames[1].Size = Point{3.25f, 7.0f};
    walk.Frames[1].Transformation = Transformation{{1.0f, -2.0f}, 0.5f, {2.0f, 0.25f}, {3.0f, 4.0f}};
    list.AddAnimation(std::move(walk));
    Animation copy = MakeAnimation("copy", 0, 3.0f, OnEndAnim::GoToNextAnimation);
    copy.SetExternalFrames(other, "walk");
    list.AddAnimation(std::move(copy));
    list.SetCurrentAnimationIndex(1);

    const std::string saved = Saved(list);
    std::unique_ptr<AnimationList> read = ReadList(saved);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(Saved(*read), saved);
    EXPECT_EQ(read->Picking, PickingType::ObjectAndFrames);
    EXPECT_EQ(read->GetCurrentAnimationIndex(), 1);
    const Animation& copyRead = *read->GetAnimation(1);
    EXPECT_EQ(copyRead.ExternalFrames.object, other);
    EXPECT_STREQ(copyRead.ExternalFrames.elementType.c_str(), "Animation");
    EXPECT_EQ(read->GetAnimation(0)->Frames[1].Transformation, list.GetAnimation(0)->Frames[1].Transformation);
    Unplace(other);
}

TEST(AnimationListRecord, FieldTypeNamesAreTheFormats)
{
    // With the type check on, a record whose fields carry the saved type names reads without a word;
    // one wrong name is reported.
    GraphicsTest::RecordReports reports;
    cvCheckDeserializationType.Set(true);
    const std::string typed =
        "<graphic type=\"AnimationList\"><Picking type=\"int\">2</>"
        "<Animations type=\"eastl::vector&lt;Animation&gt;\"><elements count=\"1\"><e><Animation>"
        "<Name type=\"Symbol\">idle</><Started type=\"bool\">true</><AnimationProgress type=\"float\">0</>"
        "<AnimationSpeed type=\"float\">10</><Frames type=\"eastl::vector&lt;Frames&gt;\"><elements count=\"1\">"
        "<e><Frame><Size type=\"Point\">4;4</><SourceImageFile type=\"Symbol\">a.png</></></></></>"
        "<ExternalFrames type=\"GUDPointer&lt; eastl::vector&lt;Frame&gt; &gt;\"></><OnEnd type=\"int\">1</>"
        "<AnimationEnded type=\"bool\">false</></></></></><CurrentAnimation type=\"int\">0</></>";
    std::unique_ptr<AnimationList> list = ReadList(typed);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(reports.Count(), 0u);
    EXPECT_EQ(list->GetAnimation(0)->OnEnd, OnEndAnim::Stop);
    std::string wrong = typed;
    wrong.replace(wrong.find("eastl::vector&lt;Frames&gt;"), 27, "eastl::vector&lt;Frame&gt;");
    ReadList(wrong);
    EXPECT_TRUE(reports.Saw("for field `Frames`"));
    cvCheckDeserializationType.Set(cvCheckDeserializationType.GetDefault());
}

// --- pictures: drawing, picking, loading -----------------------------------------------------------

// A 4 x 4 picture: columns 0 and 1 transparent, (2, 0) at exactly the picking threshold, (3, 0) one
// above it, the rest opaque.
uint8_t SpotAlpha(int x, int y)
{
    if (x < 2)
        return 0;
    if (y == 0)
        return x == 2 ? 8 : 9;
    return 255;
}

class AnimationPictures : public RendererTest::RendererGL {
protected:
    void SetUp() override
    {
        Open(64, 64);
        InitTransformStack();
        root = GraphicsTest::TestFolder(std::string("anim-") +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(root / "frames");
        std::vector<uint8_t> spot;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                spot.insert(spot.end(), {200, 100, 50, SpotAlpha(x, y)});
        ASSERT_TRUE(RendererTest::WritePng(root / "frames/spot.png", 4, 4, 4, spot));
        ASSERT_TRUE(RendererTest::WritePng(root / "frames/other.png", 2, 2, 4, std::vector<uint8_t>(16, 255)));
        manager = std::make_unique<ResourceManager>();
        manager->SetDataRoot(root.string() + "/");
        context = std::make_unique<GraphicsContextScope>(GraphicsContext{manager.get(), nullptr});
    }
    void TearDown() override
    {
        context.reset();
        manager.reset();
        RendererGL::TearDown();
        InitTransformStack();
    }

    // What a draw recorded, from a fresh frame with `outer` as the current transform.
    struct Recorded {
        std::vector<Vertex> vertices;
        std::vector<RenderCommand> commands;
    };
    Recorded Record(const Matrix3& outer, const std::function<void()>& draw)
    {
        renderer->BeginFrame();
        InitTransformStack();
        SetCurrentTransform(outer);
        draw();
        return Recorded{renderer->Commands().Vertices(), renderer->Commands().Commands()};
    }

    // A list showing the spot picture at (10, 20) inside its owner.
    std::unique_ptr<AnimationList> SpotList()
    {
        auto list = std::make_unique<AnimationList>();
        Animation idle = MakeAnimation("idle", 1, 0.0f, OnEndAnim::Loop, "frames/spot.png");
        idle.Frames[0].Transformation.Translation = Point{10.0f, 20.0f};
        list->AddAnimation(std::move(idle));
        list->SetCurrentAnimationIndex(0);
        list->LoadGraphics(Priority::Synchronous);
        return list;
    }

    std::filesystem::path root;
    std::unique_ptr<ResourceManager> manager;
    std::unique_ptr<GraphicsContextScope> context;
    GraphicsTest::RecordReports reports;
};

TEST_F(AnimationPictures, PixelHitTests)
{
    std::unique_ptr<AnimationList> list = SpotList();
    ASSERT_TRUE(list->IsLoaded());
    Frame& frame = list->GetAnimation(0)->Frames[0];
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    // The owner stands at (100, 0); points are given in the frame's picture pixels.
    const Matrix3 owner = Matrix3::Translation(100.0f, 0.0f);
    struct Case {
        const char* name;
        Point pixel;
        bool framesHit;    // Picking Frames: rectangle and pixels
        bool rectangleHit; // Picking ObjectAndFrames: rectangle only
    } cases[] = {
        {"opaque", {2.5f, 1.5f}, true, true},
        {"transparent", {0.5f, 1.5f}, false, true},
        {"alpha equal to the threshold", {2.5f, 0.5f}, false, true},
        {"alpha one above the threshold", {3.5f, 0.5f}, true, true},
        {"right edge", {4.0f, 1.5f}, false, false},
        {"bottom edge", {2.5f, 4.0f}, false, false},
        {"left of the frame", {-0.1f, 1.5f}, false, false},
        {"not a number", {kNaN, 1.5f}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Point point{110.0f + c.pixel.x, 20.0f + c.pixel.y};
        list->Picking = PickingType::Frames;
        EXPECT_EQ(list->HitTest(owner, DrawingModifications{}, point), c.framesHit);
        list->Picking = PickingType::ObjectAndFrames;
        EXPECT_EQ(list->HitTest(owner, DrawingModifications{}, point), c.rectangleHit);
    }
    list->Picking = PickingType::Frames;

    // A frame drawn twice as large is picked over twice the area.
    frame.Transformation.Scale = Point{2.0f, 2.0f};
    EXPECT_TRUE(list->HitTest(owner, DrawingModifications{}, Point{115.0f, 23.0f}));
    EXPECT_FALSE(list->HitTest(owner, DrawingModifications{}, Point{113.0f, 23.0f}));
    EXPECT_FALSE(list->HitTest(owner, DrawingModifications{}, Point{118.0f, 23.0f}));
    frame.Transformation.Scale = Point{1.0f, 1.0f};

    // The clip (owner space) and the scroll count as they do when the picture is drawn.
    DrawingModifications clipped;
    clipped.Clip = true;
    clipped.ClipBounds = Rect{0.0f, 0.0f, 12.0f, 100.0f};
    EXPECT_FALSE(list->HitTest(owner, clipped, Point{112.5f, 21.5f}));
    clipped.ClipBounds.right = 13.0f;
    EXPECT_TRUE(list->HitTest(owner, clipped, Point{112.5f, 21.5f}));
    DrawingModifications scrolled;
    scrolled.UVOffset = Point{2.0f, 0.0f};
    EXPECT_TRUE(list->HitTest(owner, scrolled, Point{110.5f, 21.5f}));
    EXPECT_FALSE(list->HitTest(owner, scrolled, Point{112.5f, 21.5f}));
    EXPECT_EQ(frame.GetAlphaAt(owner, scrolled, Point{110.5f, 21.5f}), 255);

    // A frame scaled to nothing covers nothing.
    frame.Transformation.Scale = Point{0.0f, 0.0f};
    EXPECT_FALSE(list->HitTest(owner, DrawingModifications{}, Point{110.0f, 20.0f}));
    EXPECT_EQ(frame.GetAlphaAt(owner, DrawingModifications{}, Point{110.0f, 20.0f}), 0);
    // Nor does a list without a current animation.
    list->SetCurrentAnimationIndex(-1);
    EXPECT_FALSE(list->HitTest(owner, DrawingModifications{}, Point{112.5f, 21.5f}));
}

TEST_F(AnimationPictures, DrawsTheCurrentFrameThroughTheCommandList)
{
    auto list = std::make_unique<AnimationList>();
    Animation pair = MakeAnimation("pair", 2, 0.0f, OnEndAnim::Loop, "frames/spot.png");
    pair.Frames[0].Transformation.Translation = Point{10.0f, 20.0f};
    pair.Frames[1].SourceImageFile = "frames/other.png";
    pair.Frames[1].Size = Point{2.0f, 2.0f};
    pair.Frames[1].Transformation.Scale = Point{3.0f, 3.0f};
    list->AddAnimation(std::move(pair));
    list->LoadGraphics(Priority::Synchronous);
    Texture* spot = list->GetAnimation(0)->Frames[0].AcquireImage()->GetTexture();
    Texture* other = list->GetAnimation(0)->Frames[1].AcquireImage()->GetTexture();
    ASSERT_NE(spot, nullptr);
    ASSERT_NE(other, nullptr);

    // Nothing is current yet.
    renderer->BeginFrame();
    const size_t emptyFrameCommands = renderer->Commands().Commands().size();
    list->Draw(DrawingModifications{}, 1.0f, Color::White(), kBlendAlpha);
    EXPECT_EQ(renderer->Commands().Commands().size(), emptyFrameCommands);

    list->SetCurrentAnimationIndex(0);
    const auto lastBound = [&] {
        Texture* bound = nullptr;
        for (const RenderCommand& command : renderer->Commands().Commands())
            if (command.type == kCommandBindTexture)
                bound = command.TextureArgument();
        return bound;
    };
    PushTransform(Matrix3::Translation(100.0f, 0.0f));
    list->Draw(DrawingModifications{}, 0.5f, Color::White(), kBlendAlpha);
    const std::vector<Vertex>& vertices = renderer->Commands().Vertices();
    ASSERT_EQ(vertices.size(), 4u);
    EXPECT_EQ(lastBound(), spot);
    EXPECT_EQ((Point{vertices[0].x, vertices[0].y}), (Point{110.0f, 20.0f}));
    EXPECT_EQ((Point{vertices[2].x, vertices[2].y}), (Point{114.0f, 24.0f}));
    EXPECT_FLOAT_EQ(vertices[0].a, 0.5f);

    list->GetAnimation(0)->AnimationProgress = 1.0f;
    list->Draw(DrawingModifications{}, 1.0f, Color::White(), kBlendAlpha);
    ASSERT_EQ(vertices.size(), 8u);
    EXPECT_EQ(lastBound(), other);
    EXPECT_EQ((Point{vertices[6].x, vertices[6].y}), (Point{106.0f, 6.0f}));

    // Invisible: nothing recorded.
    list->Draw(DrawingModifications{}, 0.0f, Color::White(), kBlendAlpha);
    EXPECT_EQ(vertices.size(), 8u);
    PopTransform();
    EXPECT_EQ(TransformStackDepth(), 0u);
}

// A draw keeps the matrix it pushed for the frame; each change below comes after a draw that filled
// that cache, and the next draw's corners must be, bit for bit, those of the frame's placement
// composed afresh under the transform it is drawn under.
TEST_F(AnimationPictures, EveryChangeOfTheFramePlacementIsSeenByTheNextDraw)
{
    auto list = std::make_unique<AnimationList>();
    Animation pair = MakeAnimation("pair", 2, 0.0f, OnEndAnim::Loop, "frames/spot.png");
    pair.Frames[0].Transformation.Translation = Point{10.0f, 20.0f};
    pair.Frames[1].Transformation.Translation = Point{10.0f, 20.0f};
    pair.Frames[1].Transformation.Rotation = 0.5f;
    list->AddAnimation(std::move(pair));
    list->SetCurrentAnimationIndex(0);
    list->LoadGraphics(Priority::Synchronous);
    Animation& animation = *list->GetAnimation(0);
    ASSERT_NE(animation.Frames[0].AcquireImage()->GetTexture(), nullptr);

    Matrix3 outer = Matrix3::Translation(100.0f, 0.0f);
    const auto sameBits = [](float a, float b) { return std::memcmp(&a, &b, sizeof(float)) == 0; };
    const auto check = [&](const std::string& what) {
        renderer->BeginFrame();
        InitTransformStack();
        SetCurrentTransform(outer);
        list->Draw(DrawingModifications{}, 1.0f, Color::White(), kBlendAlpha);
        EXPECT_EQ(TransformStackDepth(), 0u) << what;
        const Matrix3 afresh = animation.GetCurrentFrame()->Transformation.GetMatrix() * outer;
        const Point corners[4] = {afresh.TransformPoint({0.0f, 0.0f}), afresh.TransformPoint({4.0f, 0.0f}),
            afresh.TransformPoint({4.0f, 4.0f}), afresh.TransformPoint({0.0f, 4.0f})};
        const std::vector<Vertex>& vertices = renderer->Commands().Vertices();
        ASSERT_EQ(vertices.size(), 4u) << what;
        for (int i = 0; i < 4; ++i) {
            EXPECT_TRUE(sameBits(vertices[size_t(i)].x, corners[i].x) && sameBits(vertices[size_t(i)].y, corners[i].y))
                << what << ": corner " << i << " drawn at " << vertices[size_t(i)].x << ";" << vertices[size_t(i)].y
                << ", afresh " << corners[i].x << ";" << corners[i].y;
        }
    };
    struct Change {
        const char* name;
        std::function<void()> apply;
    };
    const Change changes[] = {
        {"nothing changes", [] {}},
        {"the frame moves", [&] { animation.Frames[0].Transformation.Translation = Point{12.0f, 18.0f}; }},
        {"the frame scales", [&] { animation.Frames[0].Transformation.Scale = Point{2.0f, 0.5f}; }},
        {"the frame turns about its pivot",
            [&] {
                animation.Frames[0].Transformation.Pivot = Point{2.0f, 2.0f};
                animation.Frames[0].Transformation.Rotation = 1.0f;
            }},
        {"the next frame, placed otherwise", [&] { animation.AnimationProgress = 1.0f; }},
        {"the first frame again", [&] { animation.AnimationProgress = 0.0f; }},
        {"drawn somewhere else", [&] { outer = Matrix3::Translation(-30.0f, 45.0f); }},
        {"drawn turned and scaled", [&] { outer = Matrix3::Rotation(0.25f) * Matrix3::Scale(1.5f, 1.5f); }},
        {"the frame without turn, drawn mirrored with minus zeros",
            [&] {
                animation.Frames[0].Transformation = QOR::Transformation{};
                outer = Matrix3(1.0f, -0.0f, 0.0f, -0.0f, -1.0f, 0.0f, 5.0f, -0.0f, 1.0f);
            }},
        {"the same with plain zeros", [&] { outer = Matrix3(1.0f, 0.0f, 0.0f, 0.0f, -1.0f, 0.0f, 5.0f, 0.0f, 1.0f); }},
        {"a placement that is not a number",
            [&] { animation.Frames[0].Transformation.Rotation = std::numeric_limits<float>::quiet_NaN(); }},
        {"a number again", [&] { animation.Frames[0].Transformation.Rotation = 0.0f; }},
    };
    check("first");
    for (const Change& change : changes) {
        check(std::string("before ") + change.name);
        change.apply();
        check(change.name);
        check(std::string(change.name) + ", again");
    }
}

// A frame draws as its picture drawn under the frame's placement pushed on the drawing transform,
// bit for bit and command for command, whatever the drawing modifications: the frames that skip the
// push must not draw otherwise than those that need it.
TEST_F(AnimationPictures, DrawsAsItsPictureUnderThePushedPlacement)
{
    auto list = SpotList();
    Frame& frame = list->GetAnimation(0)->Frames[0];
    Resource::Image* picture = frame.AcquireImage();
    ASSERT_NE(picture, nullptr);
    ASSERT_NE(picture->GetTexture(), nullptr);

    DrawingModifications plain;
    DrawingModifications scrolled;
    scrolled.UVOffset = Point{1.5f, -0.5f};
    DrawingModifications clipped;
    clipped.Clip = true;
    clipped.ClipBounds = Rect{11.0f, 19.0f, 13.0f, 30.0f};
    QOR::Transformation moved;
    moved.Translation = Point{10.0f, 20.0f};
    QOR::Transformation turned = moved;
    turned.Pivot = Point{2.0f, 2.0f};
    turned.Rotation = 0.7f;
    turned.Scale = Point{1.5f, 0.75f};
    QOR::Transformation flat = moved;
    flat.Scale = Point{0.0f, 1.0f};
    struct Case {
        const char* name;
        const DrawingModifications& mods;
        QOR::Transformation placement;
        bool drawsSomething;
    };
    const Case cases[] = {
        {"plain, moved", plain, moved, true},
        {"plain, turned and scaled", plain, turned, true},
        {"plain, scaled to nothing", plain, flat, false},
        {"scrolled, moved", scrolled, moved, true},
        {"scrolled, turned and scaled", scrolled, turned, true},
        {"clipped, moved", clipped, moved, true},
        {"clipped, scaled to nothing", clipped, flat, false},
    };
    const Matrix3 outer = Matrix3::Rotation(0.25f) * Matrix3::Translation(30.0f, -5.0f);
    const auto record = [&](const std::function<void()>& draw) {
        return Record(outer, [&] {
            draw();
            EXPECT_EQ(TransformStackDepth(), 0u);
            EXPECT_EQ(std::memcmp(&CurrentTransform(), &outer, sizeof(Matrix3)), 0);
        });
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        frame.Transformation = c.placement;
        const Recorded drawn = record([&] { list->Draw(c.mods, 0.75f, Color::White(), kBlendAlpha); });
        const Recorded pushed = record([&] {
            PushTransform(c.placement.GetMatrix());
            picture->Draw(c.placement, c.mods, 0.75f, Color::White(), kBlendAlpha);
            PopTransform();
        });
        EXPECT_EQ(drawn.vertices.empty(), !c.drawsSomething);
        ASSERT_EQ(drawn.vertices.size(), pushed.vertices.size());
        if (!drawn.vertices.empty()) {
            EXPECT_EQ(
                std::memcmp(drawn.vertices.data(), pushed.vertices.data(), drawn.vertices.size() * sizeof(Vertex)), 0);
        }
        ASSERT_EQ(drawn.commands.size(), pushed.commands.size());
        for (size_t i = 0; i < drawn.commands.size(); ++i) {
            EXPECT_EQ(drawn.commands[i].type, pushed.commands[i].type) << "command " << i;
            EXPECT_EQ(drawn.commands[i].argument, pushed.commands[i].argument) << "command " << i;
            EXPECT_EQ(drawn.commands[i].second, pushed.commands[i].second) << "command " << i;
        }
    }
}

// A frame drawn whole reaches the renderer without a push of its placement, through the matrix it
// keeps and the picture's quad written out. Each change of the picture below (its texture's sizes,
// its loading, another picture) and of the drawing comes after a draw; the next draw must record,
// command for command and bit for bit, the picture's quad made afresh under the frame's placement.
TEST_F(AnimationPictures, EveryChangeOfThePictureIsSeenByTheNextDraw)
{
    // Another picture of the spot's size: a quad made for one fits the other.
    ASSERT_TRUE(RendererTest::WritePng(root / "frames/twin.png", 4, 4, 4, std::vector<uint8_t>(64, 128)));
    auto list = std::make_unique<AnimationList>();
    Animation pair = MakeAnimation("pair", 2, 0.0f, OnEndAnim::Loop, "frames/spot.png");
    pair.Frames[1].SourceImageFile = "frames/other.png";
    pair.Frames[0].Transformation.Translation = Point{10.0f, 20.0f};
    pair.Frames[1].Transformation.Translation = Point{10.0f, 20.0f};
    list->AddAnimation(std::move(pair));
    list->SetCurrentAnimationIndex(0);
    list->LoadGraphics(Priority::Synchronous);
    Animation& animation = *list->GetAnimation(0);
    Frame& first = animation.Frames[0];
    // Held here, so that the frame letting go of a picture does not free it.
    const ResourceRef own = first.image;
    const ResourceRef smaller = manager->GetImage("frames/other.png");
    ResourceRef twin = manager->GetImage("frames/twin.png");
    twin->Request(Priority::Synchronous);
    renderer->ProcessTextureCommands();
    ASSERT_NE(first.AcquireImage()->GetTexture(), nullptr);
    ASSERT_NE(twin.As<Resource::Image>()->GetTexture(), nullptr);

    Matrix3 outer = Matrix3::Translation(100.0f, 0.0f);
    float alpha = 1.0f;
    Color color = Color::White();
    int blend = kBlendAlpha;
    const auto record = [&](const std::function<void()>& draw) { return Record(outer, draw); };
    const auto check = [&](const std::string& what, bool draws) {
        SCOPED_TRACE(what);
        const Recorded drawn = record([&] { list->Draw(DrawingModifications{}, alpha, color, blend); });
        Frame* frame = animation.GetCurrentFrame();
        ASSERT_NE(frame, nullptr);
        Resource::Image* picture = frame->AcquireImage();
        // The whole picture's quad under the frame's placement, corner by corner, as any source
        // rectangle is drawn; a frame scaled to nothing shows nothing.
        const Recorded afresh = record([&] {
            Texture* texture = picture != nullptr ? picture->GetTexture() : nullptr;
            const QOR::Transformation& placement = frame->Transformation;
            if (texture == nullptr || placement.Scale.x == 0.0f || placement.Scale.y == 0.0f)
                return;
            const Matrix3 placed = placement.GetMatrix() * outer;
            const Point size{texture->fullWidth, texture->fullHeight};
            const Point corners[4] = {placed.TransformPoint({0.0f, 0.0f}), placed.TransformPoint({size.x, 0.0f}),
                placed.TransformPoint(size), placed.TransformPoint({0.0f, size.y})};
            Resource::Image::DrawQuad(texture, corners, Point{}, size, alpha, color, blend);
        });
        EXPECT_EQ(drawn.vertices.size(), draws ? 4u : 0u);
        ASSERT_EQ(drawn.vertices.size(), afresh.vertices.size());
        if (!drawn.vertices.empty()) {
            EXPECT_EQ(
                std::memcmp(drawn.vertices.data(), afresh.vertices.data(), drawn.vertices.size() * sizeof(Vertex)), 0)
                << "first corner drawn at " << drawn.vertices[0].x << ";" << drawn.vertices[0].y << " uv "
                << drawn.vertices[2].u << ";" << drawn.vertices[2].v << ", afresh " << afresh.vertices[0].x << ";"
                << afresh.vertices[0].y << " uv " << afresh.vertices[2].u << ";" << afresh.vertices[2].v;
        }
        ASSERT_EQ(drawn.commands.size(), afresh.commands.size());
        for (size_t i = 0; i < drawn.commands.size(); ++i) {
            EXPECT_EQ(drawn.commands[i].type, afresh.commands[i].type) << "command " << i;
            EXPECT_EQ(drawn.commands[i].argument, afresh.commands[i].argument) << "command " << i;
            EXPECT_EQ(drawn.commands[i].second, afresh.commands[i].second) << "command " << i;
        }
    };
    // The spot's texture as it is now (a reload makes another).
    const auto spot = [&] { return first.AcquireImage()->GetTexture(); };
    const Texture original = *spot();
    const auto restoreSizes = [&] {
        Texture* texture = spot();
        texture->width = original.width;
        texture->height = original.height;
        texture->glWidth = original.glWidth;
        texture->glHeight = original.glHeight;
        texture->fullWidth = original.fullWidth;
        texture->fullHeight = original.fullHeight;
    };
    struct Change {
        const char* name;
        std::function<void()> apply;
        bool draws = true;
    };
    const Change changes[] = {
        {"nothing changes", [] {}},
        // The sizes of a texture asked for off the render thread arrive when it is made.
        {"the full size given anew",
            [&] {
                spot()->fullWidth = 8.0f;
                spot()->fullHeight = 6.0f;
            }},
        {"the stored size given anew", [&] { spot()->width = 2.0f; }},
        {"a larger GL texture",
            [&] {
                spot()->glWidth = 8.0f;
                spot()->glHeight = 16.0f;
            }},
        {"a full size that is not a number", [&] { spot()->fullWidth = std::numeric_limits<float>::quiet_NaN(); }},
        {"no full size", [&] { spot()->fullWidth = 0.0f; }, false},
        {"the sizes as loaded", restoreSizes},
        {"drawn fainter, tinted and added",
            [&] {
                alpha = 0.5f;
                color = Color{1.0f, 0.5f, 0.25f, 0.75f};
                blend = kBlendAdditive;
            }},
        {"drawn plainly again",
            [&] {
                alpha = 1.0f;
                color = Color::White();
                blend = kBlendAlpha;
            }},
        {"the picture unloaded", [&] { list->UnloadGraphics(); }, false},
        {"the picture loaded again", [&] { list->LoadGraphics(Priority::Synchronous); }},
        {"the frame shows a picture of the same size", [&] { first.image = twin; }},
        {"the frame shows a smaller picture", [&] { first.image = smaller; }},
        {"the frame shows its own picture", [&] { first.image = own; }},
        {"the next frame, with the smaller picture", [&] { animation.AnimationProgress = 1.0f; }},
        {"the first frame again", [&] { animation.AnimationProgress = 0.0f; }},
        {"drawn somewhere else", [&] { outer = Matrix3::Translation(-30.0f, 45.0f); }},
        {"drawn turned and scaled", [&] { outer = Matrix3::Rotation(0.25f) * Matrix3::Scale(1.5f, 1.5f); }},
        {"the frame moves", [&] { first.Transformation.Translation = Point{12.0f, 18.0f}; }},
        {"the frame scaled to nothing", [&] { first.Transformation.Scale = Point{0.0f, 1.0f}; }, false},
        {"the frame scaled up", [&] { first.Transformation.Scale = Point{2.0f, 2.0f}; }},
    };
    check("first", true);
    bool drew = true;
    for (const Change& change : changes) {
        check(std::string("before ") + change.name, drew);
        change.apply();
        check(change.name, change.draws);
        check(std::string(change.name) + ", again", change.draws);
        drew = change.draws;
    }
}

TEST_F(AnimationPictures, LoadsAndUnloadsItsPictures)
{
    AnimationList first;
    first.AddAnimation(MakeAnimation("a", 3, 0.0f, OnEndAnim::Loop, "frames/spot.png"));
    first.GetAnimation(0)->Frames[2].SourceImageFile = "frames/other.png";
    first.GetAnimation(0)->Frames[2].Size = Point{2.0f, 2.0f};
    AnimationList second;
    second.AddAnimation(MakeAnimation("b", 1, 0.0f, OnEndAnim::Loop, "frames/spot.png"));

    // 4 bytes a unit for each frame whose picture is not there yet.
    EXPECT_EQ(first.BytesToLoad(), 4u * 4u * 4u * 2u + 2u * 2u * 4u);
    EXPECT_FALSE(first.IsLoaded());
    first.LoadGraphics(Priority::Normal);
    EXPECT_FALSE(first.IsLoaded());
    manager->ResumeLoader();
    ASSERT_TRUE(manager->WaitForQueue());
    renderer->ProcessTextureCommands();
    EXPECT_TRUE(first.IsLoaded());
    EXPECT_EQ(first.BytesToLoad(), 0u);
    second.LoadGraphics(Priority::Synchronous);
    EXPECT_TRUE(second.IsLoaded());

    // Unloading one list frees the pictures it shares with the other.
    first.UnloadGraphics();
    EXPECT_FALSE(second.IsLoaded());
    EXPECT_FALSE(first.IsLoaded());
    // A list that never asked for its pictures does not unload them.
    second.LoadGraphics(Priority::Synchronous);
    AnimationList third;
    third.AddAnimation(MakeAnimation("c", 1, 0.0f, OnEndAnim::Loop, "frames/spot.png"));
    third.UnloadGraphics();
    EXPECT_TRUE(second.IsLoaded());
}

TEST_F(AnimationPictures, FramesWithoutPicturesWaitForNothing)
{
    // External frames load with the animation that owns them; frames without a file have none.
    Object* source = static_cast<Object*>(Scriptable::GetOrCreate("/AnimLoad/source"));
    AnimationList list;
    list.AddAnimation(Animation{});
    list.GetAnimation(0)->SetExternalFrames(source, "walk");
    list.AddAnimation(MakeAnimation("blank", 2, 0.0f, OnEndAnim::Loop));
    EXPECT_TRUE(list.IsLoaded());
    EXPECT_EQ(list.BytesToLoad(), 0u);
    delete source;
}

TEST_F(AnimationPictures, MissingPictureIsReportedAndShowsNothing)
{
    AnimationList list;
    list.AddAnimation(MakeAnimation("gone", 1, 0.0f, OnEndAnim::Loop, "frames/missing.png"));
    list.SetCurrentAnimationIndex(0);
    list.LoadGraphics(Priority::Synchronous);
    EXPECT_TRUE(reports.Saw("Could not load image {" + (root / "frames/missing.png").string() + "}"));
    EXPECT_FALSE(list.IsLoaded());
    renderer->BeginFrame();
    list.Draw(DrawingModifications{}, 1.0f, Color::White(), kBlendAlpha);
    EXPECT_TRUE(renderer->Commands().Vertices().empty());
    list.Picking = PickingType::Frames;
    EXPECT_FALSE(list.HitTest(Matrix3{}, DrawingModifications{}, Point{1.0f, 1.0f}));
}

// --- external frames ---------------------------------------------------------------------------------

class ExternalFrames : public ::testing::Test {
protected:
    void SetUp() override
    {
        source = PlacedObject("/AnimExternal/source");
        scene = source->GetParentScene();
        auto list = std::make_unique<AnimationList>();
        list->AddAnimation(MakeAnimation("walk", 3, 1.0f, OnEndAnim::Loop));
        source->SetGraphic(GraphicTypes::AnimationList, std::move(list));
        viewer.AddAnimation(Animation{});
        viewer.GetAnimation(0)->SetExternalFrames(source, "walk");
        viewer.GetAnimation(0)->AnimationSpeed = 1.0f;
        viewer.SetCurrentAnimationIndex(0);
    }
    void TearDown() override
    {
        delete source;
        delete scene;
    }

    AnimationList& SourceList() { return *static_cast<AnimationList*>(source->GetGraphic(GraphicTypes::AnimationList)); }
    std::vector<Frame>& SourceFrames() { return SourceList().FindAnimation("walk")->Frames; }
    Animation& Copy() { return *viewer.GetAnimation(0); }

    Object* source = nullptr;
    Scene* scene = nullptr;
    AnimationList viewer;
    Object owner;
    GraphicsTest::RecordReports reports;
};

TEST_F(ExternalFrames, PlaysTheFramesOfAnotherObjectsAnimation)
{
    EXPECT_EQ(Copy().GetFrameCount(), 3u);
    EXPECT_EQ(Copy().GetCurrentFrame(), &SourceFrames()[0]);
    viewer.Update(owner, 1.0);
    EXPECT_EQ(Copy().GetCurrentFrame(), &SourceFrames()[1]);
    // Its own frames are not those.
    Copy().SetInternalFrames();
    EXPECT_EQ(Copy().GetCurrentFrame(), nullptr);
    EXPECT_EQ(reports.Count(), 0u);
}

TEST_F(ExternalFrames, FollowTheirAnimationWhenItsListChanges)
{
    ASSERT_EQ(Copy().GetCurrentFrame(), &SourceFrames()[0]);
    // The source's animations move to new storage when it grows...
    for (int i = 0; i < 20; ++i)
        SourceList().AddAnimation(MakeAnimation("extra", 1, 0.0f, OnEndAnim::Loop));
    EXPECT_EQ(Copy().GetCurrentFrame(), &SourceFrames()[0]);
    // ...and are new records when the list is read again or replaced.
    const std::string saved = Saved(SourceList());
    Serializer in;
    ASSERT_TRUE(in.BeginReadText(saved));
    SourceList().Load(in);
    in.End();
    EXPECT_EQ(Copy().GetCurrentFrame(), &SourceFrames()[0]);
    source->SetGraphic(GraphicTypes::AnimationList, ReadList(saved));
    EXPECT_EQ(Copy().GetCurrentFrame(), &SourceFrames()[0]);
    EXPECT_EQ(reports.Count(), 0u);
}

TEST_F(ExternalFrames, MissingFramesAreReportedWithoutFollowingAnything)
{
    // An animation of that name no longer exists.
    source->SetGraphic(GraphicTypes::AnimationList, std::make_unique<AnimationList>());
    EXPECT_EQ(Copy().GetCurrentFrame(), nullptr);
    EXPECT_TRUE(reports.Saw("No animation called `walk` in this object"));
    EXPECT_TRUE(reports.Saw("GUDPointer is null (/AnimExternal/source Animation walk)"));
    EXPECT_EQ(viewer.Update(owner, 1.0), 0);
    // No animation list at all.
    source->SetGraphic(GraphicTypes::AnimationList, nullptr);
    reports.Clear();
    EXPECT_EQ(Copy().GetFrames(), nullptr);
    EXPECT_EQ(reports.Errors(), 1u);
    // The object itself is gone: reported without its path, and the animation lets it go.
    delete source;
    source = nullptr;
    reports.Clear();
    EXPECT_EQ(Copy().GetFrames(), nullptr);
    EXPECT_TRUE(reports.Saw("GUDPointer is null ( Animation walk)"));
    EXPECT_EQ(Copy().ExternalFrames.object, nullptr);
    EXPECT_EQ(Saved(viewer).find("AnimExternal"), std::string::npos);
}

TEST_F(ExternalFrames, ReadFromTheirTextForm)
{
    const std::string text =
        "<graphic type=\"AnimationList\"><Animations><elements count=\"1\"><e><Animation><Name>copy</>"
        "<ExternalFrames><![CDATA[Animation:/AnimExternal/source?walk]]></></></></></><CurrentAnimation>0</></>";
    std::unique_ptr<AnimationList> list = ReadList(text);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetAnimation(0)->ExternalFrames.object, source);
    EXPECT_EQ(list->GetAnimation(0)->GetCurrentFrame(), &SourceFrames()[0]);
}

} // namespace
} // namespace QOR
