#include "App/Application.h"

#include "App/ApplicationGameCalls.h"
#include "App/WorkingFolder.h"
#include "Foundation/Config/CVar.h"
#include "Foundation/Config/CVars.h"
#include "Foundation/Config/GameSaveFolder.h"
#include "Foundation/Config/PreviewMode.h"
#include "Foundation/Config/SaveMarks.h"
#include "Foundation/Files/FileSystem.h"
#include "Foundation/Files/SaveCommit.h"
#include "Foundation/Lua/LuaHost.h"
#include "Foundation/Lua/LuaRawAccess.h"
#include "Foundation/Lua/LuaScriptWatch.h"
#include "Foundation/Renderer/EventPump.h"
#include "Foundation/Renderer/Renderer.h"
#include "Foundation/Report/DebugConsole.h"
#include "Foundation/Report/Report.h"
#include "Foundation/Sound/SoundSystem.h"
#include "Foundation/Text/Symbol.h"
#include "Game/Game.h"
#include "GameText/LanguageChoice.h"
#include "Graphics/VideoManager.h"
#include "Objects/ObjectRegistry.h"
#include "Platform/DebugOutput.h"
#include "Platform/MessageBox.h"
#include "Platform/ProcessMemory.h"
#include "Platform/QuitWatch.h"
#include "Platform/SingleInstanceLock.h"
#include "Platform/SystemCursor.h"
#include "Resources/ResourceManager.h"
#include "Scripting/Scripting.h"
#include "Social/SocialStartup.h"

#include <SDL.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace QOR {

namespace {

constexpr const char* kInstanceLockName = "Global\\QORSingleAppInstanceMutex";
constexpr float kLargestWindowSide = 16384.0f;

// The services the application frame creates. The social manager is never deleted: its back ends
// may still be called back while the process ends.
struct Services {
    Platform::SingleInstanceLock instanceLock;
    std::unique_ptr<SoundSystem::SoundSystem> sound;
    std::unique_ptr<Renderer> renderer;
    Social::SocialManager* social = nullptr;
    // The started application: what its frame holds of the renderer goes before the renderer does.
    Application* application = nullptr;
};

Services& TheServices()
{
    static Services* services = new Services(); // outlives every static destructor run by exit
    return *services;
}

// A size read from the environment or the configuration: whole pixels, only within what a window can be.
bool UsableSide(float value)
{
    return std::isfinite(value) && value >= 1.0f && value <= kLargestWindowSide;
}

int32_t SideInPixels(double value, int32_t fallback)
{
    return UsableSide(float(value)) ? int32_t(value) : fallback;
}

void DoNothingInBackground(void*, int32_t) {}

void SetAudioPaused(bool paused)
{
    const SDL_AudioDeviceID device = SoundSystem::CurrentSoundSystem ? SoundSystem::CurrentSoundSystem->Device() : 0;
    // Without a device SDL only notes an invalid id in its error text.
    SDL_LockAudioDevice(device);
    SDL_PauseAudioDevice(device, paused ? 1 : 0);
    SDL_UnlockAudioDevice(device);
}

void SDLLogHook(void* userData, int category, SDL_LogPriority priority, const char* message)
{
    SDLLogOutput(userData, category, int(priority), message);
}

// The quit watch's calls, from its thread.
void StopStuckScripts()
{
    InterruptScripts(true);
}

void LetLongScriptsLook()
{
    RequestBusyScriptPoll();
}

// The log closed, and what standard output holds written, unless the thread that does not come back
// holds either.
void LastWords()
{
    CloseLogBeforeTheEnd(100);
    if (ftrylockfile(stdout) == 0) {
        std::fflush(stdout);
        funlockfile(stdout);
    }
}

// Runs in the engine's script hook on the main thread while a script runs long: the window's close
// event reaches only the main thread's event pump. The event stays queued for the frame to handle.
void LookForQuitEvent()
{
    SDL_PumpEvents();
    SDL_Event event;
    if (SDL_PeepEvents(&event, 1, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT) > 0)
        Platform::RequestQuit();
}

} // namespace

