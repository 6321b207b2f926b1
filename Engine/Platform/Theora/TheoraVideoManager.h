#pragma once

#include "Platform/Theora/TheoraVideoClip.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace QOR::Platform {

// Owns every video clip and the one worker thread that decodes their frames ahead. The thread that
// creates the manager drives it: it creates and destroys clips, advances their clocks with Update
// once per frame, and takes their frames. The worker sleeps while every queue is full.
class TheoraVideoManager {
public:
    // workerThreads: 1 decodes on a worker thread (more are not used); 0 decodes on the driving
    // thread, inside Update and WaitForReadyFrames (tools, fuzzing).
    explicit TheoraVideoManager(int workerThreads = 1);
    // Stops and joins the worker, then destroys the clips still open.
    ~TheoraVideoManager();
    TheoraVideoManager(const TheoraVideoManager&) = delete;
    TheoraVideoManager& operator=(const TheoraVideoManager&) = delete;

    // Opens a clip from a file, reading its headers at once. precachedFrames: the queue's size
    // (0 takes kDefaultPrecachedFrames). Null, with the reason in error when asked, when the file
    // cannot be read or holds no usable Theora video (none, damaged headers, a 0 x 0 picture).
    TheoraVideoClip* CreateVideoClip(const std::string& path, TheoraOutputMode mode = TheoraOutputMode::Rgb,
                                     int precachedFrames = 0, std::string* error = nullptr);
    // The same from any byte source; name is what the clip is called.
    TheoraVideoClip* CreateVideoClip(std::unique_ptr<VideoByteSource> source, const std::string& name,
                                     TheoraOutputMode mode = TheoraOutputMode::Rgb, int precachedFrames = 0,
                                     std::string* error = nullptr);
    // Destroys the clip (waiting if the worker is decoding it); null or a clip of another manager
    // is ignored.
    void DestroyVideoClip(TheoraVideoClip* clip);

    // Advances the clock of every playing clip (negative or not-a-number steps count as 0).
    void Update(float timeDelta);

    int GetNumWorkerThreads() const { return worker_.joinable() ? 1 : 0; }
    size_t GetClipCount() const;

    static constexpr int kDefaultPrecachedFrames = 4;
    static constexpr int kMaxPrecachedFrames = 32;

private:
    friend class TheoraVideoClip;
    // A clip has room in its queue or a reset to act on.
    void WakeWorker();
    void WorkerLoop();
    // Under mutex_: the clip that needs a frame most (fewest waiting), or null.
    TheoraVideoClip* PickClipLocked();

    mutable std::mutex mutex_;
    std::condition_variable wake_; // work may be waiting, or stopping
    std::condition_variable idle_; // the worker let go of a clip
    // Guarded by mutex_. Lock order: mutex_ before any clip's lock.
    std::vector<std::unique_ptr<TheoraVideoClip>> clips_;
    TheoraVideoClip* busy_ = nullptr; // the clip the worker is decoding
    size_t nextClip_ = 0;             // where the search for work starts, for fairness
    bool workPending_ = false;
    bool stopping_ = false;
    std::thread worker_;
};

} // namespace QOR::Platform
