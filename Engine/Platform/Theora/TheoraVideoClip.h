#pragma once

#include "Platform/Theora/TheoraStreamDecoder.h"
#include "Platform/Theora/TheoraVideoFrame.h"
#include "Platform/Theora/VideoByteSource.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace QOR::Platform {

class TheoraVideoManager;

// A video being played: its frames are decoded ahead by the manager's worker into a small queue,
// and its clock, which runs only while the clip plays, says which frame is due. Every public
// operation belongs to the thread that drives the manager (the main thread); the clip is created
// and destroyed through its manager, which owns it.
//
// A clip starts paused at its first frame. It is done when an unlooped clip has shown its last
// frame for that frame's whole duration, or when damaged data stopped it after its last good frame
// (HasFailed then says so); the process never stops for a damaged video.
class TheoraVideoClip {
public:
    ~TheoraVideoClip();
    TheoraVideoClip(const TheoraVideoClip&) = delete;
    TheoraVideoClip& operator=(const TheoraVideoClip&) = delete;

    const std::string& GetName() const { return name_; }
    int GetWidth() const { return int(picture_.width); }
    int GetHeight() const { return int(picture_.height); }
    TheoraOutputMode GetOutputMode() const { return mode_; }
    float GetFPS() const { return float(double(picture_.fpsNumerator) / double(picture_.fpsDenominator)); }
    double GetFrameDuration() const { return frameDuration_; }
    int GetPrecachedFrameCount() const { return int(frames_.size()); }

    // Starts or resumes the clock. A done clip stays done (resuming every paused video must not
    // bring back one that ended): Restart or Stop it to play it again.
    void Play();
    // Stops the clock where it is.
    void Pause();
    bool IsPaused() const;
    // Pauses, drops the queued frames and goes back to the first frame.
    void Stop();
    // Goes back to the first frame and drops the queued frames, playing on if it was playing.
    void Restart();
    // A looping clip goes on from its first frame after its last, on the same running clock, and is
    // never done.
    void SetAutoRestart(bool value);
    bool GetAutoRestart() const;

    bool IsDone() const;
    bool HasFailed() const;
    std::string GetError() const;
    // Seconds of playing since the first frame.
    double GetTimePosition() const;
    // Frames passed over because a later one was already due when they were asked for.
    uint64_t GetDroppedFrameCount() const;

    // The frame due for display now, or null when none is due yet (the previous picture stays). When
    // several are due, the older ones are dropped so that the clip keeps to its clock.
    TheoraVideoFrame* GetNextFrame();
    // Removes the frame GetNextFrame gave; its place goes to the next frame decoded.
    void PopFrame();

    int GetReadyFrameCount() const;
    // Waits until count frames (at most the queue's size) are decoded and waiting, or the clip has
    // no more to decode; whether count frames are waiting. Without a worker thread the calling thread
    // decodes them itself.
    bool WaitForReadyFrames(int count, std::chrono::milliseconds timeout);

private:
    friend class TheoraVideoManager;
    enum class SlotState : uint8_t { Free, Writing, Ready };

    TheoraVideoClip(TheoraVideoManager& manager, std::string name, std::unique_ptr<VideoByteSource> source,
                    TheoraOutputMode mode, int precachedFrames);
    bool Open(std::string& error);

    // Manager side.
    void AdvanceClock(double seconds);
    bool NeedsDecodingLocked() const;
    int ReadyCountLocked() const { return readyCount_; }
    // Decodes one frame into a free slot. Only the thread the manager hands the clip to calls it.
    void DecodeOne();

    void ResetLocked();
    void ReleaseFrontLocked();
    bool IsDoneLocked() const;

    TheoraVideoManager& manager_;
    const std::string name_;
    const TheoraOutputMode mode_;
    TheoraStreamDecoder::Picture picture_;
    double frameDuration_ = 0.0;

    // Touched only by the thread decoding the clip (see DecodeOne) and by the constructor.
    std::unique_ptr<VideoByteSource> source_;
    TheoraStreamDecoder decoder_;
    uint64_t passFrames_ = 0;  // one past the last frame number decoded since the stream last started
    double passStart_ = 0.0;   // clock time of the current pass's first frame

    mutable std::mutex lock_;
    std::condition_variable frameReady_; // a frame was queued, or decoding stopped
    // Guarded by lock_: the frame slots' states and contents outside Writing, the queue of Ready
    // slots in display order, and the playing state.
    std::vector<TheoraVideoFrame> frames_;
    std::vector<SlotState> slotStates_;
    std::vector<int> queue_;
    int queueHead_ = 0;
    int readyCount_ = 0;
    bool writing_ = false;
    bool paused_ = true;
    bool autoRestart_ = false;
    bool rewindRequested_ = false; // back to the first frame on a new clock
    bool loopRequested_ = false;   // back to the first frame on the running clock
    bool streamEnded_ = false;     // nothing more to decode (end of data or damage)
    bool failed_ = false;
    std::string error_;
    uint64_t generation_ = 0; // counts resets, so that a frame decoded across one is thrown away
    double time_ = 0.0;
    double endTime_ = 0.0; // clock time when the last decoded frame's display ends
    uint64_t droppedFrames_ = 0;
};

} // namespace QOR::Platform
