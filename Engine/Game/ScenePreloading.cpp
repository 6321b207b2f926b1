// Preloading by link distance: when the player reaches a location, the locations its links lead to
// are requested in advance, nearest first, within the scene memory budget; to make room, the loaded
// locations visited longest ago are freed. Links never free what they lead to.
#include "Game/Game.h"

#include "Foundation/Config/CVars.h"
#include "Foundation/Config/PreviewMode.h"
#include "Foundation/Report/Report.h"
#include "Platform/ProcessMemory.h"

#include <algorithm>

namespace QOR {
namespace {

uint64_t SystemPrivateMemory()
{
    Platform::ProcessMemoryCounters counters;
    Platform::ReadProcessMemoryCounters(counters);
    return counters.PrivateBytes();
}

Game::MemoryReader memoryReader = &SystemPrivateMemory;

bool IsLinkType(Symbol type)
{
    return type.view() == "Link" || type.view() == "HOLink";
}

bool IsUsableLink(const Object& link)
{
    if (!link.GetShown() || (link.IsFading() && !(link.GetDestFade() > 0.0f)) || link.IsLocked())
        return false;
    const Object* parent = link.GetParentObject();
    return !parent || parent->IsPickable();
}

// The scenes the links of `start` lead to, in object order, each once; their link distance is 2
// through a link the player can use now and 1 through one hidden or locked (the last link to a
// scene decides).
void ComputeLinkDistances(const Scene& start, std::vector<WeakRef<Scene>>& targets)
{
    for (const auto& object : start.GetObjects()) {
        if (!IsLinkType(object->GetType()))
            continue;
        const Property& target = object->GetProperty("target");
        if (target.GetKind() != Property::kScriptable)
            continue;
        auto* scene = dynamic_cast<Scene*>(target.GetObject());
        if (!scene || scene == &start)
            continue;
        scene->SetLinkDistance(IsUsableLink(*object) ? 2 : 1);
        const bool known = std::any_of(targets.begin(), targets.end(),
            [scene](const WeakRef<Scene>& seen) { return seen.Get() == scene; });
        if (!known)
            targets.emplace_back(scene);
    }
}

uint64_t SaturatingAdd(uint64_t a, uint64_t b)
{
    return b > UINT64_MAX - a ? UINT64_MAX : a + b;
}

} // namespace

void Game::SetProcessMemoryReader(MemoryReader reader)
{
    memoryReader = reader ? reader : &SystemPrivateMemory;
}

uint64_t Game::GetProcessMemoryUsage(const Scene* scene)
{
    const uint64_t measured = std::max(loadedSceneMemory_, memoryReader());
    return scene ? SaturatingAdd(measured, scene->GetEstimatedImagesSize()) : measured;
}

void Game::OnChangedLocation()
{
    const WeakRef<Scene> self(this);
    if (cvSaveOnChangeLocation.Get() && !PreviewMode)
        SaveGame(false);
    if (self)
        LoadAccessibleScenesFrom(GetCurrentLocation());
}

void Game::LoadAccessibleScenes()
{
    LoadAccessibleScenesFrom(GetCurrentLocation());
}

void Game::LoadAccessibleScenesFrom(Scene* start)
{
    if (!start)
        return;
    const WeakRef<Scene> self(this);
    const std::string startPath = start->GetPath();
    std::vector<WeakRef<Scene>> targets;
    ComputeLinkDistances(*start, targets);

    std::vector<WeakRef<Scene>> candidates;
    if (Scene* locations = GetLocationsScene()) {
        for (const auto& location : locations->GetScenes()) {
            Scene* scene = location.get();
            if (!scene->IsLoaded() || scene == start)
                continue;
            const bool linked = std::any_of(targets.begin(), targets.end(),
                [scene](const WeakRef<Scene>& target) { return target.Get() == scene; });
            if (!linked)
                candidates.emplace_back(scene);
        }
    }

    UnloadLeastRecentScenes(candidates, nullptr, false);
    if (!self)
        return;

    std::stable_sort(targets.begin(), targets.end(), [](const WeakRef<Scene>& a, const WeakRef<Scene>& b) {
        const Scene* left = a.Get();
        const Scene* right = b.Get();
        if (!left || !right)
            return left != nullptr && right == nullptr;
        if (left->GetLinkDistance() != right->GetLinkDistance())
            return left->GetLinkDistance() < right->GetLinkDistance();
        return right->GetName() < left->GetName();
    });
    QOR_TRACE("Loadable scenes in range of %s:\n", startPath.c_str());
    for (const WeakRef<Scene>& target : targets) {
        [[maybe_unused]] const Scene* scene = target.Get();
        if (scene)
            QOR_TRACE("  %s (dc %i)\n", scene->GetPath().c_str(), scene->GetLinkDistance());
    }

    const uint64_t limit = cvSceneMemoryLimit.Get();
    for (const WeakRef<Scene>& target : targets) {
        if (!self)
            return;
        Scene* scene = target.Get();
        if (!scene || scene->GetLinkDistance() < 0 || scene->IsLoaded())
            continue;
        // The measure reads the process's counters; it is taken again only when something was freed.
        bool fits = GetProcessMemoryUsage(scene) <= limit;
        if (!fits && UnloadLeastRecentScenes(candidates, scene, true) > 0) {
            scene = target.Get();
            if (!self || !scene)
                continue;
            fits = GetProcessMemoryUsage(scene) <= limit;
        }
        if (fits) {
            QOR_TRACE("-- Loading: [%s] (dc %i)\n", scene->GetPath().c_str(), scene->GetLinkDistance());
            scene->Load(ResourceLoadRequestType::Normal);
        }
    }
}

int Game::UnloadLeastRecentScenes(std::vector<WeakRef<Scene>>& candidates, const Scene* scene, bool forceFirst)
{
    int unloaded = 0;
    const WeakRef<Scene> self(this);
    const WeakRef<Scene> measured(const_cast<Scene*>(scene));
    const uint64_t limit = cvSceneMemoryLimit.Get();
    bool forced = forceFirst;
    for (;;) {
        // Scenes that scripts destroyed meanwhile are no candidates.
        candidates.erase(std::remove_if(candidates.begin(), candidates.end(),
                             [](const WeakRef<Scene>& candidate) { return !candidate; }),
            candidates.end());
        if (!self || candidates.empty())
            return unloaded;
        if (!forced && GetProcessMemoryUsage(measured.Get()) <= limit)
            return unloaded;
        forced = false;
        // A scene never entered (-1) counts as the oldest of all only when read unsigned: as the
        // newest. Ties keep the first.
        size_t oldest = 0;
        for (size_t i = 1; i < candidates.size(); ++i) {
            if (uint64_t(candidates[i].Get()->GetLastVisited()) < uint64_t(candidates[oldest].Get()->GetLastVisited()))
                oldest = i;
        }
        const WeakRef<Scene> victim = candidates[oldest];
        candidates.erase(candidates.begin() + ptrdiff_t(oldest));
        if (Scene* unloading = victim.Get(); unloading && unloading->GetLoadingBehavior() != LoadingBehavior::AlwaysLoaded)
            unloading->UnloadGraphics();
        if (Scene* unloading = victim.Get())
            unloading->Unload();
        ++unloaded;
    }
}

} // namespace QOR