// ---- pure rules -------------------------------------------------------------------------------

void ReadEnvironmentOptions(const char* (*lookUp)(const char* name), EnvironmentOptions& options)
{
    if (const char* root = lookUp("qorroot"))
        options.dataRootOverride = root;
    const char* verbose = lookUp("verbose");
    options.verbose = verbose != nullptr && std::strcmp(verbose, "true") == 0;
    const char* preview = lookUp("preview");
    options.preview = preview != nullptr && std::strcmp(preview, "true") == 0;
    if (const char* size = lookUp("previewres")) {
        float width = options.previewWidth;
        float height = options.previewHeight;
        const int read = std::sscanf(size, "%g;%g", &width, &height);
        if (read >= 1 && UsableSide(width))
            options.previewWidth = width;
        if (read >= 2 && UsableSide(height))
            options.previewHeight = height;
    }
    if (const char* language = lookUp("forcedlang")) {
        options.languageForced = true;
        options.forcedLanguage = language;
    }
}

int64_t NextFrameStep(uint64_t now, uint64_t& lastTick, bool& skip)
{
    int64_t step = int64_t(now - lastTick);
    lastTick = now;
    if (skip) {
        skip = false;
        return 0;
    }
    // A tick count that went back (its wrap) must not reach the game as a negative step.
    if (step < 0)
        return 0;
    return step > 1000 ? 1000 : step;
}

uint64_t SceneMemoryBudget(uint64_t configured, uint64_t physicalMemory, uint64_t minimum, uint64_t maximum)
{
    if (configured != 0)
        return configured;
    constexpr uint64_t kKeptForTheSystem = 536870912;
    const uint64_t above = physicalMemory > kKeptForTheSystem ? physicalMemory - kKeptForTheSystem : 0;
    // Divided before multiplying where the product could overflow; exact for every real memory size.
    uint64_t budget = above <= UINT64_MAX / 3 ? above * 3 / 8 : above / 8 * 3;
    if (budget < minimum)
        budget = minimum;
    if (budget > maximum)
        budget = maximum;
    return budget;
}

std::string ChooseDataRoot(const std::string& dataRootOverride, const std::string& shortGameName,
    bool (*exists)(const std::string& path))
{
    if (!dataRootOverride.empty()) {
        if (dataRootOverride.back() == '/' || dataRootOverride.back() == '\\')
            return dataRootOverride;
        return dataRootOverride + "/";
    }
    std::string named = "./" + shortGameName + "/";
    for (char& c : named)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    if (exists(named))
        return named;
    return "Gloamwick/";
}

const char* SDLLogCategoryName(int category)
{
    static const char* const kNames[] = {"Application", "Error", "Assert", "System", "Audio", "Video", "Render",
        "Input", "Test"};
    if (category >= 0 && category < int(sizeof kNames / sizeof kNames[0]))
        return kNames[category];
    return "Other";
}

void SDLLogOutput(void*, int category, int priority, const char* message)
{
    const char* name = SDLLogCategoryName(category);
    if (message == nullptr)
        message = "";
    switch (priority) {
    case SDL_LOG_PRIORITY_INFO:
        Log("SDL %s Info:\n  %s", name, message);
        break;
    case SDL_LOG_PRIORITY_WARN:
        ReportWarning("SDL %s Warning:\n  %s", name, message);
        break;
    case SDL_LOG_PRIORITY_ERROR:
    case SDL_LOG_PRIORITY_CRITICAL:
        ReportError("SDL %s Error:\n  %s", name, message);
        break;
    default:
        break;
    }
}

// ---- services ---------------------------------------------------------------------------------

