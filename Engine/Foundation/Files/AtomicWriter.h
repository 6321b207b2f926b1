#pragma once

#include "Platform/FileSystemPlatform.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace QOR::FS {

// Replaces a file as a whole: the bytes go to a temporary file beside it, which takes the file's
// name only after every write, the flush to disk and the close succeeded. Whatever fails (a full
// disk, a crash, a writer dropped before Commit), the old file stays as it was. Each failure is
// warned once; the temporary file is removed.
class AtomicWriter {
public:
    explicit AtomicWriter(const std::string& path);
    // False, with the warning "Could not open file {%s} (mode wb)", when the temporary file
    // could not be created.
    bool IsOpen() const { return writer.IsOpen(); }
    bool Write(const void* data, size_t size);
    bool Write(std::string_view bytes) { return Write(bytes.data(), bytes.size()); }
    bool Commit();
    // Drops what was written; the old file stays.
    void Abandon() { writer.Abandon(); }
    const std::string& TemporaryPath() const { return writer.TemporaryPath(); }

private:
    void WarnFailure();

    std::string path;
    Platform::AtomicFileWriter writer;
    bool warned = false;
};

// Writes the bytes as the whole new content of the file; false after a warning when the old file
// was kept.
bool ReplaceFileAtomically(const std::string& path, std::string_view bytes);

} // namespace QOR::FS
