#include "Objects/Scene.h"

#include "Foundation/Config/CVars.h"
#include "Foundation/Math/SameBits.h"
#include "Foundation/Math/TransformStack.h"
#include "Foundation/Renderer/Renderer.h"
#include "Foundation/Report/Report.h"
#include "Objects/GameHost.h"
#include "Objects/Object.h"
#include "Objects/ObjectRegistry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace QOR {
namespace {

// Objects live apart in memory and a pick reads a few fields of each: the pass over a scene's
// objects asks for the one this many places ahead early, so that it waits for memory once rather
// than once per object.
constexpr size_t kPrefetchDistance = 4;

// Windowed scenes may show scenes that window others; a ring of them would pick for ever. The
// same bound as drawing's.
constexpr int kMaxPickNesting = 8;
int pickNesting = 0;

bool SameIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const unsigned char x = static_cast<unsigned char>(a[i]);
        const unsigned char y = static_cast<unsigned char>(b[i]);
        if (x != y && std::tolower(x) != std::tolower(y))
            return false;
    }
    return true;
}

// The window's corners in design units: where the letterbox puts pixel (0, 0) and the far corner.
// Without a window the whole design area shows.
Rect WindowInDesignUnits()
{
    const Renderer* renderer = TheRenderer;
    if (!renderer || !renderer->HasWindow()) {
        return {0.0f, 0.0f, static_cast<float>(cvEmulatedResolutionX.Get()),
            static_cast<float>(cvEmulatedResolutionY.Get())};
    }
    const Letterbox& box = renderer->Projection();
    auto toDesign = [&box](float pixel, float offset, float visible) {
        return (pixel - offset) * box.unitsPerPixel + visible;
    };
    return {toDesign(0.0f, box.offsetX, box.visibleLeft), toDesign(0.0f, box.offsetY, box.visibleTop),
        toDesign(static_cast<float>(renderer->WindowWidth()), box.offsetX, box.visibleLeft),
        toDesign(static_cast<float>(renderer->WindowHeight()), box.offsetY, box.visibleTop)};
}

// A clip rectangle in whole design units with its corners in order: a scene drawn mirrored has its
// right edge left of its left one, and the renderer would clip everything away.
void ClipTo(Renderer& renderer, const Rect& rect)
{
    auto whole = [](float value) {
        // Truncated like any float-to-int conversion, kept inside int whatever the transform gave.
        if (!(value > float(std::numeric_limits<int32_t>::min())))
            return std::numeric_limits<int32_t>::min();
        if (!(value < float(std::numeric_limits<int32_t>::max())))
            return std::numeric_limits<int32_t>::max();
        return int32_t(value);
    };
    int32_t left = whole(rect.left), top = whole(rect.top), right = whole(rect.right), bottom = whole(rect.bottom);
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
    renderer.SetClipRect(left, top, right, bottom);
}

bool IsGame(const Scene& scene)
{
    return scene.GetTypeableType() == kGameTypeCode;
}

} // namespace

Scene::Scene() = default;

Scene::~Scene()
{
    // The Game's estimate must not keep counting a scene that is gone. While the Game itself is
    // being destroyed CurrentGame is already cleared, and nothing is counted any more.
    if (countedImageBytes_ != 0) {
        if (GameHost* game = CurrentGameHost(); game && &game->GetRootScene() != this)
            game->SubtractLoadedSceneMemory(countedImageBytes_);
    }
    subscenes_.clear();
    ForgetPickTable();
    objects_.clear();
}

std::string Scene::GetPath() const
{
    // A scene a reference made before any record placed it is known by the path it was made for
    // (a bare "name/" would be read back as another scene, or as the Game for an empty name).
    if (!parentScene_ && !GetRegisteredPath().empty())
        return GetRegisteredPath();
    std::string path = parentScene_ ? parentScene_->GetPath() : std::string();
    path += GetName();
    path += '/';
    return path;
}

bool Scene::IsDirty() const
{
    if (Scriptable::IsDirty())
        return true;
    for (const auto& object : objects_) {
        if (object->IsDirty())
            return true;
    }
    return false;
}

// --- tree --------------------------------------------------------------------------------------------

Object* Scene::AddObject(std::unique_ptr<Object> object)
{
    if (!object)
        return nullptr;
    ObjectRegistry::ReleaseUnowned(object.get());
    object->SetParentScene(this);
    ForgetPickTable();
    objects_.push_back(std::move(object));
    return objects_.back().get();
}

