// The object's drawing: its graphics in slot-map order under its placement, and the scene it windows.

#include "Objects/Object.h"
#include "Objects/ObjectInternals.h"

#include "Foundation/Math/TransformStack.h"
#include "Foundation/Report/Report.h"
#include "Foundation/Text/TextEncoding.h"
#include "GameText/FormatItems.h"
#include "GameText/TranslationLookup.h"
#include "Graphics/AnimationList.h"
#include "Graphics/Label.h"
#include "Objects/GameHost.h"
#include "Objects/HitShape.h"
#include "Objects/Scene.h"
#include "Resources/ImageResource.h"

#include <cassert>
#include <climits>
#include <cmath>
#include <cstring>
#include <numbers>

namespace QOR {

using ObjectDetail::FadeFactor;

namespace {

// Windowed scenes may show scenes that window others; a ring of them would draw for ever.
constexpr int kMaxWindowNesting = 8;

int windowNesting = 0;

// The last number given to a composed draw matrix (0 is never given).
uint64_t drawnSerials = 0;

} // namespace

// Most objects show no particle: where particles are drawn is then not even looked up. Most have
// no room for one either, which the update reads too: the free count, on a line of its own, is then
// left unread.
inline bool Object::ShowsParticles() const
{
    const ParticlePool& particles = GetParticles();
    return particles.GetSlotCount() != 0 && particles.GetFreeCount() != particles.GetSlotCount();
}

inline const Matrix3& Object::DrawMatrix(const Object* parent, const Matrix3& outer)
{
    PlacementCache& cache = placement_;
    // A kept draw matrix implies a kept local matrix made from the transformations it was made
    // from: when they and the outer transform are unchanged, the matrix is reused without the call.
    if (cache.drawValid && cache.hasParent == (parent != nullptr) && SameBits(cache.own, transformation_) &&
        (parent == nullptr || SameBits(cache.parent, parent->transformation_)) && SameBits(cache.outer, outer))
        return cache.drawn;
    const Matrix3& local = LocalMatrix(parent);
    if (!cache.drawValid || !SameBits(cache.outer, outer)) {
        cache.outer = outer;
        // As PushTransform composes it.
        cache.drawn = local * outer;
        cache.drawnSerial = ++drawnSerials;
        cache.drawValid = true;
    }
    return cache.drawn;
}

[[gnu::always_inline]] inline void Object::DrawHere(float alpha)
{
    // What the graphics' draw reads first, a block of its own, is asked for now: its first read
    // comes after the object's checks, which then no longer wait for it one after the other.
    __builtin_prefetch(FirstGraphicRead());
    // A quiet object is shown, has neither parent object nor fade, and is drawn as the ways below
    // draw it, without the checks of what it lacks.
    if (GetQuietness() == Quietness::Quiet) {
        assert(QuietNow());
        AnimationList* list = nullptr;
        Animation* current = nullptr;
        const Matrix3& drawn = DrawMatrix(nullptr, CurrentTransform());
        alpha *= alpha_;
        if (LoneAnimation(list, current) && !ShowsParticles()) {
            cachedGlobalTranslation_ = drawn.TranslationPart();
            AnimationList::DrawKnown(
                current, drawn, placement_.drawnSerial, drawingModifications_, alpha, blendingColor_, blendingMode_);
            return;
        }
        // A lone graphic of another kind is drawn here as DrawQuietSlots would draw it.
        Graphic* lone = LoneGraphic();
        if (lone == nullptr || ShowsParticles()) {
            DrawQuietSlots(drawn, alpha);
            return;
        }
        cachedGlobalTranslation_ = drawn.TranslationPart();
        const DeathWatch self(this);
        {
            const ComposedTransformScope placed(drawn);
            lone->Draw(drawingModifications_, alpha, blendingColor_, blendingMode_);
        }
        // Particles its draw gave the object are drawn after it, as DrawQuietSlots draws them.
        if (self.Alive() && ShowsParticles())
            DrawQuietParticles(drawn, alpha);
        return;
    }
    DrawBusy(alpha);
}

void Object::Draw(float alpha)
{
    DrawHere(alpha);
}

bool Object::DrawEach(const std::vector<std::unique_ptr<Object>>& objects, float alpha, Scene& scene,
    const WeakRef<Scene>& self, bool useClip, bool& clipOn)
{
    for (size_t i = 0; i < objects.size(); ++i) {
        Object* object = objects[i].get();
        if (scene.GetClipToSize()) {
            const bool needsClip = !object->noSceneClip_;
            if (needsClip != clipOn) {
                clipOn = needsClip;
                scene.SetObjectClip(clipOn, useClip);
            }
        }
        object->DrawHere(alpha);
        if (!self)
            return false;
    }
    return true;
}

// Kept apart, so that the quiet object's draw saves and restores no more than it needs.
[[gnu::noinline]] void Object::DrawBusy(float alpha)
{
    AnimationList* list = nullptr;
    Animation* current = nullptr;
    Object* parent = parentObject_.Get();
    if (!shown_ || (parent && !parent->shown_))
        return;
    if (parent)
        alpha *= parent->alpha_ * FadeFactor(*parent);
    alpha *= alpha_ * FadeFactor(*this);
    const Matrix3& drawn = DrawMatrix(parent, CurrentTransform());
    // Most objects show an animation list alone, in the usual slot order, and neither window a
    // scene, handle an event nor show particles: no script can run in their draw, and the list
    // draws under their matrix without it being pushed and popped around it. (The slot order is
    // compared as words: the array's == is a call to memcmp.)
    if (LoneAnimation(list, current) && !windowedScene_.IsSet() && !MayHaveHandlers() &&
        SameBits(graphicSlotMap_, kUsualSlotOrder) && !ShowsParticles()) {
        cachedGlobalTranslation_ = drawn.TranslationPart();
        AnimationList::DrawKnown(
            current, drawn, placement_.drawnSerial, drawingModifications_, alpha, blendingColor_, blendingMode_);
        return;
    }
    DrawThroughSlots(drawn, alpha);
}

// Kept apart from the short way above, so that the usual object's draw saves and restores no more
// than the short way needs.
[[gnu::noinline]] void Object::DrawThroughSlots(const Matrix3& drawn, float alpha)
{
    PushComposedTransform(drawn);

    // Scripts run from here on (the window's scene, "BeginDraw", "EndDraw") and may destroy the
    // object; the transform pushed above is popped whatever happens.
    const WeakRef<Object> self(this);
    // Few objects window a scene: the others skip the call.
    if (windowedScene_.IsSet())
        DrawWindowedScene(alpha);
    if (!self) {
        PopTransform();
        return;
    }
    cachedGlobalTranslation_ = CurrentTransform().TranslationPart();
    const Point origin = cachedGlobalTranslation_;
    // Few objects handle these two; the others need no argument made for them every frame.
    if (FindEventHandler("BeginDraw"))
        ExecuteEvent("BeginDraw", Property(origin));
    if (!self) {
        PopTransform();
        return;
    }
    for (int position = 0; position < kGraphicSlotCount; ++position) {
        const int slot = graphicSlotMap_[size_t(position)];
        if (slot < 0 || slot >= kGraphicSlotCount)
            continue;
        if (Graphic* graphic = graphicSlot_[size_t(slot)].get()) {
            // A video runs "VideoStart" from its draw, and that handler may destroy the object.
            graphic->Draw(drawingModifications_, alpha, blendingColor_, blendingMode_);
            if (!self) {
                PopTransform();
                return;
            }
        }
    }
    if (FindEventHandler("EndDraw"))
        ExecuteEvent("EndDraw", Property(origin));
    if (!self) {
        PopTransform();
        return;
    }
    DrawParticlesAndPop(alpha);
}

// What DrawThroughSlots does for a quiet object: no window, no handler, the usual slot order. No
// script runs, but a graphic's draw is still not trusted to leave the object alive; its death is
// noticed without reading the object's first line, which nothing else of the usual draw reads.
[[gnu::noinline]] void Object::DrawQuietSlots(const Matrix3& drawn, float alpha)
{
    cachedGlobalTranslation_ = drawn.TranslationPart();
    const DeathWatch self(this);
    {
        const ComposedTransformScope placed(drawn);
        if (Graphic* lone = LoneGraphic()) {
            lone->Draw(drawingModifications_, alpha, blendingColor_, blendingMode_);
            if (!self.Alive())
                return;
        } else {
            for (const auto& slot : graphicSlot_) {
                if (Graphic* graphic = slot.get()) {
                    graphic->Draw(drawingModifications_, alpha, blendingColor_, blendingMode_);
                    if (!self.Alive())
                        return;
                }
            }
        }
    }
    if (ShowsParticles())
        DrawQuietParticles(drawn, alpha);
}

[[gnu::noinline]] void Object::DrawQuietParticles(const Matrix3& drawn, float alpha)
{
    if (transformParticles_) {
        const ComposedTransformScope placed(drawn);
        DrawParticles(Point{}, alpha);
        return;
    }
    DrawParticles(Point{}, alpha);
}

// Particles are drawn after the graphics, under the object's matrix or, when they do not follow
// it, under the one it was drawn under.
void Object::DrawParticlesAndPop(float alpha)
{
    if (!ShowsParticles()) {
        PopTransform();
        return;
    }
    if (!transformParticles_) {
        PopTransform();
        DrawParticles(Point{}, alpha);
    } else {
        DrawParticles(Point{}, alpha);
        PopTransform();
    }
}

const Matrix3& Object::LocalMatrix(const Object* parent)
{
    PlacementCache& cache = placement_;
    const bool hasParent = parent != nullptr;
    if (cache.localValid && cache.hasParent == hasParent && SameBits(cache.own, transformation_) &&
        (!hasParent || SameBits(cache.parent, parent->transformation_)))
        return cache.local;
    cache.own = transformation_;
    cache.hasParent = hasParent;
    cache.local = transformation_.GetMatrix();
    if (hasParent) {
        cache.parent = parent->transformation_;
        cache.local *= parent->transformation_.GetMatrix();
    }
    cache.localValid = true;
    cache.pickValid = false;
    cache.drawValid = false;
    return cache.local;
}

void Object::DrawWindowedScene(float alpha)
{
    Scene* window = windowedScene_.Get();
    // A window onto the object's own scene, or a ring of windows, would draw without end.
    if (!window || IsOwnSceneOrAncestor(window) || windowNesting >= kMaxWindowNesting)
        return;
    const Point sceneSize = window->GetSize();
    // A scene without a size shows nothing, and fitting it would divide by zero.
    if (sceneSize.x == 0.0f || sceneSize.y == 0.0f)
        return;
    Matrix3 fit;
    if (size_.x != sceneSize.x || size_.y != sceneSize.y)
        fit = Matrix3::Scale(size_.x / sceneSize.x, size_.y / sceneSize.y);
    PushTransform(fit);
    ++windowNesting;
    window->Draw(alpha);
    --windowNesting;
    PopTransform();
}

} // namespace QOR