void InitSDL()
{
    if (SDL_Init(SDL_INIT_AUDIO | SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "Unable to init SDL: %s\n", SDL_GetError());
        std::abort();
    }
    SDL_LogSetAllPriority(SDL_LOG_PRIORITY_ERROR);
    SDL_LogSetOutputFunction(&SDLLogHook, nullptr);
    SDL_DisableScreenSaver();
    std::srand(SDL_GetTicks());
}

void WatchForQuit()
{
    SetBusyScriptPoll(&LookForQuitEvent);
    Platform::QuitWatchCalls calls;
    calls.stopScripts = &StopStuckScripts;
    calls.mainThreadBusy = &LetLongScriptsLook;
    calls.lastWords = &LastWords;
    Platform::StartQuitWatch(calls);
}

void StartSubsystems()
{
    Platform::WriteDebugOutput("Starting\n");
    SDL_SetRelativeMouseMode(SDL_FALSE);
    OpenLog();
    if (CurrentVideoManager() == nullptr)
        CreateVideoManager(1);
    Services& services = TheServices();
    services.sound = std::make_unique<SoundSystem::SoundSystem>();
    services.sound->OpenDevice();
    services.renderer = std::make_unique<Renderer>();
}

void ShutdownAndExit()
{
    Services& services = TheServices();
    // Every road out comes here, also those that leave from inside the Game (a quit while it waits
    // for a scene) without passing the frame's own exit.
    if (services.application)
        services.application->FreeFrameResources();
    DestroyVideoManager();
    services.sound.reset();
    if (services.renderer) {
        services.renderer->Shutdown();
        services.renderer.reset();
    }
    CloseLog();
    std::fputs("[[EXIT]]\n", stdout);
    std::fflush(stdout);
    Symbol::ClearPool();
    SDL_Quit();
    std::exit(0);
}

void GetTouchFingers(std::vector<Platform::TouchFinger>& fingers)
{
    Platform::GetTouchFingers(fingers);
}

// ---- the application --------------------------------------------------------------------------

Application::Application()
{
    events_.reserve(64);
}

Application::~Application()
{
    if (TheServices().application == this)
        TheServices().application = nullptr;
}

void Application::FreeFrameResources()
{
    overlay_.Free();
}

void Application::Init()
{
    Services& services = TheServices();
    services.application = this;
    if (services.instanceLock.Acquire(kInstanceLockName) == Platform::SingleInstanceLock::Result::AlreadyRunning) {
        // Also on standard error: started from a terminal, the box may be all a player would miss.
        std::fputs("An instance of this game is already running!\n", stderr);
        Platform::ShowMessageBox("An instance of this game is already running!", "Error", kIconError, kButtonsOk);
        std::exit(0);
    }

    // A folder that is not a game's is named for all it lacks at once, before anything starts.
    const std::vector<RequiredFile> missing = MissingWorkingFolderFiles(&FS::FileExists);
    if (!missing.empty())
        ReportError("%s", MissingWorkingFolderFilesText(missing).c_str());

    // Before SDL starts: SDL then leaves SIGTERM and SIGINT to the watch.
    WatchForQuit();

    LuaHost config = LuaHost::CreateBareState();
    config.RunScriptFile("data/config.lua");
    CVarBase::LoadAllFromConfig(config.State());
    config.Close();

    InitSDL();
    StartSubsystems();
    ReadEnvironment();
    StartScripting();
    StartSocialModules();
    OpenWindow();

    cvSceneMemoryLimit.Set(SceneMemoryBudget(cvSceneMemoryLimit, Platform::TotalPhysicalMemory(),
        cvMinimumMemoryRequirement, cvMaximumMemoryRequirement));
    Log("Scene memory limit: %llu bytes\n", static_cast<unsigned long long>(cvSceneMemoryLimit.Get()));

    // Before anything reads a profile or a save: a save the last run left unfinished is completed
    // or undone here. The configured names that make the folder's path are final by now.
    FS::RecoverSaveFolder(FS::GetSaveFolderQuietly());
    // Then the key that marks this installation's saves; the first run with it takes the saves
    // already there as the player's own.
    SaveMarks::EnsureKey();

    Game::SetShutdownHandler(&ShutdownAndExit);
    SetUpGame();
    lastTick_ = SDL_GetTicks64();
    LoadOverlay();
}

