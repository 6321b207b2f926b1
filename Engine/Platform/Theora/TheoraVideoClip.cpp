#include "Platform/Theora/TheoraVideoClip.h"

#include "Platform/Theora/TheoraVideoManager.h"

#include <algorithm>
#include <new>

namespace QOR::Platform {
namespace {

// A frame is due this close before its time: clocks built from float frame steps (1/25 s is a little
// short as a float) must not show each frame one game frame late.
constexpr double kDueTolerance = 0.001;

} // namespace

TheoraVideoClip::TheoraVideoClip(TheoraVideoManager& manager, std::string name, std::unique_ptr<VideoByteSource> source,
                                 TheoraOutputMode mode, int precachedFrames)
    : manager_(manager), name_(std::move(name)), mode_(mode), source_(std::move(source))
{
    const int count = precachedFrames <= 0 ? TheoraVideoManager::kDefaultPrecachedFrames
                                           : std::min(precachedFrames, TheoraVideoManager::kMaxPrecachedFrames);
    frames_.resize(size_t(count));
    slotStates_.assign(size_t(count), SlotState::Free);
    queue_.assign(size_t(count), -1);
}

TheoraVideoClip::~TheoraVideoClip() = default;

bool TheoraVideoClip::Open(std::string& error)
{
    if (source_ == nullptr || !decoder_.Open(*source_)) {
        error = source_ == nullptr ? "no video source" : decoder_.Error();
        return false;
    }
    picture_ = decoder_.GetPicture();
    frameDuration_ = decoder_.FrameDuration();
    // The frames are the clip's only large allocation, made once here; the size is bounded by the
    // decoder's picture limits, but many clips at once can still exhaust memory.
    try {
        for (TheoraVideoFrame& frame : frames_) {
            frame.width_ = int(picture_.width);
            frame.height_ = int(picture_.height);
            frame.bytesPerPixel_ = BytesPerPixel(mode_);
            frame.pixels_.assign(size_t(picture_.width) * picture_.height * size_t(frame.bytesPerPixel_), 0);
        }
    } catch (const std::bad_alloc&) {
        error = "out of memory for the video's frames";
        return false;
    }
    return true;
}

void TheoraVideoClip::Play()
{
    std::lock_guard<std::mutex> guard(lock_);
    paused_ = false;
}

void TheoraVideoClip::Pause()
{
    std::lock_guard<std::mutex> guard(lock_);
    paused_ = true;
}

bool TheoraVideoClip::IsPaused() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return paused_;
}

void TheoraVideoClip::Stop()
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        paused_ = true;
        ResetLocked();
    }
    manager_.WakeWorker();
}

void TheoraVideoClip::Restart()
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        ResetLocked();
    }
    manager_.WakeWorker();
}

void TheoraVideoClip::SetAutoRestart(bool value)
{
    bool resumed = false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        autoRestart_ = value;
        // The worker may already have met the end; a clip told to loop goes on from its start.
        if (value && streamEnded_ && !failed_) {
            streamEnded_ = false;
            loopRequested_ = true;
            resumed = true;
        }
    }
    if (resumed)
        manager_.WakeWorker();
}

bool TheoraVideoClip::GetAutoRestart() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return autoRestart_;
}

bool TheoraVideoClip::IsDone() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return IsDoneLocked();
}

bool TheoraVideoClip::IsDoneLocked() const
{
    return streamEnded_ && !rewindRequested_ && !loopRequested_ && !writing_ && readyCount_ == 0 &&
        time_ + kDueTolerance >= endTime_;
}

bool TheoraVideoClip::HasFailed() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return failed_;
}

std::string TheoraVideoClip::GetError() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return error_;
}

double TheoraVideoClip::GetTimePosition() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return time_;
}

uint64_t TheoraVideoClip::GetDroppedFrameCount() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return droppedFrames_;
}

int TheoraVideoClip::GetReadyFrameCount() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return readyCount_;
}

TheoraVideoFrame* TheoraVideoClip::GetNextFrame()
{
    TheoraVideoFrame* frame = nullptr;
    bool dropped = false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        const int capacity = int(frames_.size());
        while (readyCount_ >= 2 &&
               frames_[size_t(queue_[size_t((queueHead_ + 1) % capacity)])].timeToDisplay_ <= time_ + kDueTolerance) {
            ReleaseFrontLocked();
            ++droppedFrames_;
            dropped = true;
        }
        if (readyCount_ > 0) {
            TheoraVideoFrame& front = frames_[size_t(queue_[size_t(queueHead_)])];
            if (front.timeToDisplay_ <= time_ + kDueTolerance)
                frame = &front;
        }
    }
    if (dropped)
        manager_.WakeWorker();
    return frame;
}

void TheoraVideoClip::PopFrame()
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (readyCount_ == 0)
            return;
        ReleaseFrontLocked();
    }
    manager_.WakeWorker();
}

