// The object's activation, showing, hiding and locking with their group events, and its fades.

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
using ObjectDetail::FadeFactor;

// Each update moves the alpha toward the target by speed × step and stops it at the target.
// Example: alpha 1, target 0, speed 2, step 0.25 gives 0.5, then 0. The following update finds
// them equal and ends the fade.
void Object::UpdateFade(double step)
{
    if (!fading_)
        return;
    if (fadeAlpha_ > destFade_) {
        fadeAlpha_ = float(double(fadeAlpha_) - double(fadeSpeed_) * step);
        if (destFade_ >= fadeAlpha_)
            fadeAlpha_ = destFade_;
    } else if (destFade_ > fadeAlpha_) {
        fadeAlpha_ = float(double(fadeAlpha_) + double(fadeSpeed_) * step);
        if (fadeAlpha_ >= destFade_)
            fadeAlpha_ = destFade_;
    } else {
        // The target was reached in an earlier update: the fade ends now.
        if (fadeAlpha_ == 0.0f && hideAfterFade_) {
            SetShown(false);
            hideAfterFade_ = false;
        }
        fading_ = false;
        // Cached pick and quietness state depend on fading_, so both are dropped when it changes.
        ForgetPick();
        ForgetQuietness();
    }
    SetDirty();
    // Written so that a fade speed that is not a number leaves 0, not a value nothing compares with.
    fadeAlpha_ = fadeAlpha_ > 1.0f ? 1.0f : (fadeAlpha_ >= 0.0f ? fadeAlpha_ : 0.0f);
}
// --- activation, visibility, lock ------------------------------------------------------------------

void Object::Activate()
{
    // The event's script may destroy the object, so nothing is touched after the event unless the
    // object still exists. activated_ is still false while the event runs.
    const WeakRef<Object> self(this);
    ExecuteEvent("Activate", Property());
    if (!self)
        return;
    activated_ = true;
    // Effects started while the object was inactive wait for this.
    for (const auto& effect : effects_) {
        if (effect->Started && effect->Time < 0.0)
            effect->Start();
    }
    for (const auto& graphic : graphicSlot_) {
        if (graphic)
            graphic->OnActivate();
    }
    SetDirty();
}

void Object::Deactivate()
{
    if (!activated_)
        return;
    if (hasKeyboardFocus_) {
        // Clears the flag on whichever object the host holds as focused before clearing the host's
        // focus.
        if (GameHost* game = CurrentGameHost()) {
            if (Object* focused = game->GetKeyboardFocusObject())
                focused->hasKeyboardFocus_ = false;
            game->SetKeyboardFocusObject(nullptr);
        }
        hasKeyboardFocus_ = false;
    }
    const WeakRef<Object> self(this);
    ExecuteEvent("Deactivate", Property());
    if (!self)
        return;
    activated_ = false;
    // The scene's setting decides whether particles are cleared.
    if (parentScene_ && parentScene_->GetCleanParticlesOnDeactivate())
        ClearParticles();
    for (const auto& graphic : graphicSlot_) {
        if (graphic)
            graphic->OnDeactivate();
    }
    SetDirty();
}

void Object::SetShown(bool shown)
{
    if (shown_ == shown)
        return;
    // Handlers see the old shown_ value, because it changes only after the event.
    CallEventIfPresent(shown ? "Show" : "Hide", Property());
    if (objectLoading_ == ObjectLoadingBehavior::WhenShown) {
        for (const auto& graphic : graphicSlot_) {
            if (!graphic)
                continue;
            if (shown)
                graphic->LoadGraphics(ResourceLoadRequestType::Synchronous);
            else
                graphic->UnloadGraphics();
        }
    }
    shown_ = shown;
    ForgetPick();
    ForgetQuietness();
    // Runs after shown_ is set, because it compares every group member's current value with this
    // one.
    CheckGroup(false);
    SetDirty();
}

void Object::Hide()
{
    // An active object fades out, and UpdateFade hides it at zero. It starts from the current
    // alpha when already fading, otherwise from 1. An inactive object hides at once.
    if (activated_) {
        if (!fading_)
            fadeAlpha_ = 1.0f;
        destFade_ = 0.0f;
        fading_ = true;
        hideAfterFade_ = true;
        ForgetPick();
        ForgetQuietness();
    } else if (shown_) {
        SetShown(false);
    }
    SetDirty();
}

void Object::Show()
{
    // A Show during a fade-out cancels the hide it was going to end with; otherwise the object
    // would vanish at the end of the fade although the script showed it last.
    const bool cancelsHide = hideAfterFade_;
    hideAfterFade_ = false;
    if (activated_) {
        // Starts from 0 only when hidden and not fading, so a reversed fade-out continues from its
        // current alpha.
        if (!fading_ && !shown_)
            fadeAlpha_ = 0.0f;
        destFade_ = 1.0f;
        fading_ = true;
        ForgetPick();
        ForgetQuietness();
    } else if (cancelsHide) {
        destFade_ = 1.0f;
        ForgetPick();
    }
    // shown_ becomes true at the start of a fade-in, not at its end.
    if (!shown_)
        SetShown(true);
    SetDirty();
}

void Object::SetLocked(bool locked)
{
    if (locked_ == locked)
        return;
    CallEventIfPresent(locked ? "Lock" : "Unlock", Property());
    locked_ = locked;
    CheckGroup(true);
    SetDirty();
}

// Sends the group event only when every member of this object's group in the scene has the same
// value as this object; one mismatch stops it. Example: hiding the last shown of three doors sends
// Group Hidden, with the group name, to all three and then to the scene.
void Object::CheckGroup(bool locks)
{
    if (groupName_.empty() || !parentScene_)
        return;
    const bool value = locks ? locked_ : shown_;
    for (const auto& member : parentScene_->GetObjects()) {
        if (member->groupName_ != groupName_)
            continue;
        if ((locks ? member->locked_ : member->shown_) != value)
            return;
    }
    const char* event = locks ? (value ? "Group Locked" : "Group Unlocked") : (value ? "Group Shown" : "Group Hidden");
    const Property argument(groupName_.c_str());
    for (const auto& member : parentScene_->GetObjects()) {
        if (member->groupName_ == groupName_)
            member->CallEvent(event, argument);
    }
    parentScene_->CallEvent(event, argument);
}

bool Object::IsPickable() const
{
    int depth = 0;
    // A hidden ancestor, or one fading to zero or to a target that is not a number, makes this
    // object unpickable. A chain longer than kMaxParentDepth also counts as unpickable, which ends
    // any loop of parents.
    for (const Object* step = this; step; step = step->parentObject_.Get()) {
        if (!step->shown_ || (step->fading_ && !(step->destFade_ > 0.0f)))
            return false;
        if (++depth > kMaxParentDepth)
            return false;
    }
    return true;
}

void Object::SetFadeSpeed(float speed)
{
    fadeSpeed_ = speed;
    SetDirty();
}

float Object::GetTotalAlpha() const
{
    return alpha_ * FadeFactor(*this);
}

} // namespace QOR
