#pragma once

#include "Foundation/Math/SameBits.h"
#include "Foundation/Serialization/GUDPointer.h"
#include "Foundation/Text/Symbol.h"
#include "Graphics/Graphic.h"
#include "Resources/ImageResource.h"
#include "Resources/ResourceRef.h"
#include "Resources/Transformation.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace QOR {

// What an animation does when its progress reaches its frame count.
struct OnEndAnim {
    enum : int { Loop = 0, Stop = 1, BackToStart = 2, Reverse = 3, GoToNextAnimation = 4, GoToPrevAnimation = 5 };
};

// One picture of an animation: an image of the data root placed inside the owner.
struct Frame {
    // What a draw and a pick read comes first, together, so that a frame costs one cache line to
    // draw; the file name, read only to load, comes last.
    QOR::Transformation Transformation;
    // The frame covers (0, 0) to Size in its own units; that rectangle is what picking tests.
    Point Size;
    // Taken from the resource manager the first time the frame needs it.
    ResourceRef image;
    // Relative to the data root.
    std::string SourceImageFile;

    // The frame's image, taken from the current resource manager when the frame has none yet. Null
    // for a frame without an image file, without a resource manager, or whose path names a resource
    // of another kind.
    Resource::Image* AcquireImage() { return image ? image.As<Resource::Image>() : AcquireImageFirst(); }
    // The opacity (0-255) of the image under `point` (design units) for a frame drawn under
    // `transform` with the owner's drawing modifications; 0 outside the picture, outside the clip,
    // for a frame scaled to nothing and while the image is not ready.
    uint8_t GetAlphaAt(const Matrix3& transform, const DrawingModifications& mods, Point point);

    void Save(Serializer& out) const;
    void Load(Deserializer& in);

private:
    // AcquireImage for a frame that holds no image yet.
    Resource::Image* AcquireImageFirst();
};

// A named run of frames shown one after another at a speed, with a rule for its end.
//
// Its frames are its own, or those of an animation of another object (ExternalFrames): the other
// object's frames are reached through an element pointer that is checked against the graphics'
// element count on every use, never through a pointer kept across a change.
class Animation {
public:
    // What an update reads comes first and together (the external pointer's object is its first
    // field), so that an update touches one or two cache lines of the animation; the draw adds its
    // kept matrix at the end. The name, read by lookups only, sits between.
    std::vector<Frame> Frames;
    // Position in frames; the frame shown is its whole part, wrapped into the frame count.
    float AnimationProgress = 0.0f;
    // Frames per second.
    float AnimationSpeed = 0.0f;
    int OnEnd = OnEndAnim::Loop;
    // Advances only while started.
    bool Started = true;
    // Frames are taken from the end (flipped by the Reverse rule).
    bool Reversed = false;
    // Set when the last update reached the end.
    bool AnimationEnded = false;
    // When it names an object, the animation plays the frames of that object's animation of the
    // element name instead of its own.
    GUDPointer ExternalFrames;
    Symbol Name;

    // The frames it plays: its own, or the external ones. Null, after the fatal report "GUDPointer is
    // null (%s %s %s)", when the external ones cannot be found.
    std::vector<Frame>* GetFrames() { return ExternalFrames.object == nullptr ? &Frames : GetExternalFrames(); }
    size_t GetFrameCount();
    // The frame of that number among the frames it plays; null for a number outside them, so that
    // numbers from scripts and files never reach past the frames.
    Frame* GetFrame(int index);
    // The frame on show: the whole part of the progress wrapped into the frames (a negative progress,
    // from a negative speed, wraps backwards), counted from the end when reversed; null without
    // frames.
    Frame* GetCurrentFrame()
    {
        // Where updates keep it: own frames and a progress inside them. The whole part is below the
        // count exactly when the progress is, and is compared as an integer.
        const size_t count = Frames.size();
        if (ExternalFrames.object == nullptr && AnimationProgress >= 0.0f && AnimationProgress < kWholeBelow) {
            const size_t index = size_t(int64_t(AnimationProgress));
            if (index < count)
                return &Frames[Reversed ? count - index - 1 : index];
        }
        return GetCurrentFrameWrapped();
    }

    // Advances by the time step (seconds) and applies the end rule; 1 when the progress moved.
    int Update(double timeStep)
    {
        // Most updates advance a started animation of its own frames without reaching their end:
        // that case is decided here, exactly as the full update decides it, without the call.
        const size_t count = Frames.size();
        if (Started && ExternalFrames.object == nullptr && count >= 2) {
            const float advanced = Advanced(timeStep);
            // (A vector's size fits the signed type, whose conversion is one instruction.)
            if (double(advanced) < double(ptrdiff_t(count))) {
                AnimationEnded = false;
                AnimationProgress = advanced;
                return 1;
            }
        }
        return UpdateFully(timeStep);
    }
    void Draw(const DrawingModifications& mods, float alpha, const Color& color, int blendMode);
    // Whether the point (design units) falls on the current frame drawn under `transform`; pixel
    // exact tests also need the picture's opacity there above cvPixelPickingAlphaThreshold.
    bool HitTest(const Matrix3& transform, const DrawingModifications& mods, Point point, bool pixelExact);

