// The object among others: its paths, its windowed scene and parent object, its absolute position and docking.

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

using ObjectDetail::kMaxParentDepth;

void Object::UpdateDocking()
{
    if (docking_ == ObjectDocking::None || !parentScene_)
        return;
    ForgetPick();
    const Rect& r = parentScene_->GetSceneBoundsOnScreen();
    const bool left = docking_ & ObjectDocking::Left;
    const bool right = docking_ & ObjectDocking::Right;
    if (left && right) {
        transformation_.Translation.x = r.left;
        size_.x = r.right - r.left;
    } else if (left) {
        transformation_.Translation.x = r.left;
    } else if (right) {
        transformation_.Translation.x = r.right - size_.x;
    }
    const bool top = docking_ & ObjectDocking::Top;
    const bool bottom = docking_ & ObjectDocking::Bottom;
    if (top && bottom) {
        transformation_.Translation.y = r.top;
        size_.y = r.bottom - r.top;
    } else if (top) {
        transformation_.Translation.y = r.top;
    } else if (bottom) {
        transformation_.Translation.y = r.bottom - size_.y;
    }
}
// --- paths -----------------------------------------------------------------------------------------

std::string Object::GetPath() const
{
    // An object a reference made before any scene placed it is known by the path it was made for;
    // a saved reference to it must name that path, not a bare name.
    if (!parentScene_)
        return GetRegisteredPath().empty() ? GetName() : GetRegisteredPath();
    return parentScene_->GetPath() + GetName();
}

Object* Object::GetSibling(const char* name) const
{
    if (!name)
        name = "";
    if (!parentScene_) {
        ReportWarning("Tried to get sibling of object not attached to any scene (%s)", name);
        return nullptr;
    }
    return parentScene_->GetObjectByName(name);
}

Object* Object::GetObject(const char* path) const
{
    if (!path)
        path = "";
    if (path[0] == '/') {
        if (GameHost* game = CurrentGameHost())
            return game->GetRootScene().GetObject(path + 1);
        if (parentScene_)
            return parentScene_->GetObject(path);
        return nullptr;
    }
    if (std::strncmp(path, "../", 3) == 0) {
        if (!parentScene_) {
            ReportWarning("Tried to get object by relative path from object not attached to any scene (%s)", path);
            return nullptr;
        }
        return parentScene_->GetObject(path + 3);
    }
    ReportWarning("Path has to start from / or ../ when calling GetObject from Object. Got (%s) instead.", path);
    return nullptr;
}

std::vector<Object*> Object::GetChildObjects() const
{
    std::vector<Object*> children;
    if (!parentScene_)
        return children;
    for (const auto& member : parentScene_->GetObjects()) {
        if (member->parentObject_.Is(this))
            children.push_back(member.get());
    }
    return children;
}

Point Object::GetAbsolutePosition() const
{
    Point position = transformation_.Translation;
    if (const Object* parent = parentObject_.Get())
        position += parent->transformation_.Translation;
    return position;
}

void Object::SetAbsolutePosition(float x, float y)
{
    Point position{x, y};
    if (const Object* parent = parentObject_.Get())
        position -= parent->transformation_.Translation;
    transformation_.Translation = position;
    ForgetPick();
    SetDirty();
}

void Object::SetDocking(int docking)
{
    docking_ = docking;
    ForgetQuietness();
    SetDirty();
    if (parentScene_)
        parentScene_->UpdateHasDockedChildren();
}
// --- windowed scene and parent object --------------------------------------------------------------

bool Object::GetOwnerSceneSize(Point& size) const
{
    if (!parentScene_)
        return false;
    size = parentScene_->GetSize();
    return true;
}

Scene* Object::GetWindowedScene() const
{
    return windowedScene_.Get();
}

bool Object::IsOwnSceneOrAncestor(const Scene* scene) const
{
    for (const Scene* step = parentScene_; step; step = step->GetParentScene()) {
        if (step == scene)
            return true;
    }
    return false;
}

bool Object::SetWindowedScene(Scene* scene)
{
    if (scene && IsOwnSceneOrAncestor(scene)) {
        ReportWarning("Scene `%s` holds the object `%s` and cannot be shown in its window", scene->GetPath().c_str(),
            GetPath().c_str());
        return false;
    }
    windowedScene_ = scene;
    ForgetPick();
    ForgetQuietness();
    SetDirty();
    return true;
}

bool Object::SetParentObject(Object* parent)
{
    int depth = 0;
    for (const Object* step = parent; step; step = step->parentObject_.Get()) {
        if (step == this || ++depth > kMaxParentDepth) {
            ReportWarning("Parent object `%s` of `%s` follows the object itself; the parent is not set",
                parent->GetPath().c_str(), GetPath().c_str());
            return false;
        }
    }
    parentObject_ = parent;
    ForgetPick();
    ForgetQuietness();
    SetDirty();
    return true;
}

} // namespace QOR
