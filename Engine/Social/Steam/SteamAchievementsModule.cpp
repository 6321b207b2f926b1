#include "Social/Steam/SteamAchievementsModule.h"

#include "Foundation/Text/Strings.h"
#include "Foundation/Text/TextEncoding.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

namespace QOR::Social {

namespace {

const char kNotRetrieved[] = "Stats have not been retrieved first!";
const char kFailed[] = "Failed";

// A double beyond float's range becomes the infinity it rounds to, never an undefined conversion.
float NarrowToFloat(double value)
{
    if (value > double(FLT_MAX))
        return std::numeric_limits<float>::infinity();
    if (value < -double(FLT_MAX))
        return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

std::string ProgressStatName(const std::string& achievement)
{
    return FormatString("ACH_%s_PROGRESS", achievement.c_str());
}

AchievementRequest MakeRequest(AchievementRequestType type, uint64_t handle)
{
    AchievementRequest request;
    request.type = type;
    request.handle = handle;
    return request;
}

} // namespace

SteamAchievementsModule::SteamAchievementsModule(Platform::SteamPort& port) : port_(port)
{
    port_.RegisterCallback(this, Platform::kSteamUserStatsReceived);
    port_.RegisterCallback(this, Platform::kSteamUserStatsStored);
}

SteamAchievementsModule::~SteamAchievementsModule()
{
    port_.UnregisterCallback(this, Platform::kSteamUserStatsReceived);
    port_.UnregisterCallback(this, Platform::kSteamUserStatsStored);
}

// --- handles ---------------------------------------------------------------------------------------

uint64_t SteamAchievementsModule::HandleForName(const char* name)
{
    const std::string_view key(NameOrEmpty(name));
    auto found = handles_.find(key);
    if (found != handles_.end())
        return found->second;
    names_.emplace_back(key);
    const uint64_t handle = names_.size();
    handles_.emplace(names_.back(), handle);
    return handle;
}

const std::string& SteamAchievementsModule::GetNameForHandle(uint64_t handle) const
{
    static const std::string none;
    return handle >= 1 && handle <= names_.size() ? names_[handle - 1] : none;
}

uint64_t SteamAchievementsModule::ProgressStatHandle(uint64_t achievementHandle)
{
    return HandleForName(ProgressStatName(GetNameForHandle(achievementHandle)).c_str());
}

// --- queries, at once ------------------------------------------------------------------------------

uint64_t SteamAchievementsModule::GetStatHandle(const char* name)
{
    return name != nullptr ? HandleForName(name) : 0;
}

int32_t SteamAchievementsModule::GetStatInt(uint64_t handle)
{
    Platform::SteamUserStatsPort* stats = port_.UserStats();
    int32_t value = 0;
    if (stats == nullptr || !stats->GetStat(GetNameForHandle(handle).c_str(), &value))
        return 0;
    return value;
}

float SteamAchievementsModule::GetStatFloat(uint64_t handle)
{
    Platform::SteamUserStatsPort* stats = port_.UserStats();
    float value = 0.0f;
    if (stats == nullptr || !stats->GetStat(GetNameForHandle(handle).c_str(), &value))
        return 0.0f;
    return value;
}

uint64_t SteamAchievementsModule::GetAchievementHandle(const char* name)
{
    Platform::SteamUserStatsPort* stats = port_.UserStats();
    bool achieved = false;
    if (name == nullptr || stats == nullptr || !stats->GetAchievement(name, &achieved))
        return 0;
    return HandleForName(name);
}

uint32_t SteamAchievementsModule::GetProgress(uint64_t handle, uint32_t)
{
    return static_cast<uint32_t>(GetStatInt(ProgressStatHandle(handle)));
}

bool SteamAchievementsModule::IsAchieved(uint64_t handle)
{
    Platform::SteamUserStatsPort* stats = port_.UserStats();
    bool achieved = false;
    return stats != nullptr && stats->GetAchievement(GetNameForHandle(handle).c_str(), &achieved) && achieved;
}

bool SteamAchievementsModule::GetDisplayInfo(uint64_t handle, std::u16string& name, std::u16string& description,
    bool& hidden)
{
    Platform::SteamUserStatsPort* stats = port_.UserStats();
    if (stats == nullptr)
        return false;
    const char* achievement = GetNameForHandle(handle).c_str();
    // Steam answers "" for a text it does not have; such outputs keep what they held.
    auto given = [](const char* text) { return text != nullptr && text[0] != '\0'; };
    const char* text = stats->GetAchievementDisplayAttribute(achievement, "name");
    if (given(text))
        name = Utf8ToUtf16(text);
    text = stats->GetAchievementDisplayAttribute(achievement, "desc");
    if (given(text))
        description = Utf8ToUtf16(text);
    text = stats->GetAchievementDisplayAttribute(achievement, "hidden");
    if (given(text))
        hidden = std::strcmp(text, "1") == 0;
    return true;
}

bool SteamAchievementsModule::RequestAchievementList()
{
    if (!statsReceived_) {
        resultCallbacks[kAchievementListCallback].ReportFailure(0, kNotRetrieved, std::string());
        return false;
    }
    std::string list;
    if (Platform::SteamUserStatsPort* stats = port_.UserStats()) {
        const uint32_t count = stats->GetNumAchievements();
        for (uint32_t index = 0; index < count; ++index) {
            list += NameOrEmpty(stats->GetAchievementName(index));
            list += '\n';
        }
    }
    resultCallbacks[kAchievementListCallback].ReportSuccess(0, list);
    return true;
}

// --- changes, queued -------------------------------------------------------------------------------

void SteamAchievementsModule::Queue(const AchievementRequest& request)
{
    requests_.push_back(request);
}

bool SteamAchievementsModule::RequestStats()
{
    Queue(MakeRequest(AchievementRequestType::RequestStats, 0));
    return true;
}

bool SteamAchievementsModule::StoreStats()
{
    Queue(MakeRequest(AchievementRequestType::StoreStats, 0));
    return true;
}

bool SteamAchievementsModule::ResetAllStatsAndAchievements()
{
    Queue(MakeRequest(AchievementRequestType::Unsupported, 1));
    return true;
}

bool SteamAchievementsModule::ResetAllStats()
{
    Queue(MakeRequest(AchievementRequestType::Unsupported, 0));
    return true;
}

bool SteamAchievementsModule::SetStatInt(uint64_t handle, int32_t value)
{
    AchievementRequest request = MakeRequest(AchievementRequestType::SetStatInt, handle);
    request.intValue = value;
    Queue(request);
    return true;
}

bool SteamAchievementsModule::SetStatFloat(uint64_t handle, double value)
{
    AchievementRequest request = MakeRequest(AchievementRequestType::SetStatFloat, handle);
    request.floatValue = NarrowToFloat(value);
    Queue(request);
    return true;
}

bool SteamAchievementsModule::Achieve(uint64_t handle)
{
    Queue(MakeRequest(AchievementRequestType::SetAchievement, handle));
    return true;
}

bool SteamAchievementsModule::ClearAchievement(uint64_t handle)
{
    Queue(MakeRequest(AchievementRequestType::ClearAchievement, handle));
    return true;
}

bool SteamAchievementsModule::ResetAllAchievements()
{
    Queue(MakeRequest(AchievementRequestType::ResetAllAchievements, 0));
    return true;
}

bool SteamAchievementsModule::IndicateProgress(uint64_t handle, uint32_t current, uint32_t maximum)
{
    AchievementRequest request = MakeRequest(AchievementRequestType::IndicateProgress, handle);
    request.current = current;
    request.maximum = maximum;
    Queue(request);
    return true;
}

bool SteamAchievementsModule::SetProgress(uint64_t handle, uint32_t current, uint32_t maximum, bool showProgress)
{
    if (maximum == 0)
        return false;
    SetStatInt(ProgressStatHandle(handle), static_cast<int32_t>(current));
    return showProgress ? IndicateProgress(handle, current, maximum) : true;
}

// --- the queue -------------------------------------------------------------------------------------

void SteamAchievementsModule::ProcessRequests()
{
    while (!requests_.empty() && ready_ && port_.UserStats() != nullptr) {
        // Taken off first: a result handler may queue further requests while this one runs.
        const AchievementRequest request = requests_.front();
        requests_.pop_front();
        ready_ = ProcessRequest(request);
    }
}

bool SteamAchievementsModule::ProcessRequest(const AchievementRequest& request)
{
    Platform::SteamUserStatsPort* stats = port_.UserStats();
    const char* name = GetNameForHandle(request.handle).c_str();
    switch (request.type) {
    case AchievementRequestType::RequestStats:
        // Only an accepted request has a callback to wait for.
        return stats == nullptr || !stats->RequestCurrentStats();
    case AchievementRequestType::StoreStats:
        if (!statsReceived_) {
            resultCallbacks[kStatsStoredCallback].ReportFailure(0, kNotRetrieved, std::string());
            return true;
        }
        if (stats != nullptr && stats->StoreStats())
            return false;
        // Refused: no callback will come, so the queue must not wait for one.
        resultCallbacks[kStatsStoredCallback].ReportFailure(0, kFailed, std::string());
        return true;
    case AchievementRequestType::SetAchievement:
        if (stats != nullptr && stats->SetAchievement(name))
            resultCallbacks[kAchievementSetCallback].ReportSuccess(0, std::string());
        else
            resultCallbacks[kAchievementSetCallback].ReportFailure(0, kFailed, std::string());
        return true;
    case AchievementRequestType::ClearAchievement:
        if (stats != nullptr && stats->ClearAchievement(name))
            resultCallbacks[kAchievementClearedCallback].ReportSuccess(0, std::string());
        else
            resultCallbacks[kAchievementClearedCallback].ReportFailure(0, kFailed, std::string());
        return true;
    case AchievementRequestType::ResetAllAchievements:
        if (stats != nullptr) {
            const uint32_t count = stats->GetNumAchievements();
            for (uint32_t index = 0; index < count; ++index) {
                const char* achievement = stats->GetAchievementName(index);
                if (achievement == nullptr)
                    continue;
                // Copied: the client's text may not outlive the next call.
                const std::string each(achievement);
                stats->SetStat(ProgressStatName(each).c_str(), int32_t(0));
                stats->ClearAchievement(each.c_str());
            }
        }
        resultCallbacks[kAllAchievementsResetCallback].ReportSuccess(0, std::string());
        return true;
    case AchievementRequestType::SetStatInt:
        if (stats != nullptr)
            stats->SetStat(name, request.intValue);
        return true;
    case AchievementRequestType::SetStatFloat:
        if (stats != nullptr)
            stats->SetStat(name, request.floatValue);
        return true;
    case AchievementRequestType::Unsupported:
        resultCallbacks[kStatsResetCallback].ReportFailure(0, kFailed, std::string());
        return true;
    case AchievementRequestType::IndicateProgress:
        if (stats != nullptr)
            stats->IndicateAchievementProgress(name, request.current, request.maximum);
        return true;
    }
    return true;
}

// --- callbacks -------------------------------------------------------------------------------------

void SteamAchievementsModule::OnSteamCallback(int number, const void* data)
{
    if (data == nullptr)
        return;
    if (number == Platform::kSteamUserStatsReceived)
        OnUserStatsReceived(*static_cast<const Platform::SteamUserStatsReceived*>(data));
    else if (number == Platform::kSteamUserStatsStored)
        OnUserStatsStored(*static_cast<const Platform::SteamUserStatsStored*>(data));
}

void SteamAchievementsModule::OnUserStatsReceived(const Platform::SteamUserStatsReceived& event)
{
    // Another user's statistics answer someone else's request; ours is still to come, so the
    // queue keeps waiting for it.
    Platform::SteamUserPort* user = port_.User();
    if (user == nullptr || event.userId != user->GetSteamID())
        return;
    ready_ = true;
    if (event.result == Platform::kSteamResultOK) {
        statsReceived_ = true;
        resultCallbacks[kStatsReceivedCallback].ReportSuccess(Platform::kSteamUserStatsReceived, std::string());
    } else {
        resultCallbacks[kStatsReceivedCallback].ReportFailure(Platform::kSteamUserStatsReceived,
            FormatString("Stat retrieve failed: Steam Error %i", event.result).c_str(), std::string());
    }
}

void SteamAchievementsModule::OnUserStatsStored(const Platform::SteamUserStatsStored& event)
{
    ready_ = true;
    if (event.result == Platform::kSteamResultOK)
        resultCallbacks[kStatsStoredCallback].ReportSuccess(Platform::kSteamUserStatsStored, std::string());
    else
        resultCallbacks[kStatsStoredCallback].ReportFailure(Platform::kSteamUserStatsStored,
            FormatString("Stat store failed: Steam Error %i", event.result).c_str(), std::string());
}

void SteamAchievementsModule::OnClientShutdown()
{
    ready_ = true;
}

} // namespace QOR::Social
