// The saved record of a scene: its own fields, the names of its child scenes (each read from its
// own file) and the records of its objects. Definition files and saved games use the same record.
#include "Objects/Scene.h"

#include "Foundation/Report/Report.h"
#include "Foundation/Serialization/Serializer.h"
#include "Objects/GameHost.h"
#include "Objects/Object.h"
#include "Objects/ObjectRegistry.h"
#include "Records/RecordFields.h"

#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace QOR {
namespace {

// What a scene held before its record was read, by identity, so that every child the new record
// names again keeps its object and every other one is destroyed once the record is read.
template <class T> class PreviousChildren {
public:
    explicit PreviousChildren(std::vector<std::unique_ptr<T>>& list) : list_(std::move(list))
    {
        list.clear();
        for (size_t i = 0; i < list_.size(); ++i)
            index_.emplace(list_[i].get(), i);
    }
    // The first child of that name not taken yet.
    T* FindByName(std::string_view name) const
    {
        for (const auto& child : list_) {
            if (child && child->GetName() == name)
                return child.get();
        }
        return nullptr;
    }
    std::unique_ptr<T> Take(T* child)
    {
        auto found = index_.find(child);
        if (found == index_.end())
            return nullptr;
        std::unique_ptr<T> taken = std::move(list_[found->second]);
        index_.erase(found);
        return taken;
    }
    // The children that went; destroyed (and so unregistered) with this.
    std::vector<std::unique_ptr<T>>& Rest() { return list_; }

private:
    std::vector<std::unique_ptr<T>> list_;
    std::unordered_map<const T*, size_t> index_;
};

bool NameFits(const Scene& scene, std::string_view name, const char* what)
{
    if (name.size() <= Scene::kMaxPathComponent)
        return true;
    ReportWarning("Scene `%s` lists %s whose name is longer than %u characters; it is left out",
        scene.GetPath().c_str(), what, unsigned(Scene::kMaxPathComponent));
    return false;
}

// A child scene's name is a folder of its parent's, where its definition file lies: a name that
// would lead elsewhere ("..", or a path of folders) would have any file named so read and run as
// the game's own content, wherever a save's record points. The empty name leads to the parent's own
// folder, whose definition would make the child a copy of its parent.
bool NamesAFolder(const Scene& scene, std::string_view name)
{
    if (!name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string_view::npos)
        return true;
    ReportWarning("Scene `%s` lists a child scene named `%.*s`, which is not the name of a folder; it is left out",
        scene.GetPath().c_str(), int(name.size()), name.data());
    return false;
}

} // namespace

void Scene::SetDefaults()
{
    wasActivated_ = false;
    visited_ = false;
    interface_.Reset();
    size_ = Point{};
    hasDockedChildren_ = false;
    clipToSize_ = true;
    drawSelf_ = false;
    sceneCacheColor_ = Color::White();
    cleanParticlesOnDeactivate_ = true;
    music_ = Symbol();
    paused_ = PauseType::NoPause;
    active_ = false;
    loadingBehavior_ = LoadingBehavior::Normal;
    saveBehavior_ = SaveBehaviorTypes::Default;
}

