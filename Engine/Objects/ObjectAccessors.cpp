// The object's plain setters: placement, size, drawing group and the fields each marks dirty.

#include "Objects/Object.h"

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

// --- transformation, size, drawing group -----------------------------------------------------------

void Object::SetPosition(Point position)
{
    transformation_.Translation = position;
    ForgetPick();
    SetDirty();
}

void Object::MovePosition(float dx, float dy)
{
    transformation_.Translation += Point{dx, dy};
    ForgetPick();
    SetDirty();
}

void Object::SetRotation(float radians)
{
    transformation_.Rotation = radians;
    ForgetPick();
    SetDirty();
}

void Object::SetScale(Point scale)
{
    transformation_.Scale = scale;
    ForgetPick();
    SetDirty();
}

void Object::SetPivot(Point pivot)
{
    transformation_.Pivot = pivot;
    ForgetPick();
    SetDirty();
}

void Object::SetSize(Point size)
{
    size_ = size;
    ForgetPick();
    SetDirty();
}

void Object::SetUVOffset(Point offset)
{
    drawingModifications_.UVOffset = offset;
    SetDirty();
}

void Object::SetClipBounds(const Rect& bounds)
{
    drawingModifications_.ClipBounds = bounds;
    ForgetPick();
    SetDirty();
}

void Object::SetClip(bool clip)
{
    drawingModifications_.Clip = clip;
    ForgetPick();
    SetDirty();
}
// --- plain fields ----------------------------------------------------------------------------------

void Object::SetPickingType(int type)
{
    pickingType_ = type;
    ForgetPick();
    SetDirty();
}

void Object::SetCursor(Symbol cursor)
{
    cursor_ = cursor;
    SetDirty();
}

void Object::SetAlpha(float alpha)
{
    alpha_ = alpha;
    SetDirty();
}

void Object::SetGroupName(Symbol name)
{
    groupName_ = name;
    SetDirty();
}

void Object::SetPause(int pause)
{
    pause_ = pause;
    ForgetQuietness();
    SetDirty();
}

void Object::SetFocusable(bool focusable)
{
    focusable_ = focusable;
    SetDirty();
}

void Object::SetShapeType(int type)
{
    shapeType_ = type;
    ForgetPick();
    SetDirty();
}

void Object::SetShape(Polygon shape)
{
    const size_t points = shape.points.size();
    size_t kept = 0;
    double total = 0.0;
    for (const Polygon::Triangle& triangle : shape.triangles) {
        if (triangle.indices[0] >= points || triangle.indices[1] >= points || triangle.indices[2] >= points)
            continue;
        shape.triangles[kept++] = triangle;
        total += triangle.area;
    }
    if (kept != shape.triangles.size()) {
        ReportWarning("Shape of `%s` has %u triangles naming points it does not have; they are left out",
            GetPath().c_str(), unsigned(shape.triangles.size() - kept));
        shape.triangles.resize(kept);
    }
    shape.totalArea = total;
    shape_ = std::move(shape);
    SetDirty();
}

void Object::SetBlendingMode(int mode)
{
    blendingMode_ = mode;
    SetDirty();
}

void Object::SetBlendingColor(const Color& color)
{
    blendingColor_ = color;
    SetDirty();
}

void Object::SetTransformParticles(bool value)
{
    transformParticles_ = value;
    SetDirty();
}

void Object::SetNoSceneClip(bool value)
{
    noSceneClip_ = value;
    ForgetPick();
    SetDirty();
}

void Object::SetObjectLoading(int behavior)
{
    objectLoading_ = behavior;
    SetDirty();
}

void Object::SetNonHintable(bool value)
{
    nonHintable_ = value;
    SetDirty();
}

void Object::SetHintTarget(bool value)
{
    hintTarget_ = value;
    SetDirty();
}

} // namespace QOR
