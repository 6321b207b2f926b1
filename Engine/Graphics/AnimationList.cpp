#include "Graphics/AnimationList.h"

#include "Foundation/Config/CVars.h"
#include "Foundation/Lifetime/Typeable.h"
#include "Foundation/Math/SameBits.h"
#include "Foundation/Math/TransformStack.h"
#include "Foundation/Report/Report.h"
#include "Foundation/Serialization/Serializer.h"
#include "Graphics/GraphicOwner.h"
#include "Graphics/GraphicsContext.h"
#include "Resources/ImageResource.h"
#include "Resources/ResourceManager.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace QOR {
namespace {

bool SameName(Symbol stored, const char* name)
{
    return stored.c_str() == name || std::strcmp(stored.c_str(), name) == 0;
}

// The frame's placement followed by the drawing transform, inverted: design units to frame units.
bool FrameFromDesign(const Frame& frame, const Matrix3& transform, Matrix3& inverse)
{
    // A frame scaled to nothing covers no point; the plain inverse would hand back the matrix itself
    // and map the point somewhere arbitrary.
    return (frame.Transformation.GetMatrix() * transform).TryInverse(inverse);
}

// The element lookup of GUDPointer: the animation of that name in the object's animation list.
bool FindAnimationOf(Scriptable* object, Symbol name, void** animation, void** frames)
{
    *animation = nullptr;
    *frames = nullptr;
    // The pointer's object is not owned by it and may be gone.
    const ObjectPaths& paths = TheObjectPaths();
    if (object == nullptr || !paths.IsLive(object))
        return false;
    // Only an object owns graphics: a scene gives none.
    auto* owner = dynamic_cast<GraphicOwner*>(paths.EntryOf(object));
    AnimationList* list =
        owner != nullptr ? dynamic_cast<AnimationList*>(owner->GraphicInSlot(GraphicTypes::AnimationList)) : nullptr;
    if (list == nullptr)
        return false;
    if (Animation* found = list->FindAnimation(name.c_str())) {
        *animation = found;
        *frames = &found->Frames;
    }
    return true;
}

uint32_t CurrentElementGeneration(const Scriptable*)
{
    return Graphic::ElementGeneration();
}

void WriteAnimationItem(Serializer& out, const Animation& animation)
{
    out.WriteRaw("<Animation>");
    animation.Save(out);
    out.WriteRaw("</>");
}

void WriteFrameItem(Serializer& out, const Frame& frame)
{
    out.WriteRaw("<Frame>");
    frame.Save(out);
    out.WriteRaw("</>");
}

bool ReadBoolField(Deserializer& in, const char* name, bool& out)
{
    if (!in.BeginField(name, "bool"))
        return false;
    out = in.ReadBool();
    in.EndField();
    return true;
}

bool ReadFloatField(Deserializer& in, const char* name, float& out)
{
    if (!in.BeginField(name, "float"))
        return false;
    out = static_cast<float>(in.ReadDouble());
    in.EndField();
    return true;
}

} // namespace

// --- Frame -------------------------------------------------------------------------------------------

Resource::Image* Frame::AcquireImageFirst()
{
    if (!SourceImageFile.empty()) {
        if (ResourceManager* manager = CurrentGraphicsContext().resources)
            image = manager->GetImage(SourceImageFile);
    }
    return image.As<Resource::Image>();
}

uint8_t Frame::GetAlphaAt(const Matrix3& transform, const DrawingModifications& mods, Point point)
{
    Matrix3 inverse;
    if (!FrameFromDesign(*this, transform, inverse))
        return 0;
    const Point inFrame = inverse.TransformPoint(point);
    Resource::Image* picture = AcquireImage();
    if (picture == nullptr)
        return 0;
    // The clip rectangle is in the owner's space; it reaches the frame's units through the frame's
    // placement without its rotation, as the clipped drawing places it.
    const Matrix3 placement = Matrix3::ScaleAbout(Transformation.Pivot, Transformation.Scale.x,
                                  Transformation.Scale.y) *
        Matrix3::Translation(Transformation.Translation);
    Matrix3 frameFromOwner;
    if (!placement.TryInverse(frameFromOwner))
        return 0;
    const Point size = picture->GetPixelSize();
    const Point pixel =
        DrawingModifications::MapToImagePixel(mods, int(size.x), int(size.y), inFrame, frameFromOwner);
    if (pixel.x < 0.0f || pixel.y < 0.0f)
        return 0;
    return picture->GetAlpha(pixel);
}

