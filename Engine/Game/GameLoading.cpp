// Whole games: loading one from its definitions or from the current profile's saves, saving it as one
// set of files, and the two ways out (back to the main menu, the end of the program).
#include "Game/Game.h"

#include "Foundation/Config/SaveMarks.h"
#include "Foundation/Files/AtomicWriter.h"
#include "Foundation/Files/File.h"
#include "Foundation/Files/FileSystem.h"
#include "Foundation/Lua/LuaErrorPlace.h"
#include "Foundation/Lua/LuaHost.h"
#include "Foundation/Lua/LuaRawAccess.h"
#include "Foundation/Renderer/Renderer.h"
#include "Foundation/Report/Report.h"
#include "Foundation/Serialization/Serializer.h"
#include "Foundation/Sound/SoundInstance.h"
#include "Foundation/Sound/SoundSystem.h"
#include "Graphics/GraphicsContext.h"
#include "Platform/QuitWatch.h"
#include "Resources/ResourceManager.h"
#include "Resources/SoundResource.h"
#include "Social/SocialAPI.h"
#include "Social/SocialManager.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace QOR {
namespace {

void DefaultShutdown()
{
    std::exit(0);
}

Game::ShutdownHandler shutdownHandler = &DefaultShutdown;

std::string DescribeInitializeGameCall(const void*)
{
    return "while running InitializeGame, which the engine calls each time a game is loaded";
}

void RedrawLoadingScreen()
{
    if (Renderer* renderer = TheRenderer)
        renderer->UpdateLoadingScreen(true);
}

// A save cut short may have left some scenes marked clean although their files were never replaced;
// marking the tree again makes the next save write them.
void MarkTreeDirty(Scene& scene)
{
    scene.SetDirty();
    for (const auto& child : scene.GetScenes())
        MarkTreeDirty(*child);
}

void DeactivateOptionBox(Game& game)
{
    if (Scene* box = game.GetSceneByName("OptionBox"))
        box->Deactivate();
}

// The Game a social callback's context names. The address may hold another live object since
// the callback was installed: only a Game is taken.
Game* LiveGameAt(void* context)
{
    if (!context || !Typeable::IsLive(context))
        return nullptr;
    return dynamic_cast<Game*>(static_cast<Typeable*>(context));
}

} // namespace

void Game::SetShutdownHandler(ShutdownHandler handler)
{
    shutdownHandler = handler ? handler : &DefaultShutdown;
}

// --- loading -------------------------------------------------------------------------------------------

