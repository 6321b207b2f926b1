#include "Foundation/Lua/LuaHost.h"
#include "Platform/SteamStandIn.h"
#include "Social/SocialAPIRegistry.h"
#include "Social/SocialManager.h"
#include "Social/SocialStartup.h"
#include "Social/Steam/SteamAPI.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace QOR {
namespace {

// The plain loop's calls: empty virtual functions of three classes, reached through pointers the
// compiler cannot see through, as many per frame as the manager's update makes (the two back ends'
// updates and the client's callback run).
struct EmptyCall {
    virtual ~EmptyCall() = default;
    virtual int Call() = 0;
};
struct EmptyA final : EmptyCall {
    int Call() override { return 0; }
};
struct EmptyB final : EmptyCall {
    int Call() override { return 0; }
};
struct EmptyC final : EmptyCall {
    int Call() override { return 0; }
};
constexpr int kCallsPerUpdate = 3;

// Both back ends connected, the client's statistics in, nothing queued: an idle frame.
class IdleSocialLayer {
public:
    IdleSocialLayer()
    {
        steam_.SetClientRunning(true);
        steam_.SetAppID(480);
        steam_.DefineAchievement("WIN", "Winner", "", false);
        Social::RegisterBuiltInSocialAPIs();
        Platform::SteamStandIn* client = &steam_;
        Social::RegisterSocialAPIFactory("Steam", [client] {
            return std::unique_ptr<Social::ISocialAPI>(std::make_unique<Social::SteamAPI>(*client));
        });
        LuaHost config = LuaHost::CreateBareState();
        config.RunScriptString("SocialModules = {Win32 = {Analytics = {API = 'Test'},"
                               " Identity = {API = 'Steam'}, SocialOverlays = {API = 'Steam'},"
                               " Achievements = {API = 'Steam'}, APIConfig = {Steam = {AppID = 480}}}}");
        Social::SelectPlatformConfig(config);
        manager_ = std::make_unique<Social::SocialManager>(config);
        config.Close();
        manager_->resultCallback.success = &Social::IgnoreResult;
        manager_->ConnectAll();
        for (int frame = 0; frame < 4; ++frame)
            manager_->Update();
    }
    ~IdleSocialLayer()
    {
        manager_.reset();
        Social::RegisterBuiltInSocialAPIs();
    }
    bool IsIdle() { return Social::CurrentAchievements().AreStatsReceived() && steam_.PendingCallbacks() == 0; }
    Social::SocialManager& Manager() { return *manager_; }

private:
    Platform::SteamStandIn steam_;
    std::unique_ptr<Social::SocialManager> manager_;
};

__attribute__((noinline)) double TimeManagerUpdates(Social::SocialManager& manager, int frames)
{
    const auto start = std::chrono::steady_clock::now();
    int sum = 0;
    for (int frame = 0; frame < frames; ++frame)
        sum += manager.Update();
    benchmark::DoNotOptimize(sum);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

__attribute__((noinline)) double TimePlainCalls(EmptyCall* const* calls, int frames)
{
    const auto start = std::chrono::steady_clock::now();
    int sum = 0;
    for (int frame = 0; frame < frames; ++frame) {
        for (int i = 0; i < kCallsPerUpdate; ++i) {
            EmptyCall* call = calls[i];
            benchmark::DoNotOptimize(call);
            sum += call->Call();
        }
    }
    benchmark::DoNotOptimize(sum);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The manager's per-frame update with the test and Steam back ends and an idle queue, against a
// plain loop making the same number of empty virtual calls, timed in turn in the same run.
void SocialManagerIdleUpdate(benchmark::State& state)
{
    IdleSocialLayer layer;
    if (!layer.IsIdle()) {
        state.SkipWithError("the social layer did not settle");
        return;
    }
    Social::SocialManager& manager = layer.Manager();
    for (auto _ : state)
        benchmark::DoNotOptimize(manager.Update());

    EmptyA a;
    EmptyB b;
    EmptyC c;
    EmptyCall* calls[kCallsPerUpdate] = {&a, &b, &c};
    const int chunk = 100000;
    const int chunks = 20;
    double engineSeconds = 0.0;
    double plainSeconds = 0.0;
    for (int i = 0; i < chunks; ++i) {
        engineSeconds += TimeManagerUpdates(manager, chunk);
        plainSeconds += TimePlainCalls(calls, chunk);
    }
    const double frames = double(chunk) * chunks;
    state.counters["engine_ns"] = engineSeconds * 1e9 / frames;
    state.counters["plain_ns"] = plainSeconds * 1e9 / frames;
    state.counters["ratio_to_plain"] = plainSeconds > 0.0 ? engineSeconds / plainSeconds : 0.0;
}
BENCHMARK(SocialManagerIdleUpdate);

} // namespace
} // namespace QOR