void Frame::Save(Serializer& out) const
{
    out.WriteField("Size", Size);
    out.WriteField("SourceImageFile", SourceImageFile);
    Transformation.Write(out);
}

void Frame::Load(Deserializer& in)
{
    in.ReadPointField("Size", Size);
    if (in.BeginField("SourceImageFile", "Symbol")) {
        SourceImageFile = in.ReadText();
        in.EndField();
    }
    if (in.BeginElement("Transformation", "Transformation")) {
        Transformation.Read(in);
        in.EndElement();
    }
}

// --- Animation ---------------------------------------------------------------------------------------

std::vector<Frame>* Animation::GetExternalFrames()
{
    if (auto* frames = ExternalFrames.ResolveAs<std::vector<Frame>>())
        return frames;
    // The report names the object by its path, which a dead object no longer has: the pointer lets
    // go of it first, and the animation plays its own frames from then on.
    if (!TheObjectPaths().IsLive(ExternalFrames.object))
        ExternalFrames.object = nullptr;
    ExternalFrames.ReportNull();
    return nullptr;
}

size_t Animation::GetFrameCount()
{
    const std::vector<Frame>* frames = GetFrames();
    return frames != nullptr ? frames->size() : 0;
}

Frame* Animation::GetFrame(int index)
{
    std::vector<Frame>* frames = GetFrames();
    if (frames == nullptr || index < 0 || size_t(index) >= frames->size())
        return nullptr;
    return &(*frames)[size_t(index)];
}

Frame* Animation::GetCurrentFrameWrapped()
{
    std::vector<Frame>* frames = GetFrames();
    if (frames == nullptr || frames->empty())
        return nullptr;
    const double count = double(frames->size());
    // The whole part taken as an unsigned number would be undefined for a negative or huge progress:
    // it is wrapped in floating point instead, which gives the same frame for every progress in the
    // unsigned range and keeps a backwards-running animation cycling through its frames.
    double progress = AnimationProgress;
    size_t index = 0;
    if (progress >= 0.0 && progress < count) {
        // Where updates keep it: the whole part is already inside the frames, and wrapping it would
        // give it back unchanged.
        index = size_t(progress);
    } else {
        if (!std::isfinite(progress))
            progress = 0.0;
        double wrapped = std::fmod(std::floor(progress), count);
        if (wrapped < 0.0)
            wrapped += count;
        index = size_t(wrapped);
    }
    if (index >= frames->size())
        index = 0;
    if (Reversed)
        index = frames->size() - index - 1;
    return &(*frames)[index];
}

int Animation::UpdateFully(double timeStep)
{
    if (!Started)
        return 0;
    const size_t count = GetFrameCount();
    if (count == 0)
        return 0;
    if (count == 1) {
        AnimationProgress = 0.0f;
        return 0;
    }
    AnimationEnded = false;
    AnimationProgress = Advanced(timeStep);
    const double frames = double(count);
    if (double(AnimationProgress) < frames)
        return 1;
    AnimationEnded = true;
    switch (OnEnd) {
    case OnEndAnim::Loop:
        AnimationProgress = float(std::fmod(double(AnimationProgress), frames));
        break;
    case OnEndAnim::Stop:
        AnimationProgress = float(frames - 1.0);
        Started = false;
        break;
    case OnEndAnim::BackToStart:
        AnimationProgress = 0.0f;
        Started = false;
        break;
    case OnEndAnim::Reverse:
        AnimationProgress = float(std::fmod(double(AnimationProgress), frames));
        Reversed = !Reversed;
        break;
    default:
        // GoToNextAnimation and GoToPrevAnimation move the list's selection; the progress stays.
        break;
    }
    return 1;
}

