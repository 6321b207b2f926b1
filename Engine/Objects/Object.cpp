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

#include <climits>
#include <cmath>
#include <cstring>
#include <numbers>

namespace QOR {

using ObjectDetail::SameBits;

namespace {

// The argument of "AnimationEnd": the name of the list's current animation.
Symbol CurrentAnimationName(Graphic& graphic)
{
    auto* list = dynamic_cast<AnimationList*>(&graphic);
    const Animation* current = list != nullptr ? list->GetCurrentAnimation() : nullptr;
    return current != nullptr ? current->Name : Symbol();
}

} // namespace

Object::Object() : cursor_(Symbol::Intern("default_cursor")) {}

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

void Object::Update(double timeStep)
{
    const WeakRef<Object> self(this);
    const auto stepFor = [&](int bit) { return (pause_ & bit) ? 0.0 : timeStep; };
    if (!(pause_ & ObjectPause::PauseFreeze)) {
        UpdateTimers(stepFor(ObjectPause::PauseTimers));
        UpdateEffects(stepFor(ObjectPause::PauseEffects));
        if (currentSequence_ >= 0 && size_t(currentSequence_) < sequences_.size()) {
            Sequence& sequence = sequences_[size_t(currentSequence_)];
            if (sequence.IsRunning())
                sequence.Update(stepFor(ObjectPause::PauseSequences));
            // Point code may have destroyed the object, or changed its sequences.
            if (!self)
                return;
            if (currentSequence_ >= 0 && size_t(currentSequence_) < sequences_.size() &&
                !sequences_[size_t(currentSequence_)].IsRunning())
                currentSequence_ = -1;
        } else {
            currentSequence_ = -1;
        }
        UpdateGraphics(stepFor(ObjectPause::PauseGraphics));
        UpdateParticles(stepFor(ObjectPause::PauseParticles));
        UpdateFade(stepFor(ObjectPause::PauseFade));
        UpdateDocking();
    }
    Scriptable::Update(stepFor(ObjectPause::PauseUpdate));
}

void Object::UpdateEffects(double step)
{
    for (const auto& effect : effects_) {
        if (effect->Advance(step))
            SetDirty();
    }
}

void Object::UpdateGraphics(double step)
{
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
            CallEvent("AnimationEnd", Property(CurrentAnimationName(*graphic).c_str()));
        else if (slot == GraphicTypes::Video)
            CallEvent("VideoEnd", Property());
    }
}

const Matrix3& Object::DrawMatrix(const Object* parent, const Matrix3& outer)
{
    const Matrix3& local = LocalMatrix(parent);
    PlacementCache& cache = placement_;
    if (!cache.drawValid || !SameBits(cache.outer, outer)) {
        cache.outer = outer;
        // As PushTransform composes it.
        cache.drawn = local * outer;
        cache.drawValid = true;
    }
    return cache.drawn;
}
} // namespace QOR
