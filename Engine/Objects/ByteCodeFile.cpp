#include "Objects/ByteCodeFile.h"

namespace QOR {

ByteCodeFile::~ByteCodeFile()
{
    Unmap();
}

void ByteCodeFile::Unmap()
{
    data_ = nullptr;
    size_ = 0;
}

void ByteCodeFile::AttachMemory(const uint8_t* data, size_t size)
{
    Unmap();
    data_ = size ? data : nullptr;
    size_ = data_ ? size : 0;
}

bool ByteCodeFile::FindRecord(uint32_t offset, const uint8_t*& record, uint32_t& chunkLength) const
{
    if (!data_ || size_ < 4 || offset > size_ - 4)
        return false;
    const uint8_t* word = data_ + offset;
    uint32_t length = uint32_t(word[0]) | (uint32_t(word[1]) << 8) | (uint32_t(word[2]) << 16) |
        (uint32_t(word[3]) << 24);
    if (length > size_ - 4 - offset)
        return false;
    record = word;
    chunkLength = length;
    return true;
}

} // namespace QOR
