#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace QOR::Platform {

// Where a video clip's bytes come from. The clip reads it from its decoding thread only, one call at
// a time, and goes back to the start to play the clip again.
class VideoByteSource {
public:
    virtual ~VideoByteSource() = default;
    // Reads up to size bytes: the count read, 0 at the end, negative on a read error.
    virtual long Read(uint8_t* buffer, size_t size) = 0;
    // Back to the first byte; false when the source cannot go back.
    virtual bool Rewind() = 0;
};

// A file on disk, opened at once; null when it cannot be opened.
class VideoFileSource final : public VideoByteSource {
public:
    static std::unique_ptr<VideoFileSource> Open(const std::string& path);
    ~VideoFileSource() override;
    VideoFileSource(const VideoFileSource&) = delete;
    VideoFileSource& operator=(const VideoFileSource&) = delete;

    long Read(uint8_t* buffer, size_t size) override;
    bool Rewind() override;

private:
    explicit VideoFileSource(FILE* file) : file_(file) {}
    FILE* file_;
};

// Bytes in memory: owned, or a view of bytes the caller keeps alive for as long as the clip lives.
class VideoMemorySource final : public VideoByteSource {
public:
    explicit VideoMemorySource(std::vector<uint8_t> bytes);
    VideoMemorySource(const uint8_t* data, size_t size);

    long Read(uint8_t* buffer, size_t size) override;
    bool Rewind() override;

private:
    std::vector<uint8_t> owned_;
    const uint8_t* data_;
    size_t size_;
    size_t position_ = 0;
};

} // namespace QOR::Platform
