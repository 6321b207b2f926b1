#include "Platform/SteamStandIn.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string_view>

namespace QOR::Platform {

namespace {

std::string FormatCall(const char* format, ...) __attribute__((format(printf, 1, 2)));

std::string FormatCall(const char* format, ...)
{
    char buffer[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

const char* OrNull(const char* text)
{
    return text != nullptr ? text : "(null)";
}

} // namespace

SteamStandIn& DefaultSteamStandIn()
{
    static SteamStandIn* port = new SteamStandIn;
    return *port;
}

SteamPort& DefaultSteamPort()
{
    return DefaultSteamStandIn();
}

SteamStandIn::SteamStandIn() = default;
SteamStandIn::~SteamStandIn() = default;

// --- SteamPort -------------------------------------------------------------------------------------

bool SteamStandIn::Init()
{
    std::lock_guard<std::mutex> hold(lock_);
    if (!running_)
        return false;
    initialised_ = true;
    return true;
}

void SteamStandIn::Shutdown()
{
    std::lock_guard<std::mutex> hold(lock_);
    initialised_ = false;
    // What the session had not delivered or stored goes with it.
    pending_.clear();
    hasPending_.store(false, std::memory_order_release);
    statsLoaded_ = false;
    warningHook_ = nullptr;
    for (Achievement& achievement : achievements_)
        achievement.achieved = achievement.storedAchieved;
    for (auto& [name, stat] : stats_) {
        stat.intValue = stat.storedInt;
        stat.floatValue = stat.storedFloat;
    }
}

bool SteamStandIn::IsSteamRunning()
{
    std::lock_guard<std::mutex> hold(lock_);
    return running_;
}

void SteamStandIn::RunCallbacks()
{
    // A listener that runs the callbacks itself gets nothing: the outer run is still delivering.
    if (delivering_)
        return;
    // The idle frame's way out, without the lock; an event raised meanwhile waits for the next run.
    if (!hasPending_.load(std::memory_order_acquire))
        return;
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (!initialised_ || pending_.empty())
            return;
        due_.clear();
        for (auto it = pending_.begin(); it != pending_.end();) {
            if (it->held) {
                ++it;
            } else if (it->delay > 0) {
                --it->delay;
                ++it;
            } else {
                due_.push_back(std::move(*it));
                it = pending_.erase(it);
            }
        }
        hasPending_.store(!pending_.empty(), std::memory_order_release);
    }
    delivering_ = true;
    for (Pending& pending : due_)
        Deliver(pending);
    delivering_ = false;
    due_.clear();
}

void SteamStandIn::Deliver(Pending& pending)
{
    const void* data = nullptr;
    SteamWarningHook hook = nullptr;
    {
        std::lock_guard<std::mutex> hold(lock_);
        // A shutdown by an earlier receiver of this run ends the run's deliveries too.
        if (!initialised_)
            return;
        hook = warningHook_;
    }
    if (pending.number == kWarning) {
        if (hook != nullptr)
            hook(pending.severity, pending.text.c_str());
        return;
    }
    {
        std::lock_guard<std::mutex> hold(lock_);
        switch (pending.number) {
        case kSteamGameOverlayActivated: data = &pending.overlay; break;
        case kSteamUserStatsReceived:
            data = &pending.received;
            // The client holds the user's statistics from the moment it reports them.
            if (pending.received.result == kSteamResultOK && pending.received.userId == userId_)
                statsLoaded_ = true;
            break;
        case kSteamUserStatsStored: data = &pending.stored; break;
        default: return;
        }
        receivers_.clear();
        for (const Registration& registration : registrations_)
            if (registration.number == pending.number)
                receivers_.push_back(registration.listener);
    }
    for (SteamCallbackListener* listener : receivers_)
        if (IsRegistered(listener, pending.number))
            listener->OnSteamCallback(pending.number, data);
}

bool SteamStandIn::IsRegistered(SteamCallbackListener* listener, int number) const
{
    std::lock_guard<std::mutex> hold(lock_);
    for (const Registration& registration : registrations_)
        if (registration.listener == listener && registration.number == number)
            return true;
    return false;
}

void SteamStandIn::RegisterCallback(SteamCallbackListener* listener, int number)
{
    std::lock_guard<std::mutex> hold(lock_);
    registrations_.push_back(Registration{listener, number});
}

void SteamStandIn::UnregisterCallback(SteamCallbackListener* listener, int number)
{
    std::lock_guard<std::mutex> hold(lock_);
    std::erase_if(registrations_, [&](const Registration& registration) {
        return registration.listener == listener && registration.number == number;
    });
}

SteamUtilsPort* SteamStandIn::Utils()
{
    return initialised_ ? static_cast<SteamUtilsPort*>(this) : nullptr;
}

SteamFriendsPort* SteamStandIn::Friends()
{
    return initialised_ ? static_cast<SteamFriendsPort*>(this) : nullptr;
}

SteamUserPort* SteamStandIn::User()
{
    return initialised_ ? static_cast<SteamUserPort*>(this) : nullptr;
}

SteamAppsPort* SteamStandIn::Apps()
{
    return initialised_ ? static_cast<SteamAppsPort*>(this) : nullptr;
}

SteamUserStatsPort* SteamStandIn::UserStats()
{
    return initialised_ ? static_cast<SteamUserStatsPort*>(this) : nullptr;
}

// --- controls --------------------------------------------------------------------------------------

void SteamStandIn::SetClientRunning(bool running)
{
    std::lock_guard<std::mutex> hold(lock_);
    running_ = running;
}

void SteamStandIn::SetAppID(uint32_t appId)
{
    std::lock_guard<std::mutex> hold(lock_);
    appId_ = appId;
}

void SteamStandIn::SetUniverse(int32_t universe)
{
    std::lock_guard<std::mutex> hold(lock_);
    universe_ = universe;
}

void SteamStandIn::SetUser(uint64_t id, const std::string& personaName, bool loggedOn)
{
    std::lock_guard<std::mutex> hold(lock_);
    userId_ = id;
    personaName_ = personaName;
    loggedOn_ = loggedOn;
}

void SteamStandIn::SetGameLanguage(const std::string& language)
{
    std::lock_guard<std::mutex> hold(lock_);
    language_ = language;
}

void SteamStandIn::DefineAchievement(const std::string& name, const std::string& displayName,
    const std::string& description, bool hidden)
{
    std::lock_guard<std::mutex> hold(lock_);
    if (achievementIndex_.count(name) != 0)
        return;
    achievementIndex_.emplace(name, achievements_.size());
    achievements_.push_back(Achievement{name, displayName, description, hidden, false, false});
}

void SteamStandIn::DefineStatInt(const std::string& name, int32_t value)
{
    std::lock_guard<std::mutex> hold(lock_);
    Stat stat;
    stat.intValue = stat.storedInt = value;
    stats_[name] = stat;
}

void SteamStandIn::DefineStatFloat(const std::string& name, float value)
{
    std::lock_guard<std::mutex> hold(lock_);
    Stat stat;
    stat.isFloat = true;
    stat.floatValue = stat.storedFloat = value;
    stats_[name] = stat;
}

void SteamStandIn::SetRequestsAccepted(bool accepted)
{
    std::lock_guard<std::mutex> hold(lock_);
    requestsAccepted_ = accepted;
}

void SteamStandIn::SetStatsReceivedResult(int32_t result)
{
    std::lock_guard<std::mutex> hold(lock_);
    receivedResult_ = result;
}

void SteamStandIn::SetStatsStoredResult(int32_t result)
{
    std::lock_guard<std::mutex> hold(lock_);
    storedResult_ = result;
}

void SteamStandIn::SetCallbackPolicy(int number, SteamCallbackPolicy policy)
{
    std::lock_guard<std::mutex> hold(lock_);
    policies_[number] = policy;
}

void SteamStandIn::SetCallbackDelay(int runs)
{
    std::lock_guard<std::mutex> hold(lock_);
    delay_ = std::max(runs, 0);
}

void SteamStandIn::ReleaseHeldCallbacks()
{
    std::lock_guard<std::mutex> hold(lock_);
    for (Pending& pending : pending_)
        pending.held = false;
}

void SteamStandIn::RaiseOverlayActivated(bool active)
{
    std::lock_guard<std::mutex> hold(lock_);
    Pending pending;
    pending.number = kSteamGameOverlayActivated;
    pending.overlay.active = active ? 1 : 0;
    QueueLocked(std::move(pending));
}

void SteamStandIn::RaiseWarning(int severity, const std::string& text)
{
    std::lock_guard<std::mutex> hold(lock_);
    Pending pending;
    pending.number = kWarning;
    pending.severity = severity;
    pending.text = text;
    QueueLocked(std::move(pending));
}

void SteamStandIn::RaiseUserStatsReceived(uint64_t userId, int32_t result)
{
    std::lock_guard<std::mutex> hold(lock_);
    Pending pending;
    pending.number = kSteamUserStatsReceived;
    pending.received = SteamUserStatsReceived{appId_, result, userId};
    QueueLocked(std::move(pending));
}

size_t SteamStandIn::PendingCallbacks() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return pending_.size();
}

std::vector<std::string> SteamStandIn::Calls() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return calls_;
}

