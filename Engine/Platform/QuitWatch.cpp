#include "Platform/QuitWatch.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>
#include <time.h>
#include <unistd.h>

namespace QOR::Platform {
namespace {

using Clock = std::chrono::steady_clock;

// Written by signal handlers: lock-free atomics only. The time of the first request, on the
// monotonic clock (clock_gettime may be called in a signal handler), is what the watch counts from.
std::atomic<bool> quitRequested{false};
std::atomic<int64_t> quitRequestedAtNs{0};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int64_t>::is_always_lock_free);
std::atomic<bool> exitStarted{false};
std::atomic<uint64_t> frames{0};

std::atomic<bool> watching{false};
// The watch thread is never joined by the process's end (exit runs while it looks on); it says
// when it has finished, for StopQuitWatch.
std::atomic<bool> watchEnded{true};
QuitWatchCalls watchCalls;
struct sigaction previousTerm {};
struct sigaction previousInt {};

int64_t MonotonicNs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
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

uint64_t MillisecondsSince(Clock::time_point start)
{
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

void Watch()
{
    bool scriptsStopped = false;
    uint64_t lastFrames = frames.load();
    Clock::time_point lastFrameAt = Clock::now();
    while (watching.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kLookEveryMs));
        const uint64_t seen = frames.load();
        if (seen != lastFrames) {
            lastFrames = seen;
            lastFrameAt = Clock::now();
        } else if (MillisecondsSince(lastFrameAt) >= kBusyAfterMs && watchCalls.mainThreadBusy != nullptr) {
            watchCalls.mainThreadBusy();
        }
        if (!quitRequested.load())
            continue;
        const int64_t since = MonotonicNs() - quitRequestedAtNs.load();
        const uint64_t waited = since > 0 ? uint64_t(since / 1000000) : 0;
        if (!scriptsStopped && !exitStarted.load() && waited >= kStopScriptsAfterMs) {
            scriptsStopped = true;
            if (watchCalls.stopScripts != nullptr)
                watchCalls.stopScripts();
        }
        if (waited >= kEndProcessAfterMs) {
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
    exitStarted.store(false);
    Install(SIGTERM, previousTerm);
    Install(SIGINT, previousInt);
    watchEnded.store(false);
    std::thread(Watch).detach();
}

void StopQuitWatch()
{
    if (!watching.exchange(false))
        return;
    while (!watchEnded.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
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
    frames.fetch_add(1, std::memory_order_relaxed);
}

void NoteExitStarted()
{
    exitStarted.store(true);
}

} // namespace QOR::Platform
