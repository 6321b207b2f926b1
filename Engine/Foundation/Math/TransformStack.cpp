#include "Foundation/Math/TransformStack.h"

namespace QOR {

using TransformStackDetail::current;
using TransformStackDetail::saved;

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

void SetCurrentTransform(const Matrix3& matrix)
{
    current = matrix;
}

size_t TransformStackDepth()
{
    return saved.size();
}

} // namespace QOR
