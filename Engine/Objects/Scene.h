#pragma once

#include "Foundation/Math/Geometry.h"
#include "Foundation/Math/Matrix3.h"
#include "Objects/Scriptable.h"
#include "Resources/ResourceLoadRequestType.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace QOR {

class Object;

// How much of a scene's time stands still: none, its own, or its own and its child scenes'.
struct PauseType {
    enum : int { NoPause = 0, PauseSelf = 1, PauseSelfAndSubscenes = 2 };
};

// When a scene is loaded beside its parent: only while active, always, or never kept (its graphics
// go when it is deactivated).
struct LoadingBehavior {
    enum : int { Normal = 0, AlwaysLoaded = 1, NeverLoaded = 2 };
};

// When a game save writes a scene: when it changed (or in a full save), never, or always.
struct SaveBehaviorTypes {
    enum : int { Default = 0, NoSave = 1, SaveAlways = 2 };
};

// A container of objects and child scenes: a location, a close-up, the interface, a popup window,
// the scene of cursors, and the Game itself (the root "/"). It owns both; destroying it deletes the
// child scenes, then the objects.
//
// It updates, draws and picks its objects in list order (the first is drawn at the bottom) and its
// active child scenes; scripts run from inside Update, Draw, Activate, Deactivate, Load, Unload and
// the location events, and may destroy the scene or change its lists there. Those operations walk
// the lists by index and stop as soon as the scene itself has died (WeakRef), so a script never
// pulls a list from under them; callers that go on afterwards do the same.
//
// Loading, unloading, the file of a scene and the wait for its graphics are in SceneLoading.cpp;
// the saved record in SceneRecord.cpp. Main thread only.
class Scene : public Scriptable {
public:
    static constexpr uint32_t kTypeCode = MakeTypeCode("SCEN");
    // Longer path components name nothing the data can hold.
    static constexpr size_t kMaxPathComponent = 255;

    Scene();
    ~Scene() override;

    // --- virtual operations, in slot order -----------------------------------------------------
    uint32_t GetTypeableType() const override { return kTypeCode; }
    // Only while active: queued events, "Update" and the timers with the scene's own step, the
    // child scenes with theirs, then the objects and the particles with the own step.
    void Update(double timeStep) override;
    // The parent's path, the name and "/"; a scene without parent has the path the registry knows
    // it by, else its name and "/".
    std::string GetPath() const override;
    // The scene's own flag or any of its objects'; child scenes are not asked.
    bool IsDirty() const override;
    void Serialize(Serializer& out) override;
    void Deserialize(Deserializer& in) override;
    // The object under `point` (design units), the scene drawn under `matrix`: active child scenes
    // that draw themselves from the last to the first, then the objects from the top down. With
    // `store` the local points of the hit tests are kept (LocalMousePos).
    virtual Object* Pick(const Matrix3& matrix, Point point, bool store);
    // Told by an object of this scene whenever something a pick reads of it may have changed
    // (`slot` is where the pick table put it; a slot that does not hold it forgets the table).
    void ForgetPickEntry(const Object* object, uint32_t slot);
    // Told by an object of this scene whose local mouse point was written outside a pick.
    void ForgetPickWalk() { lastWalk_.repeatable = false; }

    // The defaults of the saved record, given before a record is read.
    void SetDefaults();

    // --- tree ------------------------------------------------------------------------------------
    Scene* GetParentScene() const { return parentScene_; }
    // Set by the scene that takes this one; the parent owns it.
    void SetParentScene(Scene* scene) { parentScene_ = scene; }
    // Takes the object (last in drawing order) and becomes its scene.
    Object* AddObject(std::unique_ptr<Object> object);
    // Takes the child scene (last in order) and becomes its parent.
    Scene* AddScene(std::unique_ptr<Scene> scene);
    // Gives up an object or a child scene of this one (the caller becomes its owner); null when it
    // is not here.
    std::unique_ptr<Object> ReleaseObject(Object* object);
    std::unique_ptr<Scene> ReleaseScene(Scene* scene);
    size_t GetObjectCount() const { return objects_.size(); }
    // Null outside the list.
    Object* GetNthObject(size_t index) const { return index < objects_.size() ? objects_[index].get() : nullptr; }
    const std::vector<std::unique_ptr<Object>>& GetObjects() const { return objects_; }
    const std::vector<std::unique_ptr<Scene>>& GetScenes() const { return subscenes_; }

