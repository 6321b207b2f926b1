#pragma once

#include "Platform/SteamPort.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace QOR::Platform {

// What the stand-in does with a callback of a given number when it is raised.
enum class SteamCallbackPolicy {
    Deliver, // in the callback run, after the configured delay
    Hold,    // kept until ReleaseHeldCallbacks
    Drop,    // lost, as when the client never answers
};

// An in-process Steam client: it keeps one user's statistics and achievements, stores them when
// asked, and answers requests with callbacks that it queues and delivers only inside RunCallbacks,
// as the real client does. The controls below set what the client knows and how it answers; events
// the client raises on its own (the overlay, warnings, another user's statistics) may be raised
// from any thread and are delivered on the thread that runs the callbacks.
//
// Every member is guarded by lock_, except what only RunCallbacks touches (marked).
class SteamStandIn final : public SteamPort,
                           private SteamUtilsPort,
                           private SteamFriendsPort,
                           private SteamUserPort,
                           private SteamAppsPort,
                           private SteamUserStatsPort {
public:
    SteamStandIn();
    ~SteamStandIn() override;
    SteamStandIn(const SteamStandIn&) = delete;
    SteamStandIn& operator=(const SteamStandIn&) = delete;

    // --- SteamPort ---------------------------------------------------------------------------------
    bool Init() override;
    void Shutdown() override;
    bool IsSteamRunning() override;
    void RunCallbacks() override;
    void RegisterCallback(SteamCallbackListener* listener, int number) override;
    void UnregisterCallback(SteamCallbackListener* listener, int number) override;
    SteamUtilsPort* Utils() override;
    SteamFriendsPort* Friends() override;
    SteamUserPort* User() override;
    SteamAppsPort* Apps() override;
    SteamUserStatsPort* UserStats() override;

    // --- what the client knows ---------------------------------------------------------------------
    // Not running by default: Init fails, as on a machine without the client.
    void SetClientRunning(bool running);
    void SetAppID(uint32_t appId);
    void SetUniverse(int32_t universe);
    void SetUser(uint64_t id, const std::string& personaName, bool loggedOn);
    void SetGameLanguage(const std::string& language);
    // Achievements are listed in definition order.
    void DefineAchievement(const std::string& name, const std::string& displayName, const std::string& description,
        bool hidden);
    void DefineStatInt(const std::string& name, int32_t value);
    void DefineStatFloat(const std::string& name, float value);

    // --- how the client answers ---------------------------------------------------------------------
    void SetRequestsAccepted(bool accepted);           // RequestCurrentStats refused when false
    void SetStatsReceivedResult(int32_t result);       // the result the next UserStatsReceived carries
    void SetStatsStoredResult(int32_t result);         // the result of the next UserStatsStored
    void SetCallbackPolicy(int number, SteamCallbackPolicy policy);
    // A callback raised from now on is delivered in the (runs + 1)-th callback run after it.
    void SetCallbackDelay(int runs);
    void ReleaseHeldCallbacks();

    // --- events the client raises on its own (any thread; lost while not initialised) ---------------
    void RaiseOverlayActivated(bool active);
    void RaiseWarning(int severity, const std::string& text);
    void RaiseUserStatsReceived(uint64_t userId, int32_t result);

    // --- what tests read ----------------------------------------------------------------------------
    bool IsInitialised() const { return initialised_.load(); }
    size_t PendingCallbacks() const;
    // Every call that changes the client's state or opens the overlay, in order, as text:
    // "SetAchievement ACH_WIN", "StoreStats", "ActivateGameOverlay Friends", ...
    std::vector<std::string> Calls() const;
    void ClearCalls();
    int32_t OverlayNotificationPosition() const;
    bool HasWarningHook() const;
    bool AreStatsLoaded() const;
    bool IsAchievementStored(const std::string& name) const;
    int32_t StoredStatInt(const std::string& name) const;
    float StoredStatFloat(const std::string& name) const;

private:
    struct Achievement {
        std::string name;
        std::string displayName;
        std::string description;
        bool hidden = false;
        bool achieved = false;       // the client's copy
        bool storedAchieved = false; // what the servers hold
    };
    struct Stat {
        bool isFloat = false;
        int32_t intValue = 0;
        float floatValue = 0.0f;
        int32_t storedInt = 0;
        float storedFloat = 0.0f;
    };
    // A raised callback or warning waiting for its run.
    struct Pending {
        int number = 0; // kWarning for a warning
        int delay = 0;
        bool held = false;
        SteamGameOverlayActivated overlay;
        SteamUserStatsReceived received;
        SteamUserStatsStored stored;
        int severity = 0;
        std::string text;
    };
    struct Registration {
        SteamCallbackListener* listener;
        int number;
    };
    static constexpr int kWarning = -1;

    // --- SteamUtilsPort ---
    void SetWarningMessageHook(SteamWarningHook hook) override;
    void SetOverlayNotificationPosition(int32_t corner) override;
    uint32_t GetAppID() override;
    int32_t GetConnectedUniverse() override;
    // --- SteamFriendsPort ---
    const char* GetPersonaName() override;
    void ActivateGameOverlay(const char* dialog) override;
    void ActivateGameOverlayToWebPage(const char* url) override;
    void ActivateGameOverlayToStore(uint32_t appId, int32_t flag) override;
    // --- SteamUserPort ---
    uint64_t GetSteamID() override;
    bool BLoggedOn() override;
    // --- SteamAppsPort ---
    const char* GetCurrentGameLanguage() override;
    // --- SteamUserStatsPort ---
    bool RequestCurrentStats() override;
    bool StoreStats() override;
    bool GetAchievement(const char* name, bool* achieved) override;
    bool SetAchievement(const char* name) override;
    bool ClearAchievement(const char* name) override;
    bool IndicateAchievementProgress(const char* name, uint32_t current, uint32_t maximum) override;
    uint32_t GetNumAchievements() override;
    const char* GetAchievementName(uint32_t index) override;
    const char* GetAchievementDisplayAttribute(const char* name, const char* key) override;
    bool GetStat(const char* name, int32_t* value) override;
    bool GetStat(const char* name, float* value) override;
    bool SetStat(const char* name, int32_t value) override;
    bool SetStat(const char* name, float value) override;

    // Callers hold lock_.
    void QueueLocked(Pending&& pending);
    void RecordLocked(std::string call);
    Achievement* FindAchievementLocked(const char* name);
    Stat* FindStatLocked(const char* name);
    void Deliver(Pending& pending);
    bool IsRegistered(SteamCallbackListener* listener, int number) const;

    mutable std::mutex lock_;
    std::atomic<bool> initialised_{false};
    bool running_ = false;
    uint32_t appId_ = 0;
    int32_t universe_ = 1;
    uint64_t userId_ = 76561197960287930ull;
    std::string personaName_ = "Player";
    bool loggedOn_ = true;
    std::string language_ = "english";
    int32_t notificationCorner_ = 3;
    SteamWarningHook warningHook_ = nullptr;
    bool statsLoaded_ = false;
    std::vector<Achievement> achievements_;
    std::map<std::string, size_t, std::less<>> achievementIndex_;
    std::map<std::string, Stat, std::less<>> stats_;
    bool requestsAccepted_ = true;
    int32_t receivedResult_ = kSteamResultOK;
    int32_t storedResult_ = kSteamResultOK;
    std::map<int, SteamCallbackPolicy> policies_;
    int delay_ = 0;
    std::vector<Pending> pending_;
    std::atomic<bool> hasPending_{false}; // written under lock_, read without it
    std::vector<Registration> registrations_;
    std::vector<std::string> calls_;

    // Only RunCallbacks touches these; kept between runs so that a run allocates nothing once warm.
    std::vector<Pending> due_;
    std::vector<SteamCallbackListener*> receivers_;
    bool delivering_ = false;
};

// The process-wide stand-in that DefaultSteamPort gives; its controls serve tools and tests.
SteamStandIn& DefaultSteamStandIn();

} // namespace QOR::Platform
