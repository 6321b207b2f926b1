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
namespace {

// No content nests parent objects deeply; the bound keeps every walk up the chain finite.
constexpr int kMaxParentDepth = 64;

// Windowed scenes may show scenes that window others; a ring of them would draw for ever.
constexpr int kMaxWindowNesting = 8;
int windowNesting = 0;

bool SameName(Symbol stored, const char* name)
{
    return stored.c_str() == name || std::strcmp(stored.c_str(), name) == 0;
}

// The argument of "AnimationEnd": the name of the list's current animation.
Symbol CurrentAnimationName(Graphic& graphic)
{
    auto* list = dynamic_cast<AnimationList*>(&graphic);
    const Animation* current = list != nullptr ? list->GetCurrentAnimation() : nullptr;
    return current != nullptr ? current->Name : Symbol();
}

float FadeFactor(const Object& object)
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

} // namespace

Object::Object() : cursor_(Symbol::Intern("default_cursor")) {}

Object::~Object()
{
    // The graphics first, then the effects, then the shape and the sequences.
    for (auto& graphic : graphicSlot_)
        graphic.reset();
    effects_.clear();
    shape_.Clear();
    sequences_.clear();
}

// --- per frame -------------------------------------------------------------------------------------

void Object::Update(double timeStep)
{
    const WeakRef<Object> self(this);
    const auto stepFor = [&](int bit) { return (pause_ & bit) ? 0.0 : timeStep; };
    if (!(pause_ & ObjectPause::PauseFreeze)) {
        UpdateTimers(stepFor(ObjectPause::PauseTimers));
        UpdateEffects(stepFor(ObjectPause::PauseEffects));
        if (currentSequence_ >= 0 && size_t(currentSequence_) < sequences_.size()) {
            Sequence& sequence = sequences_[size_t(currentSequence_)];
            if (sequence.IsRunning())
                sequence.Update(stepFor(ObjectPause::PauseSequences));
            // Point code may have destroyed the object, or changed its sequences.
            if (!self)
                return;
            if (currentSequence_ >= 0 && size_t(currentSequence_) < sequences_.size() &&
                !sequences_[size_t(currentSequence_)].IsRunning())
                currentSequence_ = -1;
        } else {
            currentSequence_ = -1;
        }
        UpdateGraphics(stepFor(ObjectPause::PauseGraphics));
        UpdateParticles(stepFor(ObjectPause::PauseParticles));
        UpdateFade(stepFor(ObjectPause::PauseFade));
        UpdateDocking();
    }
    Scriptable::Update(stepFor(ObjectPause::PauseUpdate));
}

void Object::UpdateEffects(double step)
{
    for (const auto& effect : effects_) {
        if (effect->Advance(step))
            SetDirty();
    }
}

void Object::UpdateGraphics(double step)
{
    for (int slot = 0; slot < kGraphicSlotCount; ++slot) {
        Graphic* graphic = graphicSlot_[size_t(slot)].get();
        if (!graphic)
            continue;
        const int result = graphic->Update(*this, step);
        if (result & Graphic::kChanged)
            SetDirty();
        if (!(result & Graphic::kEnded))
            continue;
        if (slot == GraphicTypes::AnimationList)
            CallEvent("AnimationEnd", Property(CurrentAnimationName(*graphic).c_str()));
        else if (slot == GraphicTypes::Video)
            CallEvent("VideoEnd", Property());
    }
}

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
    }
    SetDirty();
    // Written so that a fade speed that is not a number leaves 0, not a value nothing compares with.
    fadeAlpha_ = fadeAlpha_ > 1.0f ? 1.0f : (fadeAlpha_ >= 0.0f ? fadeAlpha_ : 0.0f);
}