    // --- lookups ---------------------------------------------------------------------------------
    // The first object whose name is exactly `name`; null when none.
    Object* GetObjectByName(std::string_view name) const;
    // The first object whose name equals `name` ignoring the case of ASCII letters.
    Object* GetObjectByNameIgnoreCase(std::string_view name) const;
    // The index of the first object named exactly `name`; -1 when none.
    int GetObjectIndex(std::string_view name) const;
    // A name starting with ".." gives the parent scene; else the first child scene of that name.
    Scene* GetSceneByName(std::string_view name) const;
    // A path from this scene: components ending in "/" name child scenes (".." the parent, a
    // leading "/" the Game), the last one an object. A missing scene warns "No top scene in path
    // `%s`"; a component longer than kMaxPathComponent is refused with a warning.
    Object* GetObject(const char* path) const;

    // --- activation ------------------------------------------------------------------------------
    // Active, marked as activated once; its objects (unless it is the Game) and its active child
    // scenes are activated again, its graphics requested (Load, Prioritized), and "Activate" runs
    // when it was not active before.
    void Activate();
    // Only when active: inactive, particles emptied when asked, objects deactivated, graphics
    // unloaded for a NeverLoaded scene, then "Deactivate". Child scenes stay as they are.
    void Deactivate();
    bool IsActive() const { return active_; }
    // The flag alone, without events (the Game's construction, tests).
    void SetActive(bool active) { active_ = active; }
    bool GetWasActivated() const { return wasActivated_; }

    // --- drawing ---------------------------------------------------------------------------------
    // Under the current transform, only while active. An "Adventure" scene under the interface's
    // shown "popup_window" is drawn from one cached picture instead of its objects.
    void Draw(float alpha);
    // Objects, particles and the child scenes that draw themselves, clipped to the size when
    // `useClip` and ClipToSize ask for it, between "BeginDraw" and "EndDraw".
    void DrawScene(bool useClip, float alpha);
    // Draws the scene, unclipped, into the renderer's capture texture.
    void DrawSceneToCacheTexture(float alpha);
    // The objects' clip during DrawScene, which follows them only between runs that differ in
    // NoSceneClip (Object::DrawEach).
    void SetObjectClip(bool on, bool useClip);

    // --- loading (SceneLoading.cpp) --------------------------------------------------------------
    // Loads the scene's data and graphics with that urgency, and its active or always-loaded child
    // scenes; "Load" runs every time, with the priority.
    void Load(ResourceLoadRequestType priority);
    // Not loaded any more, with its active or specially loaded child scenes; "Unload" runs every
    // time. The graphics stay.
    void Unload();
    // The graphics of the objects that load with their scene (and of the child scenes when
    // recursive); the scene's share of the Game's image memory is counted once.
    void LoadGraphics(ResourceLoadRequestType priority, bool recursive);
    // Every object's graphics, and the child scenes', whatever their loading behaviour.
    void UnloadGraphics();
    // The scene's image bytes as the renderer will hold them: padded to powers of two when it
    // needs such textures.
    uint64_t GetEstimatedImagesSize() const;
    // Reads the scene from its file: its save in the current profile when saved state is in use and
    // the save exists and reads whole, else its definition under the data root. `path` is the
    // scene's path (its GetPath when empty). False when neither file gave a record.
    bool ReadSceneFile(std::string_view path = {});
    // Saves the child scenes first, then this scene as its SaveBehavior asks. False when a write
    // failed (reported; the old file stays whole and the scene stays dirty).
    bool SaveScene(bool onlyDirty);
    // "FirstEnterLocation" (the first time), then "EnterLocation", on the scene and each object.
    void EnterLocation();
    // "ExitLocation" on the scene and each object; the scene counts as visited from then on.
    void ExitLocation();
    // Blocks, showing the loading screen while it takes long, until every object's graphics are
    // loaded (an image that failed counts as done). Only with the Game's WaitForScenes set.
    void WaitForSceneLoad();

