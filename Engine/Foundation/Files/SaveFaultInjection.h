#pragma once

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
namespace QOR::FS::SaveFaults {

bool Available();
// Starts a count of `steps` steps from now; 0 stops a running count.
void KillAfterSteps(long steps);
// Commits and recoveries call this before their first step.
void BeforeCommit();
// Called after every step.
void AfterStep();

} // namespace QOR::FS::SaveFaults
