#include "Foundation/Math/TransformStack.h"

#include <vector>

namespace QOR {
namespace {

// No lock: main thread only, the thread that draws.
// Constant-initialised, so that drawing during static initialisation already sees the identity.
Matrix3 current;
// Grows to the deepest nesting once and is then reused frame after frame: pops never free.
std::vector<Matrix3> saved;

} // namespace

void InitTransformStack()
{
    current = Matrix3();
    saved.clear();
}

void PushTransform(const Matrix3& local)
{
    saved.push_back(current);
    current = local * current;
}

void PushComposedTransform(const Matrix3& composed)
{
    saved.push_back(current);
    current = composed;
}

void PopTransform()
{
    if (saved.empty()) {
        current = Matrix3();
        return;
    }
    current = saved.back();
    saved.pop_back();
}

const Matrix3& CurrentTransform()
{
    return current;
}

void SetCurrentTransform(const Matrix3& matrix)
{
    current = matrix;
}

size_t TransformStackDepth()
{
    return saved.size();
}

} // namespace QOR
