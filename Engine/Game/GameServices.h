#pragma once

#include "Foundation/Math/Geometry.h"

#include <cstdint>
#include <string>

namespace QOR {

class Game;
struct SoundDescriptor;

// What the Game's window services ask of the window: the renderer's, unless a test put its own in
// place. Process-wide; main thread only.
struct WindowPort {
    void (*setVideoMode)(int32_t width, int32_t height, bool fullscreen) = nullptr;
    // The desktop display mode's size.
    Point (*desktopSize)() = nullptr;
    // -1 before the first video mode, then 1 in fullscreen and 0 in a window.
    int32_t (*fullscreenState)() = nullptr;
    Point (*windowSize)() = nullptr;
    Point (*designSize)() = nullptr;
    // Ends the program at once, nothing saved: the answer "No" to an unsupported screen.
    void (*endProgram)() = nullptr;
};

// The renderer's window (nothing happens, and sizes are 0, while there is no renderer).
const WindowPort& RendererWindowPort();
// Null puts the renderer's back. The port must outlive its use.
void SetWindowPort(const WindowPort* port);

// The small services of the Game that scripts, the application frame and the profiles call: the
// window's size and fullscreen mode, the difficulty, sound descriptions, web pages, the pictures
// folder, freezing all sound, reading a text file. Changes are announced to scripts through global
// events ("ResolutionChanged", "DifficultyChanged"). Keeps no state but the window size chosen for
// the desktop, which is chosen once per run. Main thread only.
class GameServices {
public:
    explicit GameServices(Game& game) : game_(game) {}
    GameServices(const GameServices&) = delete;
    GameServices& operator=(const GameServices&) = delete;

    // The largest of the usual window sizes strictly smaller than the desktop both ways. A desktop
    // that none fits asks the player whether to go on at 640 x 480; "No" ends the program.
    static Point ChooseWindowResolution();
    // Width and height both 0 choose the size: the desktop's in fullscreen, else the size chosen for
    // the desktop (once per run). Any other pair is used as given. Announces "ResolutionChanged".
    void SetResolution(int32_t width, int32_t height, bool fullscreen);
    // Changes the mode only when the window or the Game's setting differs from the value.
    void SetFullscreen(bool fullscreen);
    // A profile's setting: the Game takes the value, and the mode changes only when the window's
    // state differs from it. The Game's own field is no guide here: a game load sets it back to true
    // before the profile is read, and comparing it would resize a windowed preview at every load.
    void ApplyFullscreenSetting(bool fullscreen);
    static Point GetWindowSize();
    // The design size the game is drawn at, not the window's.
    static Point GetResolution();
    // Always announces "DifficultyChanged", also for the level in force.
    void SetDifficulty(int32_t level);
    const SoundDescriptor* FindSoundDescriptor(const char* name) const;

    // Opens the page in the user's browser. Scripts and content give the address, so only http and
    // https addresses are opened, never through a shell; any other is refused with a warning.
    static void OpenWebsite(const std::string& address);
    // Copies the file (path lower-cased) into the game's folder of the user's pictures folder, named
    // fileName. The name is a plain file name (no folders, not "." or ".."); an existing picture of
    // that name is kept unless overwrite says otherwise. Every failure is a warning. True when the
    // copy was made.
    static bool CopyToMyPictures(const std::string& source, const std::string& fileName, bool overwrite);
    // Pauses or resumes the sound device and every playing video.
    static void FreezeAllSounds(bool freeze);
    // The file's whole text, the path taken as given (not under the data root); empty, after a
    // warning, when it cannot be opened.
    static std::string LoadTextFile(const std::string& path);
    // The platform's interstitial page, through the social overlays.
    static void ShowInterstitial(const char* text);

    // For tests: the next size choice reads the desktop again.
    static void ForgetChosenWindowSize();

private:
    Game& game_;
};

} // namespace QOR
