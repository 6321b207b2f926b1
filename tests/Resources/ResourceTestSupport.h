#pragma once

#include "Foundation/Report/Report.h"
#include "Platform/MessageBox.h"
#include "Resources/ResourceManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace QOR::ResourceTest {

// Points the per-user folder (SDL's preference path, under XDG_DATA_HOME, else HOME) into a folder of
// the test's own, so that no test ever touches the real user's saves; the old values come back when
// it goes. A null folder leaves neither variable set, so the system has no per-user folder at all.
class UserFolderScope {
public:
    explicit UserFolderScope(const char* folder) : oldHome_(Get("HOME")), oldData_(Get("XDG_DATA_HOME"))
    {
        if (folder == nullptr) {
            unsetenv("HOME");
            unsetenv("XDG_DATA_HOME");
            return;
        }
        std::filesystem::create_directories(std::string(folder) + "/data");
        setenv("HOME", folder, 1);
        setenv("XDG_DATA_HOME", (std::string(folder) + "/data").c_str(), 1);
    }
    ~UserFolderScope()
    {
        Restore("HOME", oldHome_);
        Restore("XDG_DATA_HOME", oldData_);
    }
    UserFolderScope(const UserFolderScope&) = delete;
    UserFolderScope& operator=(const UserFolderScope&) = delete;

private:
    static std::optional<std::string> Get(const char* name)
    {
        const char* value = std::getenv(name);
        return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
    }
    static void Restore(const char* name, const std::optional<std::string>& value)
    {
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }

    std::optional<std::string> oldHome_;
    std::optional<std::string> oldData_;
};

// A fatal report (a missing image or sound) returns to its caller, as when a developer chooses to
// debug, instead of ending the test program; warnings go on as usual. Undone when it goes.
class ContinueAfterFatalErrors {
public:
    ContinueAfterFatalErrors() { Platform::SetMessageBoxAnswerHook(Answer); }
    ~ContinueAfterFatalErrors() { Platform::SetMessageBoxAnswerHook(nullptr); }
    ContinueAfterFatalErrors(const ContinueAfterFatalErrors&) = delete;
    ContinueAfterFatalErrors& operator=(const ContinueAfterFatalErrors&) = delete;

private:
    static int Answer(const char*, const char* caption, int, int)
    {
        return std::strcmp(caption, "QOR Error") == 0 ? kAnswerYes : kAnswerNo;
    }
};

// A door that a load waits at until the test opens it, and that tells the test when a load has
// arrived there: the tests' only way to hold the loader inside a load, with no sleeps.
class Gate {
public:
    void Open()
    {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }
    void PassOrWait()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        ++arrivals_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_; });
    }
    void WaitForArrival(int count = 1)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this, count] { return arrivals_ >= count; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
    int arrivals_ = 0;
};

// Shared by every CountingResource of a test: the order of loads and every overlap seen.
struct LoadLog {
    std::mutex mutex;
    std::vector<std::string> order; // paths, in the order their loads started
    std::atomic<int> overlaps{0};   // a Load or FreeData that met another one on the same resource
    std::atomic<int> doubleLoads{0}; // a Load that found a payload already there
};

// A resource kind with a payload the tests can see: every load and free is counted, and each checks
// that no other thread is inside Load or FreeData of the same resource.
class CountingResource : public Resource::Resource {
public:
    static constexpr int32_t kType = 64;

    int32_t GetType() const override { return kType; }

    std::atomic<int> loads{0};
    std::atomic<int> frees{0};
    std::atomic<std::thread::id> loadThread{};
    bool failNext = false;    // set before the request
    Gate* gate = nullptr;     // set before the request
    LoadLog* log = nullptr;   // set before the request

    // The payload, written only inside Load and FreeData.
    int* payload = nullptr;

    // Work on the resource outside a load, as a sound fetching its sample at a play does: excluded from
    // Load and FreeData like them.
    void Touch(Gate* inside = nullptr)
    {
        RunExclusively([this, inside] {
            Enter();
            if (inside != nullptr)
                inside->PassOrWait();
            ++touches;
            Leave();
        });
    }
    std::atomic<int> touches{0};

protected:
    friend class QOR::ResourceManager;
    CountingResource(ResourceManager& manager, std::string path) : Resource(manager, std::move(path)) {}
    ~CountingResource() override { delete payload; }

    int32_t Load() override
    {
        if (!CanStartLoad())
            return 1;
        Enter();
        if (log != nullptr) {
            std::lock_guard<std::mutex> guard(log->mutex);
            log->order.push_back(GetPath());
        }
        if (gate != nullptr)
            gate->PassOrWait();
        loadThread = std::this_thread::get_id();
        ++loads;
        if (payload != nullptr && log != nullptr)
            ++log->doubleLoads;
        delete payload;
        payload = nullptr;
        int32_t result = 0;
        if (failNext) {
            SetState(QOR::Resource::State::Failed);
            result = 1;
        } else {
            payload = new int(int(GetPath().size()));
        }
        Leave();
        return result;
    }

    void FreeData() override
    {
        Enter();
        if (payload != nullptr)
            ++frees;
        delete payload;
        payload = nullptr;
        Leave();
    }

private:
    void Enter()
    {
        if (inside_.fetch_add(1) != 0 && log != nullptr)
            ++log->overlaps;
    }
    void Leave() { inside_.fetch_sub(1); }

    std::atomic<int> inside_{0};
};

inline CountingResource* Counting(const ResourceRef& ref)
{
    return ref.As<CountingResource>();
}

} // namespace QOR::ResourceTest
