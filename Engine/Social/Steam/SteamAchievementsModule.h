#pragma once

#include "Platform/SteamPort.h"
#include "Social/SocialModules.h"

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace QOR::Social {

enum class AchievementRequestType : int32_t {
    RequestStats = 0,
    StoreStats = 1,
    SetAchievement = 2,
    ClearAchievement = 3,
    ResetAllAchievements = 4,
    SetStatInt = 5,
    SetStatFloat = 6,
    Unsupported = 7,
    IndicateProgress = 8,
};

// One queued change to Steam's statistics and achievements.
struct AchievementRequest {
    AchievementRequestType type = AchievementRequestType::RequestStats;
    // The achievement or statistic; for Unsupported, 1 when achievements were to be reset too.
    uint64_t handle = 0;
    int32_t intValue = 0;    // SetStatInt
    float floatValue = 0.0f; // SetStatFloat, narrowed when queued
    uint32_t current = 0;    // IndicateProgress
    uint32_t maximum = 0;    // IndicateProgress
};

// Steam achievements and statistics. Operations that change Steam's state are queued and run one
// after another from the back end's per-frame update; a request that Steam answers with a callback
// stops the queue until that callback has come, so that, say, a store never overtakes the
// statistics it needs. Queries run at once.
class SteamAchievementsModule final : public IAchievementsModule, private Platform::SteamCallbackListener {
public:
    explicit SteamAchievementsModule(Platform::SteamPort& port);
    ~SteamAchievementsModule() override;

    bool RequestStats() override;
    bool AreStatsReceived() override { return statsReceived_; }
    bool StoreStats() override;
    bool RequestAchievementList() override;
    bool ResetAllStatsAndAchievements() override;
    uint64_t GetStatHandle(const char* name) override;
    int32_t GetStatInt(uint64_t handle) override;
    float GetStatFloat(uint64_t handle) override;
    bool SetStatInt(uint64_t handle, int32_t value) override;
    bool SetStatFloat(uint64_t handle, double value) override;
    bool ResetAllStats() override;
    uint64_t GetAchievementHandle(const char* name) override;
    bool Achieve(uint64_t handle) override;
    bool ClearAchievement(uint64_t handle) override;
    bool SetProgress(uint64_t handle, uint32_t current, uint32_t maximum, bool showProgress) override;
    bool IndicateProgress(uint64_t handle, uint32_t current, uint32_t maximum) override;
    uint32_t GetProgress(uint64_t handle, uint32_t maximum) override;
    bool IsAchieved(uint64_t handle) override;
    bool GetDisplayInfo(uint64_t handle, std::u16string& name, std::u16string& description, bool& hidden) override;
    bool ResetAllAchievements() override;

    // Runs queued requests until one waits for Steam. Without the client's statistics interface
    // the queue keeps its requests for when the client is there.
    void ProcessRequests();
    // Performs one request; answers whether the queue may go on.
    bool ProcessRequest(const AchievementRequest& request);
    void OnUserStatsReceived(const Platform::SteamUserStatsReceived& event);
    void OnUserStatsStored(const Platform::SteamUserStatsStored& event);
    // The client was shut down: a callback it owed will never come.
    void OnClientShutdown();

    // The name behind a handle; "" for one never given out.
    const std::string& GetNameForHandle(uint64_t handle) const;
    size_t PendingRequests() const { return requests_.size(); }
    bool IsReady() const { return ready_; }

private:
    void OnSteamCallback(int number, const void* data) override;
    void Queue(const AchievementRequest& request);
    uint64_t HandleForName(const char* name);
    uint64_t ProgressStatHandle(uint64_t achievementHandle);

    Platform::SteamPort& port_;
    bool statsReceived_ = false;
    bool ready_ = true;
    std::deque<AchievementRequest> requests_;
    // Handle n names names_[n - 1]; the same name always gets the same handle.
    std::vector<std::string> names_;
    std::map<std::string, uint64_t, std::less<>> handles_;
};

} // namespace QOR::Social
