#pragma once

#include <cstdint>

// The Steam client as the engine sees it: the few calls of its published interface that the Steam
// back end makes, grouped the way the client groups them. The client answers some requests later,
// through numbered callbacks that it delivers only inside RunCallbacks.
namespace QOR::Platform {

// Callback numbers and result codes of the client's interface.
constexpr int kSteamGameOverlayActivated = 331;
constexpr int kSteamUserStatsReceived = 1101;
constexpr int kSteamUserStatsStored = 1102;
constexpr int kSteamResultOK = 1;
constexpr int kSteamResultFail = 2;

// Flags of ActivateGameOverlayToStore.
constexpr int kSteamStoreFlagNone = 0;
constexpr int kSteamStoreFlagAddToCartAndShow = 2;

struct SteamGameOverlayActivated {
    uint8_t active = 0; // nonzero: the overlay opened; 0: it closed
};

struct SteamUserStatsReceived {
    uint64_t gameId = 0;
    int32_t result = kSteamResultOK;
    uint64_t userId = 0; // whose statistics arrived
};

struct SteamUserStatsStored {
    uint64_t gameId = 0;
    int32_t result = kSteamResultOK;
};

// Receives the callbacks of the numbers it is registered for. `data` points at the structure of
// the number and is valid during the call only.
class SteamCallbackListener {
public:
    virtual void OnSteamCallback(int number, const void* data) = 0;

protected:
    ~SteamCallbackListener() = default;
};

// The client's own warnings; severity 0 is information.
using SteamWarningHook = void (*)(int severity, const char* text);

class SteamUtilsPort {
public:
    virtual void SetWarningMessageHook(SteamWarningHook hook) = 0;
    // 0 top left, 1 top right, 2 bottom left, 3 bottom right.
    virtual void SetOverlayNotificationPosition(int32_t corner) = 0;
    // The application id the client runs the game under.
    virtual uint32_t GetAppID() = 0;
    // 0 invalid, 1 public, 2 beta, 3 internal, 4 dev.
    virtual int32_t GetConnectedUniverse() = 0;

protected:
    ~SteamUtilsPort() = default;
};

class SteamFriendsPort {
public:
    // The text stays valid until the next call into the port.
    virtual const char* GetPersonaName() = 0;
    // A null dialog opens the overlay's main page.
    virtual void ActivateGameOverlay(const char* dialog) = 0;
    virtual void ActivateGameOverlayToWebPage(const char* url) = 0;
    virtual void ActivateGameOverlayToStore(uint32_t appId, int32_t flag) = 0;

protected:
    ~SteamFriendsPort() = default;
};

class SteamUserPort {
public:
    virtual uint64_t GetSteamID() = 0;
    virtual bool BLoggedOn() = 0;

protected:
    ~SteamUserPort() = default;
};

class SteamAppsPort {
public:
    // The language the player chose for the game in the client ("english", "koreana", ...).
    virtual const char* GetCurrentGameLanguage() = 0;

protected:
    ~SteamAppsPort() = default;
};

// Statistics and achievements of the current user. Reads and writes work on the client's copy,
// which exists only once a UserStatsReceived for the user has been delivered; StoreStats sends the
// copy to the servers and a UserStatsStored follows.
class SteamUserStatsPort {
public:
    // False when the client cannot ask (not logged on); otherwise a UserStatsReceived follows.
    virtual bool RequestCurrentStats() = 0;
    // False when there is nothing to store yet; otherwise a UserStatsStored follows.
    virtual bool StoreStats() = 0;
    virtual bool GetAchievement(const char* name, bool* achieved) = 0;
    virtual bool SetAchievement(const char* name) = 0;
    virtual bool ClearAchievement(const char* name) = 0;
    virtual bool IndicateAchievementProgress(const char* name, uint32_t current, uint32_t maximum) = 0;
    virtual uint32_t GetNumAchievements() = 0;
    // Null for an index out of range.
    virtual const char* GetAchievementName(uint32_t index) = 0;
    // "name", "desc" or "hidden"; "" when the client has no such text.
    virtual const char* GetAchievementDisplayAttribute(const char* name, const char* key) = 0;
    virtual bool GetStat(const char* name, int32_t* value) = 0;
    virtual bool GetStat(const char* name, float* value) = 0;
    virtual bool SetStat(const char* name, int32_t value) = 0;
    virtual bool SetStat(const char* name, float value) = 0;

protected:
    ~SteamUserStatsPort() = default;
};

class SteamPort {
public:
    virtual ~SteamPort() = default;

    // Fails when the client does not run.
    virtual bool Init() = 0;
    virtual void Shutdown() = 0;
    virtual bool IsSteamRunning() = 0;
    // Delivers the callbacks that are due, on the calling thread.
    virtual void RunCallbacks() = 0;
    // Registrations outlive Init and Shutdown, as the client's callback objects do.
    virtual void RegisterCallback(SteamCallbackListener* listener, int number) = 0;
    virtual void UnregisterCallback(SteamCallbackListener* listener, int number) = 0;

    // The client's interfaces; null while it is not initialised.
    virtual SteamUtilsPort* Utils() = 0;
    virtual SteamFriendsPort* Friends() = 0;
    virtual SteamUserPort* User() = 0;
    virtual SteamAppsPort* Apps() = 0;
    virtual SteamUserStatsPort* UserStats() = 0;
};

// The port the engine's Steam back end uses: the in-process stand-in (SteamStandIn.h), since the
// real client's library is not linked into this build. Never destroyed.
SteamPort& DefaultSteamPort();

} // namespace QOR::Platform