void Application::SetUpGame()
{
    Scriptable* made = Scriptable::GetOrCreate("/");
    game_ = made && made->GetTypeableType() == Game::kTypeCode ? static_cast<Game*>(made) : nullptr;
    if (game_ == nullptr) {
        ReportError("The game object \"/\" could not be made");
        return;
    }
    ApplicationGameCalls& calls = GameCalls();
    // The Game made its resource manager, loader suspended, when it was constructed.
    resourceManager_ = game_->GetResourceManager();

    if (calls.setResolution) {
        if (options_.preview)
            calls.setResolution(*game_, int32_t(options_.previewWidth), int32_t(options_.previewHeight), false);
        else
            calls.setResolution(*game_, 0, 0, false);
    }
    TheRenderer->UpdateLoadingScreen(true);

    lua_State* state = MainLuaHost().State();
    if (state != nullptr) {
        LuaStackGuard guard(state);
        Lua::PushRawField(state, LUA_REGISTRYINDEX, "GameID");
        if (lua_istable(state, -1)) {
            lua_pushlightuserdata(state, game_);
            lua_rawseti(state, -2, 1);
        } else {
            ReportWarning("\"data/global.lua\" made no table `Game`; scripts cannot reach the game");
        }
        lua_pop(state, 1);
    }
    CurrentGame = game_;
    TheRenderer->hooks.background = &DoNothingInBackground;
    TheRenderer->hooks.backgroundContext = game_;
    if (resourceManager_ == nullptr) {
        ReportError("The game has no resource manager");
        return;
    }
    resourceManager_->ResumeLoader();

    const std::string root = ChooseDataRoot(options_.dataRootOverride, cvShortGameName.Get(), &FS::FileExists);
    resourceManager_->SetDataRoot(root);
    Log("Data root: {%s}\n", root.c_str());
    const std::string gameFile = root + (PreviewMode ? "game.preview" : "game.xml");
    if (!FS::FileExists(gameFile))
        ReportError("No game was found: \"%s\" does not exist. Run the game from the folder that holds \"data/\" "
                    "and its game folder, or set the environment option \"qorroot\" to the game's folder.",
            gameFile.c_str());

    if (options_.languageForced && !IsValidLanguageCode(options_.forcedLanguage)) {
        // The code names files under the data root and the working folder: it may not lead elsewhere.
        ReportWarning("The forced language `%s` is not a language code; the language is chosen as usual",
            options_.forcedLanguage.c_str());
        options_.languageForced = false;
    }
    if (options_.languageForced) {
        if (calls.setLanguage)
            calls.setLanguage(*game_, options_.forcedLanguage);
    } else if (calls.chooseLanguage) {
        calls.chooseLanguage(*game_);
    }
    Log("Language: %s\n", CurrentLanguage().c_str());

    if (calls.loadGame)
        calls.loadGame(*game_, false);
    if (PreviewMode) {
        game_->SetDirty();
        game_->SetWaitForScenes(true);
    }
}

std::string Application::CurrentLanguage() const
{
    const ApplicationGameCalls& calls = GameCalls();
    std::string code;
    if (game_ && calls.currentLanguage)
        code = calls.currentLanguage(*game_);
    else if (options_.languageForced)
        code = options_.forcedLanguage;
    else
        code = cvDefaultLanguage.Get();
    return code;
}

void Application::LoadOverlay()
{
    const std::string language = CurrentLanguage();
    // A code that could lead outside "DataLocal/" loads the common pictures instead.
    overlay_.Load(IsValidLanguageCode(language) ? language : std::string());
}

