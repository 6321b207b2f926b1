// The object's animation operations: each finds its animation and frame in the AnimationList slot.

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

// --- animations --------------------------------------------------------------------------------------

namespace {

// The named animation, or null with the warning scripts see for a name the list lacks.
Animation* NamedAnimation(AnimationList& list, const char* name)
{
    Animation* animation = list.FindAnimation(name ? name : "");
    if (!animation)
        ReportWarning("No animation called `%s` in this object", name ? name : "");
    return animation;
}

// The frame of that number among the frames the animation plays, or null with a warning.
Frame* NumberedFrame(Animation& animation, int frame)
{
    Frame* found = animation.GetFrame(frame);
    if (!found)
        ReportWarning("No frame %i in animation `%s` (it has %u)", frame, animation.Name.c_str(),
            unsigned(animation.GetFrameCount()));
    return found;
}

} // namespace

AnimationList* Object::GetAnimationList() const
{
    return dynamic_cast<AnimationList*>(graphicSlot_[GraphicTypes::AnimationList].get());
}

bool Object::HasAnimation(const char* name) const
{
    AnimationList* list = GetAnimationList();
    return list && list->FindAnimation(name ? name : "");
}

int Object::GetAnimationCount() const
{
    AnimationList* list = GetAnimationList();
    return list ? int(list->GetAnimationCount()) : 0;
}

void Object::SetCurrentAnimation(const char* name)
{
    if (AnimationList* list = GetAnimationList()) {
        if (list->SetCurrentAnimation(name ? name : ""))
            SetDirty();
    }
}

Symbol Object::GetCurrentAnimationName() const
{
    AnimationList* list = GetAnimationList();
    const Animation* current = list ? list->GetCurrentAnimation() : nullptr;
    return current ? current->Name : Symbol();
}

void Object::StartAnimation()
{
    AnimationList* list = GetAnimationList();
    if (!list)
        return;
    if (Animation* current = list->GetCurrentAnimation(); current && !current->Started) {
        current->AnimationProgress = 0.0f;
        current->Started = true;
        current->Reversed = false;
        current->AnimationEnded = false;
    }
    SetDirty();
}

void Object::StopAnimation()
{
    AnimationList* list = GetAnimationList();
    if (!list)
        return;
    if (Animation* current = list->GetCurrentAnimation())
        current->Started = false;
    SetDirty();
}

void Object::RestartAnimation()
{
    AnimationList* list = GetAnimationList();
    if (!list)
        return;
    if (Animation* current = list->GetCurrentAnimation()) {
        current->AnimationProgress = 0.0f;
        current->Started = true;
        current->Reversed = false;
        current->AnimationEnded = false;
    }
    SetDirty();
}

void Object::SetAnimationSpeed(float framesPerSecond)
{
    AnimationList* list = GetAnimationList();
    if (!list)
        return;
    if (Animation* current = list->GetCurrentAnimation())
        current->AnimationSpeed = framesPerSecond;
    SetDirty();
}

void Object::SetAnimationFrame(const char* name, int frame)
{
    AnimationList* list = GetAnimationList();
    if (!list)
        return;
    // A frame the animation lacks would be drawn from past its frame list.
    Animation* animation = NamedAnimation(*list, name);
    if (animation && NumberedFrame(*animation, frame)) {
        animation->AnimationProgress = float(frame);
        SetDirty();
    }
}

int Object::GetAnimationFrame(const char* name) const
{
    AnimationList* list = GetAnimationList();
    Animation* animation = list ? NamedAnimation(*list, name) : nullptr;
    if (!animation)
        return -1;
    // Truncated; a progress beyond int (or not a number) must not reach an undefined conversion.
    const float progress = animation->AnimationProgress;
    if (!(progress > -2147483648.0f && progress < 2147483648.0f))
        return progress > 0.0f ? INT_MAX : (progress < 0.0f ? INT_MIN : 0);
    return int(progress);
}

