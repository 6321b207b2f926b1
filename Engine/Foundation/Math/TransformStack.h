#pragma once

#include "Foundation/Math/Matrix3.h"

#include <cstddef>

namespace QOR {

// The drawing transform: one current matrix and the matrices saved under it. Each nested draw
// pushes its local matrix, draws, and pops. Main thread only (the loader thread never draws).

// current = identity, saved matrices dropped (their room is kept).
void InitTransformStack();
// Saves the current matrix, then current = local x current: the local placement applies first.
void PushTransform(const Matrix3& local);
// The same push for a caller that kept local x current from an earlier frame (compared bit for bit
// with the current matrix it was made under): saves the current matrix, then current = composed.
void PushComposedTransform(const Matrix3& composed);
// Restores the matrix saved by the matching push; an unmatched pop leaves the identity.
void PopTransform();
const Matrix3& CurrentTransform();
// For drawing that must start from an absolute placement (inside a push, so a pop restores).
void SetCurrentTransform(const Matrix3& matrix);
size_t TransformStackDepth();

} // namespace QOR