void Application::ReadEnvironment()
{
    ReadEnvironmentOptions([](const char* name) -> const char* { return std::getenv(name); }, options_);
    cvShowHandledEvents.Set(options_.verbose);
    if (options_.preview)
        PreviewMode = true;
}

void Application::OpenWindow()
{
    RendererParams params;
    params.designWidth = SideInPixels(cvEmulatedResolutionX, params.designWidth);
    params.designHeight = SideInPixels(cvEmulatedResolutionY, params.designHeight);
    params.windowWidth = int32_t(options_.previewWidth);
    params.windowHeight = int32_t(options_.previewHeight);
    params.fullscreen = false;
    params.minVisibleRect[0] = cvMinVisibleRectX;
    params.minVisibleRect[1] = cvMinVisibleRectY;
    params.minVisibleRect[2] = cvMinVisibleRectX + cvMinVisibleRectWidth;
    params.minVisibleRect[3] = cvMinVisibleRectY + cvMinVisibleRectHeight;
    params.title = cvGameName.Get();
    TheRenderer->Init(params);
    TheRenderer->HideSystemCursor();
}

void Application::StartSocialModules()
{
    Services& services = TheServices();
    std::unique_ptr<Social::SocialManager> manager =
        Social::StartSocialLayer("data/socials.lua", &Application::OnOverlayActivated, this);
    // Kept for the life of the process, reachable through its global pointer.
    services.social = manager.release();
}

void Application::OnOverlayActivated(void* context, Social::ResultCallback&, int32_t, const char*,
    const std::string&, uint64_t)
{
    if (context != nullptr)
        static_cast<Application*>(context)->Pause();
}

// ---- the frame --------------------------------------------------------------------------------

void Application::RunFrame()
{
    Platform::NoteFrame();
    // The frame's handler calls find their message handler at the bottom of the stack.
    const StackDumpingHandlerAtBottom messageHandler;
    const double timeStep = double(NextFrameStep(SDL_GetTicks64(), lastTick_, SkipNextFrameTime)) / 1000.0;
    Update(timeStep);
    Draw();
}

void Application::Update(double timeStep)
{
    const ApplicationGameCalls& calls = GameCalls();
    // Once a frame, before the game or the overlay reads it: the mouse from every pump since the
    // frame before, so a click is not lost to whichever pump comes between it and its reader.
    Mouse.TakeFrame();
    if (Social::TheSocialManager)
        Social::TheSocialManager->Update();
    if (active_) {
        std::memcpy(PreviousKeyboardState, KeyboardState, kKeyboardStateSize);
        int keyCount = 0;
        const Uint8* keys = SDL_GetKeyboardState(&keyCount);
        const size_t copied = keyCount < 0 ? 0 : std::min(size_t(keyCount), size_t(kKeyboardStateSize));
        if (keys != nullptr)
            std::memcpy(KeyboardState, keys, copied);
        UpdateVideoManager(timeStep);
        if (game_ && calls.update)
            calls.update(*game_, timeStep);
    }
    PollDebugConsole();
    if (game_ && calls.endGameRequested && calls.endGameRequested(*game_))
        quitRequested_ = true;
    if (TheRenderer) {
        TheRenderer->UpdateFPS(timeStep);
        if (Social::TheSocialManager)
            Social::TheSocialManager->Update();
        TheRenderer->ProcessTextureCommands();
        TheRenderer->PumpEvents();
    }
    HandleAppEvents();
    // SIGTERM and SIGINT come through the quit watch rather than as events.
    if (Platform::QuitRequested() && !quitRequested_) {
        if (!active_)
            Resume();
        quitRequested_ = true;
    }
    if (!active_)
        std::this_thread::yield();
    if (quitRequested_)
        ExitGame();
}

