#pragma once

// The few helpers the Object*.cpp files share; for those files only.

#include "Objects/Object.h"

#include <cstring>

namespace QOR::ObjectDetail {

// No content nests parent objects deeply; the bound keeps every walk up the chain finite.
inline constexpr int kMaxParentDepth = 64;

inline float FadeFactor(const Object& object)
{
    return object.IsFading() ? object.GetFadeAlpha() : 1.0f;
}

// Bit for bit: a value that is not a number still matches itself, and -0 does not match +0 (the two
// can compose different matrices).
template <class T> bool SameBits(const T& a, const T& b)
{
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

static_assert(sizeof(Transformation) == 7 * sizeof(float) && sizeof(Matrix3) == 9 * sizeof(float),
    "compared bit for bit: no padding");

} // namespace QOR::ObjectDetail