    // Loading concerns its own frames only: external frames load with the animation that owns them.
    void RequestFrames(ResourceLoadRequestType priority);
    void UnloadFrames();
    bool AreFramesLoaded();
    uint32_t BytesToLoad();

    // Plays the frames of `object`'s animation `name` from now on (looked up at first use).
    void SetExternalFrames(Scriptable* object, const char* name);
    // Plays its own frames again.
    void SetInternalFrames() { ExternalFrames = GUDPointer(); }

    void Save(Serializer& out) const;
    void Load(Deserializer& in);

private:
    // The placement that leaves a frame where its owner is.
    static constexpr QOR::Transformation kUnplaced{};
    // Progresses below it have a whole part that a signed conversion gives exactly.
    static constexpr float kWholeBelow = 4.0e18f;
    // The progress a step moves to, before any end rule.
    float Advanced(double timeStep) const { return float(double(AnimationSpeed) * timeStep + double(AnimationProgress)); }
    int UpdateFully(double timeStep);
    std::vector<Frame>* GetExternalFrames();
    Frame* GetCurrentFrameWrapped();
    // Draw's body, inlined into the list's draw (the one every animated object makes each frame).
    friend class AnimationList;
    void DrawNow(const Matrix3& outer, uint64_t outerSerial, const DrawingModifications& mods, float alpha,
        const Color& color, int blendMode)
    {
        if (alpha == 0.0f)
            return;
        Frame* frame = GetCurrentFrame();
        if (frame == nullptr)
            return;
        Resource::Image* picture = frame->AcquireImage();
        // The usual frame sits at its owner's origin, unturned and unscaled: composing its placement
        // would give the outer matrix back (up to the sign of a zero), so it is drawn under the outer
        // matrix as it is, and the kept matrix, two cache lines away, is neither compared nor read.
        if (SameBits(frame->Transformation, kUnplaced) && mods.DrawsWhole()) {
            if (picture != nullptr)
                picture->DrawWholeScaled(outer, alpha, color, blendMode);
            return;
        }
        // The kept matrix stands while the outer matrix keeps its number and the frame its placement;
        // anything else is decided out of line.
        const DrawCache& cache = drawCache_;
        if (!(cache.valid && outerSerial != 0 && outerSerial == cache.outerSerial &&
                SameBits(cache.placement, frame->Transformation)))
            KeepComposed(*frame, outer, outerSerial);
        if (picture == nullptr)
            return;
        // Most frames draw unscrolled and unclipped: the kept matrix goes straight to the picture, with
        // no push and pop of the transform stack. A frame scaled to nothing draws nothing.
        if (mods.DrawsWhole()) {
            if (cache.scaled)
                picture->DrawWholeScaled(cache.composed, alpha, color, blendMode);
            return;
        }
        DrawModified(*picture, *frame, mods, alpha, color, blendMode);
    }
    // Makes the kept matrix the frame's placement composed with `outer`, unless it already is.
    void KeepComposed(const Frame& frame, const Matrix3& outer, uint64_t outerSerial);
    // The frame drawn scrolled or clipped, under the kept matrix.
    void DrawModified(Resource::Image& picture, const Frame& frame, const DrawingModifications& mods, float alpha,
        const Color& color, int blendMode);

    // The matrix the last draw pushed (the frame's placement after the transform it was drawn
    // under), kept with the exact values it was made from: a draw whose frame placement and outer
    // transform match them bit for bit pushes it again instead of composing it anew. Not saved.
    struct DrawCache {
        QOR::Transformation placement;
        Matrix3 outer;
        Matrix3 composed;
        // The number the owner gave `outer` (0 when it gave none): the same number again is the same
        // matrix, which is then not compared.
        uint64_t outerSerial = 0;
        // Neither of the placement's scales is 0.
        bool scaled = false;
        bool valid = false;
    };
    DrawCache drawCache_;
};

// The graphic of named frame animations, one of which is current: it advances, draws and is picked.
// Owned by its object's AnimationList slot.
//
// Animations live in one vector. Pointers to them (FindAnimation, GetCurrentAnimation) stay valid
// until the list is read again or an animation is added; nothing here keeps one across such a
// change, and element pointers of other objects notice it through Graphic::ElementGeneration.
class AnimationList final : public Graphic {
public:
    AnimationList();
    ~AnimationList() override;