void SteamStandIn::ClearCalls()
{
    std::lock_guard<std::mutex> hold(lock_);
    calls_.clear();
}

int32_t SteamStandIn::OverlayNotificationPosition() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return notificationCorner_;
}

bool SteamStandIn::HasWarningHook() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return warningHook_ != nullptr;
}

bool SteamStandIn::AreStatsLoaded() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return statsLoaded_;
}

bool SteamStandIn::IsAchievementStored(const std::string& name) const
{
    std::lock_guard<std::mutex> hold(lock_);
    auto found = achievementIndex_.find(name);
    return found != achievementIndex_.end() && achievements_[found->second].storedAchieved;
}

int32_t SteamStandIn::StoredStatInt(const std::string& name) const
{
    std::lock_guard<std::mutex> hold(lock_);
    auto found = stats_.find(name);
    return found != stats_.end() ? found->second.storedInt : 0;
}

float SteamStandIn::StoredStatFloat(const std::string& name) const
{
    std::lock_guard<std::mutex> hold(lock_);
    auto found = stats_.find(name);
    return found != stats_.end() ? found->second.storedFloat : 0.0f;
}

// --- helpers ---------------------------------------------------------------------------------------

void SteamStandIn::QueueLocked(Pending&& pending)
{
    // Without a session there is no one to tell.
    if (!initialised_)
        return;
    auto policy = policies_.find(pending.number);
    if (policy != policies_.end() && policy->second == SteamCallbackPolicy::Drop)
        return;
    pending.held = policy != policies_.end() && policy->second == SteamCallbackPolicy::Hold;
    pending.delay = delay_;
    pending_.push_back(std::move(pending));
    hasPending_.store(true, std::memory_order_release);
}