void Animation::KeepComposed(const Frame& frame, const Matrix3& outer, uint64_t outerSerial)
{
    // Compared bit for bit, so that the matrix pushed is the one composing afresh would give.
    DrawCache& cache = drawCache_;
    const bool sameSerial = outerSerial != 0 && outerSerial == cache.outerSerial;
    const bool sameOuter = sameSerial || SameBits(cache.outer, outer);
    // Written only when it changes: the kept matrices' lines stay clean while an object stands still.
    if (!sameSerial)
        cache.outerSerial = outerSerial;
    if (!cache.valid || !SameBits(cache.placement, frame.Transformation) || !sameOuter) {
        cache.placement = frame.Transformation;
        cache.outer = outer;
        // As PushTransform composes it.
        cache.composed = frame.Transformation.GetMatrix() * outer;
        cache.scaled = frame.Transformation.Scale.x != 0.0f && frame.Transformation.Scale.y != 0.0f;
        cache.valid = true;
    }
}

void Animation::DrawModified(Resource::Image& picture, const Frame& frame, const DrawingModifications& mods,
    float alpha, const Color& color, int blendMode)
{
    PushComposedTransform(drawCache_.composed);
    picture.Draw(frame.Transformation, mods, alpha, color, blendMode);
    PopTransform();
}

void Animation::Draw(const DrawingModifications& mods, float alpha, const Color& color, int blendMode)
{
    DrawNow(CurrentTransform(), 0, mods, alpha, color, blendMode);
}

bool Animation::HitTest(const Matrix3& transform, const DrawingModifications& mods, Point point, bool pixelExact)
{
    Frame* frame = GetCurrentFrame();
    if (frame == nullptr)
        return false;
    Matrix3 inverse;
    if (!FrameFromDesign(*frame, transform, inverse))
        return false;
    const Point p = inverse.TransformPoint(point);
    // Written so that a point that is not a number is outside.
    if (!(p.x >= 0.0f && p.y >= 0.0f && p.x < frame->Size.x && p.y < frame->Size.y))
        return false;
    if (!pixelExact)
        return true;
    return frame->GetAlphaAt(transform, mods, point) > cvPixelPickingAlphaThreshold.Get();
}

void Animation::RequestFrames(ResourceLoadRequestType priority)
{
    for (Frame& frame : Frames) {
        if (Resource::Image* picture = frame.AcquireImage())
            picture->Request(priority);
    }
}

void Animation::UnloadFrames()
{
    for (Frame& frame : Frames) {
        if (Resource::Image* picture = frame.AcquireImage())
            picture->Unload();
    }
}

bool Animation::AreFramesLoaded()
{
    for (Frame& frame : Frames) {
        // A frame without a picture to load (no file name, no resource manager) waits for nothing.
        if (frame.SourceImageFile.empty() || !CurrentGraphicsContext().resources)
            continue;
        Resource::Image* picture = frame.AcquireImage();
        if (picture == nullptr || !picture->IsReady())
            return false;
    }
    return true;
}

uint32_t Animation::BytesToLoad()
{
    uint32_t total = 0;
    for (Frame& frame : Frames) {
        Resource::Image* picture = frame.AcquireImage();
        if (picture == nullptr || picture->IsReady())
            continue;
        const float bytes = frame.Size.x * frame.Size.y * 4.0f + float(total);
        // A negative or enormous size from a file must not reach the unsigned conversion.
        if (bytes >= float(std::numeric_limits<uint32_t>::max()))
            total = std::numeric_limits<uint32_t>::max();
        else if (bytes > 0.0f)
            total = uint32_t(bytes);
    }
    return total;
}

