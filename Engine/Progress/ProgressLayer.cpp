#include "Progress/ProgressLayer.h"

#include "Foundation/Serialization/Serializer.h"

namespace QOR {

ProgressLayer::ProgressLayer(Game& game) : game_(game)
{
    const GlobalEventSink sink{&RaiseOnGame, &game};
    tasks_.SetEventSink(sink);
    achievements_.SetEventSink(sink);
    profiles_.SetEventSink(sink);
    profiles_.SetApplySettings(&ApplyToGame, &game);
}

ProgressLayer& ProgressLayer::InstallInto(Game& game)
{
    auto layer = std::make_unique<ProgressLayer>(game);
    ProgressLayer& installed = *layer;
    game.SetProgress(std::move(layer));
    return installed;
}

ProgressLayer* ProgressLayer::Of(Game& game)
{
    return dynamic_cast<ProgressLayer*>(game.GetProgress());
}

void ProgressLayer::RaiseOnGame(void* context, const char* name, const Property& argument)
{
    static_cast<Game*>(context)->CallGlobalEvent(name, argument);
}

void ProgressLayer::ApplyToGame(void* context, const ProfileSettings& settings)
{
    Game& game = *static_cast<Game*>(context);
    game.ApplyFullscreenSetting(settings.fullscreen);
    game.SetUseHardwareCursors(settings.useHardwareCursors);
    game.SetDirty();
    game.SetMusicVolume(settings.musicVolume);
    game.SetGlobalSoundVolume(settings.globalSoundVolume);
    game.SetDifficulty(settings.difficulty);
}

void ProgressLayer::Pull()
{
    profiles_.SetResourceManager(game_.GetResourceManager());
    profiles_.SetCurrentProfileName(game_.GetCurrentProfileName());
    ProfileSettings& settings = profiles_.Settings();
    settings.fullscreen = game_.GetFullscreen();
    settings.difficulty = game_.GetDifficulty();
    settings.musicVolume = game_.GetSounds().GetMusicVolume();
    settings.globalSoundVolume = game_.GetSounds().GetGlobalSoundVolume();
    settings.useHardwareCursors = game_.GetUseHardwareCursors();
}

void ProgressLayer::Push()
{
    if (game_.GetCurrentProfileName() != profiles_.GetCurrentProfileName())
        game_.SetCurrentProfileName(profiles_.GetCurrentProfileName());
}

bool ProgressLayer::LoadProfileData(Game&)
{
    Pull();
    const bool existed = profiles_.LoadProfileData();
    Push();
    return existed;
}

bool ProgressLayer::SaveProfileData(Game&)
{
    Pull();
    return profiles_.SaveProfileData();
}

void ProgressLayer::ResetAchievements(Game&)
{
    // The platform account's profile is chosen at every start: its achievements start from the
    // definitions here, and the platform's own values arrive with its statistics. Resetting the
    // platform's achievements too would wipe the player's record at every start.
    achievements_.RestoreDefinitions();
}

void ProgressLayer::WriteBaseAchievements(Serializer& out)
{
    out.WriteList(achievements_.GetBaseAchievements(), &AchievementList::WriteEntry);
}

void ProgressLayer::ReadBaseAchievements(Deserializer& in)
{
    AchievementEntries& base = achievements_.MutableBaseAchievements();
    in.ReadList(base, &AchievementList::ReadEntry);
    std::erase(base, nullptr);
}

void ProgressLayer::WriteTaskList(Serializer& out)
{
    tasks_.Serialize(out);
}

void ProgressLayer::ReadTaskList(Deserializer& in)
{
    tasks_.Deserialize(in);
}

std::string ProgressLayer::GetReadableProfileName()
{
    Pull();
    return profiles_.GetReadableProfileName();
}

void ProgressLayer::ApplyProfileSettings()
{
    Pull();
    profiles_.ApplyProfileSettings();
}

void ProgressLayer::CreateProfile(std::string_view name)
{
    Pull();
    profiles_.CreateProfile(name);
    Push();
}

void ProgressLayer::DeleteProfile(std::string_view name)
{
    Pull();
    profiles_.DeleteProfile(name);
    Push();
}

void ProgressLayer::SetCurrentProfile(std::string_view name)
{
    Pull();
    profiles_.SetCurrentProfile(name);
    Push();
}

bool ProgressLayer::ProfileExists(std::string_view name)
{
    Pull();
    return profiles_.ProfileExists(name);
}

std::vector<std::string> ProgressLayer::GetProfileList()
{
    Pull();
    return profiles_.GetProfileList();
}

void ProgressLayer::DebugResetAllAchievements()
{
    achievements_.DebugResetAllAchievements();
    Pull();
    profiles_.SaveProfileData();
}

HintSearch::Hint ProgressLayer::GetHint()
{
    game_.CountHintSearch();
    return hints_.GetHint(game_, game_.GetHintSearchCount());
}

Object* ProgressLayer::GetGlint()
{
    game_.CountGlintSearch();
    return hints_.GetGlint(game_, game_.GetGlintSearchCount());
}

} // namespace QOR