void Scene::Serialize(Serializer& out)
{
    Scriptable::Serialize(out);
    if (wasActivated_)
        out.WriteField("WasActivated", true);
    if (visited_)
        out.WriteField("Visited", true);
    out.WriteUInt64("EstimatedImagesSize", estimatedImagesSize_);
    out.WriteUInt64("EstimatedPaddedImagesSize", estimatedPaddedImagesSize_);
    if (const Scene* interface = interface_.Get())
        Record::WriteReferenceField(out, "Interface", interface);
    if (parentScene_)
        Record::WriteReferenceField(out, "ParentScene", parentScene_);
    if (size_.x != 0.0f || size_.y != 0.0f)
        out.WriteField("Size", size_);
    if (hasDockedChildren_)
        out.WriteField("HasDockedChildren", true);
    if (!clipToSize_)
        out.WriteField("ClipToSize", false);
    if (drawSelf_)
        out.WriteField("DrawSelf", true);
    if (!(sceneCacheColor_ == Color::White()))
        Record::WriteColorField(out, "SceneCacheColor", sceneCacheColor_);
    if (!cleanParticlesOnDeactivate_)
        out.WriteField("CleanParticlesOnDeactivate", false);
    if (!music_.empty())
        out.WriteField("Music", music_.c_str());
    if (paused_ != PauseType::NoPause)
        out.WriteField("Paused", paused_);
    if (active_)
        out.WriteField("Active", true);
    if (loadingBehavior_ != LoadingBehavior::Normal)
        out.WriteField("LoadingBehavior", loadingBehavior_);
    if (saveBehavior_ != SaveBehaviorTypes::Default)
        out.WriteField("SaveBehavior", saveBehavior_);

    // Both wrappers stand also for empty lists: a reader tells "no children" from "not said".
    out.WriteFormat("<subscenes><elements count=\"%u\">", unsigned(subscenes_.size()));
    for (const auto& child : subscenes_) {
        out.WriteRaw("<e>");
        out.WriteCData(child->GetName());
        out.WriteRaw("</>");
    }
    out.WriteRaw("</></>");
    out.WriteFormat("<objects><elements count=\"%u\">", unsigned(objects_.size()));
    for (const auto& object : objects_) {
        out.WriteRaw("<e>");
        object->Serialize(out);
        out.WriteRaw("</>");
    }
    out.WriteRaw("</></>");
}

