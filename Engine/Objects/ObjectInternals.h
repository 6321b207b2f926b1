#pragma once

// The few helpers the Object*.cpp files share; for those files only.

#include "Foundation/Math/SameBits.h"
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