    // Advances the current animation; bit 1 (kEnded) once when an animation of at least two frames
    // reaches its end. GoToNextAnimation and GoToPrevAnimation then move the selection.
    int Update(GraphicOwner& owner, double timeStep) override;
    void Draw(const DrawingModifications& mods, float alpha, const Color& color, int blendMode) override;
    // The same two for an owner that knows its graphic is a list (IsAnimationList) and holds its
    // current animation (null when none is), kept while SelectionGeneration stayed the same: no
    // virtual call. DrawKnown draws under `outer` as Draw does under the current transform, so that an
    // owner whose matrix is `outer` need not push it for the list alone. `outerSerial`, when not 0,
    // names `outer`: whoever passes it promises that the same number always comes with the same matrix.
    int UpdateKnown(Animation* current, double timeStep)
    {
        if (current == nullptr)
            return UpdateUnusual(timeStep);
        // The usual case, where the current animation advances and does not end, makes no call.
        const bool hadEnded = current->AnimationEnded;
        const int result = current->Update(timeStep);
        if (!current->AnimationEnded)
            return result;
        return AfterEnd(*current, hadEnded, result);
    }
    static void DrawKnown(Animation* current, const Matrix3& outer, uint64_t outerSerial,
        const DrawingModifications& mods, float alpha, const Color& color, int blendMode)
    {
        if (current != nullptr)
            current->DrawNow(outer, outerSerial, mods, alpha, color, blendMode);
    }
    // Changes whenever a list is made or destroyed, or the selection or the vector of a list's
    // animations changes: a pointer to a list's current animation, with the list's address, stays
    // good while this number stays the same. Never 0.
    static uint64_t SelectionGeneration() { return selectionGeneration_; }
    void LoadGraphics(ResourceLoadRequestType priority) override;
    void UnloadGraphics() override;
    bool IsLoaded() override;
    uint32_t BytesToLoad() override;
    // Tests the current animation's frame: its rectangle, and with Picking Frames its pixels too.
    bool HitTest(const Matrix3& transform, const DrawingModifications& mods, Point point) override;
    const char* GetTypeName() const override { return "AnimationList"; }
    void Save(Serializer& out) const override;
    void Load(Deserializer& in) override;
    // For a sequence waiting for the animation's end: the current one ended in its last update, or
    // none is current.
    bool IsCurrentAnimationOver() const override;

    // The first animation whose name is the same symbol or the same text; null when none.
    Animation* FindAnimation(const char* name);
    // Makes the first animation of that name current; otherwise the warning "No animation named
    // `%s`" and the selection stays. Returns whether one was found.
    bool SetCurrentAnimation(const char* name);
    // The current animation, or null when none is.
    Animation* GetCurrentAnimation()
    {
        CheckCurrentAnimation();
        return currentAnimation_ >= 0 ? &animations_[size_t(currentAnimation_)] : nullptr;
    }
    int GetCurrentAnimationIndex() const { return currentAnimation_; }
    // -1 (none) or the index of an animation; any other value is refused with a warning.
    bool SetCurrentAnimationIndex(int index);

    size_t GetAnimationCount() const { return animations_.size(); }
    Animation* GetAnimation(size_t index) { return index < animations_.size() ? &animations_[index] : nullptr; }
    const std::vector<Animation>& GetAnimations() const { return animations_; }
    // Appends an animation; pointers to the animations may move.
    Animation& AddAnimation(Animation animation);

    // Makes element pointers of every object find animations through the lists (installed by every
    // list's construction; the application may install it earlier).
    static void InstallElementLookups();

private:
    // A selection outside the list becomes none, with a warning.
    void CheckCurrentAnimation()
    {
        if (currentAnimation_ >= -1 && (currentAnimation_ < 0 || size_t(currentAnimation_) < animations_.size()))
            return;
        ForgetOutsideAnimation();
    }
    void ForgetOutsideAnimation();
    // UpdateKnown without a current animation: a selection found outside the list is reset first.
    int UpdateUnusual(double timeStep);
    // What follows an update of the current animation that reached its end: the selection moves
    // by its end rule, and kEnded joins the result when the end is new.
    int AfterEnd(Animation& animation, bool hadEnded, int result);

    static void SelectionChanged() { ++selectionGeneration_; }

    // Lists are made, changed and destroyed on the main thread only.
    static inline uint64_t selectionGeneration_ = 1;
    std::vector<Animation> animations_;
    int currentAnimation_ = -1;
    bool loadRequested_ = false;
    bool allLoaded_ = false;
};

} // namespace QOR
