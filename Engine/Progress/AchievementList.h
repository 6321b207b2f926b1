#pragma once

#include "Progress/Achievement.h"
#include "Progress/GlobalEventSink.h"
#include "Social/ResultCallback.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace QOR {

class Serializer;

namespace Social {
class IAchievementsModule;
}

using AchievementEntries = std::vector<std::unique_ptr<Achievement>>;

// The player's achievements and the definitions they start from, with the operations that change
// them. Every change raises its global event ("AchievementStarted", "AchievementProgress", ...,
// with the name); a bound achievement is also passed on to the platform's achievements module,
// whose values replace the local ones when the player's statistics arrive.
//
// Each achievement lives at one address until its list is replaced (a profile read, a reset), so
// the pointers handed to scripts stay good while others change.
class AchievementList {
public:
    AchievementList() = default;
    // Takes its statistics callback back from the platform module if it still holds it.
    ~AchievementList();
    AchievementList(const AchievementList&) = delete;
    AchievementList& operator=(const AchievementList&) = delete;

    void SetEventSink(GlobalEventSink sink) { events_ = sink; }
    // The module platform calls go to; null (the default) means the social layer's current one.
    void SetPlatform(Social::IAchievementsModule* module) { platform_ = module; }
    Social::IAchievementsModule& Platform() const;
    // The millisecond clock StartedTime takes; null (the default) means SDL's tick count.
    void SetClock(uint64_t (*ticks)()) { clock_ = ticks; }

    // --- the lists ---------------------------------------------------------------------------------
    const AchievementEntries& GetAchievements() const { return achievements_; }
    const AchievementEntries& GetBaseAchievements() const { return base_; }
    Achievement* AddAchievement(std::unique_ptr<Achievement> achievement);
    Achievement* AddBaseAchievement(std::unique_ptr<Achievement> achievement);
    // The first achievement of exactly that name; null when none.
    Achievement* Get(std::string_view name) const;
    std::vector<Achievement*> GetAll() const;

    // --- changes -----------------------------------------------------------------------------------
    void Start(Achievement& achievement);
    void Reset(Achievement& achievement);
    void ResetProgress(Achievement& achievement);
    void Fail(Achievement& achievement);
    void Reveal(Achievement& achievement);
    void Achieve(Achievement& achievement);
    // Progress counts whole steps: a fraction is dropped, and a sum past the 32-bit range stays at
    // its end instead of wrapping. A negative or not-a-number amount is refused with a warning.
    bool AddProgress(Achievement& achievement, double amount);
    // The same rules; with `incrementOnly` a value not above the current progress changes nothing.
    bool SetProgress(Achievement& achievement, double value, bool incrementOnly);

    // Binds every achievement to the platform achievement of its name and takes the platform's
    // values; one the platform does not know stays as it is, unbound.
    void SyncFromPlatform();
    // The achievements become fresh copies of the definitions, each reset; then the platform's are
    // reset, stored and asked for again.
    void ResetAchievements();
    // Copies of the definitions as they are, and every platform statistic and achievement reset.
    // The caller saves the profile.
    void DebugResetAllAchievements();

    // The achievements become fresh copies of the definitions; the platform is not told.
    void RestoreDefinitions();

    // Installs SyncFromPlatform as the platform module's "statistics received" outcome.
    void InstallStatsReceivedCallback();

    // --- saved forms -------------------------------------------------------------------------------
    // A list field written always: "<elements count=...>" with one "<e>" per record, nothing inside
    // for an empty list.
    static void WriteListField(Serializer& out, const char* name, const AchievementEntries& list);
    // Reads the field when present into `list` (its old entries go); false when absent.
    static bool ReadListField(Serializer& in, const char* name, AchievementEntries& list);
    // One item of such a list: the achievement's element, or a new achievement read from it.
    static void WriteEntry(Serializer& out, const std::unique_ptr<Achievement>& achievement);
    static void ReadEntry(Serializer& in, std::unique_ptr<Achievement>& achievement);
    AchievementEntries& MutableAchievements() { return achievements_; }
    AchievementEntries& MutableBaseAchievements() { return base_; }

private:
    void Raise(const char* event, const Achievement& achievement) const;
    void AfterProgress(Achievement& achievement);
    static void OnStatsReceived(void* context, Social::ResultCallback& record, int32_t code,
        const char* message, const std::string& detail, uint64_t value);

    AchievementEntries achievements_;
    AchievementEntries base_;
    GlobalEventSink events_;
    Social::IAchievementsModule* platform_ = nullptr; // not owned
    uint64_t (*clock_)() = nullptr;
};

} // namespace QOR