void Object::UpdateDocking()
{
    if (docking_ == ObjectDocking::None || !parentScene_)
        return;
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

void Object::Draw(float alpha)
{
    Object* parent = parentObject_.Get();
    if (!shown_ || (parent && !parent->shown_))
        return;
    if (parent)
        alpha *= parent->alpha_ * FadeFactor(*parent);
    alpha *= alpha_ * FadeFactor(*this);
    PushComposedTransform(DrawMatrix(parent, CurrentTransform()));

    // Scripts run from here on (the window's scene, "BeginDraw", "EndDraw") and may destroy the
    // object; the transform pushed above is popped whatever happens.
    const WeakRef<Object> self(this);
    // Few objects window a scene: the others skip the call.
    if (windowedScene_.IsSet())
        DrawWindowedScene(alpha);
    if (!self) {
        PopTransform();
        return;
    }
    cachedGlobalTranslation_ = CurrentTransform().TranslationPart();
    const Point origin = cachedGlobalTranslation_;
    // Few objects handle these two; the others need no argument made for them every frame.
    if (FindEventHandler("BeginDraw"))
        ExecuteEvent("BeginDraw", Property(origin));
    if (!self) {
        PopTransform();
        return;
    }
    for (int position = 0; position < kGraphicSlotCount; ++position) {
        const int slot = graphicSlotMap_[size_t(position)];
        if (slot < 0 || slot >= kGraphicSlotCount)
            continue;
        if (Graphic* graphic = graphicSlot_[size_t(slot)].get()) {
            // A video runs "VideoStart" from its draw, and that handler may destroy the object.
            graphic->Draw(drawingModifications_, alpha, blendingColor_, blendingMode_);
            if (!self) {
                PopTransform();
                return;
            }
        }
    }
    if (FindEventHandler("EndDraw"))
        ExecuteEvent("EndDraw", Property(origin));
    if (!self) {
        PopTransform();
        return;
    }
    if (!transformParticles_) {
        PopTransform();
        DrawParticles(Point{}, alpha);
    } else {
        DrawParticles(Point{}, alpha);
        PopTransform();
    }
}

const Matrix3& Object::LocalMatrix(const Object* parent)
{
    PlacementCache& cache = placement_;
    const bool hasParent = parent != nullptr;
    if (cache.localValid && cache.hasParent == hasParent && SameBits(cache.own, transformation_) &&
        (!hasParent || SameBits(cache.parent, parent->transformation_)))
        return cache.local;
    cache.own = transformation_;
    cache.hasParent = hasParent;
    cache.local = transformation_.GetMatrix();
    if (hasParent) {
        cache.parent = parent->transformation_;
        cache.local *= parent->transformation_.GetMatrix();
    }
    cache.localValid = true;
    cache.pickValid = false;
    cache.drawValid = false;
    return cache.local;
}

const Matrix3& Object::DrawMatrix(const Object* parent, const Matrix3& outer)
{
    const Matrix3& local = LocalMatrix(parent);
    PlacementCache& cache = placement_;
    if (!cache.drawValid || !SameBits(cache.outer, outer)) {
        cache.outer = outer;
        // As PushTransform composes it.
        cache.drawn = local * outer;
        cache.drawValid = true;
    }
    return cache.drawn;
}

void Object::DrawWindowedScene(float alpha)
{
    Scene* window = windowedScene_.Get();
    // A window onto the object's own scene, or a ring of windows, would draw without end.
    if (!window || IsOwnSceneOrAncestor(window) || windowNesting >= kMaxWindowNesting)
        return;
    const Point sceneSize = window->GetSize();
    // A scene without a size shows nothing, and fitting it would divide by zero.
    if (sceneSize.x == 0.0f || sceneSize.y == 0.0f)
        return;
    Matrix3 fit;
    if (size_.x != sceneSize.x || size_.y != sceneSize.y)
        fit = Matrix3::Scale(size_.x / sceneSize.x, size_.y / sceneSize.y);
    PushTransform(fit);
    ++windowNesting;
    window->Draw(alpha);
    --windowNesting;
    PopTransform();
}

// --- activation, visibility, lock ------------------------------------------------------------------

void Object::Activate()
{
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
    CheckGroup(false);
    SetDirty();
}

void Object::Hide()
{
    if (activated_) {
        if (!fading_)
            fadeAlpha_ = 1.0f;
        destFade_ = 0.0f;
        fading_ = true;
        hideAfterFade_ = true;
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
        if (!fading_ && !shown_)
            fadeAlpha_ = 0.0f;
        destFade_ = 1.0f;
        fading_ = true;
    } else if (cancelsHide) {
        destFade_ = 1.0f;
    }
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
    for (const Object* step = this; step; step = step->parentObject_.Get()) {
        if (!step->shown_ || (step->fading_ && !(step->destFade_ > 0.0f)))
            return false;
        if (++depth > kMaxParentDepth)
            return false;
    }
    return true;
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

// --- transformation, size, drawing group -----------------------------------------------------------

void Object::SetPosition(Point position)
{
    transformation_.Translation = position;
    SetDirty();
}

void Object::MovePosition(float dx, float dy)
{
    transformation_.Translation += Point{dx, dy};
    SetDirty();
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
    SetDirty();
}

void Object::SetRotation(float radians)
{
    transformation_.Rotation = radians;
    SetDirty();
}

void Object::SetScale(Point scale)
{
    transformation_.Scale = scale;
    SetDirty();
}

void Object::SetPivot(Point pivot)
{
    transformation_.Pivot = pivot;
    SetDirty();
}

void Object::SetSize(Point size)
{
    size_ = size;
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
    SetDirty();
}

void Object::SetClip(bool clip)
{
    drawingModifications_.Clip = clip;
    SetDirty();
}

// --- plain fields ----------------------------------------------------------------------------------

void Object::SetPickingType(int type)
{
    pickingType_ = type;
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

void Object::SetDocking(int docking)
{
    docking_ = docking;
    SetDirty();
    if (parentScene_)
        parentScene_->UpdateHasDockedChildren();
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

void Object::SetFadeSpeed(float speed)
{
    fadeSpeed_ = speed;
    SetDirty();
}

float Object::GetTotalAlpha() const
{
    return alpha_ * FadeFactor(*this);
}

// --- shapes and hit testing ------------------------------------------------------------------------

bool Object::IsInsideAfresh(const Matrix3& parent, bool storeLocal, float x, float y)
{
    const Object* parentObject = parentObject_.Get();
    PlacementCache& cache = placement_;
    if (!PickCacheHolds(parentObject, parent)) {
        const Matrix3& placement = LocalMatrix(parentObject);
        if (!cache.pickValid || !SameBits(cache.scene, parent)) {
            cache.scene = parent;
            cache.composed = placement * parent;
            cache.inverse = cache.composed.Inverse();
            cache.pickValid = true;
        }
    }
    const Matrix3& t = cache.composed;
    const Point local = cache.inverse.TransformPoint({x, y});
    if (storeLocal)
        localMousePos_ = local;
    if (drawingModifications_.Clip) {
        const Rect& clip = drawingModifications_.ClipBounds;
        if (!(local.x >= clip.left && local.y >= clip.top && local.x < clip.right && local.y < clip.bottom))
            return false;
    }
    switch (pickingType_) {
    case PickingType::None:
        return false;
    case PickingType::Object:
        // The rectangle, most objects' shape, tested here as ShapeContains tests it.
        if (shapeType_ == ObjectShape::Rectangle)
            return local.x >= 0.0f && local.x < size_.x && local.y >= 0.0f && local.y < size_.y;
        return ShapeContains(local);
    case PickingType::ObjectAndFrames:
        if (ShapeContains(local))
            return true;
        break;
    default:
        break;
    }
    // The graphics test the point in design units under the composed matrix.
    for (const auto& graphic : graphicSlot_) {
        if (graphic && graphic->HitTest(t, drawingModifications_, Point{x, y}))
            return true;
    }
    return false;
}

bool Object::ShapeContains(Point local) const
{
    switch (shapeType_) {
    case ObjectShape::Rectangle:
        return local.x >= 0.0f && local.x < size_.x && local.y >= 0.0f && local.y < size_.y;
    case ObjectShape::Ellipse: {
        const float a = size_.x * 0.5f;
        const float b = size_.y * 0.5f;
        // A flat ellipse has no inside (and would divide by zero).
        if (!(a > 0.0f && b > 0.0f))
            return false;
        const float dx = local.x - a;
        const float dy = local.y - b;
        return dx * dx / (a * a) + dy * dy / (b * b) <= 1.0f;
    }
    case ObjectShape::Polygon:
        return PointInPolygon(shape_, local);
    default:
        return false;
    }
}

double Object::GetShapeArea() const
{
    switch (shapeType_) {
    case ObjectShape::Rectangle:
        return double(size_.x) * double(size_.y);
    case ObjectShape::Ellipse:
        return double(size_.x) * double(size_.y) * std::numbers::pi * 0.25;
    case ObjectShape::Polygon:
        return shape_.totalArea;
    default:
        return 0.0;
    }
}

Point Object::GetRandomPointInside() const
{
    switch (shapeType_) {
    case ObjectShape::Rectangle:
        return RandomPointInRect(size_);
    case ObjectShape::Ellipse: {
        const double u1 = RandomUnit();
        const double u2 = RandomUnit();
        const double a = size_.x * 0.5;
        const double b = size_.y * 0.5;
        const double angle = u1 * 2.0 * std::numbers::pi;
        const double radius = std::sqrt(u2);
        return {float(std::cos(angle) * radius * a + a), float(std::sin(angle) * radius * b + b)};
    }
    case ObjectShape::Polygon:
        return RandomPointInPolygon(shape_);
    default:
        return {};
    }
}

Point Object::PlaceOnScene(Point local) const
{
    // Added one after the other, as the particles were always placed: a precomputed sum would round
    // differently and move where they are born.
    local += GetPosition();
    if (const Object* parent = GetParentObject())
        local += parent->GetPosition();
    return local;
}

int Object::GetPolygonPointCount() const
{
    return int(shape_.points.size());
}

Point Object::GetPolygonPoint(uint32_t index) const
{
    if (shapeType_ != ObjectShape::Polygon) {
        ReportWarning("Trying to get polygon point in object that is not a polygon shape");
        return {};
    }
    if (index >= shape_.points.size()) {
        ReportWarning("Trying get polygon point outside of point count (tried: %u, count: %u)", index,
            unsigned(shape_.points.size()));
        return {};
    }
    return shape_.points[index];
}

std::optional<Point> Object::TracePolygon(Point p1, Point p2) const
{
    if (shapeType_ != ObjectShape::Polygon) {
        ReportWarning("Trying to trace against polygon in object that is not a polygon shape");
        return std::nullopt;
    }
    return TraceAgainstPolygon(shape_, p2, p1);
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
    SetDirty();
    return true;
}

// --- graphic slots, effects ------------------------------------------------------------------------

Graphic* Object::GetGraphic(int slot) const
{
    return slot >= 0 && slot < kGraphicSlotCount ? graphicSlot_[size_t(slot)].get() : nullptr;
}

bool Object::SetGraphic(int slot, std::unique_ptr<Graphic> graphic)
{
    if (slot < 0 || slot >= kGraphicSlotCount) {
        ReportWarning("Graphic slot %i of `%s` does not exist (slots are 0 to %i)", slot, GetPath().c_str(),
            kGraphicSlotCount - 1);
        return false;
    }
    graphicSlot_[size_t(slot)] = std::move(graphic);
    return true;
}

bool Object::SetGraphicSlotPosition(int position, int slot)
{
    if (position < 0 || position >= kGraphicSlotCount || slot < 0 || slot >= kGraphicSlotCount) {
        ReportWarning("Graphic slot position %i or slot %i of `%s` does not exist (both are 0 to %i)", position, slot,
            GetPath().c_str(), kGraphicSlotCount - 1);
        return false;
    }
    graphicSlotMap_[size_t(position)] = slot;
    SetDirty();
    return true;
}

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

// --- label ---------------------------------------------------------------------------------------------

Label* Object::GetLabel() const
{
    return dynamic_cast<Label*>(graphicSlot_[GraphicTypes::Label].get());
}

void Object::SetLabelText(std::u16string text)
{
    if (Label* label = GetLabel()) {
        label->SetText(std::move(text));
        SetDirty();
    }
}

int Object::GetLabelTextLength() const
{
    const Label* label = GetLabel();
    return label ? int(label->GetText().size()) : 0;
}

float Object::GetLabelTextWidth() const
{
    Label* label = GetLabel();
    return label ? label->GetTextWidth() : 0.0f;
}

float Object::GetLabelFontHeight() const
{
    const Label* label = GetLabel();
    return label ? label->GetFontLineHeight() : 0.0f;
}

std::string Object::GetLabelUTF8Text() const
{
    const Label* label = GetLabel();
    return label ? Utf16ToUtf8(label->GetText()) : std::string();
}

void Object::SetLabelColor(const Color& color)
{
    if (Label* label = GetLabel()) {
        label->SetTextColor(color);
        SetDirty();
    }
}

void Object::SetLabelShown(bool shown)
{
    if (Label* label = GetLabel()) {
        label->SetShown(shown);
        SetDirty();
    }
}

void Object::SetLabelScale(float scale)
{
    if (Label* label = GetLabel()) {
        label->SetScale(scale);
        SetDirty();
    }
}

void Object::SetLabelAlign(int horizontal, int vertical)
{
    if (Label* label = GetLabel()) {
        label->SetAlign(horizontal, vertical);
        SetDirty();
    }
}

void Object::SetLabel(lua_State* state, const TranslationTable* table)
{
    // The text is made even without a label, so that the script's mistakes are reported alike.
    std::u16string text = FormatLabelText(state, table);
    SetLabelText(std::move(text));
}

// --- label text --------------------------------------------------------------------------------------

std::u16string Object::FormatLabelText(lua_State* state, const TranslationTable* table) const
{
    std::u16string text;
    // The script's arguments: the object at 1, the key at 2, the format arguments after it.
    switch (FormatTranslation(state, 2, table, &GetPropertyList(), text)) {
    case FormatOutcome::kFilled:
    case FormatOutcome::kEmptyKey:
        return text;
    case FormatOutcome::kNoRecord:
    case FormatOutcome::kNoText:
        return kNoTextMarker;
    case FormatOutcome::kBadKey:
    case FormatOutcome::kBadItem:
        break;
    }
    return kErrorTextMarker;
}

// --- loading the graphics ---------------------------------------------------------------------------

void Object::LoadGraphics(ResourceLoadRequestType type)
{
    for (const auto& graphic : graphicSlot_) {
        if (graphic)
            graphic->LoadGraphics(type);
    }
}

void Object::UnloadGraphics()
{
    cachedLoaded_ = false;
    for (const auto& graphic : graphicSlot_) {
        if (graphic)
            graphic->UnloadGraphics();
    }
}

bool Object::AreGraphicsLoaded()
{
    if (cachedLoaded_ || objectLoading_ == ObjectLoadingBehavior::Manual ||
        objectLoading_ == ObjectLoadingBehavior::WhenShown)
        return true;
    for (const auto& graphic : graphicSlot_) {
        if (graphic && !graphic->IsLoaded())
            return false;
    }
    cachedLoaded_ = true;
    return true;
}

uint32_t Object::BytesToLoad() const
{
    uint32_t bytes = 0;
    for (const auto& graphic : graphicSlot_) {
        if (graphic)
            bytes += graphic->BytesToLoad();
    }
    return bytes;
}

void Object::LoadParticleSystem(ResourceLoadRequestType type)
{
    if (Graphic* particles = graphicSlot_[GraphicTypes::ParticlesList].get())
        particles->LoadGraphics(type);
}

void Object::UnloadParticleSystem()
{
    if (Graphic* particles = graphicSlot_[GraphicTypes::ParticlesList].get()) {
        // What was found loaded is no longer all loaded.
        cachedLoaded_ = false;
        particles->UnloadGraphics();
    }
}

// --- effects -----------------------------------------------------------------------------------------

void Object::StartEffect(const char* name)
{
    if (Effect* effect = FindEffect(name)) {
        effect->Start();
        SetDirty();
    }
}

void Object::StopEffect(const char* name)
{
    if (Effect* effect = FindEffect(name)) {
        effect->End();
        SetDirty();
    }
}

void Object::PauseEffect(const char* name)
{
    if (Effect* effect = FindEffect(name)) {
        effect->Pause();
        SetDirty();
    }
}

void Object::UnpauseEffect(const char* name)
{
    if (Effect* effect = FindEffect(name)) {
        effect->Resume();
        SetDirty();
    }
}

bool Object::IsEffectStarted(const char* name) const
{
    const Effect* effect = FindEffect(name);
    return effect && effect->Started;
}

bool Object::IsEffectPaused(const char* name) const
{
    const Effect* effect = FindEffect(name);
    return effect && effect->Paused;
}

Property Object::GetEffectParam(const char* name, const char* parameter) const
{
    Effect* effect = FindEffect(name);
    return effect ? effect->GetParameter(parameter ? parameter : "") : Property();
}

void Object::SetEffectParam(const char* name, const char* parameter, const Property& value)
{
    if (Effect* effect = FindEffect(name)) {
        effect->SetParameter(parameter ? parameter : "", value);
        SetDirty();
    }
}

bool Object::EnsureEffect(const char* type, const char* name)
{
    if (!type)
        type = "";
    if (const Effect* existing = FindEffect(name ? name : ""))
        return std::strcmp(existing->GetTypeName(), type) != 0;
    std::unique_ptr<Effect> effect = Effect::Create(type);
    if (!effect)
        return false;
    effect->Name = Symbol::Intern(name);
    AddEffect(std::move(effect));
    return true;
}

Effect* Object::AddEffect(std::unique_ptr<Effect> effect)
{
    if (!effect)
        return nullptr;
    effect->Owner = this;
    effects_.push_back(std::move(effect));
    return effects_.back().get();
}

Effect* Object::FindEffect(const char* name) const
{
    if (!name)
        return nullptr;
    for (const auto& effect : effects_) {
        if (SameName(effect->Name, name))
            return effect.get();
    }
    return nullptr;
}

} // namespace QOR