void Animation::SetExternalFrames(Scriptable* object, const char* name)
{
    ExternalFrames = GUDPointer();
    ExternalFrames.object = object;
    ExternalFrames.elementName = Symbol::Intern(name);
    ExternalFrames.elementType = Symbol::Intern("Animation");
}

void Animation::Save(Serializer& out) const
{
    out.WriteField("Name", Name.c_str());
    out.WriteField("Started", Started);
    out.WriteField("AnimationProgress", AnimationProgress);
    out.WriteField("AnimationSpeed", AnimationSpeed);
    out.BeginFieldWrite("Frames");
    out.WriteList(Frames, WriteFrameItem);
    out.EndFieldWrite();
    out.BeginFieldWrite("ExternalFrames");
    // A pointer whose object has gone is written empty rather than followed for its path.
    if (ExternalFrames.object != nullptr && !TheObjectPaths().IsLive(ExternalFrames.object))
        out.WriteValue(GUDPointer());
    else
        out.WriteValue(ExternalFrames);
    out.EndFieldWrite();
    out.WriteField("OnEnd", OnEnd);
    out.WriteField("AnimationEnded", AnimationEnded);
}

void Animation::Load(Deserializer& in)
{
    ExternalFrames = GUDPointer();
    if (in.BeginField("Name", "Symbol")) {
        Name = Symbol::Intern(in.ReadText());
        in.EndField();
    }
    ReadBoolField(in, "Started", Started);
    ReadFloatField(in, "AnimationProgress", AnimationProgress);
    ReadFloatField(in, "AnimationSpeed", AnimationSpeed);
    if (in.BeginField("Frames", "eastl::vector<Frames>")) {
        in.ReadList(Frames, [](Deserializer& item, Frame& frame) { frame.Load(item); });
        in.EndField();
    }
    if (in.BeginField("ExternalFrames", "GUDPointer< eastl::vector<Frame> >")) {
        ExternalFrames.Parse(in.ReadText());
        in.EndField();
    }
    if (in.BeginField("OnEnd", "int")) {
        OnEnd = Graphic::ParseSavedInt(in.ReadText());
        in.EndField();
    }
    ReadBoolField(in, "AnimationEnded", AnimationEnded);
}

// --- AnimationList -----------------------------------------------------------------------------------

AnimationList::AnimationList() : Graphic(AnimationListKind{})
{
    InstallElementLookups();
    ElementsChanged();
    // A list made where another one was must not pass for it.
    SelectionChanged();
}

AnimationList::~AnimationList()
{
    ElementsChanged();
    SelectionChanged();
}

void AnimationList::InstallElementLookups()
{
    const GUDPointerLookups& installed = GetGUDPointerLookups();
    if (installed.findAnimation == &FindAnimationOf && installed.elementGeneration == &CurrentElementGeneration)
        return;
    GUDPointerLookups lookups = installed;
    lookups.findAnimation = &FindAnimationOf;
    lookups.elementGeneration = &CurrentElementGeneration;
    SetGUDPointerLookups(lookups);
}

void AnimationList::ForgetOutsideAnimation()
{
    ReportWarning("Current animation %i is outside the %u animations of the list; none is current now",
        currentAnimation_, unsigned(animations_.size()));
    currentAnimation_ = -1;
    SelectionChanged();
}

int AnimationList::Update(GraphicOwner&, double timeStep)
{
    return UpdateKnown(GetCurrentAnimation(), timeStep);
}

int AnimationList::UpdateUnusual(double timeStep)
{
    CheckCurrentAnimation();
    return currentAnimation_ < 0 ? 0 : UpdateKnown(&animations_[size_t(currentAnimation_)], timeStep);
}

int AnimationList::AfterEnd(Animation& animation, bool hadEnded, int result)
{
    const int count = int(animations_.size());
    if (animation.OnEnd == OnEndAnim::GoToNextAnimation) {
        currentAnimation_ = (currentAnimation_ + 1) % count;
        SelectionChanged();
    } else if (animation.OnEnd == OnEndAnim::GoToPrevAnimation) {
        currentAnimation_ = (currentAnimation_ + count - 1) % count;
        SelectionChanged();
    }
    if (!hadEnded && animation.GetFrameCount() >= 2)
        result |= kEnded;
    return result;
}

