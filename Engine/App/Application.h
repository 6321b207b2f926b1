#pragma once

#include "App/PauseOverlay.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The application frame: start-up of every service in a fixed order, the frame loop with its time
// steps, the paused state with its overlay, application events, and the road by which the process
// ends. Everything here runs on the main thread, which is also the render thread.

namespace QOR {

class Game;
class ResourceManager;
namespace Platform {
struct TouchFinger;
}
namespace Social {
struct ResultCallback;
}

// What the process environment says. A game is pointed at with these, never with arguments.
struct EnvironmentOptions {
    std::string dataRootOverride; // "qorroot"
    bool verbose = false;         // "verbose" exactly "true"
    bool preview = false;         // "preview" exactly "true"
    float previewWidth = 1200.0f; // "previewres" as "<width>;<height>"
    float previewHeight = 797.0f;
    bool languageForced = false; // "forcedlang"
    std::string forcedLanguage;
};
// Reads the options through `lookUp` (getenv in the game; tests give their own). Sizes that are not
// numbers, or lie outside 1..16384 pixels, keep their previous value.
void ReadEnvironmentOptions(const char* (*lookUp)(const char* name), EnvironmentOptions& options);

// The next frame's time step in milliseconds from the tick count: 0 when `skip` is set (it is cleared),
// else the difference to the last tick, at most 1000 and never negative.
int64_t NextFrameStep(uint64_t now, uint64_t& lastTick, bool& skip);

// The scene memory budget in bytes: a configured (non-zero) limit as it is; otherwise 3/8 of the
// physical memory above 512 MiB, raised to the minimum and then lowered to the maximum.
uint64_t SceneMemoryBudget(uint64_t configured, uint64_t physicalMemory, uint64_t minimum, uint64_t maximum);

// The data root: the override when given (a separator added when it has none at its end), else
// "./" + the short game name lower-cased + "/" when that exists, else "Gloamwick/".
std::string ChooseDataRoot(const std::string& dataRootOverride, const std::string& shortGameName,
    bool (*exists)(const std::string& path));

class Application {
public:
    Application();
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // The start-up sequence; a second instance ends here with code 0.
    void Init();
    // One turn of the frame loop: the time step, Update, Draw.
    void RunFrame();
    void Update(double timeStep);
    void Draw();
    void Pause();
    void Resume();
    // Handles the application events pumped since the last call, in arrival order.
    void HandleAppEvents();

    void ReadEnvironment();
    void OpenWindow();
    void StartSocialModules();
    // The social-overlays module's success function: the platform overlay opened, so the game pauses.
    static void OnOverlayActivated(void* context, Social::ResultCallback& record, int32_t code, const char* message,
        const std::string& detail, uint64_t value);

    bool IsActive() const { return active_; }
    bool IsOverlayShown() const { return overlayShown_; }
    bool IsQuitRequested() const { return quitRequested_; }
    const EnvironmentOptions& Options() const { return options_; }
    // The Game the frame drives; tests give their own.
    Game* GetGame() const { return game_; }
    void SetGame(Game* game) { game_ = game; }
    PauseOverlay& Overlay() { return overlay_; }
    // The overlay button clicked in the last drawn frame, acted on after that frame ended.
    PauseOverlay::Button TakeOverlayClick();
    // Frees what the frame holds of the renderer (the overlay's textures). The process's end calls it
    // before the renderer goes, whichever road it took; the frame is not drawn again afterwards.
    void FreeFrameResources();

private:
    void SetUpGame();
    void LoadOverlay();
    std::string CurrentLanguage() const;
    void ActOnOverlayClick(PauseOverlay::Button button);
    [[noreturn]] void ExitGame();

    EnvironmentOptions options_;
    Game* game_ = nullptr;                       // not owned: the game's exit destroys it
    ResourceManager* resourceManager_ = nullptr; // the Game's; not owned
    uint64_t lastTick_ = 0;
    bool quitRequested_ = false;
    bool active_ = true;
    bool overlayShown_ = false;
    PauseOverlay overlay_;
    PauseOverlay::Button overlayClick_ = PauseOverlay::kNone;
    std::vector<uint32_t> events_; // the events being handled; keeps its room between frames
};

// Creates the log, the video manager, the sound system (a device that cannot be opened leaves the
// game silent) and the renderer (no window yet).
void StartSubsystems();
// Ends the process with code 0: the services go in order, the log is closed as "log.xml".
[[noreturn]] void ShutdownAndExit();
// SDL's audio and video, with SDL's log routed into the reporting channels; aborts when SDL cannot start.
void InitSDL();
// Takes over SIGTERM and SIGINT and starts the watch that ends the game within a second of a quit
// request, even while a script is stuck (Platform/QuitWatch.h): a stuck script is stopped, a script
// that runs long looks for the window's close event, and the log is closed before a forced end.
void WatchForQuit();
void SDLLogOutput(void* userData, int category, int priority, const char* message);
// The name SDL's log category number is reported with.
const char* SDLLogCategoryName(int category);
// The touch points of the touch devices.
void GetTouchFingers(std::vector<Platform::TouchFinger>& fingers);

} // namespace QOR
