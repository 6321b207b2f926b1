#include "Scripting/AchievementFunctions.h"

#include "Progress/Achievement.h"
#include "Progress/AchievementList.h"
#include "Progress/ProgressLayer.h"
#include "Scripting/CurrentProgress.h"
#include "Scripting/ScriptCall.h"

namespace QOR::Scripting {

// Scripts name achievements by their names.
template <> struct ObjectLookupOf<Achievement> {
    static constexpr Lua::ObjectLookup kLookup = FindAchievementByName;
};

namespace Detail {
template <> struct ClassCodes<Achievement> {
    static constexpr std::array kCodes{Achievement::kTypeCode};
};
} // namespace Detail

namespace {

AchievementList* GameAchievements()
{
    ProgressLayer* progress = CurrentProgress();
    return progress != nullptr ? &progress->Achievements() : nullptr;
}

Bits64 GetStartedTime(Achievement& achievement)
{
    return {achievement.GetStartedTime()};
}

// Copies: a script that sets properties while it walks the list must not see it change.
std::vector<Property> GetPropertyList(Achievement& achievement)
{
    return achievement.GetPropertyList().Entries();
}

std::vector<Symbol> GetPropertyNames(Achievement& achievement)
{
    return achievement.GetPropertyList().Names();
}

Property GetProperty(Achievement& achievement, const char* name)
{
    const Property* found = achievement.FindProperty(name);
    return found != nullptr ? *found : Property();
}

// A change of state goes through the Game's list, which raises its global event and tells the
// platform; without a running Game's list nothing changes.
template <void (AchievementList::*Change)(Achievement&)> void ChangeOnList(Achievement& achievement)
{
    if (AchievementList* list = GameAchievements())
        (list->*Change)(achievement);
}

// Read as a number, not as an unsigned integer: -1 would otherwise arrive as 4294967295 and
// achieve at once. The list refuses negative amounts and keeps sums inside the 32-bit range.
void AddProgress(Achievement& achievement, double amount)
{
    if (AchievementList* list = GameAchievements())
        list->AddProgress(achievement, amount);
}

void SetProgress(Achievement& achievement, double value, bool incrementOnly)
{
    if (AchievementList* list = GameAchievements())
        list->SetProgress(achievement, value, incrementOnly);
}

} // namespace

template <FunctionName Name, auto Operation> inline constexpr luaL_Reg AchievementRow = Row<Achievement, Name, Operation>;

const luaL_Reg kAchievementFunctions[] = {
    // GetName(achievement) -> string
    AchievementRow<"GetName", &Achievement::GetName>,
    // GetIsSecret(achievement) -> boolean
    AchievementRow<"GetIsSecret", &Achievement::IsSecret>,
    // GetRevealedOnProgress(achievement) -> boolean
    AchievementRow<"GetRevealedOnProgress", &Achievement::IsRevealedOnProgress>,
    // GetFailable(achievement) -> boolean
    AchievementRow<"GetFailable", &Achievement::IsFailable>,
    // GetShowProgress(achievement) -> boolean
    AchievementRow<"GetShowProgress", &Achievement::GetShowProgress>,
    // GetMaxProgress(achievement) -> number
    AchievementRow<"GetMaxProgress", &Achievement::GetMaxProgress>,
    // GetRevealed(achievement) -> boolean
    AchievementRow<"GetRevealed", &Achievement::IsRevealed>,
    // GetFailed(achievement) -> boolean
    AchievementRow<"GetFailed", &Achievement::IsFailed>,
    // GetAchieved(achievement) -> boolean
    AchievementRow<"GetAchieved", &Achievement::IsAchieved>,
    // GetStartedTime(achievement) -> bit string of the tick count at its start, 0 before
    AchievementRow<"GetStartedTime", &GetStartedTime>,
    // GetCurrentProgress(achievement) -> number
    AchievementRow<"GetCurrentProgress", &Achievement::GetCurrentProgress>,
    // GetPropertyList(achievement) -> array of the property values in list order
    AchievementRow<"GetPropertyList", &GetPropertyList>,
    // SetProperty(achievement, name, value): nil removes it
    AchievementRow<"SetProperty", &Achievement::SetProperty>,
    // GetProperty(achievement, name) -> value, nil when absent
    AchievementRow<"GetProperty", &GetProperty>,
    // GetPropertyNames(achievement) -> array of the property names in list order
    AchievementRow<"GetPropertyNames", &GetPropertyNames>,
    // Start(achievement)
    AchievementRow<"Start", &ChangeOnList<&AchievementList::Start>>,
    // Reset(achievement)
    AchievementRow<"Reset", &ChangeOnList<&AchievementList::Reset>>,
    // ResetProgress(achievement)
    AchievementRow<"ResetProgress", &ChangeOnList<&AchievementList::ResetProgress>>,
    // Fail(achievement)
    AchievementRow<"Fail", &ChangeOnList<&AchievementList::Fail>>,
    // Reveal(achievement)
    AchievementRow<"Reveal", &ChangeOnList<&AchievementList::Reveal>>,
    // AddProgress(achievement, amount): a negative amount is refused
    AchievementRow<"AddProgress", &AddProgress>,
    // SetProgress(achievement, progress, increment only): a negative progress is refused
    AchievementRow<"SetProgress", &SetProgress>,
    // Achieve(achievement)
    AchievementRow<"Achieve", &ChangeOnList<&AchievementList::Achieve>>,
    kEndOfTable,
};

} // namespace QOR::Scripting
