#include "Foundation/Files/SaveFaultInjection.h"

#ifdef QOR_SAVE_FAULT_INJECTION
#include "Platform/FileSystemPlatform.h"
#include "Platform/ProcessKill.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#endif

namespace QOR::FS::SaveFaults {

#ifdef QOR_SAVE_FAULT_INJECTION

namespace {

// Steps left before the kill; 0 while no count runs.
std::atomic<long> stepsLeft{0};
std::atomic<long> stepDelayMs{0};
std::once_flag environmentRead;
std::mutex recorderLock;
StepRecorder stepRecorder = nullptr; // guarded by recorderLock
void* recorderContext = nullptr;     // guarded by recorderLock

long ParseCount(const std::string& text)
{
    char* end = nullptr;
    const long count = std::strtol(text.c_str(), &end, 10);
    return end != text.c_str() && count > 0 ? count : 0;
}

void ReadEnvironment()
{
    if (const char* count = std::getenv("QOR_TEST_SAVE_KILL_STEP"))
        stepsLeft.store(ParseCount(count));
    if (const char* delay = std::getenv("QOR_TEST_SAVE_STEP_DELAY_MS"))
        stepDelayMs.store(ParseCount(delay));
}

} // namespace

bool Available()
{
    return true;
}

void KillAfterSteps(long steps)
{
    std::call_once(environmentRead, ReadEnvironment);
    stepsLeft.store(steps > 0 ? steps : 0);
}

void BeforeCommit()
{
    std::call_once(environmentRead, ReadEnvironment);
    if (stepsLeft.load() != 0)
        return;
    const char* control = std::getenv("QOR_TEST_SAVE_KILL_FILE");
    if (control == nullptr || *control == 0)
        return;
    std::string text;
    if (Platform::ReadSmallFile(control, 64, text) != 0)
        return;
    Platform::RemoveFile(control);
    stepsLeft.store(ParseCount(text));
}

void SetRecorder(StepRecorder recorder, void* context)
{
    const std::lock_guard<std::mutex> hold(recorderLock);
    stepRecorder = recorder;
    recorderContext = context;
}

void AfterStep(const StepRecord& step)
{
    std::call_once(environmentRead, ReadEnvironment);
    {
        const std::lock_guard<std::mutex> hold(recorderLock);
        if (stepRecorder != nullptr)
            stepRecorder(step, recorderContext);
    }
    if (const long delay = stepDelayMs.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    long left = stepsLeft.load();
    while (left > 0 && !stepsLeft.compare_exchange_weak(left, left - 1)) {
    }
    if (left == 1)
        Platform::KillThisProcess();
}

#else

bool Available()
{
    return false;
}

void KillAfterSteps(long) {}

void BeforeCommit() {}

void SetRecorder(StepRecorder, void*) {}

void AfterStep(const StepRecord&) {}

#endif

} // namespace QOR::FS::SaveFaults
