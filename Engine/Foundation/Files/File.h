#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

struct SDL_RWops;

namespace QOR::FS {

// Four characters as one code, the first in the most significant byte.
constexpr uint32_t FileCode(const char (&text)[5])
{
    return (uint32_t(uint8_t(text[0])) << 24) | (uint32_t(uint8_t(text[1])) << 16) |
           (uint32_t(uint8_t(text[2])) << 8) | uint32_t(uint8_t(text[3]));
}

// Results of the file operations; 0 is success.
constexpr uint32_t kFileCannotOpen = FileCode("FILF");
constexpr uint32_t kFileSeekOnClosed = FileCode("FILJ");
constexpr uint32_t kFileSeekFailed = FileCode("FILK");
constexpr uint32_t kFileMapFailed = FileCode("FILH");
constexpr uint32_t kFileUnmapFailed = FileCode("FILI");

// Open flags: the low two bits choose the access (0 and 3 read, 1 write, 2 append).
constexpr uint32_t kOpenRead = 0;
constexpr uint32_t kOpenWrite = 1;
constexpr uint32_t kOpenAppend = 2;
constexpr uint32_t kOpenText = 16;
constexpr uint32_t kOpenUpdate = 256;

// Seek origins.
constexpr int kSeekStart = 0;
constexpr int kSeekCurrent = 1;
constexpr int kSeekEnd = 2;

// The C-library mode string of the flags: access letter, "+" when updating, then "t" or "b".
std::string OpenModeString(uint32_t flags);

struct StreamMapping;

// A read-only view of part of a file, valid until Unmap.
struct MappedRegion {
    const uint8_t* data = nullptr;
    uint64_t size = 0;
    StreamMapping* handle = nullptr; // null when nothing is mapped
};

// A whole file's bytes followed by one 0 byte that Size does not count.
class FileBuffer {
public:
    FileBuffer() = default;
    char* Data() const { return bytes.get(); }
    size_t Size() const { return size; }
    explicit operator bool() const { return bytes != nullptr; }

private:
    friend class File;
    struct Free {
        void operator()(char* p) const { std::free(p); }
    };
    std::unique_ptr<char, Free> bytes;
    size_t size = 0;
};

// A reference-counted file over an SDL stream. A new file holds one reference; the holder releases
// it when done (FileRef does this), and the last release destroys the file. A file belongs to one
// thread at a time; only its count may be touched from several.
class File {
public:
    static File* Create();
    void AddReference();
    void Release();

    // Closes the file first when open. A path that does not exist as written is looked up ignoring
    // case, one component at a time, so content authored with other capitals still opens.
    uint32_t Open(const std::string& path, uint32_t flags);
    bool IsOpen() const { return stream != nullptr; }
    SDL_RWops* Stream() const { return stream; }
    // Hands the open stream over to the caller, who closes it (a streamed sound reads it for as long
    // as it plays); the file is left closed.
    SDL_RWops* DetachStream() { return std::exchange(stream, nullptr); }
    // The path the file was opened with, for messages.
    const std::string& Path() const { return path; }

    virtual void Close();
    // size 0 maps to the end of the file.
    virtual uint32_t Map(MappedRegion& region, uint64_t offset, uint64_t size);
    virtual uint32_t Unmap(MappedRegion& region);
    virtual uint32_t Seek(int64_t offset, int origin);
    virtual int64_t Tell();
    virtual uint64_t Read(void* buffer, uint64_t size);
    virtual uint64_t Write(const void* buffer, uint64_t size);
    // The rest of the file; with the flag set, a leading UTF-8 byte-order mark is skipped. Empty
    // when the file is closed or too large for memory (with a warning).
    virtual void ReadAll(std::string& text, bool skipByteOrderMark);
    // The whole file from its start, 0-terminated; empty (with a warning) when its size cannot be
    // learned or does not fit in memory.
    virtual FileBuffer ReadAllToBuffer();
    // Little-endian values; 0, or the bytes that arrived, on a short read.
    virtual uint16_t ReadU16();
    virtual uint32_t ReadU32();
    virtual uint64_t ReadU64();
    virtual bool WriteU16(uint16_t value);
    virtual bool WriteU32(uint32_t value);
    virtual bool WriteU64(uint64_t value);

protected:
    File() = default;
    virtual ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

private:
    // Bytes from the position to the end as the stream tells them; only a first guess at the
    // buffer's size, since a file may grow or shrink while it is read.
    size_t ExpectedRemainingSize();
    uint64_t ReadLittleEndian(int byteCount);
    bool WriteLittleEndian(uint64_t value, int byteCount);

    std::atomic<int> references{1};
    SDL_RWops* stream = nullptr;
    std::string path;
};

// Holds one reference to a file.
class FileRef {
public:
    FileRef() = default;
    // Takes over the reference the caller holds.
    explicit FileRef(File* adopted) : file(adopted) {}
    static FileRef Create() { return FileRef(File::Create()); }
    FileRef(const FileRef& other) : file(other.file)
    {
        if (file)
            file->AddReference();
    }
    FileRef(FileRef&& other) noexcept : file(other.file) { other.file = nullptr; }
    FileRef& operator=(FileRef other) noexcept
    {
        std::swap(file, other.file);
        return *this;
    }
    ~FileRef()
    {
        if (file)
            file->Release();
    }
    File* operator->() const { return file; }
    File& operator*() const { return *file; }
    File* Get() const { return file; }
    explicit operator bool() const { return file != nullptr; }

private:
    File* file = nullptr;
};

} // namespace QOR::FS