void AnimationList::Draw(const DrawingModifications& mods, float alpha, const Color& color, int blendMode)
{
    DrawKnown(GetCurrentAnimation(), CurrentTransform(), 0, mods, alpha, color, blendMode);
}

void AnimationList::LoadGraphics(ResourceLoadRequestType priority)
{
    if (!allLoaded_) {
        for (Animation& animation : animations_)
            animation.RequestFrames(priority);
    }
    loadRequested_ = true;
}

void AnimationList::UnloadGraphics()
{
    if (loadRequested_) {
        for (Animation& animation : animations_)
            animation.UnloadFrames();
    }
    loadRequested_ = false;
    allLoaded_ = false;
}

bool AnimationList::IsLoaded()
{
    allLoaded_ = false;
    for (Animation& animation : animations_) {
        if (!animation.AreFramesLoaded())
            return false;
    }
    allLoaded_ = true;
    return true;
}

uint32_t AnimationList::BytesToLoad()
{
    uint64_t total = 0;
    for (Animation& animation : animations_)
        total += animation.BytesToLoad();
    return total > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max() : uint32_t(total);
}

bool AnimationList::HitTest(const Matrix3& transform, const DrawingModifications& mods, Point point)
{
    Animation* animation = GetCurrentAnimation();
    return animation != nullptr && animation->HitTest(transform, mods, point, Picking == PickingType::Frames);
}

bool AnimationList::IsCurrentAnimationOver() const
{
    if (currentAnimation_ < 0 || size_t(currentAnimation_) >= animations_.size())
        return true;
    return animations_[size_t(currentAnimation_)].AnimationEnded;
}

Animation* AnimationList::FindAnimation(const char* name)
{
    if (name == nullptr)
        name = "";
    for (Animation& animation : animations_) {
        if (SameName(animation.Name, name))
            return &animation;
    }
    return nullptr;
}

bool AnimationList::SetCurrentAnimation(const char* name)
{
    if (name == nullptr)
        name = "";
    for (size_t i = 0; i < animations_.size(); ++i) {
        if (SameName(animations_[i].Name, name)) {
            currentAnimation_ = int(i);
            SelectionChanged();
            return true;
        }
    }
    ReportWarning("No animation named `%s`", name);
    return false;
}

bool AnimationList::SetCurrentAnimationIndex(int index)
{
    if (index < -1 || (index >= 0 && size_t(index) >= animations_.size())) {
        ReportWarning("Current animation %i is outside the %u animations of the list; the selection stays", index,
            unsigned(animations_.size()));
        return false;
    }
    currentAnimation_ = index;
    SelectionChanged();
    return true;
}

Animation& AnimationList::AddAnimation(Animation animation)
{
    animations_.push_back(std::move(animation));
    ElementsChanged();
    SelectionChanged();
    return animations_.back();
}

void AnimationList::Save(Serializer& out) const
{
    Graphic::Save(out);
    out.BeginFieldWrite("Animations");
    out.WriteList(animations_, WriteAnimationItem);
    out.EndFieldWrite();
    out.WriteField("CurrentAnimation", currentAnimation_);
}

void AnimationList::Load(Deserializer& in)
{
    Graphic::Load(in);
    if (in.BeginField("Animations", "eastl::vector<Animation>")) {
        in.ReadList(animations_, [](Deserializer& item, Animation& animation) { animation.Load(item); });
        in.EndField();
    }
    if (in.BeginField("CurrentAnimation", "int")) {
        currentAnimation_ = ParseSavedInt(in.ReadText());
        in.EndField();
    }
    // Other objects may have pointed into the animations read over.
    ElementsChanged();
    SelectionChanged();
    CheckCurrentAnimation();
}

} // namespace QOR
