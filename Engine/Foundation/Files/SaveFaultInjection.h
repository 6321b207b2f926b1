#pragma once

#include <string>

// Crash points for the tests of saving, so that a test can end the game at every step of a save and
// of the recovery after it. Compiled in only with the build option QOR_SAVE_FAULT_INJECTION (on in
// builds that build the tests, off in the release game build); without it every function here does
// nothing, Available() is false and the environment below is not even read.
//
// A step is one change on disk made by a commit of per-user files or by their recovery: a file or
// a folder flushed to disk, a rename, a file or folder made or removed. Right after the Nth step the
// process ends with SIGKILL, as a crash or a `kill -9` there would:
//   QOR_TEST_SAVE_KILL_STEP=N       counts the steps from the start of the process;
//   QOR_TEST_SAVE_KILL_FILE=<path>  while no count runs, every commit and recovery first looks at this
//                                   file: when it holds a number N it is removed and a count of N steps
//                                   starts (a test aims at one save of a running game this way).
// And a slow disk, for the tests of what waits for a save:
//   QOR_TEST_SAVE_STEP_DELAY_MS=N   every step takes N milliseconds more.
//
// And a recorder, for the tests that build the states a power cut can leave: every step is handed to
// it, with what it changed, while one is set.

namespace QOR::FS::SaveFaults {

struct StepRecord {
    enum class Kind {
        FileWritten,   // a new file made whole and flushed to disk (a temporary file, a journal)
        Renamed,       // path renamed to `to`
        FileRemoved,
        FolderMade,
        FolderRemoved,
        FolderFlushed, // the folder's entries reached the disk
    };
    Kind kind = Kind::FileWritten;
    std::string path;
    std::string to;
    int result = 0; // 0 or the error number: a step that failed changed nothing
};
// Process-wide; null stops recording. The recorder runs on the thread of the step.
using StepRecorder = void (*)(const StepRecord& step, void* context);
void SetRecorder(StepRecorder recorder, void* context);

bool Available();
// Starts a count of `steps` steps from now; 0 stops a running count.
void KillAfterSteps(long steps);
// Commits and recoveries call this before their first step.
void BeforeCommit();
// Called after every step, with what it did.
void AfterStep(const StepRecord& step);
// Makes one step through the platform call `operation` (returning 0 or an error number).
template <typename Operation>
int Step(StepRecord::Kind kind, const std::string& path, const std::string& to, Operation operation)
{
    StepRecord step{kind, path, to, operation()};
    AfterStep(step);
    return step.result;
}
template <typename Operation>
int Step(StepRecord::Kind kind, const std::string& path, Operation operation)
{
    return Step(kind, path, std::string(), operation);
}

} // namespace QOR::FS::SaveFaults
