#include "Objects/Object.h"
#include "Objects/ObjectInternals.h"

#include "Effects/AdvanceEffects.h"
#include "Foundation/Math/TransformStack.h"
#include "Foundation/Memory/SlotPool.h"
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

namespace {

// The argument of "AnimationEnd": the name of the list's current animation.
Symbol CurrentAnimationName(Graphic& graphic)
{
    auto* list = graphic.IsAnimationList() ? static_cast<AnimationList*>(&graphic) : nullptr;
    const Animation* current = list != nullptr ? list->GetCurrentAnimation() : nullptr;
    return current != nullptr ? current->Name : Symbol();
}

// Queued at the end of every animation of every object.
constinit KeptSymbol animationEnd("AnimationEnd");

// Objects are made and freed on the main thread only (scripts, loading), as the pool requires.
constinit ClassSlots objectSlots(alignof(Object));

static_assert(alignof(Object) <= SlotPool::kMaxGranularity && sizeof(Object) <= SlotPool::kMaxBlockBytes,
    "an object fits one of the pool's blocks");

} // namespace

void* Object::operator new(size_t size, std::align_val_t alignment)
{
    return objectSlots.Allocate(size, alignment);
}

void Object::operator delete(void* block, size_t size, std::align_val_t alignment)
{
    objectSlots.Free(block, size, alignment);
}

Object::Object() : EffectOwner(transformation_, drawingModifications_, pickListed_), cursor_(Symbol::Intern("default_cursor")) {}

Object::~Object()
{
    // The graphics first, then the effects, then the shape and the sequences.
    for (auto& graphic : graphicSlot_)
        graphic.reset();
    effects_.clear();
    shape_.Clear();
    sequences_.clear();
}

// --- per frame -------------------------------------------------------------------------------------

// Rare: out of the way of the update that calls it.
[[gnu::noinline, gnu::cold]] void Object::QueueAnimationEnd(Graphic& list)
{
    QueueEvent(animationEnd.Get(), Property(CurrentAnimationName(list).c_str()));
}

Animation* Object::KeepCurrentAnimation(AnimationList& list)
{
    // Asked before the generation is read: finding a selection outside the list changes it.
    keptAnimation_ = list.GetCurrentAnimation();
    keptGeneration_ = AnimationList::SelectionGeneration();
    return keptAnimation_;
}

[[gnu::always_inline]] inline void Object::UpdateGraphics(double step)
{
    // Most objects hold an animation list alone: it is updated without the loop over the slots and
    // without the virtual call, as the loop would.
    AnimationList* list = nullptr;
    Animation* current = nullptr;
    if (LoneAnimation(list, current)) {
        const int result = list->UpdateKnown(current, step);
        if (result & Graphic::kChanged)
            SetDirty();
        if (result & Graphic::kEnded)
            QueueAnimationEnd(*list);
        return;
    }
    // A lone graphic of another kind lies in the animations' slot, as the loop would find it.
    if (Graphic* lone = LoneGraphic()) {
        const int result = lone->Update(*this, step);
        if (result & Graphic::kChanged)
            SetDirty();
        if (result & Graphic::kEnded)
            QueueAnimationEnd(*lone);
        return;
    }
    for (int slot = 0; slot < kGraphicSlotCount; ++slot) {
        Graphic* graphic = graphicSlot_[size_t(slot)].get();
        if (!graphic)
            continue;
        const int result = graphic->Update(*this, step);
        if (result & Graphic::kChanged)
            SetDirty();
        if (!(result & Graphic::kEnded))
            continue;
        if (slot == GraphicTypes::AnimationList)
            QueueAnimationEnd(*graphic);
        else if (slot == GraphicTypes::Video)
            CallEvent("VideoEnd", Property());
    }
}

