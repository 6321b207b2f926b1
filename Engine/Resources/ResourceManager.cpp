#include "Resources/ResourceManager.h"

#include "Foundation/Config/GameSaveFolder.h"
#include "Foundation/Files/FileSystem.h"
#include "Foundation/Renderer/Renderer.h"
#include "Foundation/Report/Report.h"
#include "Foundation/Text/Strings.h"

#include <SDL.h>

namespace QOR {

using Resource::State;

ResourceManager::ResourceManager()
{
    loader_ = SDL_CreateThread(&ResourceManager::LoaderEntry, "ResourceLoader", this);
    if (loader_ == nullptr)
        ReportError("Could not create thread");
    savesFolder_ = FS::GetSaveFolder();
    profileFolder_ = savesFolder_;
    LoadProfileList();
}

ResourceManager::~ResourceManager()
{
    StopLoader();
    Clear();
}

std::string ResourceManager::GetResourcePath(std::string_view name) const
{
    std::string path;
    path.reserve(dataRoot_.size() + name.size());
    path += dataRoot_;
    for (char c : name)
        path += ToLowerAscii(c);
    return path;
}

// ---- Resources ----

Resource::Resource* ResourceManager::FindResource(std::string_view path) const
{
    std::lock_guard<std::mutex> guard(lock_);
    auto found = byPath_.find(path);
    return found != byPath_.end() ? found->second : nullptr;
}

Resource::Resource* ResourceManager::Register(std::unique_ptr<Resource::Resource> resource)
{
    Resource::Resource* registered = resource.get();
    std::lock_guard<std::mutex> guard(lock_);
    byPath_.emplace(registered->GetPath(), registered);
    resources_.push_back(std::move(resource));
    return registered;
}

size_t ResourceManager::GetResourceCount() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return resources_.size();
}

void ResourceManager::Enqueue(Resource::Resource& resource, State seen, bool atHead)
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        // The loader may have finished this resource since the caller looked at its state; a second
        // entry for a resource that is no longer waiting would only be skipped, but the state must
        // not be set back to queued over the loader's result.
        if (!resource.state_.compare_exchange_strong(seen, State::Queued, std::memory_order_acq_rel))
            return;
        if (atHead)
            queue_.push_front(&resource);
        else
            queue_.push_back(&resource);
        ++resource.queueEntries_;
        pending_.fetch_add(1, std::memory_order_acq_rel);
    }
    workAvailable_.notify_one();
}

void ResourceManager::Claim(Resource::Resource& resource, std::unique_lock<std::mutex>& lock)
{
    ++claimWaiters_;
    loadFinished_.wait(lock, [&resource] { return !resource.busy_; });
    --claimWaiters_;
    resource.busy_ = true;
}

void ResourceManager::Release(Resource::Resource& resource)
{
    bool requeued = false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        resource.busy_ = false;
        if (resource.heldEntries_ > 0) {
            // The loader met this resource while it was claimed (by a sound fetching its sample at a
            // play, say) and left its entries here, still pending. A resource still waiting for its
            // load goes back where it stood, at the head; the other entries are done.
            int32_t done = resource.heldEntries_;
            resource.heldEntries_ = 0;
            if (resource.GetState() == State::Queued) {
                queue_.push_front(&resource);
                ++resource.queueEntries_;
                requeued = true;
                --done;
            }
            pending_.fetch_sub(done, std::memory_order_acq_rel);
            loaded_.fetch_add(done, std::memory_order_acq_rel);
        }
    }
    if (requeued)
        workAvailable_.notify_one();
    loadFinished_.notify_all();
}

void ResourceManager::LoadNow(Resource::Resource& resource)
{
    {
        std::unique_lock<std::mutex> lock(lock_);
        // Whatever thread loads the resource now, this request is served once it is done.
        Claim(resource, lock);
        if (!resource.CanStartLoad()) {
            lock.unlock();
            Release(resource);
            return;
        }
    }
    if (resource.Load() == 0) {
        // Kinds that set their own state (an image waiting for its upload) keep it.
        State state = resource.GetState();
        if (state == State::Unloaded || state == State::Queued)
            resource.state_.compare_exchange_strong(state, State::Ready, std::memory_order_acq_rel);
    }
    Release(resource);
    // A load made of such requests (a scene loaded at once) pumps no events until it ends: a window
    // resized meanwhile would show the loading picture at its old size all that time.
    if (Renderer* renderer = TheRenderer)
        renderer->FollowWindowSizeWhileLoading();
}

void ResourceManager::RunExclusively(Resource::Resource& resource, void (*run)(void* context), void* context)
{
    {
        std::unique_lock<std::mutex> lock(lock_);
        Claim(resource, lock);
    }
    run(context);
    Release(resource);
}