Scene* Scene::AddScene(std::unique_ptr<Scene> scene)
{
    if (!scene)
        return nullptr;
    ObjectRegistry::ReleaseUnowned(scene.get());
    scene->SetParentScene(this);
    subscenes_.push_back(std::move(scene));
    return subscenes_.back().get();
}

std::unique_ptr<Object> Scene::ReleaseObject(Object* object)
{
    for (auto it = objects_.begin(); it != objects_.end(); ++it) {
        if (it->get() == object) {
            std::unique_ptr<Object> released = std::move(*it);
            ForgetPickTable();
            objects_.erase(it);
            released->SetParentScene(nullptr);
            return released;
        }
    }
    return nullptr;
}

std::unique_ptr<Scene> Scene::ReleaseScene(Scene* scene)
{
    for (auto it = subscenes_.begin(); it != subscenes_.end(); ++it) {
        if (it->get() == scene) {
            std::unique_ptr<Scene> released = std::move(*it);
            subscenes_.erase(it);
            released->SetParentScene(nullptr);
            return released;
        }
    }
    return nullptr;
}

bool Scene::IsAncestorOrSelf(const Scene* scene) const
{
    for (const Scene* step = this; step; step = step->parentScene_) {
        if (step == scene)
            return true;
    }
    return false;
}

// --- lookups -------------------------------------------------------------------------------------------

Object* Scene::GetObjectByName(std::string_view name) const
{
    for (const auto& object : objects_) {
        if (object->GetName() == name)
            return object.get();
    }
    return nullptr;
}

Object* Scene::GetObjectByNameIgnoreCase(std::string_view name) const
{
    for (const auto& object : objects_) {
        if (SameIgnoringCase(object->GetName(), name))
            return object.get();
    }
    return nullptr;
}

int Scene::GetObjectIndex(std::string_view name) const
{
    for (size_t i = 0; i < objects_.size(); ++i) {
        if (objects_[i]->GetName() == name)
            return int(i);
    }
    return -1;
}

Scene* Scene::GetSceneByName(std::string_view name) const
{
    if (name.size() >= 2 && name[0] == '.' && name[1] == '.')
        return parentScene_;
    for (const auto& scene : subscenes_) {
        if (scene->GetName() == name)
            return scene.get();
    }
    return nullptr;
}

Object* Scene::GetObject(const char* path) const
{
    if (!path)
        return nullptr;
    const Scene* current = this;
    const char* p = path;
    for (;;) {
        if (*p == '/') {
            // The root: the Game when there is one, else the top of this scene's own tree.
            const GameHost* game = CurrentGameHost();
            const Scene* root = game ? &game->GetRootScene() : nullptr;
            if (!root) {
                root = this;
                while (root->GetParentScene())
                    root = root->GetParentScene();
            }
            current = root;
            ++p;
            continue;
        }
        const char* end = std::strchr(p, '/');
        const size_t length = end ? size_t(end - p) : std::strlen(p);
        if (length > kMaxPathComponent) {
            ReportWarning("Path component longer than %u characters in `%s`", unsigned(kMaxPathComponent), path);
            return nullptr;
        }
        const std::string_view component(p, length);
        if (!end)
            return current->GetObjectByName(component);
        const Scene* next = current->GetSceneByName(component);
        if (!next) {
            ReportWarning("No top scene in path `%s`", p);
            return nullptr;
        }
        current = next;
        p = end + 1;
    }
}

// --- activation ------------------------------------------------------------------------------------------

void Scene::Activate()
{
    const bool wasActive = active_;
    active_ = true;
    wasActivated_ = true;
    SetDirty();
    const WeakRef<Scene> self(this);
    // The Game's own objects are the scene of nothing the player sees; they stay as they are.
    if (!IsGame(*this)) {
        for (size_t i = 0; i < objects_.size(); ++i) {
            objects_[i]->Activate();
            if (!self)
                return;
        }
    }
    for (size_t i = 0; i < subscenes_.size(); ++i) {
        Scene* child = subscenes_[i].get();
        if (child->active_) {
            child->Activate();
            if (!self)
                return;
        }
    }
    UpdateHasDockedChildren();
    Load(ResourceLoadRequestType::Prioritized);
    if (!self || wasActive)
        return;
    ExecuteEvent("Activate", Property());
}

