#pragma once

#include "Platform/FileSystemPlatform.h"

#include <cstdint>
#include <string>

struct SDL_RWops;

namespace QOR::FS {

// A read-only memory view of part of an SDL stream: the file's pages for a file stream, the
// stream's own memory for a memory stream.
struct StreamMapping {
    const uint8_t* data = nullptr;
    uint64_t size = 0;
    SDL_RWops* stream = nullptr;
    // The stream's kind when mapped: a mapping may outlive its stream (the pages stay readable
    // after the file is closed), so releasing it never looks at the stream again.
    uint32_t streamType = 0;
    Platform::FileView view; // empty for memory streams
};

// The size of the file at path (a folder counts 0); 0 with SDL's error text set when the path
// does not exist.
uint64_t GetFileSize(const std::string& path);

// Maps offset..offset+size of the stream (size 0: to the end). Null with SDL's error text set on
// failure. Release the record with UnmapStream.
StreamMapping* MapStream(SDL_RWops* stream, uint64_t offset, uint64_t size);

// 0, or -1 with SDL's error text set. The record is freed in every case.
int UnmapStream(StreamMapping* mapping);

} // namespace QOR::FS