void ResourceManager::UnloadResource(Resource::Resource& resource)
{
    {
        std::unique_lock<std::mutex> lock(lock_);
        // Every entry goes: a second entry left behind would load the resource again after the
        // unload, for a holder that no longer wants it.
        if (resource.queueEntries_ > 0) {
            for (auto entry = queue_.begin(); entry != queue_.end();) {
                if (*entry == &resource)
                    entry = queue_.erase(entry);
                else
                    ++entry;
            }
            pending_.fetch_sub(resource.queueEntries_, std::memory_order_acq_rel);
            resource.queueEntries_ = 0;
        }
        if (loaded_.load(std::memory_order_relaxed) > 0)
            loaded_.fetch_sub(1, std::memory_order_acq_rel);
        // The loader may be inside this resource's Load; its payload is freed only after that.
        Claim(resource, lock);
    }
    resource.FreeData();
    resource.SetState(State::Unloaded);
    Release(resource);
}

void ResourceManager::Clear()
{
    std::vector<std::unique_ptr<Resource::Resource>> resources;
    {
        std::lock_guard<std::mutex> guard(lock_);
        queue_.clear();
        pending_.store(0, std::memory_order_release);
        for (const std::unique_ptr<Resource::Resource>& resource : resources_) {
            resource->queueEntries_ = 0;
            resource->heldEntries_ = 0;
        }
        resources.swap(resources_);
        byPath_.clear();
    }
    for (std::unique_ptr<Resource::Resource>& resource : resources) {
        // Waits for the loader when it still holds this resource, so nothing it touches is freed
        // under it.
        UnloadResource(*resource);
        if (resource->GetReferenceCount() > 0) {
            // Its holders outlive the manager (an object destroyed after the Game's resources):
            // they keep a record that frees nothing more, and the last of them deletes it.
            resource->manager_ = nullptr;
            static_cast<void>(resource.release());
        }
    }
    resources.clear();
    std::lock_guard<std::mutex> guard(lock_);
    loaded_.store(0, std::memory_order_release);
    failed_.store(0, std::memory_order_release);
}

// ---- The loader thread ----

void ResourceManager::SuspendLoader()
{
    std::lock_guard<std::mutex> guard(lock_);
    suspended_ = true;
}

void ResourceManager::ResumeLoader()
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        suspended_ = false;
    }
    workAvailable_.notify_one();
}

void ResourceManager::StopLoader()
{
    if (loader_ == nullptr)
        return;
    {
        std::lock_guard<std::mutex> guard(lock_);
        stopRequested_ = true;
    }
    workAvailable_.notify_one();
    // Whatever the loader is loading must not be freed under it: the resources go right after this.
    SDL_WaitThread(loader_, nullptr);
    loader_ = nullptr;
    loadFinished_.notify_all();
}

bool ResourceManager::WaitForQueue()
{
    std::unique_lock<std::mutex> lock(lock_);
    ++queueWaiters_;
    loadFinished_.wait(lock, [this] { return QueueWaitEnds(); });
    --queueWaiters_;
    return Idle();
}

bool ResourceManager::NothingMoreToLoad() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return suspended_ || stopRequested_ || loader_ == nullptr || Idle();
}

int ResourceManager::LoaderEntry(void* manager)
{
    static_cast<ResourceManager*>(manager)->LoaderLoop();
    return 0;
}

void ResourceManager::LoaderLoop()
{
    std::unique_lock<std::mutex> lock(lock_);
    for (;;) {
        workAvailable_.wait(lock, [this] { return stopRequested_ || (!suspended_ && !queue_.empty()); });
        if (stopRequested_)
            return;
        Resource::Resource& resource = *queue_.front();
        queue_.pop_front();
        --resource.queueEntries_;
        // A resource claimed by another thread at this moment (a Synchronous load, an unload, a sound
        // fetching its sample) keeps its entry, still pending, until that claim ends; the loader does
        // not wait for it.
        if (resource.busy_) {
            ++resource.heldEntries_;
            continue;
        }
        pending_.fetch_sub(1, std::memory_order_acq_rel);
        // A resource no longer waiting (loaded, failed) is skipped; its entry still counts as done.
        if (resource.GetState() == State::Queued) {
            resource.busy_ = true;
            loaderBusy_ = true;
            lock.unlock();
            if (resource.Load() == 0) {
                State queued = State::Queued;
                resource.state_.compare_exchange_strong(queued, State::Ready, std::memory_order_acq_rel);
            }
            lock.lock();
            resource.busy_ = false;
            loaderBusy_ = false;
        }
        loaded_.fetch_add(1, std::memory_order_acq_rel);
        // A wake-up costs the loader a system call and the woken thread a trip through the lock, for
        // every picture of a scene: only a waiter whose wait this load can end is woken.
        if (claimWaiters_ > 0 || (queueWaiters_ > 0 && QueueWaitEnds()))
            loadFinished_.notify_all();
    }
}

} // namespace QOR