void Game::LoadGame(bool savedGame)
{
    const Platform::MainThreadActivity loading(Platform::MainThreadWork::Progress);
    const GraphicsContextScope context(GetGraphicsContext());
    const WeakRef<Scene> self(this);
    ResourceManager* resources = GetResourceManager();
    if (!resources) {
        ReportWarning("The game cannot be loaded: there is no resource manager");
        return;
    }
    RedrawLoadingScreen();
    // Compiled handler code in the records points into this file, so the first mapping stays for the
    // Game's whole life, whatever happens to the file later.
    if (!byteCodeFile_.IsMapped()) {
        const std::string path = resources->GetResourcePath("bytecode.dat");
        if (FS::FileExists(path))
            MapByteCodeFile(path);
    }
    RedrawLoadingScreen();
    resources->SetUseSavedState(savedGame);
    LoadScripts();
    if (!self)
        return;
    // Objects register again while their records are read.
    globalEvents_.Clear();
    LoadSoundDescriptors();
    ReadSceneFile("/");
    if (!self)
        return;
    InstallSocialCallbacks();

    // The profile: a platform account has one profile of its own, named after the account.
    Social::IIdentityModule& identity = Social::CurrentIdentity();
    if (identity.IsSingleProfileMode()) {
        const Social::ISocialAPI* api = identity.GetAPI();
        std::string name = api ? api->GetName() : "";
        name += std::to_string(identity.GetUserID());
        if (resources->FindProfile(name) < 0)
            resources->CreateProfile(name);
        currentProfileName_ = name;
        resources->SetCurrentProfile(name);
        if (progress_)
            progress_->ResetAchievements(*this);
    } else {
        const std::string current = resources->GetCurrentProfile();
        std::string chosen = current;
        // A list naming no profile that exists would leave the game saving into the saves folder
        // itself, beside the profiles: the first profile serves instead.
        if (resources->FindProfile(current) < 0) {
            const std::vector<std::string>& profiles = resources->GetProfiles();
            chosen = profiles.empty() ? std::string() : profiles.front();
            if (!current.empty()) {
                const std::string instead = chosen.empty() ? std::string("the game runs without a profile")
                                                           : "the profile `" + chosen + "` is used instead";
                ReportWarning("The current profile `%s` of the profile list does not exist; %s", current.c_str(),
                    instead.c_str());
            }
        }
        if (!chosen.empty()) {
            currentProfileName_ = chosen;
            resources->SetCurrentProfile(chosen);
        }
    }
    LoadProfileData();
    Social::CurrentAchievements().RequestStats();

    // The logos scene is a convention, not a need: a game without one starts at its location.
    if (Scene* logos = GetScene("/Locations/Logos/"))
        logos->Load(ResourceLoadRequestType::Synchronous);
    else
        Log("The game has no scene /Locations/Logos/; it starts without one\n");
    if (!self)
        return;
    if (lua_State* state = MainLuaHost().State()) {
        // Raw: the save's code just run may have given the globals a metatable that raises or
        // loops, and this lookup runs outside any protected call.
        Lua::PushRawGlobal(state, "InitializeGame");
        if (lua_isfunction(state, -1)) {
            const ScriptCallPlace place(&DescribeInitializeGameCall, nullptr);
            MainLuaHost().ProtectedCall(0);
        } else {
            ReportWarning("The scripts define no function InitializeGame; the engine calls it each time a game is "
                          "loaded, so one of the data root's script/*.lua files should define it");
        }
        lua_settop(state, 0);
    }
    if (!self)
        return;
    if (!cursorChangeDisabled_)
        SetDefaultCursor();
    Activate();
    if (!self)
        return;

    if (Scene* location = GetCurrentLocation())
        location->Load(ResourceLoadRequestType::Prioritized);
    else
        ReportWarning("The game has no current location");
    if (!self)
        return;
    if (Scene* cursors = GetCursorsScene())
        cursors->WaitForSceneLoad();
    if (savedGame && self) {
        if (Scene* interface = GetInterfaceScene()) {
            const WeakRef<Scene> alive(interface);
            interface->WaitForSceneLoad();
            for (size_t i = 0; alive && i < interface->GetScenes().size(); ++i)
                interface->GetScenes()[i]->WaitForSceneLoad();
        }
        for (size_t i = 0; self && i < GetScenes().size(); ++i) {
            Scene* child = GetScenes()[i].get();
            if (!child->IsActive())
                continue;
            const WeakRef<Scene> alive(child);
            child->Load(ResourceLoadRequestType::Prioritized);
            if (alive)
                child->WaitForSceneLoad();
        }
    }
    if (!self)
        return;
    RestartSavedSounds();
    if (newGame_) {
        CallGlobalEventNow("Create", Property());
        if (!self)
            return;
        newGame_ = false;
    }
}

void Game::InstallSocialCallbacks()
{
    Social::CurrentOverlays().question = Social::QuestionCallback{&Game::AskCanShowInterstitial, this};
    Social::ResultCallback& stats = Social::CurrentAchievements().resultCallbacks[Social::kStatsReceivedCallback];
    stats.success = &Game::OnAchievementStatsReceived;
    stats.successContext = this;
}

