#include "Platform/Theora/TheoraVideoManager.h"

#include <climits>
#include <cmath>
#include <system_error>

namespace QOR::Platform {

TheoraVideoManager::TheoraVideoManager(int workerThreads)
{
    if (workerThreads <= 0)
        return;
    // Without a thread (the system refused one) the frames are decoded by Update instead.
    try {
        worker_ = std::thread(&TheoraVideoManager::WorkerLoop, this);
    } catch (const std::system_error&) {
    }
}

TheoraVideoManager::~TheoraVideoManager()
{
    {
        std::lock_guard<std::mutex> guard(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable())
        worker_.join();
    clips_.clear();
}

TheoraVideoClip* TheoraVideoManager::CreateVideoClip(const std::string& path, TheoraOutputMode mode, int precachedFrames,
                                                     std::string* error)
{
    std::unique_ptr<VideoFileSource> source = VideoFileSource::Open(path);
    if (source == nullptr) {
        if (error != nullptr)
            *error = "the video file cannot be opened";
        return nullptr;
    }
    return CreateVideoClip(std::move(source), path, mode, precachedFrames, error);
}

TheoraVideoClip* TheoraVideoManager::CreateVideoClip(std::unique_ptr<VideoByteSource> source, const std::string& name,
                                                     TheoraOutputMode mode, int precachedFrames, std::string* error)
{
    std::unique_ptr<TheoraVideoClip> clip(new TheoraVideoClip(*this, name, std::move(source), mode, precachedFrames));
    std::string reason;
    // The headers are read here, before the worker can see the clip.
    if (!clip->Open(reason)) {
        if (error != nullptr)
            *error = reason;
        return nullptr;
    }
    TheoraVideoClip* created = clip.get();
    {
        std::lock_guard<std::mutex> guard(mutex_);
        clips_.push_back(std::move(clip));
        workPending_ = true;
    }
    wake_.notify_one();
    return created;
}

void TheoraVideoManager::DestroyVideoClip(TheoraVideoClip* clip)
{
    if (clip == nullptr)
        return;
    std::unique_ptr<TheoraVideoClip> doomed;
    {
        std::unique_lock<std::mutex> guard(mutex_);
        for (auto it = clips_.begin(); it != clips_.end(); ++it)
            if (it->get() == clip) {
                doomed = std::move(*it);
                clips_.erase(it);
                break;
            }
        if (doomed == nullptr)
            return;
        // Out of the list the worker cannot pick it again; wait for the turn it may be in.
        idle_.wait(guard, [&] { return busy_ != clip; });
        if (nextClip_ >= clips_.size())
            nextClip_ = 0;
    }
}

size_t TheoraVideoManager::GetClipCount() const
{
    std::lock_guard<std::mutex> guard(mutex_);
    return clips_.size();
}

void TheoraVideoManager::Update(float timeDelta)
{
    const double step = std::isfinite(timeDelta) && timeDelta > 0.0f ? double(timeDelta) : 0.0;
    std::lock_guard<std::mutex> guard(mutex_);
    for (const std::unique_ptr<TheoraVideoClip>& clip : clips_)
        clip->AdvanceClock(step);
    if (worker_.joinable())
        return;
    for (const std::unique_ptr<TheoraVideoClip>& clip : clips_) {
        for (;;) {
            {
                std::lock_guard<std::mutex> clipGuard(clip->lock_);
                if (!clip->NeedsDecodingLocked())
                    break;
            }
            clip->DecodeOne();
        }
    }
}

void TheoraVideoManager::WakeWorker()
{
    {
        std::lock_guard<std::mutex> guard(mutex_);
        workPending_ = true;
    }
    wake_.notify_one();
}

TheoraVideoClip* TheoraVideoManager::PickClipLocked()
{
    const size_t count = clips_.size();
    TheoraVideoClip* best = nullptr;
    size_t bestIndex = 0;
    int bestReady = INT_MAX;
    for (size_t i = 0; i < count; ++i) {
        const size_t index = (nextClip_ + i) % count;
        TheoraVideoClip* clip = clips_[index].get();
        std::lock_guard<std::mutex> clipGuard(clip->lock_);
        if (!clip->NeedsDecodingLocked())
            continue;
        const int ready = clip->ReadyCountLocked();
        if (ready < bestReady) {
            best = clip;
            bestIndex = index;
            bestReady = ready;
        }
    }
    if (best != nullptr)
        nextClip_ = (bestIndex + 1) % count;
    return best;
}

void TheoraVideoManager::WorkerLoop()
{
    std::unique_lock<std::mutex> guard(mutex_);
    while (!stopping_) {
        workPending_ = false;
        TheoraVideoClip* clip = PickClipLocked();
        if (clip == nullptr) {
            wake_.wait(guard, [&] { return stopping_ || workPending_; });
            continue;
        }
        busy_ = clip;
        guard.unlock();
        clip->DecodeOne();
        guard.lock();
        busy_ = nullptr;
        idle_.notify_all();
    }
}

} // namespace QOR::Platform