void SteamStandIn::RecordLocked(std::string call)
{
    calls_.push_back(std::move(call));
}

SteamStandIn::Achievement* SteamStandIn::FindAchievementLocked(const char* name)
{
    if (name == nullptr)
        return nullptr;
    auto found = achievementIndex_.find(std::string_view(name));
    return found != achievementIndex_.end() ? &achievements_[found->second] : nullptr;
}

SteamStandIn::Stat* SteamStandIn::FindStatLocked(const char* name)
{
    if (name == nullptr)
        return nullptr;
    auto found = stats_.find(std::string_view(name));
    return found != stats_.end() ? &found->second : nullptr;
}

// --- SteamUtilsPort --------------------------------------------------------------------------------

void SteamStandIn::SetWarningMessageHook(SteamWarningHook hook)
{
    std::lock_guard<std::mutex> hold(lock_);
    warningHook_ = hook;
}

void SteamStandIn::SetOverlayNotificationPosition(int32_t corner)
{
    std::lock_guard<std::mutex> hold(lock_);
    notificationCorner_ = corner;
    RecordLocked(FormatCall("SetOverlayNotificationPosition %d", corner));
}

uint32_t SteamStandIn::GetAppID()
{
    std::lock_guard<std::mutex> hold(lock_);
    return appId_;
}