bool Game::AskCanShowInterstitial(void* context, const std::string& text)
{
    Game* game = LiveGameAt(context);
    Scene* locations = game ? game->GetLocationsScene() : nullptr;
    if (!locations)
        return true;
    return locations->ExecuteQuestionEvent("CanShowInterstitial", Property(text), true);
}

void Game::OnAchievementStatsReceived(void* context, Social::ResultCallback&, int32_t, const char*, const std::string&,
    uint64_t)
{
    Game* game = LiveGameAt(context);
    if (game && game->progress_)
        game->progress_->OnAchievementStatsReceived(*game);
}

void Game::SetDefaultCursor()
{
    SetCursor("default_cursor");
}

void Game::LoadScripts()
{
    ResourceManager* resources = GetResourceManager();
    if (!resources || !MainLuaHost().State())
        return;
    const std::string folder = resources->GetResourcePath("Script");
    std::vector<FS::DirectoryEntry> entries;
    FS::ListDirectory(folder, entries);
    std::sort(entries.begin(), entries.end(),
        [](const FS::DirectoryEntry& a, const FS::DirectoryEntry& b) { return a.name < b.name; });
    constexpr uint32_t kFolderAttribute = 16;
    for (const FS::DirectoryEntry& entry : entries) {
        const std::string& name = entry.name;
        if ((entry.attributes & kFolderAttribute) != 0 || name.size() < 4 ||
            name.compare(name.size() - 4, 4, ".lua") != 0)
            continue;
        const std::string path = folder + "/" + name;
        // Named as the data root names it, "script/20_items.lua", in Lua's messages and the dumps.
        const std::string shownName = "script/" + name;
        MainLuaHost().RunScriptFile(path.c_str(), shownName.c_str());
        RedrawLoadingScreen();
    }
}

void Game::LoadSoundDescriptors()
{
    if (ResourceManager* resources = GetResourceManager())
        sounds_.LoadSoundDescriptors(*resources);
}

void Game::RestartSavedSounds()
{
    for (const SavedSoundInstance& saved : soundInstances_) {
        // A sound the save names but "sounds.xml" no longer describes was warned about when read.
        auto* sound = saved.sound.As<Resource::Sound>();
        if (!sound)
            continue;
        SoundSystem::Instance* instance =
            sound->Play(saved.group.c_str(), saved.looped, saved.paused, saved.volume);
        // Seek lands on a whole stereo frame: a position between the two samples of a frame would
        // swap the channels.
        if (instance)
            instance->Seek(saved.position);
    }
    soundInstances_.clear();
}

// --- saving --------------------------------------------------------------------------------------------

bool Game::SaveGame(bool full)
{
    const Platform::MainThreadActivity saving(Platform::MainThreadWork::Saving);
    if (full)
        collectedByteCode_.clear();
    // Every file of the save replaces its old one only once all were written.
    FS::FileReplacementSet set;
    // This installation's marks of the files land in the same commit.
    SaveMarks::MarkSet marks;
    bool written = SaveProfileData();
    if (!saveDisabled_ || full)
        written = WriteGameState(full) && written;
    written = marks.Write() && written;
    written = set.Commit() && written;
    if (!written)
        MarkTreeDirty(*this);
    SkipNextFrameTime = true;
    return written;
}

bool Game::WriteGameState(bool full)
{
    ResourceManager* resources = GetResourceManager();
    if (!resources) {
        ReportWarning("The game cannot be saved: there is no resource manager");
        return false;
    }
    if (SoundSystem::SoundSystem* system = SoundSystem::CurrentSoundSystem)
        system->RemoveFinishedInstances();

    Serializer out;
    out.BeginWrite(resources->GetSceneFilePath(FS::kOpenWrite, this, "/"));
    out.WriteRaw("<?xml version=\"1.0\" ?>");
    out.WriteRaw("<game>");
    Serialize(out);
    out.WriteRaw("</>");
    bool written = out.EndSave();
    const WeakRef<Scene> self(this);
    for (size_t i = 0; self && i < GetScenes().size(); ++i)
        written = GetScenes()[i]->SaveScene(!full) && written;
    // Nothing ever collects compiled code; an empty file would only destroy one a developer made.
    if (full && !collectedByteCode_.empty())
        written = FS::WriteBytecodeFile(collectedByteCode_) && written;
    return written;
}