template <class StepFor> inline bool Object::UpdateParts(const StepFor& stepFor)
{
    UpdateTimers(stepFor(ObjectPause::PauseTimers));
    UpdateEffects(stepFor(ObjectPause::PauseEffects));
    if (currentSequence_ >= 0 && size_t(currentSequence_) < sequences_.size()) {
        const WeakRef<Object> self(this);
        Sequence& sequence = sequences_[size_t(currentSequence_)];
        if (sequence.IsRunning())
            sequence.Update(stepFor(ObjectPause::PauseSequences));
        // Point code may have destroyed the object, or changed its sequences.
        if (!self)
            return false;
        if (currentSequence_ >= 0 && size_t(currentSequence_) < sequences_.size() &&
            !sequences_[size_t(currentSequence_)].IsRunning()) {
            currentSequence_ = -1;
            ForgetQuietness();
        }
    } else if (currentSequence_ != -1) {
        // Written only when it changes: the line stays clean for most objects, which run none.
        currentSequence_ = -1;
        ForgetQuietness();
    }
    UpdateGraphics(stepFor(ObjectPause::PauseGraphics));
    UpdateParticles(stepFor(ObjectPause::PauseParticles));
    // Most objects neither fade nor dock: the calls that would find that out are skipped.
    if (fading_)
        UpdateFade(stepFor(ObjectPause::PauseFade));
    if (docking_ != ObjectDocking::None)
        UpdateDocking();
    return true;
}

bool Object::QuietNow() const
{
    return pause_ == ObjectPause::PauseNone && effects_.empty() && currentSequence_ == -1 && !fading_ &&
           docking_ == ObjectDocking::None && shown_ && !parentObject_.IsSet() && !windowedScene_.IsSet() &&
           SameBits(graphicSlotMap_, kUsualSlotOrder) && !MayHaveHandlers();
}

[[gnu::always_inline]] inline void Object::UpdateHere(double timeStep)
{
    // As in the draw: what the graphics' update reads first is asked for before the checks that come
    // ahead of it.
    __builtin_prefetch(FirstGraphicRead());
    // Most objects are quiet: of the parts below, only these can have work, and no handler runs.
    // Nothing here runs a script, so nothing can make the object busy on the way.
    if (GetQuietness() == Quietness::Quiet) {
        assert(QuietNow());
        UpdateTimers(timeStep);
        UpdateGraphics(timeStep);
        UpdateParticles(timeStep);
        if (!GetReceivedEvents().empty())
            Scriptable::Update(timeStep);
        return;
    }
    UpdateBusy(timeStep);
}

void Object::Update(double timeStep)
{
    UpdateHere(timeStep);
}

bool Object::UpdateEach(const std::vector<std::unique_ptr<Object>>& objects, double timeStep,
    const WeakRef<Scene>& scene)
{
    for (size_t i = 0; i < objects.size(); ++i) {
        objects[i]->UpdateHere(timeStep);
        if (!scene)
            return false;
    }
    return true;
}

// Kept apart, so that the quiet object's update saves and restores no more than it needs.
[[gnu::noinline]] void Object::UpdateBusy(double timeStep)
{
    const auto stepFor = [&](int bit) { return (pause_ & bit) ? 0.0 : timeStep; };
    if (!(pause_ & ObjectPause::PauseFreeze)) {
        // Most objects pause nothing: each part then takes the step without its bit being tested.
        const bool live = pause_ == ObjectPause::PauseNone ? UpdateParts([timeStep](int) { return timeStep; })
                                                            : UpdateParts(stepFor);
        if (!live)
            return;
    }
    // Looked at once after each change: what the handlers below change makes it Unknown again.
    if (GetQuietness() == Quietness::Unknown)
        SetQuietness(QuietNow() ? Quietness::Quiet : Quietness::Busy);
    // The same for the queued events and the "Update" handler, which most objects lack. With no
    // event queued, the handler found here runs at once: going through the queue's loop and the
    // event call would look it up twice more.
    if (!GetReceivedEvents().empty()) {
        Scriptable::Update(stepFor(ObjectPause::PauseUpdate));
    } else if (FindEventHandler("Update")) {
        ExecuteFoundEvent(this, "Update", Property(stepFor(ObjectPause::PauseUpdate)));
    }
}

void Object::UpdateEffects(double step)
{
    // Most objects run no effect: they skip the call into the loop.
    if (!effects_.empty() && AdvanceEffects(effects_, step))
        SetDirty();
}

} // namespace QOR
