#include "Records/ByteCodeFile.h"

#include "Foundation/Files/FileSystem.h"
#include "Foundation/Report/Report.h"

namespace QOR {

ByteCodeFile::~ByteCodeFile()
{
    Unmap();
}

bool ByteCodeFile::MapFile(const std::string& path)
{
    if (IsMapped())
        return true;
    if (!FS::FileExists(path))
        return false;
    FS::FileRef file = FS::FileRef::Create();
    if (file->Open(path, FS::kOpenRead) != 0)
        return false;
    FS::MappedRegion region;
    if (file->Map(region, 0, 0) != 0) {
        // A full save writes an empty "bytecode.dat"; an empty file simply holds no records.
        if (file->Seek(0, FS::kSeekEnd) == 0 && file->Tell() > 0)
            ReportWarning("Could not map file {%s}", path.c_str());
        return false;
    }
    file_ = std::move(file);
    region_ = region;
    data_ = region.data;
    size_ = size_t(region.size);
    return true;
}

void ByteCodeFile::Unmap()
{
    if (file_ && region_.handle)
        file_->Unmap(region_);
    file_ = FS::FileRef();
    region_ = FS::MappedRegion();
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
