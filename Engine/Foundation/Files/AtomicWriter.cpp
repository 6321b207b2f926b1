#include "Foundation/Files/AtomicWriter.h"

#include "Foundation/Files/FileSystem.h"
#include "Foundation/Report/Report.h"

#include <cerrno>
#include <cstring>

namespace QOR::FS {

AtomicWriter::AtomicWriter(const std::string& target, const char* followUp) : path(target)
{
    const char* cause = nullptr;
    if (!path.empty() && path[0] != '/' && PerUserFolderMissing())
        cause = "there is no per-user folder";
    else if (!writer.Begin(path))
        cause = std::strerror(writer.Error());
    if (cause == nullptr)
        return;
    // One warning per failed write: a second one would be a second box for the same failure.
    if (followUp != nullptr)
        ReportWarning("Could not open file {%s} (mode %s): %s\n%s", path.c_str(), "wb", cause, followUp);
    else
        ReportWarning("Could not open file {%s} (mode %s): %s", path.c_str(), "wb", cause);
    warned = true;
}

bool AtomicWriter::Write(const void* data, size_t size)
{
    if (writer.Write(data, size))
        return true;
    WarnFailure();
    return false;
}

bool AtomicWriter::Commit()
{
    if (writer.Commit())
        return true;
    WarnFailure();
    return false;
}

void AtomicWriter::WarnFailure()
{
    if (warned)
        return;
    warned = true;
    if (writer.Renamed())
        ReportWarning("Could not write file {%s} (%s: %s); the new file may not survive a crash", path.c_str(),
                      writer.FailedStep(), std::strerror(writer.Error()));
    else
        ReportWarning("Could not write file {%s} (%s: %s); the old file is kept", path.c_str(), writer.FailedStep(),
                      std::strerror(writer.Error() != 0 ? writer.Error() : EIO));
}

bool ReplaceFileAtomically(const std::string& path, std::string_view bytes)
{
    AtomicWriter writer(path);
    return writer.IsOpen() && writer.Write(bytes) && writer.Commit();
}

} // namespace QOR::FS