int32_t SteamStandIn::GetConnectedUniverse()
{
    std::lock_guard<std::mutex> hold(lock_);
    return universe_;
}

// --- SteamFriendsPort ------------------------------------------------------------------------------

const char* SteamStandIn::GetPersonaName()
{
    std::lock_guard<std::mutex> hold(lock_);
    return personaName_.c_str();
}

// The client opens its overlay for each of these and says so with a callback.
void SteamStandIn::ActivateGameOverlay(const char* dialog)
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        RecordLocked(FormatCall("ActivateGameOverlay %s", OrNull(dialog)));
    }
    RaiseOverlayActivated(true);
}

void SteamStandIn::ActivateGameOverlayToWebPage(const char* url)
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        RecordLocked(FormatCall("ActivateGameOverlayToWebPage %s", OrNull(url)));
    }
    RaiseOverlayActivated(true);
}

void SteamStandIn::ActivateGameOverlayToStore(uint32_t appId, int32_t flag)
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        RecordLocked(FormatCall("ActivateGameOverlayToStore %u %d", appId, flag));
    }
    RaiseOverlayActivated(true);
}

// --- SteamUserPort, SteamAppsPort ------------------------------------------------------------------

uint64_t SteamStandIn::GetSteamID()
{
    std::lock_guard<std::mutex> hold(lock_);
    return userId_;
}

bool SteamStandIn::BLoggedOn()
{
    std::lock_guard<std::mutex> hold(lock_);
    return loggedOn_;
}

const char* SteamStandIn::GetCurrentGameLanguage()
{
    std::lock_guard<std::mutex> hold(lock_);
    return language_.c_str();
}

// --- SteamUserStatsPort ----------------------------------------------------------------------------

bool SteamStandIn::RequestCurrentStats()
{
    std::lock_guard<std::mutex> hold(lock_);
    RecordLocked("RequestCurrentStats");
    if (!loggedOn_ || !requestsAccepted_)
        return false;
    Pending pending;
    pending.number = kSteamUserStatsReceived;
    pending.received = SteamUserStatsReceived{appId_, receivedResult_, userId_};
    QueueLocked(std::move(pending));
    return true;
}

bool SteamStandIn::StoreStats()
{
    std::lock_guard<std::mutex> hold(lock_);
    RecordLocked("StoreStats");
    if (!statsLoaded_)
        return false;
    if (storedResult_ == kSteamResultOK) {
        for (Achievement& achievement : achievements_)
            achievement.storedAchieved = achievement.achieved;
        for (auto& [name, stat] : stats_) {
            stat.storedInt = stat.intValue;
            stat.storedFloat = stat.floatValue;
        }
    }
    Pending pending;
    pending.number = kSteamUserStatsStored;
    pending.stored = SteamUserStatsStored{appId_, storedResult_};
    QueueLocked(std::move(pending));
    return true;
}

bool SteamStandIn::GetAchievement(const char* name, bool* achieved)
{
    std::lock_guard<std::mutex> hold(lock_);
    Achievement* achievement = statsLoaded_ ? FindAchievementLocked(name) : nullptr;
    if (achievement == nullptr)
        return false;
    if (achieved != nullptr)
        *achieved = achievement->achieved;
    return true;
}