    bool IsLoaded() const { return loaded_; }
    bool HasLoadedGraphics() const { return loadedGraphics_; }
    int GetLoadPriority() const { return loadPriority_; }
    int64_t GetLastVisited() const { return lastVisited_; }
    // The tick count of the last entry, for a game restoring its own order of visits (and tests).
    void SetLastVisited(int64_t ticks) { lastVisited_ = ticks; }
    uint64_t GetEstimatedImagesSizeField() const { return estimatedImagesSize_; }
    uint64_t GetEstimatedPaddedImagesSize() const { return estimatedPaddedImagesSize_; }
    void SetEstimatedImagesSizes(uint64_t natural, uint64_t padded)
    {
        estimatedImagesSize_ = natural;
        estimatedPaddedImagesSize_ = padded;
    }

    // --- plain fields (setters mark the scene dirty) ----------------------------------------------
    bool GetVisited() const { return visited_; }
    void SetVisited(bool visited);
    // An interface scene that belongs to this one; null once it has been destroyed.
    Scene* GetInterface() const { return interface_.Get(); }
    void SetInterface(Scene* scene);
    Point GetSize() const { return size_; }
    void SetSize(Point size);
    bool GetClipToSize() const { return clipToSize_; }
    void SetClipToSize(bool clip);
    bool GetDrawSelf() const { return drawSelf_; }
    void SetDrawSelf(bool drawSelf);
    Color GetSceneCacheColor() const { return sceneCacheColor_; }
    void SetSceneCacheColor(const Color& color);
    bool GetCleanParticlesOnDeactivate() const { return cleanParticlesOnDeactivate_; }
    void SetCleanParticlesOnDeactivate(bool clean);
    Symbol GetMusic() const { return music_; }
    void SetMusic(Symbol music);
    // A PauseType.
    int GetPaused() const { return paused_; }
    void SetPaused(int paused);
    // A LoadingBehavior.
    int GetLoadingBehavior() const { return loadingBehavior_; }
    void SetLoadingBehavior(int behavior);
    // A SaveBehaviorTypes.
    int GetSaveBehavior() const { return saveBehavior_; }
    void SetSaveBehavior(int behavior);

    // --- geometry of the last draw and pick ------------------------------------------------------
    // The area the window shows, in this scene's coordinates, as of its last draw (left, top, right,
    // bottom). Docked objects follow it.
    const Rect& GetSceneBoundsOnScreen() const { return sceneBoundsOnScreen_; }
    void SetSceneBoundsOnScreen(const Rect& bounds) { sceneBoundsOnScreen_ = bounds; }
    // The scene's rectangle (0,0)-(Size) in design units at the last draw.
    const Rect& GetScreenRectCache() const { return screenRectCache_; }
    Point GetLocalMousePos() const { return localMousePos_; }
    uint32_t GetCacheGeneration() const { return cacheGeneration_; }
    bool GetHasDockedChildren() const { return hasDockedChildren_; }
    // Whether some object docks; marks the scene dirty when that changes.
    void UpdateHasDockedChildren();

    // --- for the link and hint searches -----------------------------------------------------------
    int GetLinkDistance() const { return linkDistance_; }
    void SetLinkDistance(int distance) { linkDistance_ = distance; }
    int GetHintNode() const { return hintNode_; }
    void SetHintNode(int node) { hintNode_ = node; }

private:
    friend class SceneReader;


