/*
 * Finds file sizes and makes read-only views of SDL streams. MapStream chooses by stream type: a
 * stdio file stream is mapped through the platform's file view, a memory stream is pointed into
 * directly, and other types are refused. UnmapStream releases by the type stored in the record and
 * frees the record, with errors reported through SDL's error text.
 */
#include "Foundation/Files/StreamMapping.h"

#include <SDL.h>

namespace QOR::FS {

uint64_t GetFileSize(const std::string& path)
{
    uint32_t attributes = 0;
    uint64_t size = 0;
    // Tries the path as given first, then the platform's case-insensitive match. A return of 0 is
    // therefore also what an empty file gives.
    if (Platform::GetPathAttributes(path, attributes, size))
        return size;
    if (Platform::GetPathAttributes(Platform::FindPathIgnoringCase(path), attributes, size))
        return size;
    SDL_SetError("Could not get attributes for file %s", path.c_str());
    return 0;
}

StreamMapping* MapStream(SDL_RWops* stream, uint64_t offset, uint64_t size)
{
    if (!stream) {
        SDL_SetError("Parameter '%s' is invalid", "rwops");
        return nullptr;
    }
    switch (stream->type) {
    case SDL_RWOPS_STDFILE: {
        Platform::FileView view;
        // Each kind of refusal gets its own message; Failed falls through to the general message
        // below.
        switch (Platform::MapFileView(stream->hidden.stdio.fp, offset, size, view)) {
        case Platform::MapResult::Mapped:
            return new StreamMapping{view.data, view.size, stream, stream->type, view};
        case Platform::MapResult::EmptyFile:
            SDL_SetError("Trying to memory map empty file");
            return nullptr;
        case Platform::MapResult::BeyondEnd:
            SDL_SetError("Trying to memory map beyond end of file");
            return nullptr;
        case Platform::MapResult::Failed:
            break;
        }
        SDL_SetError("Could not memory map file with requested %llu offset and %llu size",
                     static_cast<unsigned long long>(offset), static_cast<unsigned long long>(size));
        return nullptr;
    }
    case SDL_RWOPS_MEMORY:
    case SDL_RWOPS_MEMORY_RO: {
        const uint64_t length = static_cast<uint64_t>(stream->hidden.mem.stop - stream->hidden.mem.base);
        // The offset is checked first so that length - offset cannot wrap: with 100 bytes, offset
        // 90 and size 20 are refused since 20 > 10, while size 0 becomes the remaining 10 bytes.
        if (offset > length || size > length - offset) {
            SDL_SetError("Value of offset+size is beyond the RWops' size");
            return nullptr;
        }
        if (size == 0)
            size = length - offset;
        // Nothing is copied: the view points into the stream's own buffer, and an empty FileView
        // tells UnmapStream there is nothing to unmap.
        return new StreamMapping{stream->hidden.mem.base + offset, size, stream, stream->type, Platform::FileView()};
    }
    case SDL_RWOPS_JNIFILE:
        SDL_SetError("Android file opened on non-android platform!");
        return nullptr;
    default:
        SDL_SetError("Cannot map RWops of this type (%u)", static_cast<unsigned>(stream->type));
        return nullptr;
    }
}

int UnmapStream(StreamMapping* mapping)
{
    if (!mapping) {
        SDL_SetError("Parameter '%s' is invalid", "mapping");
        return -1;
    }
    int result = 0;
    // Only the stored type is used, never the stream; memory views need no release.
    switch (mapping->streamType) {
    case SDL_RWOPS_STDFILE:
        if (!Platform::UnmapFileView(mapping->view)) {
            SDL_SetError("Could not unmap file");
            result = -1;
        }
        break;
    case SDL_RWOPS_MEMORY:
    case SDL_RWOPS_MEMORY_RO:
        break;
    case SDL_RWOPS_JNIFILE:
        result = -1;
        break;
    default:
        SDL_SetError("Cannot unmap RWops of this type (%u)", static_cast<unsigned>(mapping->streamType));
        result = -1;
        break;
    }
    // Freed on every path, so the caller must not touch the record after this call.
    delete mapping;
    return result;
}

} // namespace QOR::FS