bool SteamStandIn::SetAchievement(const char* name)
{
    std::lock_guard<std::mutex> hold(lock_);
    RecordLocked(FormatCall("SetAchievement %s", OrNull(name)));
    Achievement* achievement = statsLoaded_ ? FindAchievementLocked(name) : nullptr;
    if (achievement == nullptr)
        return false;
    achievement->achieved = true;
    return true;
}

bool SteamStandIn::ClearAchievement(const char* name)
{
    std::lock_guard<std::mutex> hold(lock_);
    RecordLocked(FormatCall("ClearAchievement %s", OrNull(name)));
    Achievement* achievement = statsLoaded_ ? FindAchievementLocked(name) : nullptr;
    if (achievement == nullptr)
        return false;
    achievement->achieved = false;
    return true;
}

bool SteamStandIn::IndicateAchievementProgress(const char* name, uint32_t current, uint32_t maximum)
{
    std::lock_guard<std::mutex> hold(lock_);
    RecordLocked(FormatCall("IndicateAchievementProgress %s %u %u", OrNull(name), current, maximum));
    Achievement* achievement = statsLoaded_ ? FindAchievementLocked(name) : nullptr;
    return achievement != nullptr && !achievement->achieved;
}

uint32_t SteamStandIn::GetNumAchievements()
{
    std::lock_guard<std::mutex> hold(lock_);
    return statsLoaded_ ? uint32_t(achievements_.size()) : 0u;
}

const char* SteamStandIn::GetAchievementName(uint32_t index)
{
    std::lock_guard<std::mutex> hold(lock_);
    if (!statsLoaded_ || index >= achievements_.size())
        return nullptr;
    return achievements_[index].name.c_str();
}

const char* SteamStandIn::GetAchievementDisplayAttribute(const char* name, const char* key)
{
    std::lock_guard<std::mutex> hold(lock_);
    const Achievement* achievement = statsLoaded_ ? FindAchievementLocked(name) : nullptr;
    if (achievement == nullptr || key == nullptr)
        return "";
    const std::string_view which(key);
    if (which == "name")
        return achievement->displayName.c_str();
    if (which == "desc")
        return achievement->description.c_str();
    if (which == "hidden")
        return achievement->hidden ? "1" : "0";
    return "";
}

bool SteamStandIn::GetStat(const char* name, int32_t* value)
{
    std::lock_guard<std::mutex> hold(lock_);
    const Stat* stat = statsLoaded_ ? FindStatLocked(name) : nullptr;
    if (stat == nullptr || stat->isFloat)
        return false;
    if (value != nullptr)
        *value = stat->intValue;
    return true;
}

bool SteamStandIn::GetStat(const char* name, float* value)
{
    std::lock_guard<std::mutex> hold(lock_);
    const Stat* stat = statsLoaded_ ? FindStatLocked(name) : nullptr;
    if (stat == nullptr || !stat->isFloat)
        return false;
    if (value != nullptr)
        *value = stat->floatValue;
    return true;
}

bool SteamStandIn::SetStat(const char* name, int32_t value)
{
    std::lock_guard<std::mutex> hold(lock_);
    RecordLocked(FormatCall("SetStat %s %d", OrNull(name), value));
    Stat* stat = statsLoaded_ ? FindStatLocked(name) : nullptr;
    if (stat == nullptr || stat->isFloat)
        return false;
    stat->intValue = value;
    return true;
}

bool SteamStandIn::SetStat(const char* name, float value)
{
    std::lock_guard<std::mutex> hold(lock_);
    RecordLocked(FormatCall("SetStat %s %g", OrNull(name), double(value)));
    Stat* stat = statsLoaded_ ? FindStatLocked(name) : nullptr;
    if (stat == nullptr || !stat->isFloat)
        return false;
    stat->floatValue = value;
    return true;
}

} // namespace QOR::Platform
