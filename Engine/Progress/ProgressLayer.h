#pragma once

// The progress module: the player's progress beside the Game: task lists, achievements and their
// platform binding, profiles and "profile.xml", and the hint search over the graph of locations. It
// gives every new Game its progress layer through the maker it installs (ProgressLinks.cpp). Main
// thread only.

#include "Game/Game.h"
#include "Progress/AchievementList.h"
#include "Progress/HintSearch.h"
#include "Progress/Profiles.h"
#include "Progress/TaskList.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace QOR {

// The Game's progress: its task list, its achievements with their definitions, its profiles and
// the hint search, joined to the Game. Events go to the Game's global events; the profile settings
// and the current profile's name stay the Game's own fields (its record and its services read
// them there), and are handed to the profile operations and taken back around each of them.
//
// Every Game makes one at construction and owns it; script functions reach it through Of(game).
class ProgressLayer final : public GameProgress {
public:
    explicit ProgressLayer(Game& game);
    // Gives the Game a new progress layer in place of the one it has; the one it holds afterwards.
    static ProgressLayer& InstallInto(Game& game);
    // The Game's layer; null when it has none.
    static ProgressLayer* Of(Game& game);

    TaskList& Tasks() { return tasks_; }
    AchievementList& Achievements() { return achievements_; }
    HintSearch& Hints() { return hints_; }

    // --- the Game's hooks ----------------------------------------------------------------------------
    bool LoadProfileData(Game& game) override;
    bool SaveProfileData(Game& game) override;
    void ResetAchievements(Game& game) override;
    void WriteBaseAchievements(Serializer& out) override;
    void ReadBaseAchievements(Deserializer& in) override;
    void WriteTaskList(Serializer& out) override;
    void ReadTaskList(Deserializer& in) override;
    int GetTaskCount() const override { return int(tasks_.GetRoots().size()); }
    void OnAchievementStatsReceived(Game&) override { achievements_.SyncFromPlatform(); }

    // --- profiles ------------------------------------------------------------------------------------
    bool IsSingleProfileMode() const { return profiles_.IsSingleProfileMode(); }
    std::string GetReadableProfileName();
    void ApplyProfileSettings();
    void CreateProfile(std::string_view name);
    void DeleteProfile(std::string_view name);
    void SetCurrentProfile(std::string_view name);
    bool ProfileExists(std::string_view name);
    std::vector<std::string> GetProfileList();
    // Copies of the definitions as they are, every platform statistic reset, and the profile saved.
    void DebugResetAllAchievements();

    // --- achievements, tasks, hints ----------------------------------------------------------------
    Achievement* GetAchievement(std::string_view name) const { return achievements_.Get(name); }
    std::vector<Achievement*> GetAllAchievements() const { return achievements_.GetAll(); }
    TaskListNode* FindTask(std::string_view path) const { return tasks_.Find(path); }
    HintSearch::Hint GetHint();
    Object* GetGlint();
    void UpdateMap(Scene* scene) { hints_.UpdateMap(game_, scene); }

private:
    // The Game's settings, name and resource manager into the profile operations, and back.
    void Pull();
    void Push();
    static void RaiseOnGame(void* context, const char* name, const Property& argument);
    static void ApplyToGame(void* context, const ProfileSettings& settings);

    Game& game_;
    TaskList tasks_;
    AchievementList achievements_;
    Profiles profiles_{achievements_};
    HintSearch hints_;
};

} // namespace QOR
