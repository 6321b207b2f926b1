#include "Platform/Theora/VideoByteSource.h"

#include "Platform/FileSystemPlatform.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace QOR::Platform {

std::unique_ptr<VideoFileSource> VideoFileSource::Open(const std::string& path)
{
    // A named pipe under the video's name would hold the game until something wrote to it.
    FILE* file = OpenRegularFileToRead(path, false);
    if (file == nullptr)
        return nullptr;
    return std::unique_ptr<VideoFileSource>(new VideoFileSource(file));
}

VideoFileSource::~VideoFileSource()
{
    std::fclose(file_);
}

long VideoFileSource::Read(uint8_t* buffer, size_t size)
{
    const size_t read = std::fread(buffer, 1, std::min<size_t>(size, LONG_MAX), file_);
    if (read == 0 && std::ferror(file_) != 0)
        return -1;
    return long(read);
}

bool VideoFileSource::Rewind()
{
    std::clearerr(file_);
    return std::fseek(file_, 0, SEEK_SET) == 0;
}

VideoMemorySource::VideoMemorySource(std::vector<uint8_t> bytes)
    : owned_(std::move(bytes)), data_(owned_.data()), size_(owned_.size())
{
}

VideoMemorySource::VideoMemorySource(const uint8_t* data, size_t size) : data_(data), size_(data ? size : 0) {}

long VideoMemorySource::Read(uint8_t* buffer, size_t size)
{
    const size_t count = std::min({size, size_ - position_, size_t(LONG_MAX)});
    if (count > 0)
        std::memcpy(buffer, data_ + position_, count);
    position_ += count;
    return long(count);
}

bool VideoMemorySource::Rewind()
{
    position_ = 0;
    return true;
}

} // namespace QOR::Platform