    // What a pick needs of each object, kept between picks in one dense array (an object's fields
    // lie far apart in memory, and a pick passes over all of a game's objects): the index matches
    // objects_. An entry stays as made until its object announces a change (ForgetPickEntry), the
    // objects are added, taken away or read from a record, or the scene is picked under another
    // matrix; an entry whose object is not the one at its index is not used.
    enum class PickKind : uint8_t {
        Stale, // to be made again from the object
        Skip, // hidden, fading out, or not picked at all: nothing to do
        Rectangle, // an unclipped rectangle without parent object or window: `inverse` and `size`
        Miss, // never hit, but keeps the local point when asked to (from `inverse`)
        Full, // everything else: the object's own test
    };
    struct PickEntry {
        Object* object = nullptr;
        Matrix3 inverse; // of the object's matrix under pickTableMatrix_, as its hit test keeps it
        Point size;
        PickKind kind = PickKind::Stale;
        bool noSceneClip = false;
    };
    void ForgetPickTable()
    {
        pickTableValid_ = false;
        lastWalk_.repeatable = false;
    }
    // Makes the entry again from the object at its index.
    void RefreshPickEntry(size_t index, const Matrix3& matrix);
    // The walk over the table from the topmost object down; `repeatable` tells whether it read
    // nothing but the entries (no object's own test), so that the same walk again would give the
    // same object and keep the same local points.
    Object* WalkPickTable(const Matrix3& matrix, Point point, bool store, bool inside, bool& repeatable);
    // The last walk over the table, when it was repeatable: a pick with the same point, store flag
    // and clip answer before any entry or local point of its objects changed gives its answer
    // without walking again (the mouse rests on most frames). Everything that makes an entry stale
    // or forgets the table, and every local point kept outside the table's walk, forgets it.
    struct PickWalk {
        Point point;
        Object* hit = nullptr;
        bool store = false;
        bool inside = false;
        bool repeatable = false;
    };
    // The pick of one object as the object itself answers it (`inside`: the point is inside the
    // scene's clip); the object, an object of its window, or null.
    Object* PickObject(Object* object, const Matrix3& matrix, Point point, bool store, bool inside);
    // The objects' pick without the table, for a pick of this scene inside its own (a window).
    Object* PickObjectsOneByOne(const Matrix3& matrix, Point point, bool store, bool inside);
    bool IsAncestorOrSelf(const Scene* scene) const;

    bool wasActivated_ = false;
    bool visited_ = false;
    int64_t lastVisited_ = -1;      // not saved: tick count of the last entry
    bool loaded_ = false;           // not saved
    bool loadedGraphics_ = false;   // not saved
    int linkDistance_ = -1;         // not saved
    uint64_t estimatedImagesSize_ = 0;
    uint64_t estimatedPaddedImagesSize_ = 0;
    // Not saved: what LoadGraphics added to the Game's total, which UnloadGraphics takes back; the
    // sizes may be read again in between.
    uint64_t countedImageBytes_ = 0;
    int loadPriority_ = -1;         // not saved
    WeakRef<Scene> interface_;      // not owned
    int hintNode_ = 0;              // not saved
    Scene* parentScene_ = nullptr;  // not owned: the parent owns this scene
    std::vector<std::unique_ptr<Scene>> subscenes_;
    std::vector<std::unique_ptr<Object>> objects_;
    std::vector<PickEntry> pickTable_; // not saved
    Matrix3 pickTableMatrix_;       // not saved: the matrix the table's entries were made under
    bool pickTableValid_ = false;   // not saved
    bool pickTableInUse_ = false;   // not saved: a pick of this scene is walking the table
    PickWalk lastWalk_;             // not saved
    Point size_;
    Rect sceneBoundsOnScreen_;      // not saved
    Rect screenRectCache_;          // not saved
    bool hasDockedChildren_ = false;
    bool clipToSize_ = true;
    bool drawSelf_ = false;
    uint32_t cacheGeneration_ = 0;  // not saved
    Color sceneCacheColor_ = Color::White();
    Point localMousePos_;           // not saved
    bool cleanParticlesOnDeactivate_ = true;
    Symbol music_;
    int paused_ = PauseType::NoPause;
    bool active_ = false;
    int loadingBehavior_ = LoadingBehavior::Normal;
    int saveBehavior_ = SaveBehaviorTypes::Default;
};

} // namespace QOR