void Application::Draw()
{
    if (TheRenderer == nullptr)
        return;
    TheRenderer->BeginFrame();
    if (game_ && GameCalls().draw)
        GameCalls().draw(*game_);
    if (overlayShown_) {
        PauseOverlay::Enabled enabled;
        enabled.mainMenu = game_ != nullptr && !game_->IsSaveDisabled();
        Scene* interface = game_ ? game_->GetSceneByName("Interface") : nullptr;
        Scene* hint = interface ? interface->GetSceneByName("InterfaceHint") : nullptr;
        enabled.options = game_ != nullptr && game_->GetBlockInputCounter() == 0 && interface &&
            interface->IsActive() && hint && hint->IsActive();
        overlayClick_ = overlay_.Run(*TheRenderer, enabled);
    }
    TheRenderer->EndFrame();
    // Only now: a button's action may free what the frame's recorded drawing still used.
    ActOnOverlayClick(TakeOverlayClick());
}

PauseOverlay::Button Application::TakeOverlayClick()
{
    const PauseOverlay::Button button = overlayClick_;
    overlayClick_ = PauseOverlay::kNone;
    return button;
}

void Application::ActOnOverlayClick(PauseOverlay::Button button)
{
    if (button == PauseOverlay::kNone)
        return;
    Resume();
    if (game_ == nullptr)
        return;
    if (button == PauseOverlay::kMainMenu) {
        if (GameCalls().exitToMainMenu)
            GameCalls().exitToMainMenu(*game_);
    } else if (button == PauseOverlay::kOptions) {
        if (Scene* options = game_->GetSceneByName("OptionBox"))
            options->Activate();
    }
}

void Application::HandleAppEvents()
{
    if (TheRenderer == nullptr)
        return;
    // Swapped rather than copied: events pumped while these are handled wait for the next frame.
    events_.clear();
    events_.swap(TheRenderer->AppEvents());
    const ApplicationGameCalls& calls = GameCalls();
    for (uint32_t code : events_) {
        switch (AppEventKind(code)) {
        case kAppEventQuit:
            if (!active_)
                Resume();
            quitRequested_ = true;
            break;
        case kAppEventFocusLost:
            Pause();
            break;
        case kAppEventCharacter:
            if (game_ && calls.queueCharacter)
                calls.queueCharacter(*game_, AppEventCharacter(code));
            break;
        default:
            break;
        }
        // The social layer hears every code from the renderer's own hook as it is pumped.
    }
}

void Application::Pause()
{
    if (game_ && GameCalls().setCursor)
        GameCalls().setCursor(*game_, "default_cursor", true);
    SetAudioPaused(true);
    if (active_)
        Log("Paused\n");
    active_ = false;
    overlayShown_ = true;
}

void Application::Resume()
{
    SetAudioPaused(false);
    if (!active_)
        Log("Resumed\n");
    active_ = true;
    overlayShown_ = false;
    SkipNextFrameTime = true;
}

void Application::ExitGame()
{
    // The quit watch lets the exit finish, however long its save takes. The exit's own handlers
    // ("ExitGame") run again even if a stuck script was stopped; should they get stuck in turn, the
    // watch stops them too, or ends the process when they do not give way.
    const Platform::MainThreadActivity exiting(Platform::MainThreadWork::Progress);
    InterruptScripts(false);
    if (game_ && GameCalls().exitGame) {
        // The Game saves, ends the game side and then the process; should its shutdown handler come
        // back, the Game is gone and only the services are left to end.
        GameCalls().exitGame(*game_);
        game_ = nullptr;
        resourceManager_ = nullptr;
        ShutdownAndExit();
    }
    // Without the Game's own exit the game side ends here: no save, every thread joined before
    // what it uses goes.
    if (resourceManager_)
        resourceManager_->StopLoader();
    if (game_) {
        CurrentGame = nullptr;
        if (ObjectRegistry::ReleaseUnowned(game_))
            delete game_;
        game_ = nullptr;
    }
    StopScripting();
    ObjectRegistry::DeleteUnowned();
    resourceManager_ = nullptr;
    ShutdownAndExit();
}

} // namespace QOR
