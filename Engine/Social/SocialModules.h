#pragma once

#include "Social/ModuleType.h"
#include "Social/ResultCallback.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace QOR {
class LuaHost;
}

namespace QOR::Social {

class ISocialAPI;

// Parameters of an analytics event, in key order.
using AnalyticsParams = std::map<std::string, std::string>;

// One platform service of one back end. Every interface below answers harmlessly by default, so
// an instance of the bare interface is the do-nothing module a type falls back to.
class ISocialModule {
public:
    virtual ~ISocialModule();
    ISocialModule(const ISocialModule&) = delete;
    ISocialModule& operator=(const ISocialModule&) = delete;

    virtual const char* GetTypeName() const = 0;
    virtual const char* GetModuleName() const { return "Dummy"; }
    virtual ISocialAPI* GetAPI() const { return api_; }
    // Module options from the table at the top of the configuration's stack.
    virtual void ReadConfig(LuaHost& config);

    // With the module's table at the top: "Default", then the module's own options.
    void ReadOptions(LuaHost& config);

    // The preferred module of its type.
    bool IsDefault() const { return isDefault_; }
    void SetDefault(bool isDefault) { isDefault_ = isDefault; }
    // The back end that owns the module; null for the manager's fallbacks.
    void SetAPI(ISocialAPI* api) { api_ = api; }

protected:
    ISocialModule() = default;

private:
    bool isDefault_ = false;
    ISocialAPI* api_ = nullptr;
};

// The platform user: name, id, languages, and whether the platform keeps one profile per user.
class IIdentityModule : public ISocialModule {
public:
    static constexpr ModuleType kType = ModuleType::Identity;
    const char* GetTypeName() const override { return ModuleTypeName(kType); }

    virtual bool IsSingleProfileMode() { return false; }
    virtual std::string GetUserName() { return std::string(); }
    virtual uint64_t GetUserID() { return 0; }
    virtual bool IsLoggedIn() { return false; }
    // Default: the system's preferred interface languages.
    virtual std::vector<std::string> GetPreferredLanguages();
};

class IFriendListModule : public ISocialModule {
public:
    static constexpr ModuleType kType = ModuleType::FriendList;
    const char* GetTypeName() const override { return ModuleTypeName(kType); }
};

// Asked before an interstitial is shown: (context, text) -> may it be shown.
struct QuestionCallback {
    bool (*function)(void* context, const std::string& text) = nullptr;
    void* context = nullptr;
};

// The platform overlay and the pages it shows.
class ISocialOverlaysModule : public ISocialModule {
public:
    static constexpr ModuleType kType = ModuleType::SocialOverlays;
    const char* GetTypeName() const override { return ModuleTypeName(kType); }

    // Told with code 331 when the platform overlay opens; the second one is not reported through.
    static constexpr size_t kOverlayOpenedCallback = 0;
    ResultCallback resultCallbacks[2];
    QuestionCallback question;

    virtual bool IsOverlayDialogSupported(int32_t page);
    // Pages are numbered as the script enumeration SocialOverlayPage.
    virtual bool ShowOverlayDialog(int32_t page);
    virtual bool IsWebPageSupported() { return false; }
    virtual bool ShowWebPage(const char* url);
    virtual bool IsStorePageSupported() { return false; }
    virtual bool ShowStorePage(uint64_t appId, bool addToCart);
    virtual bool ShowInterstitial(const char* text);
};

// Which of an achievements module's result callbacks reports what.
enum AchievementCallback : size_t {
    kStatsReceivedCallback = 0,
    kStatsStoredCallback = 1,
    kAchievementListCallback = 2,
    kStatsResetCallback = 3,
    kAchievementSetCallback = 4,
    kAchievementClearedCallback = 5,
    kUnusedAchievementCallback = 6,
    kAchievementSharedCallback = 7,
    kAllAchievementsResetCallback = 8,
    kAchievementCallbackCount = 9,
};

// Platform achievements and statistics, addressed by handles; 0 names nothing.
class IAchievementsModule : public ISocialModule {
public:
    static constexpr ModuleType kType = ModuleType::Achievements;
    const char* GetTypeName() const override { return ModuleTypeName(kType); }

