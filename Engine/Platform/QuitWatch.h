#pragma once

#include <atomic>
#include <cstdint>

namespace QOR::Platform {

// A quit request (SIGTERM, SIGINT, the window closed) must end the game within a second when the
// main thread is stuck: in a script (a loop, a loop inside pcall, a C function called from a script
// that does not come back), waiting for a player's answer, or away from its frame for long. But it
// must never cut the orderly exit (the "ExitGame" event, the save, the shutdown) or a load or a save
// that goes on: the player's progress is in that save. The main thread ends the game in order when
// it can; this watch, on a thread of its own, makes sure that it can, and ends the process itself
// when it does not.
//
// The main thread says what it is busy with through MainThreadActivity scopes, and the watch says
// it is stuck by how long it has gone without progress: a frame, the start or end of a load, save or
// exit scope, a step noted inside one. Once a quit is requested, with `quiet` the time since the
// later of the request and the last progress, the watch
// - calls stopScripts when a script (or a box) has been quiet for kStopScriptsAfterMs: the engine
//   then stops the running script, so that the main thread comes back to its frame or to the exit
//   it was in (each new stretch without progress may be stopped again, the exit's own handlers too);
// - ends the process (lastWords, then exit code 0) when, kEndStoppedAfterMs after stopping scripts,
//   there has still been no progress and the main thread is not inside a load, save or exit: the
//   script did not give way (a C loop, a box);
// - ends it too when the main thread has been quiet for kEndProcessAfterMs outside every scope (it
//   does not come back to its frame), or for workStallMs inside a load or exit without a step;
// - never ends it while a save is being written and no script or box runs inside it.
// Independently, when the main thread has shown no frame for kBusyAfterMs, it calls mainThreadBusy
// every kLookEveryMs, so that a script that runs long can look for a quit only the main thread can
// see (the window's close event).
struct QuitWatchCalls {
    void (*stopScripts)() = nullptr;
    void (*mainThreadBusy)() = nullptr;
    void (*lastWords)() = nullptr;
    // A load or an exit that has made no step for this long is stuck.
    uint64_t workStallMs = 30000;
};

inline constexpr uint64_t kStopScriptsAfterMs = 250;
inline constexpr uint64_t kEndStoppedAfterMs = 200;
inline constexpr uint64_t kEndProcessAfterMs = 700;
inline constexpr uint64_t kBusyAfterMs = 250;
inline constexpr uint64_t kLookEveryMs = 10;

// Takes over SIGTERM and SIGINT (before SDL starts, which then leaves them alone) and starts the
// watch; the calling thread is the main thread whose scopes count. Once per process; StopQuitWatch
// undoes both (tests).
void StartQuitWatch(const QuitWatchCalls& calls);
void StopQuitWatch();

// Safe in a signal handler and from any thread.
void RequestQuit();
bool QuitRequested();

// What the main thread is busy with. Scopes nest; the innermost counts.
enum class MainThreadWork : uint8_t {
    Frame,    // the frame, and anything no scope names
    Script,   // a script: its Lua code and the C functions it calls
    Progress, // a load or the orderly exit: the engine's own work, which a quit lets finish
    Saving,   // a save being written: never cut
    Player,   // waiting for the player's answer to a box
};

namespace QuitWatchDetail {
// Written by the main thread only, read by the watch. Relaxed: the watch judges by what it sees over
// many looks, not by the order of single stores.
inline std::atomic<MainThreadWork> activity{MainThreadWork::Frame};
inline std::atomic<uint64_t> progress{0};
// Set on the thread that started the watch: the only one whose scopes count.
inline thread_local bool onMainThread = false;

// Work that counts as progress when it begins and ends.
inline bool Moves(MainThreadWork work)
{
    return work == MainThreadWork::Progress || work == MainThreadWork::Saving;
}
} // namespace QuitWatchDetail

// Marks the main thread's work for its life; on any other thread, and before the watch starts, it
// does nothing. Inline and cheap enough for every script call: a load and two stores.
class MainThreadActivity {
public:
    explicit MainThreadActivity(MainThreadWork work)
        : counted_(QuitWatchDetail::onMainThread), outer_(MainThreadWork::Frame)
    {
        using namespace QuitWatchDetail;
        if (!counted_)
            return;
        outer_ = activity.load(std::memory_order_relaxed);
        activity.store(work, std::memory_order_relaxed);
        if (Moves(work))
            progress.fetch_add(1, std::memory_order_relaxed);
    }
    ~MainThreadActivity()
    {
        using namespace QuitWatchDetail;
        if (!counted_)
            return;
        // Scopes nest, so the innermost work is this scope's own.
        if (Moves(activity.load(std::memory_order_relaxed)))
            progress.fetch_add(1, std::memory_order_relaxed);
        activity.store(outer_, std::memory_order_relaxed);
    }
    MainThreadActivity(const MainThreadActivity&) = delete;
    MainThreadActivity& operator=(const MainThreadActivity&) = delete;

private:
    bool counted_;
    MainThreadWork outer_;
};

// The main thread's marks of progress: a frame went by; a step of a load, save or exit was made.
void NoteFrame();
void NoteProgress();

} // namespace QOR::Platform
