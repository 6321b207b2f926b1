#pragma once

// The resources module: the resource manager, which owns every loadable resource of a running game
// and the one loader thread that serves queued requests; the resource kinds that are only files
// (images, sounds and their options); the profile list and the paths of saved and defined state;
// and how a picture is placed and drawn (Transformation, DrawingModifications). Threads: the main
// thread requests, queries and unloads; the loader thread loads (the manager lets one thread at a
// time into a resource); textures are uploaded on the main thread through the renderer's queue; the
// audio thread plays loaded samples through the sound module.

#include "Foundation/Files/File.h"
#include "Foundation/Lua/ObjectPaths.h"
#include "Foundation/Text/Symbol.h"
#include "Resources/Resource.h"
#include "Resources/ResourceRef.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct SDL_Thread;

namespace QOR {

struct SoundOptions;

// Owns every loadable resource of a running game, one per lower-cased path, and the one loader
// thread that serves queued requests; it also decides where the Game and its scenes are read from and
// saved to, and keeps the player profiles. The Game creates it (it needs nothing of the Game) and
// destroys it when the game ends; tests make their own.
//
// Threads: everything here runs on the main thread except the loader loop. The loader thread starts
// suspended and waits on a condition variable whenever it has nothing to do.
class ResourceManager {
public:
    // Sets the data root to "data/", starts the loader thread, suspended, and reads the profile list
    // of the per-user saves folder (creating both when missing).
    ResourceManager();
    // Stops and joins the loader thread, then unloads and deletes every resource.
    ~ResourceManager();
    ResourceManager(const ResourceManager&) = delete;
    ResourceManager& operator=(const ResourceManager&) = delete;

    // --- data root and resource paths --------------------------------------------------------------
    const std::string& GetDataRoot() const { return dataRoot_; }
    void SetDataRoot(std::string root) { dataRoot_ = std::move(root); }
    // The data root followed by the name, the name lower-cased (ASCII letters only). The root keeps
    // its capitals: it names a folder of the user's system, while content names are matched as on a
    // case-insensitive file system.
    std::string GetResourcePath(std::string_view name) const;

    // --- resources ---------------------------------------------------------------------------------
    // The resource registered under exactly this full path, or null.
    Resource::Resource* FindResource(std::string_view path) const;
    // A reference to the resource of the name's path, created unloaded when there is none yet. An
    // existing resource is returned whatever its kind: use ResourceRef::As to reach a kind.
    ResourceRef GetImage(std::string_view name);
    ResourceRef GetFont(std::string_view name);        // defined with the font resource
    ResourceRef GetTranslation(std::string_view name); // defined with the translation table
    // A newly made sound takes the sound name and the options; an existing one keeps its own.
    ResourceRef GetSound(std::string_view name, Symbol soundName, const SoundOptions& options);
    // The same for any kind; the kind's constructor takes (manager, path, extra arguments...).
    template <class Kind, class... Args> ResourceRef GetOrCreate(std::string_view name, Args&&... args);

    // Removes every queue entry of the resource, waits while another thread loads it, frees its
    // payload and leaves it unloaded. Lowers the loaded count by one (never below 0).
    void UnloadResource(Resource::Resource& resource);

    // Unloads and deletes every resource and empties the queue; the counts go back to 0. A resource
    // still referenced is unloaded and handed over to its references, the last of which deletes it.
    void Clear();

    // --- progress ----------------------------------------------------------------------------------
    // True when no request waits in the queue (the loader may still be loading the last one it took).
    bool IsQueueEmpty() const { return pending_.load(std::memory_order_acquire) == 0; }
    // Queue entries: a resource raised from Normal to Prioritized stands in the queue twice. An entry the
    // loader reached while another thread held its resource counts until that thread lets it go.
    int32_t GetPendingCount() const { return pending_.load(std::memory_order_acquire); }
    // Queue entries the loader has finished, less unloads; never below 0.
    int32_t GetLoadedCount() const { return loaded_.load(std::memory_order_acquire); }
    size_t GetResourceCount() const;
    // Resources whose last load failed and that were not unloaded since.
    int32_t GetFailedCount() const { return failed_.load(std::memory_order_acquire); }

    // --- the loader thread -------------------------------------------------------------------------
    // A suspended loader finishes the load in hand and then takes no further request until resumed.
    void SuspendLoader();
    void ResumeLoader();
    // Tells the loader to end and waits for it to leave the load in hand. Queued requests stay queued
    // and are no longer served; Synchronous requests still load.
    void StopLoader();
    bool IsLoaderRunning() const { return loader_ != nullptr; }
    // Blocks until the loader has emptied the queue and finished its last load. False at once when
    // the loader is suspended or stopped, since the queue would never empty then.
    bool WaitForQueue();
    // True when the loader will deliver nothing more until a new request or a resumption: it has
    // emptied the queue and finished its last load, or it is suspended or stopped. A wait for
    // resources ends then, whatever failed.
    bool NothingMoreToLoad() const;

    // --- saved state and definition files ------------------------------------------------------------
    // Whether reading prefers the current profile's saved files over the definitions; true at start.
    bool GetUseSavedState() const { return useSavedState_; }
    void SetUseSavedState(bool use) { useSavedState_ = use; }
    // Where the state of a scriptable is read from or, with bit 0 of flags set, written to. path is the
    // scriptable's path ("/" for the Game), its GetPath when empty. Writing always targets the profile
    // folder: "scene" + the path with each "/" turned into "-" + "save.xml", capitals kept. Reading
    // takes that file when saved state is in use and it exists, else the definition under the data root:
    // "game.xml" for the Game (a scriptable of type "GAME", or the path "/" without a scriptable),
    // "Scenes" + path + "scene.xml" for the rest, lower-cased; ".preview" in place of ".xml" in preview
    // mode.
    std::string GetSceneFilePath(uint32_t flags, const Scriptable* scriptable, std::string_view path = {}) const;
    // A new file opened for reading at GetSceneFilePath; on failure (warned by the file layer) it has no
    // stream. Saved state is written through the tagged-text writer's whole-file replacement at
    // GetSceneFilePath's path instead: a file opened for writing here would cut the old save short
    // before the new one exists, so write flags are refused with a warning.
    FS::FileRef OpenSceneFile(uint32_t flags, const Scriptable* scriptable, std::string_view path = {}) const;

