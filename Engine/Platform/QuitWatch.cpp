#include "Platform/QuitWatch.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>
#include <unistd.h>

namespace QOR::Platform {
namespace {

using Clock = std::chrono::steady_clock;

// Written by signal handlers: lock-free atomics only.
std::atomic<bool> quitRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);
std::atomic<bool> exitStarted{false};
std::atomic<uint64_t> frames{0};

std::atomic<bool> watching{false};
// The watch thread is never joined by the process's end (exit runs while it looks on); it says
// when it has finished, for StopQuitWatch.
std::atomic<bool> watchEnded{true};
QuitWatchCalls watchCalls;
struct sigaction previousTerm {};
struct sigaction previousInt {};

void OnQuitSignal(int)
{
    quitRequested.store(true);
}

uint64_t MillisecondsSince(Clock::time_point start)
{
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

void Watch()
{
    bool quitSeen = false;
    bool scriptsStopped = false;
    Clock::time_point quitAt;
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
        if (!quitSeen) {
            quitSeen = true;
            quitAt = Clock::now();
        }
        const uint64_t waited = MillisecondsSince(quitAt);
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
    quitRequested.store(true);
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
