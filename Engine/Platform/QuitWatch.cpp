#include "Platform/QuitWatch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <pthread.h>
#include <thread>
#include <time.h>
#include <unistd.h>

namespace QOR::Platform {
namespace {

// Written by signal handlers: lock-free atomics only. The time of the first request, on the
// monotonic clock (clock_gettime may be called in a signal handler), is what the watch counts from.
std::atomic<bool> quitRequested{false};
std::atomic<int64_t> quitRequestedAtNs{0};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int64_t>::is_always_lock_free);

using QuitWatchDetail::activity;
using QuitWatchDetail::Moves;
using QuitWatchDetail::onMainThread;
using QuitWatchDetail::progress;
// Written by the main thread only, read by the watch, like the activity.
std::atomic<uint64_t> frames{0};

std::atomic<bool> watching{false};
// The watch thread is never joined by the process's end (exit runs while it looks on); it says
// when it has finished, for StopQuitWatch.
std::atomic<bool> watchEnded{true};
QuitWatchCalls watchCalls;
struct sigaction previousTerm {};
struct sigaction previousInt {};
sigset_t previousMask;

// The quit signals, blocked on every thread but the watch's.
sigset_t QuitSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    return set;
}

int64_t MonotonicNs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

uint64_t MillisecondsBetween(int64_t fromNs, int64_t toNs)
{
    return toNs > fromNs ? uint64_t((toNs - fromNs) / 1000000) : 0;
}

void NoteQuitRequest()
{
    int64_t none = 0;
    quitRequestedAtNs.compare_exchange_strong(none, MonotonicNs());
    quitRequested.store(true);
}

void OnQuitSignal(int)
{
    NoteQuitRequest();
}

// What the watch has seen of the main thread over its looks.
struct Sight {
    uint64_t frames = 0;
    int64_t frameAtNs = 0;
    uint64_t progress = 0;
    int64_t progressAtNs = 0;
    // Scripts were stopped in the current stretch without progress, at this time.
    bool stopped = false;
    int64_t stoppedAtNs = 0;
};

// Whether the process must end now, after a quit requested at `requestNs`; stops scripts first
// where that may let the main thread come back.
bool MustEnd(Sight& sight, int64_t requestNs, int64_t nowNs)
{
    const uint64_t quiet = MillisecondsBetween(std::max(requestNs, sight.progressAtNs), nowNs);
    const bool stoppedInVain = sight.stopped && MillisecondsBetween(sight.stoppedAtNs, nowNs) >= kEndStoppedAfterMs;
    switch (activity.load(std::memory_order_relaxed)) {
    case MainThreadWork::Script:
    case MainThreadWork::Player:
        if (!sight.stopped && quiet >= kStopScriptsAfterMs) {
            sight.stopped = true;
            sight.stoppedAtNs = nowNs;
            if (watchCalls.stopScripts != nullptr)
                watchCalls.stopScripts();
        }
        return stoppedInVain;
    case MainThreadWork::Frame:
        return stoppedInVain || quiet >= kEndProcessAfterMs;
    case MainThreadWork::Progress:
        return quiet >= watchCalls.workStallMs;
    case MainThreadWork::Saving:
        return false;
    }
    return false;
}

void Watch()
{
    // The quit signals reach this thread alone: one stuck in a loop of its own code may never take
    // them in (ThreadSanitizer, for one, holds a signal until its thread calls into the C library).
    const sigset_t quitSignals = QuitSignals();
    pthread_sigmask(SIG_UNBLOCK, &quitSignals, nullptr);
    Sight sight;
    sight.frames = frames.load();
    sight.progress = progress.load();
    sight.frameAtNs = sight.progressAtNs = MonotonicNs();
    while (watching.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kLookEveryMs));
        const int64_t now = MonotonicNs();
        const uint64_t framesSeen = frames.load(std::memory_order_relaxed);
        if (framesSeen != sight.frames) {
            sight.frames = framesSeen;
            sight.frameAtNs = now;
        } else if (MillisecondsBetween(sight.frameAtNs, now) >= kBusyAfterMs && watchCalls.mainThreadBusy != nullptr) {
            watchCalls.mainThreadBusy();
        }
        const uint64_t progressSeen = progress.load(std::memory_order_relaxed);
        if (progressSeen != sight.progress) {
            sight.progress = progressSeen;
            sight.progressAtNs = now;
            sight.stopped = false;
        }
        if (!quitRequested.load())
            continue;
        if (MustEnd(sight, quitRequestedAtNs.load(), now)) {
            if (watchCalls.lastWords != nullptr)
                watchCalls.lastWords();
            // Nothing else of the process is waited for: it may be what does not come back.
            _exit(0);
        }
    }
    watchEnded.store(true);
}

void Install(int signal, struct sigaction& previous)
{
    struct sigaction action {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(signal, &action, &previous);
}

} // namespace

void StartQuitWatch(const QuitWatchCalls& calls)
{
    if (watching.exchange(true))
        return;
    watchCalls = calls;
    quitRequested.store(false);
    quitRequestedAtNs.store(0);
    activity.store(MainThreadWork::Frame);
    onMainThread = true;
    Install(SIGTERM, previousTerm);
    Install(SIGINT, previousInt);
    // Blocked here before the watch starts, so that every thread the main thread starts later blocks
    // them too (child processes start with none blocked: Platform/ChildProcess.h).
    const sigset_t quitSignals = QuitSignals();
    pthread_sigmask(SIG_BLOCK, &quitSignals, &previousMask);
    watchEnded.store(false);
    std::thread(Watch).detach();
}

void StopQuitWatch()
{
    if (!watching.exchange(false))
        return;
    while (!watchEnded.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    onMainThread = false;
    pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    sigaction(SIGTERM, &previousTerm, nullptr);
    sigaction(SIGINT, &previousInt, nullptr);
}

void RequestQuit()
{
    NoteQuitRequest();
}

bool QuitRequested()
{
    return quitRequested.load();
}

void NoteFrame()
{
    if (!onMainThread)
        return;
    frames.fetch_add(1, std::memory_order_relaxed);
    progress.fetch_add(1, std::memory_order_relaxed);
}

void NoteProgress()
{
    if (onMainThread)
        progress.fetch_add(1, std::memory_order_relaxed);
}

} // namespace QOR::Platform
