#include "Objects/Scene.h"

#include "Foundation/Report/Report.h"
#include "Objects/Game.h"
#include "Objects/Object.h"
#include "Objects/ObjectRegistry.h"

#include <cstring>

namespace QOR {

Scene::Scene() = default;

Scene::~Scene()
{
    subscenes_.clear();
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

void Scene::SetPaused(int paused)
{
    paused_ = paused;
    SetDirty();
}

Object* Scene::AddObject(std::unique_ptr<Object> object)
{
    if (!object)
        return nullptr;
    ObjectRegistry::ReleaseUnowned(object.get());
    object->SetParentScene(this);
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

Object* Scene::GetObjectByName(std::string_view name) const
{
    for (const auto& object : objects_) {
        if (object->GetName() == name)
            return object.get();
    }
    return nullptr;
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
            const Scene* root = CurrentGame;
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

void Scene::SetSize(Point size)
{
    size_ = size;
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

void Scene::SetCleanParticlesOnDeactivate(bool clean)
{
    cleanParticlesOnDeactivate_ = clean;
    SetDirty();
}

void Scene::Draw(float) {}

} // namespace QOR
