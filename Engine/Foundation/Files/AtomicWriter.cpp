#include "Foundation/Files/AtomicWriter.h"

#include "Foundation/Files/FileSystem.h"
#include "Foundation/Report/Report.h"

#include <atomic>
#include <cerrno>
#include <cstring>

namespace QOR::FS {
namespace {

// The set that the thread's replacements join; null while none is open.
thread_local FileReplacementSet* currentSet = nullptr;
std::atomic<FileReplacementSet::WriteFault> writeFault{nullptr};

} // namespace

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

bool AtomicWriter::Finish()
{
    if (writer.Finish())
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

bool ReplaceFileAtomically(const std::string& path, std::string_view bytes, const char* followUp)
{
    if (currentSet != nullptr)
        return currentSet->Add(path, bytes, followUp);
    AtomicWriter writer(path, followUp);
    return writer.IsOpen() && writer.Write(bytes) && writer.Commit();
}

// --- sets of replacements ---------------------------------------------------------------------------

struct FileReplacementSet::State {
    std::vector<std::unique_ptr<AtomicWriter>> writers; // finished, in the order written
    std::vector<std::string> paths;
    bool failed = false;
    bool committed = false;
};

FileReplacementSet::FileReplacementSet()
{
    if (currentSet != nullptr) {
        outer_ = currentSet;
        return;
    }
    state_ = std::make_unique<State>();
    currentSet = this;
}

FileReplacementSet::~FileReplacementSet()
{
    if (outer_ != nullptr)
        return;
    currentSet = nullptr;
    // Dropping the writers removes their temporary files: nothing of an uncommitted set lands.
    state_->writers.clear();
}

bool FileReplacementSet::Failed() const
{
    return outer_ != nullptr ? outer_->Failed() : state_->failed;
}

size_t FileReplacementSet::PendingCount() const
{
    return outer_ != nullptr ? outer_->PendingCount() : state_->writers.size();
}

void FileReplacementSet::SetWriteFault(WriteFault fault)
{
    writeFault.store(fault);
}

bool FileReplacementSet::Add(const std::string& path, std::string_view bytes, const char* followUp)
{
    State& state = *state_;
    // After a failure the set will not commit; writing more would only be thrown away.
    if (state.failed || state.committed)
        return false;
    // A file written twice in one save keeps its last content.
    for (size_t i = 0; i < state.paths.size(); ++i) {
        if (state.paths[i] == path) {
            state.writers.erase(state.writers.begin() + ptrdiff_t(i));
            state.paths.erase(state.paths.begin() + ptrdiff_t(i));
            break;
        }
    }
    auto writer = std::make_unique<AtomicWriter>(path, followUp);
    bool written = writer->IsOpen() && writer->Write(bytes);
    if (written) {
        const WriteFault fault = writeFault.load();
        if (fault != nullptr && fault(path)) {
            ReportWarning("Could not write file {%s} (write: %s); the old file is kept", path.c_str(),
                          std::strerror(ENOSPC));
            written = false;
        }
    }
    if (!written || !writer->Finish()) {
        state.failed = true;
        return false;
    }
    state.writers.push_back(std::move(writer));
    state.paths.push_back(path);
    return true;
}

bool FileReplacementSet::Commit()
{
    if (outer_ != nullptr)
        return !outer_->Failed();
    State& state = *state_;
    if (state.committed)
        return !state.failed;
    state.committed = true;
    currentSet = nullptr;
    if (state.failed) {
        state.writers.clear();
        return false;
    }
    for (size_t i = 0; i < state.writers.size(); ++i) {
        if (!state.writers[i]->Commit()) {
            state.failed = true;
            if (i > 0)
                ReportWarning("Only %u of %u files of a save were replaced", unsigned(i), unsigned(state.writers.size()));
            break;
        }
    }
    state.writers.clear();
    return !state.failed;
}

} // namespace QOR::FS
