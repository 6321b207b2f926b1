#include "Foundation/Files/AtomicWriter.h"

#include "Foundation/Report/Report.h"

#include <cstring>

namespace QOR::FS {

AtomicWriter::AtomicWriter(const std::string& target) : path(target)
{
    if (!writer.Begin(path)) {
        ReportWarning("Could not open file {%s} (mode %s)", path.c_str(), "wb");
        warned = true;
    }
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
    ReportWarning("Could not write file {%s} (%s: %s); the old file is kept", path.c_str(), writer.FailedStep(),
                  std::strerror(writer.Error()));
}

bool ReplaceFileAtomically(const std::string& path, std::string_view bytes)
{
    AtomicWriter writer(path);
    return writer.IsOpen() && writer.Write(bytes) && writer.Commit();
}

} // namespace QOR::FS
