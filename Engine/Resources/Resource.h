#pragma once

#include "Resources/ResourceLoadRequestType.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <type_traits>

namespace QOR {

class ResourceManager;
class ResourceRef;
struct Texture;

namespace Resource {

enum class State : int32_t {
    Unloaded = 0,
    Queued = 1,
    Loaded = 2, // the payload is here, its texture upload still queued
    Ready = 3,
    Failed = 4,
};

// One bit per kind, so that callers can test a set of kinds at once.
enum TypeCode : int32_t {
    kTypeImage = 1,
    kTypeFont = 2,
    kTypeSound = 4,
    kTypeTranslation = 8,
};

// Base of the loadable resources (images, fonts, sounds, translation tables). The resource manager
// makes one per path and owns it; the rest of the engine holds it through ResourceRef. Dropping the
// last reference unloads it, but the record stays in the manager for the next lookup of its path.
//
// Threads: the main thread requests, unloads and queries; the loader thread loads. The manager
// makes sure that at most one thread is inside Load or FreeData of a resource at a time, so a kind's
// payload needs no lock of its own: it is written only by that thread and published through the
// state, which is atomic.
class Resource {
public:
    virtual ~Resource();
    Resource(const Resource&) = delete;
    Resource& operator=(const Resource&) = delete;

    // Asks for the payload. A resource that is not unloaded ignores the request, unless it is queued
    // and the new request is stronger than the one that queued it (a Prioritized request then adds a
    // second queue entry at the head; a Synchronous one loads at once).
    virtual void Request(ResourceLoadRequestType priority);
    // Frees the payload, waiting first when the loader thread is loading this resource.
    virtual void Unload();
    // Main thread. Kinds whose payload is a texture first promote a loaded resource to ready once
    // the upload is done.
    virtual bool IsReady();
    // What the kind reports as the size of its payload; 0 until a successful load sets it.
    virtual uint32_t GetSize() const { return size_.load(std::memory_order_acquire); }
    // The kind's bit of TypeCode.
    virtual int32_t GetType() const = 0;

    State GetState() const { return state_.load(std::memory_order_acquire); }
    // The data root and the name, lower-cased below the root.
    const std::string& GetPath() const { return path_; }
    // The manager that made this resource; null only once the manager has let it go while references
    // to it were still held (their holders then keep it alive until the last one is dropped).
    ResourceManager* GetManager() const { return manager_; }
    int32_t GetReferenceCount() const { return references_.load(std::memory_order_acquire); }
    // The priority of the last accepted request.
    ResourceLoadRequestType GetRequestedPriority() const { return requested_; }

protected:
    Resource(ResourceManager& manager, std::string path);

    // Loads the payload on the calling thread; 0 when it was loaded. Returns non-zero at once, loading
    // nothing, when the state is neither unloaded nor queued. A failed load is reported by the kind,
    // which sets the state to failed. Only the manager calls it, never on two threads at once.
    virtual int32_t Load() = 0;
    // Frees the payload; harmless when nothing is loaded. Only the manager calls it.
    virtual void FreeData() = 0;

    // Kinds set loaded, ready or failed from their Load; the manager counts failed resources.
    void SetState(State state);
    void SetSize(uint32_t size) { size_.store(size, std::memory_order_release); }
    // True while the state allows a load to start.
    bool CanStartLoad() const
    {
        const State state = GetState();
        return state == State::Unloaded || state == State::Queued;
    }
    // For kinds whose payload is a texture: a loaded resource whose texture reports its upload done
    // becomes ready. Main thread (the render thread writes the upload flag). True when ready.
    bool PromoteWhenUploaded(const Texture* texture);
    // Runs work that loads or frees the payload outside the usual request path (a sound loading its
    // sample at its first play), with the same exclusion as Load: it waits while another thread is
    // inside Load or FreeData of this resource.
    template <class Work> void RunExclusively(Work&& work);

private:
    friend class QOR::ResourceManager;
    friend class QOR::ResourceRef;

    void RunExclusivelyImpl(void (*run)(void* context), void* context);

    std::atomic<State> state_{State::Unloaded};
    std::atomic<uint32_t> size_{0};
    std::atomic<int32_t> references_{0};
    ResourceManager* manager_;                                        // main thread; see GetManager
    ResourceLoadRequestType requested_ = ResourceLoadRequestType::Normal; // main thread
    std::string path_;
    // Guarded by the manager's lock.
    bool busy_ = false;        // a thread is inside Load or FreeData
    int32_t heldEntries_ = 0;  // entries the loader took while busy_ was set, left to the claim's end
    int32_t queueEntries_ = 0; // entries in the manager's queue
};

template <class Work> void Resource::RunExclusively(Work&& work)
{
    using Callable = std::remove_reference_t<Work>;
    RunExclusivelyImpl([](void* context) { (*static_cast<Callable*>(context))(); },
        const_cast<void*>(static_cast<const void*>(&work)));
}

} // namespace Resource
} // namespace QOR
