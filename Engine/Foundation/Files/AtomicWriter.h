#pragma once

#include "Platform/FileSystemPlatform.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace QOR::FS {

// Replaces a file as a whole: the bytes go to a temporary file beside it, which takes the file's
// name only after every write, the flush to disk and the close succeeded. Whatever fails (a full
// disk, a crash, a writer dropped before Commit), the old file stays as it was. Each failure is
// warned once, with its cause; the temporary file is removed, and temporary files that a crashed
// process left beside the target are removed by the next write of it.
//
// This is the writer of per-user files. While the system gives no per-user folder (see
// GetSaveFolder), a relative target can only be a per-user path built on the missing folder, and is
// refused rather than written into the working folder.
class AtomicWriter {
public:
    // followUp, when given, is a further line of the warning should the temporary file not open.
    explicit AtomicWriter(const std::string& path, const char* followUp = nullptr);
    // False, after the warning "Could not open file {%s} (mode wb): " and the cause, when the
    // temporary file could not be created.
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