bool TheoraVideoClip::WaitForReadyFrames(int count, std::chrono::milliseconds timeout)
{
    const int wanted = std::clamp(count, 0, int(frames_.size()));
    if (manager_.GetNumWorkerThreads() == 0) {
        for (;;) {
            {
                std::lock_guard<std::mutex> guard(lock_);
                if (readyCount_ >= wanted || !NeedsDecodingLocked())
                    return readyCount_ >= wanted;
            }
            DecodeOne();
        }
    }
    std::unique_lock<std::mutex> guard(lock_);
    frameReady_.wait_for(guard, timeout, [&] {
        return readyCount_ >= wanted || (streamEnded_ && !rewindRequested_ && !loopRequested_);
    });
    return readyCount_ >= wanted;
}

void TheoraVideoClip::AdvanceClock(double seconds)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (!paused_ && !IsDoneLocked())
        time_ += seconds;
}

bool TheoraVideoClip::NeedsDecodingLocked() const
{
    if (writing_)
        return false;
    return rewindRequested_ || loopRequested_ || (!streamEnded_ && readyCount_ < int(frames_.size()));
}

void TheoraVideoClip::ResetLocked()
{
    for (SlotState& state : slotStates_)
        if (state == SlotState::Ready)
            state = SlotState::Free;
    queueHead_ = 0;
    readyCount_ = 0;
    ++generation_;
    rewindRequested_ = true;
    loopRequested_ = false;
    streamEnded_ = false;
    failed_ = false;
    error_.clear();
    time_ = 0.0;
    endTime_ = 0.0;
}

void TheoraVideoClip::ReleaseFrontLocked()
{
    slotStates_[size_t(queue_[size_t(queueHead_)])] = SlotState::Free;
    queueHead_ = (queueHead_ + 1) % int(frames_.size());
    --readyCount_;
}

void TheoraVideoClip::DecodeOne()
{
    uint64_t generation;
    bool rewind = false;
    bool loop = false;
    int slot = -1;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (writing_)
            return;
        generation = generation_;
        if (rewindRequested_) {
            rewind = true;
            rewindRequested_ = false;
            loopRequested_ = false;
        } else if (loopRequested_) {
            loop = true;
            loopRequested_ = false;
        } else if (streamEnded_) {
            return;
        }
        if (readyCount_ < int(frames_.size())) {
            for (size_t i = 0; i < slotStates_.size(); ++i)
                if (slotStates_[i] == SlotState::Free) {
                    slot = int(i);
                    break;
                }
        }
        if (slot >= 0) {
            slotStates_[size_t(slot)] = SlotState::Writing;
            writing_ = true;
        }
    }

    bool rewound = true;
    if (rewind) {
        passStart_ = 0.0;
        passFrames_ = 0;
        rewound = decoder_.Rewind();
    } else if (loop) {
        passStart_ += double(passFrames_) * frameDuration_;
        passFrames_ = 0;
        rewound = decoder_.Rewind();
    }
    TheoraStreamDecoder::Step step = TheoraStreamDecoder::Step::Failed;
    uint64_t index = 0;
    if (rewound && slot >= 0)
        step = decoder_.DecodeFrame(frames_[size_t(slot)].pixels_.data(), mode_, index);

    {
        std::lock_guard<std::mutex> guard(lock_);
        if (slot >= 0) {
            writing_ = false;
            slotStates_[size_t(slot)] = SlotState::Free;
        }
        // A reset while decoding asked for another start: what was decoded belongs to the old one.
        if (generation != generation_) {
            frameReady_.notify_all();
            return;
        }
        if (!rewound) {
            step = TheoraStreamDecoder::Step::Failed;
        } else if (slot < 0) {
            // Rewound only; the frames come on the next turns.
            frameReady_.notify_all();
            return;
        }
        switch (step) {
        case TheoraStreamDecoder::Step::Frame: {
            TheoraVideoFrame& frame = frames_[size_t(slot)];
            frame.frameNumber_ = index;
            frame.timeToDisplay_ = passStart_ + double(index) * frameDuration_;
            passFrames_ = std::max(passFrames_, index + 1);
            slotStates_[size_t(slot)] = SlotState::Ready;
            queue_[size_t((queueHead_ + readyCount_) % int(frames_.size()))] = slot;
            ++readyCount_;
            break;
        }
        case TheoraStreamDecoder::Step::End:
            // A looping clip starts over, unless a whole pass gave nothing to show.
            if (autoRestart_ && passFrames_ > 0) {
                loopRequested_ = true;
            } else {
                streamEnded_ = true;
                endTime_ = passStart_ + double(passFrames_) * frameDuration_;
            }
            break;
        case TheoraStreamDecoder::Step::Failed:
            failed_ = true;
            error_ = decoder_.Error();
            streamEnded_ = true;
            endTime_ = passStart_ + double(passFrames_) * frameDuration_;
            break;
        }
    }
    frameReady_.notify_all();
}

} // namespace QOR::Platform