bool Game::SaveStateExists() const
{
    const ResourceManager* resources = GetResourceManager();
    return resources && FS::FileExists(resources->GetSceneFilePath(FS::kOpenWrite, this, "/"));
}

void Game::DeleteSaveState()
{
    // All of the save goes at once: a game and some of its scenes' files left behind would load as
    // a mix of the old game and the definitions.
    if (const ResourceManager* resources = GetResourceManager())
        FS::DeletePerUserFiles(resources->GetProfileFolder(), "*save.xml");
}

void Game::SetEndGame(bool value)
{
    SetDirty();
    endGame_ = value;
}

// --- ways out ------------------------------------------------------------------------------------------

void Game::ExitToMainMenu()
{
    const Platform::MainThreadActivity leaving(Platform::MainThreadWork::Progress);
    const GraphicsContextScope context(GetGraphicsContext());
    const WeakRef<Scene> self(this);
    SaveProfileData();
    SetDirty();
    SetPaused(PauseType::NoPause);
    DeactivateOptionBox(*this);
    if (!self)
        return;
    DrawToLoadingCache();
    if (!self)
        return;
    SaveGame(false);
    if (SoundSystem::SoundSystem* system = SoundSystem::CurrentSoundSystem) {
        system->StopGroup(GameSounds::kSoundGroup);
        system->StopGroup(GameSounds::kMusicGroup);
    }
    LoadGame(false);
}

void Game::ExitGame()
{
    // A quit lets the exit finish: its save holds the player's progress (Platform/QuitWatch.h).
    const Platform::MainThreadActivity exiting(Platform::MainThreadWork::Progress);
    // The scope outlives the Game: it puts back only the previous context's pointers.
    const GraphicsContextScope context(GetGraphicsContext());
    const WeakRef<Scene> self(this);
    CallGlobalEventNow("ExitGame", Property());
    if (!self)
        return;
    if (endGame_) {
        SetDirty();
        SetPaused(PauseType::NoPause);
    }
    DeactivateOptionBox(*this);
    if (!self)
        return;
    SaveGame(false);
    EndGameSide();
    shutdownHandler();
}

void Game::EndGameSide()
{
    if (CurrentGame == this)
        CurrentGame = nullptr;
    std::unique_ptr<ResourceManager> resources = ReleaseResourceManager();
    // Whatever the loader holds must not be freed under it: it finishes its load before the Game's
    // resources go.
    if (resources)
        resources->StopLoader();
    delete this;
    CloseMainLuaHost();
    resources.reset();
}

void Game::QueueLoadGame(bool savedGame)
{
    if (queuedRequest_ != Request::ExitGame)
        queuedRequest_ = savedGame ? Request::LoadSavedGame : Request::LoadNewGame;
}

void Game::QueueExitToMainMenu()
{
    if (queuedRequest_ != Request::ExitGame)
        queuedRequest_ = Request::ExitToMainMenu;
}

void Game::QueueExitGame()
{
    queuedRequest_ = Request::ExitGame;
}

void Game::RunQueuedRequests()
{
    const Request request = queuedRequest_;
    queuedRequest_ = Request::None;
    switch (request) {
    case Request::None:
        break;
    case Request::LoadNewGame:
        LoadGame(false);
        break;
    case Request::LoadSavedGame:
        LoadGame(true);
        break;
    case Request::ExitToMainMenu:
        ExitToMainMenu();
        break;
    case Request::ExitGame:
        ExitGame();
        break;
    }
}

} // namespace QOR