int Object::GetAnimationFramesCount(const char* name) const
{
    AnimationList* list = GetAnimationList();
    Animation* animation = list ? NamedAnimation(*list, name) : nullptr;
    return animation ? int(animation->GetFrameCount()) : -1;
}

Rect Object::GetFrameBounds(const char* name, int frame) const
{
    AnimationList* list = GetAnimationList();
    Animation* animation = list ? NamedAnimation(*list, name) : nullptr;
    const Frame* found = animation ? NumberedFrame(*animation, frame) : nullptr;
    if (!found)
        return {};
    const Point at = found->Transformation.Translation;
    return {at.x, at.y, at.x + found->Size.x, at.y + found->Size.y};
}

void Object::SetFramePosition(const char* name, int frame, float x, float y)
{
    AnimationList* list = GetAnimationList();
    Animation* animation = list ? NamedAnimation(*list, name) : nullptr;
    if (Frame* found = animation ? NumberedFrame(*animation, frame) : nullptr) {
        found->Transformation.Translation = {x, y};
        SetDirty();
    }
}

void Object::SetFrameScale(const char* name, int frame, float sx, float sy)
{
    AnimationList* list = GetAnimationList();
    Animation* animation = list ? NamedAnimation(*list, name) : nullptr;
    if (Frame* found = animation ? NumberedFrame(*animation, frame) : nullptr) {
        found->Transformation.Scale = {sx, sy};
        SetDirty();
    }
}

bool Object::IsAnimationLoaded(const char* name) const
{
    AnimationList* list = GetAnimationList();
    Animation* animation = list ? list->FindAnimation(name ? name : "") : nullptr;
    return animation && animation->AreFramesLoaded();
}

void Object::LoadAnimation(const char* name, ResourceLoadRequestType type)
{
    AnimationList* list = GetAnimationList();
    if (!list)
        return;
    if (name && *name) {
        if (Animation* animation = list->FindAnimation(name))
            animation->RequestFrames(type);
        return;
    }
    for (size_t i = 0; i < list->GetAnimationCount(); ++i)
        list->GetAnimation(i)->RequestFrames(type);
}

void Object::UnloadAnimation(const char* name)
{
    AnimationList* list = GetAnimationList();
    if (!list)
        return;
    if (name && *name) {
        if (Animation* animation = list->FindAnimation(name))
            animation->UnloadFrames();
        return;
    }
    for (size_t i = 0; i < list->GetAnimationCount(); ++i)
        list->GetAnimation(i)->UnloadFrames();
}

void Object::SetExternalFrames(const char* name, Scriptable* object, const char* otherName)
{
    AnimationList* list = GetAnimationList();
    if (!list)
        return;
    if (Animation* animation = NamedAnimation(*list, name)) {
        animation->SetExternalFrames(object, otherName ? otherName : "");
        SetDirty();
    }
}

void Object::SetInternalFrames(const char* name)
{
    AnimationList* list = GetAnimationList();
    if (!list)
        return;
    if (Animation* animation = NamedAnimation(*list, name)) {
        animation->SetInternalFrames();
        SetDirty();
    }
}

void Object::DrawFrame(const char* name, int frame, float x, float y, float alpha, int blendMode)
{
    DrawFrameTinted(name, frame, x, y, alpha, blendMode, Color::White());
}

void Object::DrawFrameTinted(const char* name, int frame, float x, float y, float alpha, int blendMode,
    const Color& tint)
{
    AnimationList* list = GetAnimationList();
    Animation* animation = list ? NamedAnimation(*list, name) : nullptr;
    Frame* found = animation ? NumberedFrame(*animation, frame) : nullptr;
    if (!found)
        return;
    PushTransform(Matrix3::Translation(x, y));
    if (Resource::Image* picture = found->AcquireImage())
        picture->Draw(Transformation(), drawingModifications_, alpha_ * alpha, tint, blendMode);
    PopTransform();
}

} // namespace QOR