    // --- profiles --------------------------------------------------------------------------------------
    // The per-user saves folder (ending with a separator), or, for a profile name, its folder inside it.
    // Empty, after a warning, when there is no saves folder or the name cannot be a folder name.
    static std::string GetUserDirectory(std::string_view profileName);
    // The saves folder this manager works in; empty when the system gave none (profiles then stay in
    // memory and nothing is written).
    const std::string& GetSavesFolder() const { return savesFolder_; }
    // The current profile's folder, ending with a separator; the saves folder while none is current.
    const std::string& GetProfileFolder() const { return profileFolder_; }
    // The current profile's name; "" when there is none.
    const std::string& GetCurrentProfile() const { return currentProfile_; }
    // The known profiles in list order; the current one is among them only when it was also created.
    const std::vector<std::string>& GetProfiles() const { return profiles_; }
    // The index of exactly this name (case counts) among the profiles, or -1.
    int FindProfile(std::string_view name) const;
    // Adds the profile and creates its folder; the current profile does not change. False, after a
    // warning, for a name that exists or cannot be a folder name.
    bool CreateProfile(std::string_view name);
    // Removes the profile, the files of its folder and the folder (a folder that still holds a
    // sub-folder stays, with a warning). Deleting the current profile leaves no profile current, so
    // that nothing is saved into the removed folder. False, after a warning, for an unknown name.
    bool DeleteProfile(std::string_view name);
    // Makes a known profile the current one. False, after a warning, for an unknown name.
    bool SetCurrentProfile(std::string_view name);
    // Reads "profile_list.txt" of the saves folder (the constructor does); a missing list is created
    // holding no profile. A list that cannot be read leaves no profile, and names that cannot be folder
    // names are left out, each case with a warning; no folder is touched.
    void LoadProfileList();
    // Replaces "profile_list.txt" as a whole with the profiles and the current profile as the last line;
    // false after a warning when the old list was kept.
    bool SaveProfileList();

private:
    friend class Resource::Resource;

    using Queue = std::list<Resource::Resource*>;

    Resource::Resource* Register(std::unique_ptr<Resource::Resource> resource);
    // Moves the resource from `seen` to queued and adds an entry, unless its state changed meanwhile.
    void Enqueue(Resource::Resource& resource, Resource::State seen, bool atHead);
    // The Synchronous request: loads on the calling thread, after the loader if it holds the resource.
    void LoadNow(Resource::Resource& resource);
    void RunExclusively(Resource::Resource& resource, void (*run)(void* context), void* context);
    // Waits until no thread is inside Load or FreeData of the resource, then claims it for the caller.
    void Claim(Resource::Resource& resource, std::unique_lock<std::mutex>& lock);
    void Release(Resource::Resource& resource);
    static int LoaderEntry(void* manager);
    void LoaderLoop();
    // No entry waits, none is held back by a claim, and the loader has finished its last load.
    bool Idle() const { return pending_.load(std::memory_order_acquire) == 0 && !loaderBusy_; }
    // What ends a wait for the queue: the queue done, or no loader going on with it. Under the lock.
    bool QueueWaitEnds() const { return suspended_ || stopRequested_ || loader_ == nullptr || Idle(); }

    // Main thread.
    bool useSavedState_ = true;
    std::string dataRoot_ = "data/";
    std::string savesFolder_;
    std::string profileFolder_;
    std::string currentProfile_;
    std::vector<std::string> profiles_;

    // Guards the queue, the resource tables, every resource's busy flag and entry count, the loader's
    // flags and the waiter counts. Load and FreeData run outside it.
    mutable std::mutex lock_;
    std::condition_variable workAvailable_; // the loader waits for requests, resumption or the stop
    std::condition_variable loadFinished_;  // callers wait for a resource or the whole queue
    Queue queue_;
    std::atomic<int32_t> pending_{0}; // entries in queue_; written under lock_
    std::atomic<int32_t> loaded_{0};  // written under lock_
    std::atomic<int32_t> failed_{0};  // written by the thread that loads or unloads a resource
    std::vector<std::unique_ptr<Resource::Resource>> resources_;       // creation order; owns them
    std::map<std::string, Resource::Resource*, std::less<>> byPath_;   // one entry per resource
    bool suspended_ = true;
    bool stopRequested_ = false;
    bool loaderBusy_ = false;
    // Threads inside Claim's wait and inside WaitForQueue's: the loader wakes them only when its load
    // can end their wait.
    int32_t claimWaiters_ = 0;
    int32_t queueWaiters_ = 0;
    // An SDL thread: SDL keeps per-thread error texts that it frees only for threads of its own, and
    // the loader's file opens leave such texts behind. Main thread.
    SDL_Thread* loader_ = nullptr;
};

template <class Kind, class... Args> ResourceRef ResourceManager::GetOrCreate(std::string_view name, Args&&... args)
{
    std::string path = GetResourcePath(name);
    if (Resource::Resource* found = FindResource(path))
        return ResourceRef(found);
    return ResourceRef(Register(std::unique_ptr<Resource::Resource>(
        new Kind(*this, std::move(path), std::forward<Args>(args)...))));
}

} // namespace QOR
