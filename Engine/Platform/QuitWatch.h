#pragma once

#include <cstdint>

namespace QOR::Platform {

// A quit request (SIGTERM, SIGINT, the window closed) must end the game within a second, even
// while the main thread is stuck in a script: a loop, a loop inside pcall, a C function that
// does not come back. The main thread ends the game in order when it can; this watch, on a thread
// of its own, makes sure that it can, and ends the process itself when it does not.
//
// Once a quit is requested (times count from the request itself, the signal's arrival), the watch
// - after kStopScriptsAfterMs, when the main thread has not begun its exit, calls stopScripts (the
//   engine then stops the running script, so that the main thread comes back to its frame);
// - after kEndProcessAfterMs, calls lastWords (the log is closed) and ends the process with code 0.
// Independently, when the main thread has shown no frame for kBusyAfterMs, it calls mainThreadBusy
// every kLookEveryMs, so that a script that runs long can look for a quit only the main thread
// can see (the window's close event).
struct QuitWatchCalls {
    void (*stopScripts)() = nullptr;
    void (*mainThreadBusy)() = nullptr;
    void (*lastWords)() = nullptr;
};

inline constexpr uint64_t kStopScriptsAfterMs = 250;
inline constexpr uint64_t kEndProcessAfterMs = 700;
inline constexpr uint64_t kBusyAfterMs = 250;
inline constexpr uint64_t kLookEveryMs = 10;

// Takes over SIGTERM and SIGINT (before SDL starts, which then leaves them alone) and starts the
// watch. Once per process; StopQuitWatch undoes both (tests).
void StartQuitWatch(const QuitWatchCalls& calls);
void StopQuitWatch();

// Safe in a signal handler and from any thread.
void RequestQuit();
bool QuitRequested();

// The main thread's marks: a frame went by; the orderly exit has begun.
void NoteFrame();
void NoteExitStarted();

} // namespace QOR::Platform
