#pragma once

#include "Foundation/Math/Matrix3.h"

#include <cstddef>
#include <vector>

namespace QOR {

// The drawing transform: one current matrix and the matrices saved under it. Each nested draw
// pushes its local matrix, draws, and pops. Main thread only (the loader thread never draws).

namespace TransformStackDetail {
// No lock: main thread only, the thread that draws. Both are constant-initialised, so that drawing
// during static initialisation already sees the identity. Defined here so that the pushes and pops
// every object's draw makes compile to a few moves instead of calls.
inline Matrix3 current;
// Grows to the deepest nesting once and is then reused frame after frame: pops never free.
inline std::vector<Matrix3> saved;
} // namespace TransformStackDetail

// current = identity, saved matrices dropped (their room is kept).
void InitTransformStack();
// Saves the current matrix, then current = local x current: the local placement applies first.
void PushTransform(const Matrix3& local);
// The same push for a caller that kept local x current from an earlier frame (compared bit for bit
// with the current matrix it was made under): saves the current matrix, then current = composed.
inline void PushComposedTransform(const Matrix3& composed)
{
    TransformStackDetail::saved.push_back(TransformStackDetail::current);
    TransformStackDetail::current = composed;
}
// The push and pop above for a draw whose nested drawing leaves the stack as it found it: the current
// matrix is `composed` (kept by the caller as local x current) for the scope's life and the one it
// replaced after, whichever way the scope is left, without a save on the stack.
class ComposedTransformScope {
public:
    explicit ComposedTransformScope(const Matrix3& composed) : outer_(TransformStackDetail::current)
    {
        TransformStackDetail::current = composed;
    }
    ~ComposedTransformScope() { TransformStackDetail::current = outer_; }
    ComposedTransformScope(const ComposedTransformScope&) = delete;
    ComposedTransformScope& operator=(const ComposedTransformScope&) = delete;

private:
    Matrix3 outer_;
};
// Restores the matrix saved by the matching push; an unmatched pop leaves the identity.
inline void PopTransform()
{
    std::vector<Matrix3>& saved = TransformStackDetail::saved;
    if (saved.empty()) {
        TransformStackDetail::current = Matrix3();
        return;
    }
    TransformStackDetail::current = saved.back();
    saved.pop_back();
}
inline const Matrix3& CurrentTransform()
{
    return TransformStackDetail::current;
}
// For drawing that must start from an absolute placement (inside a push, so a pop restores).
void SetCurrentTransform(const Matrix3& matrix);
size_t TransformStackDepth();

} // namespace QOR