void Scene::Deactivate()
{
    if (!active_)
        return;
    active_ = false;
    SetDirty();
    if (cleanParticlesOnDeactivate_)
        ClearParticles();
    const WeakRef<Scene> self(this);
    for (size_t i = 0; i < objects_.size(); ++i) {
        objects_[i]->Deactivate();
        if (!self)
            return;
    }
    if (loadingBehavior_ == LoadingBehavior::NeverLoaded)
        UnloadGraphics();
    ExecuteEvent("Deactivate", Property());
}

// --- per frame -------------------------------------------------------------------------------------------

void Scene::Update(double timeStep)
{
    if (!active_)
        return;
    const double own = paused_ == PauseType::PauseSelf || paused_ == PauseType::PauseSelfAndSubscenes ? 0.0 : timeStep;
    const double child = paused_ == PauseType::PauseSelfAndSubscenes ? 0.0 : timeStep;
    const WeakRef<Scene> self(this);
    Scriptable::Update(own);
    if (!self)
        return;
    UpdateTimers(own);
    for (size_t i = 0; i < subscenes_.size(); ++i) {
        subscenes_[i]->Update(child);
        if (!self)
            return;
    }
    if (!Object::UpdateEach(objects_, own, self))
        return;
    UpdateParticles(own);
}

void Scene::Draw(float alpha)
{
    if (!active_)
        return;
    Renderer* renderer = TheRenderer;
    const Object* popup = nullptr;
    if (GameHost* game = CurrentGameHost()) {
        if (const Scene* interface = game->GetInterfaceScene())
            popup = interface->GetObjectByName("popup_window");
    }
    const bool covered = popup && popup->GetShown() && std::strcmp(GetType().c_str(), "Adventure") == 0;
    if (!covered || !renderer) {
        cacheGeneration_ = 0;
        DrawScene(true, alpha);
        return;
    }
    // The scene keeps updating under the popup, but shows the picture taken when the popup came.
    if (cacheGeneration_ != renderer->RenderTargetGeneration()) {
        renderer->ResetClipRect();
        const WeakRef<Scene> self(this);
        DrawSceneToCacheTexture(alpha);
        if (!self)
            return;
        cacheGeneration_ = renderer->RenderTargetGeneration();
    }
    float texRect[4] = {0.0f, 1.0f, 1.0f, 0.0f};
    const Rect& bounds = sceneBoundsOnScreen_;
    renderer->DrawCapture(Point{bounds.left, bounds.top}, Point{bounds.Width(), bounds.Height()}, texRect, 1.0f,
        sceneCacheColor_);
}

void Scene::DrawSceneToCacheTexture(float alpha)
{
    Renderer* renderer = TheRenderer;
    if (!renderer)
        return;
    renderer->BeginCapture();
    renderer->Clear();
    DrawScene(false, alpha);
    // Ended whatever the scripts did (even to this scene), so that later drawing reaches the screen.
    renderer->EndCapture();
}

void Scene::SetObjectClip(bool on, bool useClip)
{
    Renderer* renderer = TheRenderer;
    if (!renderer)
        return;
    if (on && useClip)
        ClipTo(*renderer, screenRectCache_);
    else
        renderer->ResetClipRect();
}

