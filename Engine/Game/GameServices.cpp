#include "Game/GameServices.h"

#include "Foundation/Config/CVars.h"
#include "Foundation/Files/File.h"
#include "Foundation/Files/FileSystem.h"
#include "Foundation/Renderer/Renderer.h"
#include "Foundation/Report/Report.h"
#include "Foundation/Sound/SoundSystem.h"
#include "Foundation/Text/Strings.h"
#include "Game/Game.h"
#include "Game/SoundDescriptor.h"
#include "Graphics/Video.h"
#include "Platform/FileSystemPlatform.h"
#include "Platform/WebPage.h"
#include "Social/GameSocialCalls.h"

#include <SDL.h>

#include <cstdlib>

namespace QOR {
namespace {

// The usual window sizes, tried from the last: not ordered by area (1280 x 720 follows 1152 x 768),
// so a desktop of 1280 x 800 gets 1152 x 768 rather than the wider 1280 x 720.
constexpr Point kWindowSizes[] = {
    {640, 480}, {800, 480}, {800, 600}, {1024, 600}, {1024, 768}, {1152, 768},
    {1280, 720}, {1280, 800}, {1280, 960}, {1280, 1024}, {1600, 900},
};

Point chosenWindowSize{-1.0f, -1.0f};

void RendererSetVideoMode(int32_t width, int32_t height, bool fullscreen)
{
    if (TheRenderer)
        TheRenderer->SetVideoMode(width, height, fullscreen);
}

Point RendererDesktopSize()
{
    Point size{0.0f, 0.0f};
    if (TheRenderer)
        TheRenderer->GetDesktopSize(size);
    return size;
}

int32_t RendererFullscreenState()
{
    return TheRenderer ? TheRenderer->FullscreenState() : -1;
}

Point RendererWindowSize()
{
    return TheRenderer ? Point{float(TheRenderer->WindowWidth()), float(TheRenderer->WindowHeight())} : Point{0, 0};
}

Point RendererDesignSize()
{
    return TheRenderer ? Point{float(TheRenderer->DesignWidth()), float(TheRenderer->DesignHeight())} : Point{0, 0};
}

void EndProgramAtOnce()
{
    CloseLog();
    SDL_Quit();
    std::exit(0);
}

const WindowPort kRendererPort{&RendererSetVideoMode, &RendererDesktopSize, &RendererFullscreenState,
    &RendererWindowSize, &RendererDesignSize, &EndProgramAtOnce};
const WindowPort* windowPort = &kRendererPort;

// A name that stays inside the folder it is joined to.
bool IsPlainFileName(const std::string& name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    for (char c : name) {
        if (c == '/' || c == '\\' || c == '\0')
            return false;
    }
    return true;
}

} // namespace

const WindowPort& RendererWindowPort()
{
    return kRendererPort;
}

void SetWindowPort(const WindowPort* port)
{
    windowPort = port ? port : &kRendererPort;
}

Point GameServices::ChooseWindowResolution()
{
    const Point desktop = windowPort->desktopSize();
    for (size_t i = std::size(kWindowSizes); i-- > 0;) {
        if (kWindowSizes[i].x < desktop.x && kWindowSizes[i].y < desktop.y)
            return kWindowSizes[i];
    }
    if (AskQuestion(kIconWarning, kButtonsYesNo,
            "Warning! The resolution of your screen is not supported. Continuing is not recommended, as you may "
            "experience artifacts and glitches. Would you like to continue?"))
        return kWindowSizes[0];
    windowPort->endProgram();
    return kWindowSizes[0];
}

void GameServices::ForgetChosenWindowSize()
{
    chosenWindowSize = Point{-1.0f, -1.0f};
}

void GameServices::SetResolution(int32_t width, int32_t height, bool fullscreen)
{
    if (width == 0 && height == 0) {
        if (chosenWindowSize.x < 0.0f)
            chosenWindowSize = ChooseWindowResolution();
        const Point size = fullscreen ? windowPort->desktopSize() : chosenWindowSize;
        width = int32_t(size.x);
        height = int32_t(size.y);
    }
    windowPort->setVideoMode(width, height, fullscreen);
    // A profile setting: the Game is not marked dirty for it.
    game_.SetFullscreenSetting(fullscreen);
    game_.CallGlobalEvent("ResolutionChanged", Property(Point{float(width), float(height)}));
}

void GameServices::SetFullscreen(bool fullscreen)
{
    // A renderer without a video mode yet (-1) counts as fullscreen.
    const bool windowFullscreen = windowPort->fullscreenState() != 0;
    if (windowFullscreen != fullscreen || game_.GetFullscreen() != fullscreen)
        SetResolution(0, 0, fullscreen);
}

void GameServices::ApplyFullscreenSetting(bool fullscreen)
{
    game_.SetFullscreenSetting(fullscreen);
    // A renderer without a video mode yet (-1) counts as fullscreen.
    if ((windowPort->fullscreenState() != 0) != fullscreen)
        SetResolution(0, 0, fullscreen);
}

Point GameServices::GetWindowSize()
{
    return windowPort->windowSize();
}

Point GameServices::GetResolution()
{
    return windowPort->designSize();
}

void GameServices::SetDifficulty(int32_t level)
{
    game_.SetDirty();
    game_.SetDifficultySetting(level);
    game_.CallGlobalEvent("DifficultyChanged", Property(level));
}

const SoundDescriptor* GameServices::FindSoundDescriptor(const char* name) const
{
    return game_.GetSounds().FindSoundDescriptor(name ? name : "");
}

void GameServices::OpenWebsite(const std::string& address)
{
    switch (Platform::OpenWebPage(address)) {
    case Platform::WebPageResult::Refused:
        ReportWarning("Refused to open `%s`: only http and https addresses are opened", address.c_str());
        break;
    case Platform::WebPageResult::Failed:
        ReportWarning("Could not open `%s` in the browser", address.c_str());
        break;
    case Platform::WebPageResult::Opened:
    case Platform::WebPageResult::Skipped:
        break;
    }
}

bool GameServices::CopyToMyPictures(const std::string& source, const std::string& fileName, bool overwrite)
{
    // Scripts name the copy; a name with folders in it could write anywhere the player can.
    if (!IsPlainFileName(fileName)) {
        ReportWarning("Could not copy file {%s} to the pictures folder: `%s` is not a plain file name", source.c_str(),
            fileName.c_str());
        return false;
    }
    const std::string pictures = FS::GetPicturesFolder();
    if (pictures.empty()) {
        ReportWarning("Could not copy file {%s}: there is no pictures folder", source.c_str());
        return false;
    }
    const std::string folder = FS::CombinePath(pictures, RemovePunctuation(cvGameName.Get()));
    if (folder.empty())
        return false;
    // The player's folders are not the game's to insist on: one that cannot be made only costs the copy.
    const uint32_t error = Platform::CreateFolderWithParents(folder);
    if (error != 0 && error != Platform::kErrorAlreadyExists) {
        ReportWarning("Could not copy file {%s}: the folder {%s} cannot be made (Error %u)", source.c_str(),
            folder.c_str(), error);
        return false;
    }
    const std::string destination = FS::CombinePath(folder, fileName);
    if (destination.empty())
        return false;
    if (!overwrite && FS::FileExists(destination)) {
        ReportWarning("Could not copy file {%s}: {%s} exists already and was kept", source.c_str(), destination.c_str());
        return false;
    }
    // The copy's own result: with overwrite, an older file already there says nothing of this copy.
    return FS::CopyFile(ToLower(source), destination, overwrite);
}

void GameServices::FreezeAllSounds(bool freeze)
{
    if (SoundSystem::SoundSystem* sounds = SoundSystem::CurrentSoundSystem; sounds && sounds->HasDevice())
        SDL_PauseAudioDevice(sounds->Device(), freeze ? 1 : 0);
    Video::PauseAll(freeze);
}

std::string GameServices::LoadTextFile(const std::string& path)
{
    std::string text;
    FS::FileRef file = FS::FileRef::Create();
    if (file->Open(path, FS::kOpenRead | FS::kOpenText) == 0)
        file->ReadAll(text, false);
    return text;
}

void GameServices::ShowInterstitial(const char* text)
{
    Social::ShowInterstitial(text ? text : "");
}

} // namespace QOR
