/*
 * Wraps one SDL stream in a reference-counted File. Open turns the flags into a C-library mode
 * string, tries the path as given and then a case-insensitive match, and keeps both the stream and
 * the path that opened. Reads, writes, seeks and mappings all go through that stream, and they
 * return 0 or a nonzero code when the file is closed or the call fails. The two whole-file readers
 * start from the size the stream reports but keep reading past it, so a file that grew while being
 * read still comes in whole. The integer helpers build little-endian values byte by byte on top of
 * Read and Write.
 */
#include "Foundation/Files/File.h"

#include "Foundation/Report/Report.h"
#include "Foundation/Files/StreamMapping.h"
#include "Platform/FileSystemPlatform.h"

#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <new>
#include <stdexcept>

namespace QOR::FS {
namespace {

// The smallest amount a whole-file read grows its buffer by.
constexpr size_t kReadStep = 1024;

// Returns null for a folder, and for a read-only path that is not a regular file. Read-only modes
// open through the platform and hand the FILE to SDL, while modes that write go straight to SDL.
SDL_RWops* OpenStream(const std::string& path, const std::string& mode)
{
    // The C library opens a folder for reading without complaint; the engine treats it as no file.
    uint32_t attributes = 0;
    uint64_t size = 0;
    // When the attributes cannot be read, for example because the path does not exist, the check
    // falls through and the open below fails on its own.
    if (Platform::GetPathAttributes(path, attributes, size) && (attributes & Platform::kAttributeDirectory))
        return nullptr;
    // A file only read is opened only when it is a regular one: a named pipe under a save's or
    // content file's name would hold the open, and the game, until something writes to it.
    if (mode.find_first_of("wa+") == std::string::npos) {
        // A 't' anywhere in the mode asks the platform for text mode.
        FILE* file = Platform::OpenRegularFileToRead(path, mode.find('t') != std::string::npos);
        if (file == nullptr)
            return nullptr;
        // SDL_TRUE gives the FILE to the stream, so closing the stream closes it. If wrapping
        // fails, the FILE is closed here instead.
        SDL_RWops* stream = SDL_RWFromFP(file, SDL_TRUE);
        if (stream == nullptr)
            std::fclose(file);
        return stream;
    }
    // Any of 'w', 'a' or '+' in the mode means the file may be written.
    return SDL_RWFromFile(path.c_str(), mode.c_str());
}

size_t GrownCapacity(size_t capacity)
{
    // Grows small buffers to one step and doubles larger ones, so the number of reallocations
    // stays logarithmic; 0 or 500 become 1024, and 1024 becomes 2048.
    return capacity < kReadStep ? kReadStep : capacity * 2;
}

} // namespace

std::string OpenModeString(uint32_t flags)
{
    // The low two bits index this table, so 0 and 3 read, 1 writes and 2 appends. For example,
    // kOpenWrite|kOpenUpdate (257) gives "w+b" and kOpenText alone (16) gives "rt".
    static const char kAccess[4] = {'r', 'w', 'a', 'r'};
    std::string mode(1, kAccess[flags & 3]);
    if (flags & kOpenUpdate)
        mode += '+';
    mode += (flags & kOpenText) ? 't' : 'b';
    return mode;
}

File* File::Create()
{
    return new File();
}

void File::AddReference()
{
    // Relaxed order is enough because whoever adds a reference already holds one, so the count
    // cannot reach zero meanwhile.
    references.fetch_add(1, std::memory_order_relaxed);
}

void File::Release()
{
    // A result of 1 means this call dropped the last reference. Acquire-release makes the other
    // holders' earlier writes visible before the delete.
    if (references.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

File::~File()
{
    if (stream)
        SDL_RWclose(stream);
}

uint32_t File::Open(const std::string& requested, uint32_t flags)
{
    // Closes first so a reopen does not leak the old stream. After a failure the file stays
    // closed, and path keeps its earlier value.
    Close();
    const std::string mode = OpenModeString(flags);
    std::string opened = requested;
    SDL_RWops* result = OpenStream(requested, mode);
    if (!result) {
        const std::string found = Platform::FindPathIgnoringCase(requested);
        // Retries only when the case-insensitive search returns a different spelling, so the same
        // path is never opened twice.
        if (found != requested) {
            result = OpenStream(found, mode);
            opened = found;
        }
    }
    if (!result) {
        ReportWarning("Could not open file {%s} (mode %s)", requested.c_str(), mode.c_str());
        return kFileCannotOpen;
    }
    stream = result;
    // Records the spelling that actually opened, which the later warnings show.
    path = std::move(opened);
    return 0;
}

void File::Close()
{
    if (stream) {
        SDL_RWclose(stream);
        stream = nullptr;
    }
}

uint32_t File::Map(MappedRegion& region, uint64_t offset, uint64_t size)
{
    // On failure the region is left untouched. On success its handle keeps the mapping, which
    // Unmap needs in order to release it.
    StreamMapping* mapping = MapStream(stream, offset, size);
    if (!mapping)
        return kFileMapFailed;
    region.data = mapping->data;
    region.size = mapping->size;
    region.handle = mapping;
    return 0;
}

uint32_t File::Unmap(MappedRegion& region)
{
    // Clears data and size before the release, so the region reads as empty even when unmapping
    // fails. A region with no handle is a success.
    region.data = nullptr;
    region.size = 0;
    if (!region.handle)
        return 0;
    StreamMapping* mapping = region.handle;
    region.handle = nullptr;
    return UnmapStream(mapping) == 0 ? 0 : kFileUnmapFailed;
}

uint32_t File::Seek(int64_t offset, int origin)
{
    if (!stream)
        return kFileSeekOnClosed;
    // SDL_RWseek returns the new position, or a negative value on error.
    return SDL_RWseek(stream, offset, origin) < 0 ? kFileSeekFailed : 0;
}

int64_t File::Tell()
{
    return stream ? SDL_RWtell(stream) : -1;
}

uint64_t File::Read(void* buffer, uint64_t size)
{
    if (!stream || size == 0)
        return 0;
    // With an item size of 1, SDL's item count is the byte count.
    return SDL_RWread(stream, buffer, 1, static_cast<size_t>(size));
}

uint64_t File::Write(const void* buffer, uint64_t size)
{
    if (!stream || size == 0)
        return 0;
    return SDL_RWwrite(stream, buffer, 1, static_cast<size_t>(size));
}

size_t File::ExpectedRemainingSize()
{
    const int64_t total = SDL_RWsize(stream);
    const int64_t position = SDL_RWtell(stream);
    // A stream of unknown size (negative) or one already at its end gives 0, and ReadAll then
    // grows its buffer from kReadStep. For example, total 5000 at position 3 gives 4997.
    if (total < 0 || position < 0 || total <= position)
        return 0;
    const uint64_t remaining = static_cast<uint64_t>(total - position);
    // The cap at a quarter of SIZE_MAX leaves room for GrownCapacity to double the buffer without
    // overflowing size_t.
    return remaining > SIZE_MAX / 4 ? SIZE_MAX / 4 : static_cast<size_t>(remaining);
}

void File::ReadAll(std::string& text, bool skipByteOrderMark)
{
    text.clear();
    if (!stream)
        return;
    if (skipByteOrderMark) {
        unsigned char mark[3] = {0, 0, 0};
        // If fewer than three bytes arrive, or they are not the UTF-8 mark EF BB BF, the stream is
        // rewound to its start so those bytes are kept.
        if (Read(mark, 3) != 3 || mark[0] != 0xEF || mark[1] != 0xBB || mark[2] != 0xBF)
            Seek(0, kSeekStart);
    }
    size_t used = 0;
    try {
        // Both this resize and the growth below may throw bad_alloc or length_error, which are
        // caught after the loop.
        text.resize(ExpectedRemainingSize());
        for (;;) {
            const size_t room = text.size() - used;
            if (room == 0) {
                // Full as the stream said: one byte more tells whether the file went on.
                char probe;
                if (SDL_RWread(stream, &probe, 1, 1) != 1)
                    break;
                // Traced for a 0-byte guess on a 10-byte stream: room is 0, the probe arrives, the
                // buffer grows to 1024 and holds it, the next read asks for 1023 and gets 9, and
                // the loop ends with used at 10.
                text.resize(GrownCapacity(text.size()));
                text[used++] = probe;
                continue;
            }
            const size_t got = SDL_RWread(stream, text.data() + used, 1, room);
            used += got;
            // A short read ends the loop, whether it came from the end of the file or from an
            // error.
            if (got < room)
                break;
        }
    } catch (const std::bad_alloc&) {
        ReportWarning("Not enough memory to read file {%s}", path.c_str());
        // Clears the text so a failure never returns part of the file.
        text.clear();
        return;
    } catch (const std::length_error&) {
        ReportWarning("Not enough memory to read file {%s}", path.c_str());
        text.clear();
        return;
    }
    text.resize(used);
}

FileBuffer File::ReadAllToBuffer()
{
    FileBuffer result;
    if (!stream)
        return result;
    int64_t size = -1;
    // Learns the size by seeking to the end and reading the position, then rewinds. This read
    // starts at the file's beginning whatever the position was before.
    if (Seek(0, kSeekEnd) == 0)
        size = Tell();
    if (size < 0 || Seek(0, kSeekStart) != 0) {
        ReportWarning("Could not get the size of file {%s}", path.c_str());
        return result;
    }
    if (static_cast<uint64_t>(size) >= SIZE_MAX / 4) {
        ReportWarning("Not enough memory to read file {%s}", path.c_str());
        return result;
    }
    size_t capacity = static_cast<size_t>(size) + 1; // one more for the terminating 0
    char* data = static_cast<char*>(std::malloc(capacity));
    size_t used = 0;
    while (data) {
        // One byte of capacity stays reserved for the terminator. For a 10-byte file the capacity
        // is 11, one read fills 10, the probe then fails, and data[10] becomes 0.
        const size_t room = capacity - 1 - used;
        if (room == 0) {
            char probe;
            if (SDL_RWread(stream, &probe, 1, 1) != 1)
                break;
            capacity = GrownCapacity(capacity);
            // If realloc fails, the old block is freed and data becomes null, which the check
            // after the loop reports.
            char* grown = static_cast<char*>(std::realloc(data, capacity));
            if (!grown) {
                std::free(data);
                data = nullptr;
                break;
            }
            data = grown;
            data[used++] = probe;
            continue;
        }
        const size_t got = SDL_RWread(stream, data + used, 1, room);
        used += got;
        if (got < room)
            break;
    }
    if (!data) {
        ReportWarning("Not enough memory to read file {%s}", path.c_str());
        return result;
    }
    data[used] = 0;
    // The FileBuffer now owns the malloc'd block and releases it with free.
    result.bytes.reset(data);
    result.size = used;
    return result;
}

uint64_t File::ReadLittleEndian(int byteCount)
{
    // Zero-filled so that bytes missing after a short read count as 0.
    uint8_t bytes[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    if (!stream)
        return 0;
    Read(bytes, static_cast<uint64_t>(byteCount));
    uint64_t value = 0;
    // Walks from the highest byte down, so the bytes {0x34, 0x12} give 0x1234.
    for (int i = byteCount - 1; i >= 0; --i)
        value = (value << 8) | bytes[i];
    return value;
}

bool File::WriteLittleEndian(uint64_t value, int byteCount)
{
    if (!stream)
        return false;
    uint8_t bytes[8];
    for (int i = 0; i < byteCount; ++i)
        bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    // True only when every byte was written.
    return Write(bytes, static_cast<uint64_t>(byteCount)) == static_cast<uint64_t>(byteCount);
}

uint16_t File::ReadU16()
{
    // The cast keeps only the two low bytes, which are the only ones this read can fill.
    return static_cast<uint16_t>(ReadLittleEndian(2));
}

uint32_t File::ReadU32()
{
    return static_cast<uint32_t>(ReadLittleEndian(4));
}

uint64_t File::ReadU64()
{
    return ReadLittleEndian(8);
}

bool File::WriteU16(uint16_t value)
{
    return WriteLittleEndian(value, 2);
}

bool File::WriteU32(uint32_t value)
{
    return WriteLittleEndian(value, 4);
}

bool File::WriteU64(uint64_t value)
{
    return WriteLittleEndian(value, 8);
}

} // namespace QOR::FS