void Scene::DrawScene(bool useClip, float alpha)
{
    const Matrix3 matrix = CurrentTransform();
    const Point topLeft = matrix.TransformPoint(Point{0.0f, 0.0f});
    const Point bottomRight = matrix.TransformPoint(size_);
    screenRectCache_ = {topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
    Matrix3 inverse;
    if (matrix.TryInverse(inverse)) {
        const Rect window = WindowInDesignUnits();
        const Point first = inverse.TransformPoint(Point{window.left, window.top});
        const Point second = inverse.TransformPoint(Point{window.right, window.bottom});
        sceneBoundsOnScreen_ = {first.x, first.y, second.x, second.y};
    }

    const WeakRef<Scene> self(this);
    const Rect drawnRect = screenRectCache_;
    const Property rectArgument(Color{drawnRect.left, drawnRect.top, drawnRect.right, drawnRect.bottom});
    ExecuteEvent("BeginDraw", rectArgument);
    if (!self)
        return;

    bool clipOn = false;
    if (!Object::DrawEach(objects_, alpha, *this, self, useClip, clipOn))
        return;
    DrawParticles(Point{}, alpha);
    for (size_t i = 0; i < subscenes_.size(); ++i) {
        Scene* child = subscenes_[i].get();
        if (child->active_ && child->drawSelf_) {
            child->Draw(alpha);
            if (!self)
                return;
        }
    }
    ExecuteEvent("EndDraw", rectArgument);
    if (!self)
        return;
    if (clipToSize_ && clipOn) {
        if (Renderer* renderer = TheRenderer)
            renderer->ResetClipRect();
    }
}

// --- picking ---------------------------------------------------------------------------------------------

Object* Scene::Pick(const Matrix3& matrix, Point point, bool store)
{
    Matrix3 inverse;
    // A scene squeezed to nothing shows nothing to pick.
    if (!matrix.TryInverse(inverse) || pickNesting >= kMaxPickNesting)
        return nullptr;
    const Point local = inverse.TransformPoint(point);
    bool inside = true;
    if (clipToSize_)
        inside = local.x >= 0.0f && local.x < size_.x && local.y >= 0.0f && local.y < size_.y;

    struct Nesting {
        Nesting() { ++pickNesting; }
        ~Nesting() { --pickNesting; }
    } nesting;

    for (size_t i = subscenes_.size(); i-- > 0;) {
        Scene* child = subscenes_[i].get();
        if (!child->active_ || !child->drawSelf_)
            continue;
        if (!inside && !child->clipToSize_)
            continue;
        if (Object* hit = child->Pick(matrix, point, store))
            return hit;
    }

    localMousePos_ = local;
    // A window onto this scene picked inside its own pick would remake the table under another
    // matrix while the outer pick walks it.
    if (pickTableInUse_)
        return PickObjectsOneByOne(matrix, point, store, inside);
    struct InUse {
        explicit InUse(bool& flag) : flag_(flag) { flag_ = true; }
        ~InUse() { flag_ = false; }
        bool& flag_;
    } inUse(pickTableInUse_);
    if (!pickTableValid_ || std::memcmp(&pickTableMatrix_, &matrix, sizeof(Matrix3)) != 0) {
        // Made again lazily: a pick that stops early makes only the entries it passes.
        pickTable_.resize(objects_.size());
        for (PickEntry& entry : pickTable_) {
            entry.object = nullptr;
            entry.kind = PickKind::Stale;
        }
        pickTableMatrix_ = matrix;
        pickTableValid_ = true;
        lastWalk_.repeatable = false;
    }
    PickWalk& last = lastWalk_;
    if (last.repeatable && last.store == store && last.inside == inside && SameBits(last.point, point))
        return last.hit;
    bool repeatable = true;
    Object* hit = WalkPickTable(matrix, point, store, inside, repeatable);
    last.repeatable = repeatable;
    if (repeatable) {
        last.point = point;
        last.hit = hit;
        last.store = store;
        last.inside = inside;
    }
    return hit;
}

Object* Scene::WalkPickTable(const Matrix3& matrix, Point point, bool store, bool inside, bool& repeatable)
{
    const size_t tableSize = pickTable_.size();
    for (size_t i = objects_.size(); i-- > 0;) {
        Object* object = objects_[i].get();
        if (i >= tableSize) {
            ForgetPickTable();
            repeatable = false;
            if (Object* hit = PickObject(object, matrix, point, store, inside))
                return hit;
            continue;
        }
        PickEntry& entry = pickTable_[i];
        if (entry.kind == PickKind::Stale || entry.object != object)
            RefreshPickEntry(i, matrix);
        switch (entry.kind) {
        case PickKind::Skip:
            break;
        case PickKind::Rectangle: {
            if (!inside && !entry.noSceneClip)
                break;
            // The object's own quick test of an unclipped rectangle, from the same kept inverse.
            const Point at = entry.inverse.TransformPoint(point);
            if (store)
                object->KeepLocalMousePos(at);
            if (at.x >= 0.0f && at.x < entry.size.x && at.y >= 0.0f && at.y < entry.size.y)
                return object;
            break;
        }
        case PickKind::Miss:
            // Its own test would keep the local point and find nothing.
            if (store && (inside || entry.noSceneClip))
                object->KeepLocalMousePos(entry.inverse.TransformPoint(point));
            break;
        default:
            // The object's own test reads what the table does not hold (its graphics' pictures).
            repeatable = false;
            if (Object* hit = PickObject(object, matrix, point, store, inside))
                return hit;
            break;
        }
    }
    return nullptr;
}

void Scene::ForgetPickEntry(const Object* object, uint32_t slot)
{
    lastWalk_.repeatable = false;
    if (slot < pickTable_.size() && pickTable_[slot].object == object)
        pickTable_[slot].kind = PickKind::Stale;
    else
        ForgetPickTable();
}

void Scene::RefreshPickEntry(size_t index, const Matrix3& matrix)
{
    Object* object = objects_[index].get();
    PickEntry& entry = pickTable_[index];
    entry.object = object;
    entry.noSceneClip = object->GetNoSceneClip();
    if (!object->IsShownNow() || (object->IsFading() && !(object->GetDestFade() > 0.0f)))
        entry.kind = PickKind::Skip;
    else if (object->GetPickingType() == PickingType::None && !object->HasWindowedSceneSet())
        entry.kind = PickKind::Skip;
    else if (object->KeepPickRectangle(matrix, entry.inverse))
        entry.kind = PickKind::Rectangle;
    else if (object->KeepPickMiss(matrix, entry.inverse))
        entry.kind = PickKind::Miss;
    else
        entry.kind = PickKind::Full;
    entry.size = object->GetSize();
    // Last: from here on the object's next change marks this entry.
    object->SetPickSlot(uint32_t(index));
}

Object* Scene::PickObjectsOneByOne(const Matrix3& matrix, Point point, bool store, bool inside)
{
    // The objects' tests keep other local points than the last walk over the table left.
    if (store)
        lastWalk_.repeatable = false;
    for (size_t i = objects_.size(); i-- > 0;) {
        if (i >= kPrefetchDistance)
            objects_[i - kPrefetchDistance]->PrefetchPickFields();
        if (Object* hit = PickObject(objects_[i].get(), matrix, point, store, inside))
            return hit;
    }
    return nullptr;
}

Object* Scene::PickObject(Object* object, const Matrix3& matrix, Point point, bool store, bool inside)
{
    if (!inside && !object->GetNoSceneClip())
        return nullptr;
    if (!object->IsShownNow() || (object->IsFading() && !(object->GetDestFade() > 0.0f)))
        return nullptr;
    if (const Object* parent = object->GetParentObject(); parent && !parent->IsPickable())
        return nullptr;
    Scene* window = object->HasWindowedSceneSet() ? object->GetWindowedScene() : nullptr;
    if (window && !object->IsLocked()) {
        const Point sceneSize = window->GetSize();
        // A window onto a scene without a size shows nothing (and fitting it would divide by 0).
        if (!window->active_ || sceneSize.x == 0.0f || sceneSize.y == 0.0f)
            return nullptr;
        Matrix3 windowMatrix = object->GetTransformation().GetMatrix() * matrix;
        const Point size = object->GetSize();
        if (size.x != sceneSize.x || size.y != sceneSize.y)
            windowMatrix = Matrix3::Scale(size.x / sceneSize.x, size.y / sceneSize.y) * windowMatrix;
        return window->Pick(windowMatrix, point, store);
    }
    if (object->GetPickingType() != PickingType::None && object->IsInside(matrix, store, point.x, point.y))
        return object;
    return nullptr;
}

// --- plain fields ----------------------------------------------------------------------------------------

void Scene::SetVisited(bool visited)
{
    visited_ = visited;
    SetDirty();
}

void Scene::SetInterface(Scene* scene)
{
    interface_ = scene;
    SetDirty();
}

void Scene::SetSize(Point size)
{
    size_ = size;
    SetDirty();
}

void Scene::SetClipToSize(bool clip)
{
    clipToSize_ = clip;
    SetDirty();
}

void Scene::SetDrawSelf(bool drawSelf)
{
    drawSelf_ = drawSelf;
    SetDirty();
}

void Scene::SetSceneCacheColor(const Color& color)
{
    sceneCacheColor_ = color;
    SetDirty();
}

void Scene::SetCleanParticlesOnDeactivate(bool clean)
{
    cleanParticlesOnDeactivate_ = clean;
    SetDirty();
}

void Scene::SetMusic(Symbol music)
{
    music_ = music;
    SetDirty();
}

void Scene::SetPaused(int paused)
{
    paused_ = paused;
    SetDirty();
}

void Scene::SetLoadingBehavior(int behavior)
{
    loadingBehavior_ = behavior;
    SetDirty();
}

void Scene::SetSaveBehavior(int behavior)
{
    saveBehavior_ = behavior;
    SetDirty();
}

void Scene::UpdateHasDockedChildren()
{
    bool docked = false;
    for (const auto& object : objects_) {
        if (object->GetDocking() != 0) {
            docked = true;
            break;
        }
    }
    if (docked != hasDockedChildren_) {
        hasDockedChildren_ = docked;
        SetDirty();
    }
}

} // namespace QOR
