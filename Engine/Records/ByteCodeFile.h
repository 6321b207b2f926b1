#pragma once

#include "Foundation/Files/File.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace QOR {

// The game's "bytecode.dat", mapped read-only once per Game: a run of records, each a 32-bit
// little-endian length N and N bytes of a stripped Lua 5.2 chunk, addressed by the offset of the
// length word. Handler records keep views into it, so it stays mapped for the Game's lifetime.
class ByteCodeFile {
public:
    ByteCodeFile() = default;
    ~ByteCodeFile();
    ByteCodeFile(const ByteCodeFile&) = delete;
    ByteCodeFile& operator=(const ByteCodeFile&) = delete;

    // Maps the file at `path` when nothing is mapped yet; a later call keeps the first mapping,
    // even when the file changed on disk. An absent or empty file maps nothing, and code stored
    // inline in the records still works. Returns whether a mapping exists afterwards.
    bool MapFile(const std::string& path);
    // Uses bytes already in memory instead of a file (not owned; they must outlive the views).
    void AttachMemory(const uint8_t* data, size_t size);
    void Unmap();

    bool IsMapped() const { return data_ != nullptr; }
    const uint8_t* Data() const { return data_; }
    size_t Size() const { return size_; }

    // The chunk of the record at `offset` when the length word and the N bytes after it lie
    // wholly inside the file; false otherwise, and nothing is written.
    bool FindRecord(uint32_t offset, const uint8_t*& record, uint32_t& chunkLength) const;

private:
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
    FS::FileRef file_;         // set while the bytes come from a mapped file
    FS::MappedRegion region_;
};

} // namespace QOR