void Scene::Deserialize(Deserializer& in)
{
    // A record read into a scene that was loaded (a return to the menu, a saved game continued in
    // the same run) brings graphics nothing has asked for yet: the scene counts as unloaded again,
    // its estimate given back, so that its next load asks for them instead of finding itself done.
    if (loaded_ || loadedGraphics_) {
        UnloadGraphics();
        loaded_ = false;
        loadPriority_ = -1;
    }
    // A scene in a tree is named by its parent's list, which found its file by that name: the
    // record does not rename it away from its path.
    const std::string placedName = GetName();
    SetDefaults();
    Scriptable::Deserialize(in);
    if (parentScene_ && GetName() != placedName)
        SetName(placedName);

    Record::ReadBool(in, "WasActivated", "bool", wasActivated_);
    Record::ReadBool(in, "Visited", "bool", visited_);
    Record::ReadUInt64(in, "EstimatedImagesSize", "uint64_t", estimatedImagesSize_);
    Record::ReadUInt64(in, "EstimatedPaddedImagesSize", "uint64_t", estimatedPaddedImagesSize_);
    Scriptable* reference = nullptr;
    if (Record::ReadReference(in, "Interface", "Scene*", reference) && reference) {
        if (auto* interface = dynamic_cast<Scene*>(reference))
            interface_ = interface;
        else
            ReportWarning("Interface `%s` of `%s` is not a scene", reference->GetPath().c_str(), GetPath().c_str());
    }
    // "ParentScene" is written for the reader's eyes: a scene belongs to the scene whose record
    // lists it, which has set it already.
    in.ReadPointField("Size", size_);
    Record::ReadBool(in, "HasDockedChildren", "bool", hasDockedChildren_);
    Record::ReadBool(in, "ClipToSize", "bool", clipToSize_);
    Record::ReadBool(in, "DrawSelf", "bool", drawSelf_);
    Record::ReadColor(in, "SceneCacheColor", "Color", sceneCacheColor_);
    Record::ReadBool(in, "CleanParticlesOnDeactivate", "bool", cleanParticlesOnDeactivate_);
    Record::ReadSymbol(in, "Music", "Symbol", music_);
    Record::ReadInt(in, "Paused", "PauseType::Type", paused_);
    Record::ReadBool(in, "Active", "bool", active_);
    Record::ReadInt(in, "LoadingBehavior", "LoadingBehavior::Type", loadingBehavior_);
    Record::ReadInt(in, "SaveBehavior", "SaveBehaviorTypes::Type", saveBehavior_);

    const WeakRef<Scene> self(this);
    const std::string path = GetPath();

    // Child scenes: each is complete, read from its own file, before the next one.
    std::vector<std::string> names;
    if (in.BeginField("subscenes", nullptr)) {
        in.ReadList(names, [](Serializer& s, std::string& name) { name = s.ReadText(); });
        in.EndField();
    }
    PreviousChildren<Scene> previousScenes(subscenes_);
    std::unordered_set<const Scene*> taken;
    for (const std::string& name : names) {
        if (!NameFits(*this, name, "a child scene") || !NamesAFolder(*this, name))
            continue;
        const std::string childPath = path + name + "/";
        Scriptable* found = Scriptable::FindByPath(childPath.c_str());
        if (!found) {
            // A child made without the registry (by code rather than by a file) keeps its object.
            if (Scene* unregistered = previousScenes.FindByName(name)) {
                ObjectRegistry::Register(childPath, unregistered);
                found = unregistered;
            } else {
                found = Scriptable::GetOrCreate(childPath.c_str());
            }
        }
        auto* child = dynamic_cast<Scene*>(found);
        if (!child || child->GetTypeableType() == kGameTypeCode || IsAncestorOrSelf(child) || taken.count(child)) {
            ReportWarning("Scene `%s` cannot hold `%s` as a child scene; it is left out", path.c_str(), childPath.c_str());
            continue;
        }
        std::unique_ptr<Scene> owned = previousScenes.Take(child);
        if (!owned && ObjectRegistry::ReleaseUnowned(child))
            owned.reset(child);
        if (!owned && child->parentScene_ && child->parentScene_ != this)
            owned = child->parentScene_->ReleaseScene(child);
        if (!owned) {
            ReportWarning("Scene `%s` cannot take `%s`, which belongs elsewhere", path.c_str(), childPath.c_str());
            continue;
        }
        taken.insert(child);
        child->parentScene_ = this;
        child->SetName(name);
        subscenes_.push_back(std::move(owned));
        child->ReadSceneFile(childPath);
        if (!self)
            return;
    }

    // Objects, in drawing order.
    ForgetPickTable();
    PreviousChildren<Object> previousObjects(objects_);
    std::unordered_set<const Object*> placed;
    if (in.BeginField("objects", nullptr)) {
        std::vector<char> items;
        in.ReadList(items, [&](Serializer& s, char&) {
            // Reading compiles handler sources, which runs script chunks: this scene may be gone.
            if (!self)
                return;
            if (std::strcmp(s.CursorName(), "object") != 0) {
                ReportWarning("Scene `%s` lists an item that is not an object record; it is left out", path.c_str());
                return;
            }
            const std::string name = s.ReadNameAttribute();
            if (!NameFits(*this, name, "an object"))
                return;
            const std::string objectPath = path + name;
            Scriptable* found = Scriptable::FindByPath(objectPath.c_str());
            if (!found) {
                if (Object* unregistered = previousObjects.FindByName(name)) {
                    ObjectRegistry::Register(objectPath, unregistered);
                    found = unregistered;
                } else {
                    found = Scriptable::GetOrCreate(objectPath.c_str());
                }
            }
            auto* object = dynamic_cast<Object*>(found);
            if (!object || placed.count(object)) {
                ReportWarning("Scene `%s` cannot hold `%s` as an object; it is left out", path.c_str(),
                    objectPath.c_str());
                return;
            }
            std::unique_ptr<Object> owned = previousObjects.Take(object);
            if (!owned && ObjectRegistry::ReleaseUnowned(object))
                owned.reset(object);
            if (!owned && object->GetParentScene() && object->GetParentScene() != this)
                owned = object->GetParentScene()->ReleaseObject(object);
            if (!owned) {
                ReportWarning("Scene `%s` cannot take `%s`, which belongs elsewhere", path.c_str(), objectPath.c_str());
                return;
            }
            placed.insert(object);
            object->SetParentScene(this);
            ForgetPickTable();
            objects_.push_back(std::move(owned));
            object->SetName(name);
            object->Deserialize(s);
        });
        in.EndField();
    }
    if (!self)
        return;
    // The children the record no longer names go now, with their registry entries.
    previousObjects.Rest().clear();
    previousScenes.Rest().clear();
}

} // namespace QOR
