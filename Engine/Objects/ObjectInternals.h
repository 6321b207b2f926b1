#pragma once

// The few helpers the Object*.cpp files share; for those files only.

#include "Foundation/Math/SameBits.h"
#include "Graphics/AnimationList.h"
#include "Objects/Object.h"

namespace QOR::ObjectDetail {

// No content nests parent objects deeply; the bound keeps every walk up the chain finite.
inline constexpr int kMaxParentDepth = 64;

inline float FadeFactor(const Object& object)
{
    return object.IsFading() ? object.GetFadeAlpha() : 1.0f;
}

static_assert(sizeof(Transformation) == 7 * sizeof(float) && sizeof(Matrix3) == 9 * sizeof(float),
    "compared bit for bit: no padding");

} // namespace QOR::ObjectDetail

namespace QOR {

inline Graphic* Object::LoneGraphic() const
{
    const bool othersEmpty = (reinterpret_cast<uintptr_t>(graphicSlot_[1].get()) |
                                 reinterpret_cast<uintptr_t>(graphicSlot_[2].get()) |
                                 reinterpret_cast<uintptr_t>(graphicSlot_[3].get())) == 0;
    return othersEmpty ? graphicSlot_[GraphicTypes::AnimationList].get() : nullptr;
}

inline bool Object::LoneAnimation(AnimationList*& list, Animation*& current)
{
    Graphic* first = LoneGraphic();
    if (first == nullptr)
        return false;
    // With the generation unchanged, no slot has been written and no list made or destroyed since
    // the animation was kept: the first slot holds the same list, whose selection and vector are as
    // they were.
    if (keptGeneration_ == AnimationList::SelectionGeneration()) {
        list = static_cast<AnimationList*>(first);
        current = keptAnimation_;
        return true;
    }
    if (!first->IsAnimationList())
        return false;
    list = static_cast<AnimationList*>(first);
    current = KeepCurrentAnimation(*list);
    return true;
}

} // namespace QOR
