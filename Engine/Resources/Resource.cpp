#include "Resources/Resource.h"

#include "Foundation/Renderer/Texture.h"
#include "Resources/ResourceManager.h"

namespace QOR::Resource {

Resource::Resource(ResourceManager& manager, std::string path) : manager_(&manager), path_(std::move(path)) {}

Resource::~Resource() = default;

void Resource::Request(ResourceLoadRequestType priority)
{
    const State seen = GetState();
    if (seen != State::Unloaded && !(seen == State::Queued && requested_ < priority))
        return;
    // A resource its manager has let go belongs to a game that is ending: nothing loads it any more.
    if (manager_ == nullptr)
        return;
    requested_ = priority;
    switch (priority) {
    case ResourceLoadRequestType::Synchronous:
        manager_->LoadNow(*this);
        break;
    case ResourceLoadRequestType::Normal:
        manager_->Enqueue(*this, seen, false);
        break;
    case ResourceLoadRequestType::Prioritized:
        manager_->Enqueue(*this, seen, true);
        break;
    }
}

void Resource::Unload()
{
    if (manager_ != nullptr) {
        manager_->UnloadResource(*this);
        return;
    }
    FreeData();
    SetState(State::Unloaded);
}

void Resource::SetState(State state)
{
    const State previous = state_.exchange(state, std::memory_order_acq_rel);
    if (manager_ != nullptr && (previous == State::Failed) != (state == State::Failed))
        manager_->failed_.fetch_add(state == State::Failed ? 1 : -1, std::memory_order_acq_rel);
}

bool Resource::IsReady()
{
    return GetState() == State::Ready;
}

bool Resource::PromoteWhenUploaded(const Texture* texture)
{
    State state = GetState();
    if (state == State::Loaded && texture != nullptr && texture->uploaded) {
        // Only a load or an unload, both excluded from here by the main thread's own calls, could
        // change a loaded state meanwhile.
        state_.compare_exchange_strong(state, State::Ready, std::memory_order_acq_rel);
    }
    return GetState() == State::Ready;
}

void Resource::RunExclusivelyImpl(void (*run)(void* context), void* context)
{
    if (manager_ == nullptr) {
        run(context);
        return;
    }
    manager_->RunExclusively(*this, run, context);
}

} // namespace QOR::Resource
