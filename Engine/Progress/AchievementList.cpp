#include "Progress/AchievementList.h"

#include "Foundation/Report/Report.h"
#include "Foundation/Serialization/Serializer.h"
#include "Records/RecordFields.h"
#include "Social/SocialManager.h"
#include "Social/SocialModules.h"

#include <SDL.h>

#include <cmath>

namespace QOR {
namespace {

// A script's number as whole progress steps: fractions dropped, the 32-bit range's end kept.
uint32_t WholeSteps(double amount)
{
    return amount >= 4294967295.0 ? UINT32_MAX : uint32_t(amount);
}

uint32_t SaturatingAdd(uint32_t a, uint32_t b)
{
    return b > UINT32_MAX - a ? UINT32_MAX : a + b;
}

} // namespace

AchievementList::~AchievementList()
{
    // The module outlives the Game; a callback left pointing at this list would reach freed memory
    // when the statistics arrive later.
    Social::ResultCallback& callback = Platform().resultCallbacks[Social::kStatsReceivedCallback];
    if (callback.success == &OnStatsReceived && callback.successContext == this) {
        callback.success = nullptr;
        callback.successContext = nullptr;
    }
}

Social::IAchievementsModule& AchievementList::Platform() const
{
    return platform_ ? *platform_ : Social::CurrentAchievements();
}

Achievement* AchievementList::AddAchievement(std::unique_ptr<Achievement> achievement)
{
    if (!achievement)
        return nullptr;
    achievements_.push_back(std::move(achievement));
    return achievements_.back().get();
}

Achievement* AchievementList::AddBaseAchievement(std::unique_ptr<Achievement> achievement)
{
    if (!achievement)
        return nullptr;
    base_.push_back(std::move(achievement));
    return base_.back().get();
}

Achievement* AchievementList::Get(std::string_view name) const
{
    for (const auto& achievement : achievements_) {
        if (achievement->GetName() == name)
            return achievement.get();
    }
    return nullptr;
}

std::vector<Achievement*> AchievementList::GetAll() const
{
    std::vector<Achievement*> all;
    all.reserve(achievements_.size());
    for (const auto& achievement : achievements_)
        all.push_back(achievement.get());
    return all;
}

void AchievementList::Raise(const char* event, const Achievement& achievement) const
{
    events_.Raise(event, Property(achievement.GetName()));
}

void AchievementList::Start(Achievement& achievement)
{
    if (achievement.IsFailed())
        return;
    achievement.SetStartedTime(clock_ ? clock_() : SDL_GetTicks64());
    Raise("AchievementStarted", achievement);
}

void AchievementList::Reset(Achievement& achievement)
{
    achievement.SetFailed(false);
    if (achievement.IsSecret())
        achievement.SetRevealed(false);
    achievement.SetStartedTime(0);
    achievement.SetCurrentProgress(0);
    achievement.SetAchieved(false);
    Raise("AchievementReset", achievement);
    if (achievement.IsBound())
        Platform().ClearAchievement(achievement.GetPlatformHandle());
}

void AchievementList::ResetProgress(Achievement& achievement)
{
    achievement.SetCurrentProgress(0);
    Raise("AchievementResetProgress", achievement);
    if (achievement.IsBound() && achievement.GetMaxProgress() != 0)
        Platform().SetProgress(achievement.GetPlatformHandle(), 0, achievement.GetMaxProgress(), false);
}

void AchievementList::Fail(Achievement& achievement)
{
    if (achievement.IsFailed())
        return;
    if (!achievement.IsFailable())
        ReportWarning("Trying to fail achievement `%s` which is not marked as failable.", achievement.GetName().c_str());
    achievement.SetFailed(true);
    Raise("AchievementFailed", achievement);
}

void AchievementList::Reveal(Achievement& achievement)
{
    if (!achievement.IsSecret() || achievement.IsRevealed())
        return;
    achievement.SetRevealed(true);
    Raise("AchievementRevealed", achievement);
}

void AchievementList::Achieve(Achievement& achievement)
{
    if (achievement.IsFailed() || achievement.IsAchieved())
        return;
    achievement.SetAchieved(true);
    if (achievement.IsSecret())
        achievement.SetRevealed(true);
    Raise("AchievementAchieved", achievement);
    if (achievement.IsBound()) {
        Platform().Achieve(achievement.GetPlatformHandle());
        Platform().StoreStats();
    }
}

void AchievementList::AfterProgress(Achievement& achievement)
{
    if (achievement.GetCurrentProgress() >= achievement.GetMaxProgress()) {
        achievement.SetCurrentProgress(achievement.GetMaxProgress());
        Achieve(achievement);
        return;
    }
    Raise("AchievementProgress", achievement);
    if (achievement.IsRevealedOnProgress())
        Reveal(achievement);
    if (achievement.IsBound())
        Platform().SetProgress(achievement.GetPlatformHandle(), achievement.GetCurrentProgress(),
            achievement.GetMaxProgress(), achievement.GetShowProgress());
}

bool AchievementList::AddProgress(Achievement& achievement, double amount)
{
    if (!(amount >= 0.0)) {
        ReportWarning("Refusing progress (%g) on achievement `%s`: progress only grows", amount,
            achievement.GetName().c_str());
        return false;
    }
    if (achievement.IsFailed())
        return false;
    const uint32_t steps = WholeSteps(amount);
    if (achievement.GetMaxProgress() == 0)
        ReportWarning("Trying to add progress (%u) to achievement `%s` which has 0 maximum progress.", steps,
            achievement.GetName().c_str());
    achievement.SetCurrentProgress(SaturatingAdd(achievement.GetCurrentProgress(), steps));
    AfterProgress(achievement);
    return true;
}

bool AchievementList::SetProgress(Achievement& achievement, double value, bool incrementOnly)
{
    if (!(value >= 0.0)) {
        ReportWarning("Refusing progress (%g) on achievement `%s`: progress is never below 0", value,
            achievement.GetName().c_str());
        return false;
    }
    if (achievement.IsFailed())
        return false;
    const uint32_t steps = WholeSteps(value);
    if (achievement.GetMaxProgress() == 0)
        ReportWarning("Trying to set progress (%u) to achievement `%s` which has 0 maximum progress.", steps,
            achievement.GetName().c_str());
    if (incrementOnly && achievement.GetCurrentProgress() >= steps) {
        QOR_TRACE("Trying to set progress (%u) to achievement `%s` with increment only, but current achievement "
                  "progress is %u\n",
            steps, achievement.GetName().c_str(), achievement.GetCurrentProgress());
        return true;
    }
    achievement.SetCurrentProgress(steps);
    AfterProgress(achievement);
    return true;
}

void AchievementList::SyncFromPlatform()
{
    Social::IAchievementsModule& platform = Platform();
    for (const auto& entry : achievements_) {
        Achievement& achievement = *entry;
        const uint64_t handle = platform.GetAchievementHandle(achievement.GetName().c_str());
        if (handle == 0)
            continue;
        achievement.SetPlatformHandle(handle);
        achievement.SetAchieved(platform.IsAchieved(handle));
        if (achievement.GetMaxProgress() != 0)
            achievement.SetCurrentProgress(platform.GetProgress(handle, achievement.GetMaxProgress()));
        std::u16string name;
        std::u16string description;
        // A platform that gives no display information leaves the flag as it was.
        bool hidden = !achievement.IsRevealed();
        platform.GetDisplayInfo(handle, name, description, hidden);
        achievement.SetRevealed(!hidden);
    }
}

void AchievementList::RestoreDefinitions()
{
    AchievementEntries copies;
    copies.reserve(base_.size());
    for (const auto& definition : base_)
        copies.push_back(std::make_unique<Achievement>(*definition));
    achievements_ = std::move(copies);
}

void AchievementList::ResetAchievements()
{
    RestoreDefinitions();
    for (const auto& achievement : achievements_)
        Reset(*achievement);
    Social::IAchievementsModule& platform = Platform();
    platform.ResetAllAchievements();
    platform.StoreStats();
    platform.RequestStats();
}

void AchievementList::DebugResetAllAchievements()
{
    RestoreDefinitions();
    Social::IAchievementsModule& platform = Platform();
    platform.ResetAllStatsAndAchievements();
    platform.StoreStats();
    platform.RequestStats();
}

void AchievementList::InstallStatsReceivedCallback()
{
    Social::ResultCallback& callback = Platform().resultCallbacks[Social::kStatsReceivedCallback];
    callback.success = &OnStatsReceived;
    callback.successContext = this;
}

void AchievementList::OnStatsReceived(void* context, Social::ResultCallback&, int32_t, const char*, const std::string&,
    uint64_t)
{
    static_cast<AchievementList*>(context)->SyncFromPlatform();
}

void AchievementList::WriteListField(Serializer& out, const char* name, const AchievementEntries& list)
{
    out.BeginFieldWrite(name);
    out.WriteList(list, &WriteEntry);
    out.EndFieldWrite();
}

void AchievementList::WriteEntry(Serializer& out, const std::unique_ptr<Achievement>& achievement)
{
    achievement->Serialize(out);
}

void AchievementList::ReadEntry(Serializer& in, std::unique_ptr<Achievement>& achievement)
{
    achievement = std::make_unique<Achievement>();
    achievement->Deserialize(in);
}

bool AchievementList::ReadListField(Serializer& in, const char* name, AchievementEntries& list)
{
    AchievementEntries read;
    if (!Record::ReadListField(in, name, "eastl::vector<Achievement>", read, &ReadEntry))
        return false;
    std::erase(read, nullptr);
    list = std::move(read);
    return true;
}

} // namespace QOR
