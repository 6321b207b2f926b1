#pragma once

#include <cstdint>
#include <vector>

namespace QOR::Platform {

class TheoraVideoClip;

// One decoded picture of a clip, in the clip's output layout with rows packed (stride = width x
// bytes per pixel). It belongs to its clip: a frame given out by GetNextFrame stays valid and
// unchanged until PopFrame, Stop or Restart, or the clip's destruction.
class TheoraVideoFrame {
public:
    const uint8_t* GetBuffer() const { return pixels_.data(); }
    int GetWidth() const { return width_; }
    int GetHeight() const { return height_; }
    int GetBytesPerPixel() const { return bytesPerPixel_; }
    int GetStride() const { return width_ * bytesPerPixel_; }
    // The frame's index since the start of the stream; counting starts again when a looping clip
    // restarts.
    uint64_t GetFrameNumber() const { return frameNumber_; }
    // When the frame is due, on the clip's clock (seconds since the clip started; a looping clip's
    // clock keeps counting through each restart).
    double GetTimeToDisplay() const { return timeToDisplay_; }

private:
    friend class TheoraVideoClip;
    std::vector<uint8_t> pixels_;
    int width_ = 0;
    int height_ = 0;
    int bytesPerPixel_ = 0;
    uint64_t frameNumber_ = 0;
    double timeToDisplay_ = 0.0;
};

} // namespace QOR::Platform