    ResultCallback resultCallbacks[kAchievementCallbackCount];

    virtual bool RequestStats() { return false; }
    virtual bool AreStatsReceived() { return false; }
    virtual bool StoreStats() { return false; }
    virtual bool RequestAchievementList() { return false; }
    virtual bool ResetAllStatsAndAchievements() { return false; }
    virtual uint64_t GetStatHandle(const char* name);
    virtual int32_t GetStatInt(uint64_t handle);
    virtual float GetStatFloat(uint64_t handle);
    virtual bool SetStatInt(uint64_t handle, int32_t value);
    virtual bool SetStatFloat(uint64_t handle, double value);
    virtual bool ResetAllStats() { return false; }
    virtual uint64_t GetAchievementHandle(const char* name);
    virtual bool Achieve(uint64_t handle);
    virtual bool ClearAchievement(uint64_t handle);
    virtual bool SetProgress(uint64_t handle, uint32_t current, uint32_t maximum, bool showProgress);
    virtual bool IndicateProgress(uint64_t handle, uint32_t current, uint32_t maximum);
    virtual uint32_t GetProgress(uint64_t handle, uint32_t maximum);
    virtual bool IsAchieved(uint64_t handle);
    // Outputs the platform does not give are left as they were.
    virtual bool GetDisplayInfo(uint64_t handle, std::u16string& name, std::u16string& description, bool& hidden);
    virtual bool ShareAchievement(uint64_t handle, const char* text1, const char* text2, const char* text3,
        const char* text4, const char* text5);
    virtual bool ResetAllAchievements() { return false; }
};

class IPresenceModule : public ISocialModule {
public:
    static constexpr ModuleType kType = ModuleType::Presence;
    const char* GetTypeName() const override { return ModuleTypeName(kType); }
};

class ICommunicationModule : public ISocialModule {
public:
    static constexpr ModuleType kType = ModuleType::Communication;
    const char* GetTypeName() const override { return ModuleTypeName(kType); }
};

class ILeaderboardsModule : public ISocialModule {
public:
    static constexpr ModuleType kType = ModuleType::Leaderboards;
    const char* GetTypeName() const override { return ModuleTypeName(kType); }
};

class IGameServersModule : public ISocialModule {
public:
    static constexpr ModuleType kType = ModuleType::GameServers;
    const char* GetTypeName() const override { return ModuleTypeName(kType); }
};

class IClansModule : public ISocialModule {
public:
    static constexpr ModuleType kType = ModuleType::Clans;
    const char* GetTypeName() const override { return ModuleTypeName(kType); }
};

class IRichPresenceModule : public ISocialModule {
public:
    static constexpr ModuleType kType = ModuleType::RichPresence;
    const char* GetTypeName() const override { return ModuleTypeName(kType); }
};

// Tracked events, timed events and errors.
class IAnalyticsModule : public ISocialModule {
public:
    static constexpr ModuleType kType = ModuleType::Analytics;
    const char* GetTypeName() const override { return ModuleTypeName(kType); }

    virtual bool TrackEvent(const char* name, const AnalyticsParams& params);
    virtual bool StartTimedEvent(const char* name, const AnalyticsParams& params);
    virtual bool EndTimedEvent(const char* name, const AnalyticsParams& params);
    // A fatal error report arrives here as ("Error", text), from whichever thread reported it.
    virtual bool TrackError(const char* category, const char* text);
};

// A do-nothing module of the type: the bare interface, Default false, no back end.
std::unique_ptr<ISocialModule> CreateFallbackModule(ModuleType type);
// Whether the module implements the interface of the type.
bool ImplementsType(const ISocialModule& module, ModuleType type);

// A module's or back end's name, "" for none.
inline const char* NameOrEmpty(const char* name)
{
    return name != nullptr ? name : "";
}

} // namespace QOR::Social
