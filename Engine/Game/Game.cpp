#include "Game/Game.h"

#include "Foundation/Config/CVars.h"
#include "Foundation/Math/TransformStack.h"
#include "Foundation/Renderer/EventPump.h"
#include "Foundation/Renderer/Renderer.h"
#include "Foundation/Report/Report.h"
#include "GameText/GameText.h"
#include "Graphics/GraphicsContext.h"
#include "Resources/ResourceManager.h"
#include "Social/SocialManager.h"

namespace QOR {

Game* CurrentGame = nullptr;
uint8_t KeyboardState[kKeyboardStateSize] = {};
uint8_t PreviousKeyboardState[kKeyboardStateSize] = {};

namespace {

// Characters typed between two updates; a burst beyond this keeps its room.
constexpr size_t kTypedCharacterRoom = 64;

// Constant-initialised, so an installation from another unit's dynamic initialiser holds in any order.
constinit Game::ProgressMaker progressMaker = nullptr;

} // namespace

void Game::SetProgressMaker(ProgressMaker maker)
{
    progressMaker = maker;
}

Game::Game() : GameHost(static_cast<Scene&>(*this))
{
    typedCharacters_.reserve(kTypedCharacterRoom);
    resources_ = std::make_unique<ResourceManager>();
    text_ = std::make_unique<GameText>(resources_.get());
    if (progressMaker)
        SetProgress(progressMaker(*this));
    firstRun_ = true;
    SetDefaults();
    ClearDirty();
}

Game::~Game()
{
    byteCodeFile_.Unmap();
    // The tree goes while the resource manager and the sound table still exist: the scenes hand back
    // their image memory and their objects their resources.
    while (!GetScenes().empty())
        ReleaseScene(GetScenes().back().get()).reset();
    while (GetObjectCount() > 0)
        ReleaseObject(GetNthObject(GetObjectCount() - 1)).reset();
    sounds_.Clear();
    soundInstances_.clear();
    // The social layer outlives the Game: its callbacks must not keep the Game as their context.
    Social::QuestionCallback& question = Social::CurrentOverlays().question;
    if (question.context == this)
        question = Social::QuestionCallback{};
    Social::ResultCallback& stats = Social::CurrentAchievements().resultCallbacks[Social::kStatsReceivedCallback];
    if (stats.successContext == this) {
        stats.success = nullptr;
        stats.successContext = nullptr;
    }
    if (CurrentGame == this)
        CurrentGame = nullptr;
}

std::unique_ptr<ResourceManager> Game::ReleaseResourceManager()
{
    return std::move(resources_);
}

// --- the frame -----------------------------------------------------------------------------------------

GraphicsContext Game::GetGraphicsContext() const
{
    return GraphicsContext{GetResourceManager(), text_.get()};
}

void Game::SetLanguage(std::string language)
{
    text_->SetResourceManager(GetResourceManager());
    text_->SetLanguage(language);
    language_ = text_->GetCurrentLanguage();
}

void Game::Update(double timeStep)
{
    const GraphicsContextScope context(GetGraphicsContext());
    const WeakRef<Scene> self(this);
    totalGameTime_ += timeStep;

    // The frame's mouse in design units, through the letterbox the renderer draws with.
    const float mouseX = Mouse.frameX;
    const float mouseY = Mouse.frameY;
    uint32_t buttons = Mouse.FrameButtons();
    if (const Renderer* renderer = TheRenderer) {
        const Letterbox& box = renderer->Projection();
        currentMousePos_.x = (mouseX - box.offsetX) * box.unitsPerPixel + box.visibleLeft;
        currentMousePos_.y = (mouseY - box.offsetY) * box.unitsPerPixel + box.visibleTop;
        // A press on the bars around the picture is no press on the game.
        const bool inside = box.offsetX <= mouseX && mouseX <= box.farRight && box.offsetY <= mouseY &&
                            mouseY <= box.farBottom;
        if (buttons != 0 && !inside)
            buttons = 0;
    } else {
        currentMousePos_ = Point{mouseX, mouseY};
    }
    currentButtons_ = buttons;
    // On a touch screen nothing is under a finger that is not there.
    if (cvForceIsTablet.Get() && cvMoveCursorWhenMouseUpOnTablets.Get() && currentButtons_ == 0 && lastButtons_ == 0)
        currentMousePos_ = Point{-1000.0f, -1000.0f};

    DispatchMouse();
    if (!self)
        return;

    if (Object* focus = keyboardFocusObject_.Get()) {
        for (uint32_t character : typedCharacters_)
            focus->CallEvent("CharPressed", Property(double(character)));
    } else {
        for (int key = 0; key < kScannedKeys; ++key) {
            if (KeyboardState[key] == 1 && PreviousKeyboardState[key] == 0)
                CallGlobalEvent("KeyPressed", Property(double(key)));
        }
    }
    typedCharacters_.clear();

    sounds_.UpdateMusic(timeStep);

    Scene::Update(timeStep);
    if (!self)
        return;

    lastButtons_ = currentButtons_;
    lastMousePos_ = currentMousePos_;

    RunQueuedRequests();
}

void Game::DispatchMouse()
{
    input_.DispatchMouse();
}

void Game::QueueTypedCharacter(uint32_t character)
{
    typedCharacters_.push_back(character);
}

void Game::Draw()
{
    const GraphicsContextScope context(GetGraphicsContext());
    PushTransform(Matrix3::Identity());
    Scene::Draw(1.0f);
    cursors_.DrawCursorIcon(lastMousePos_);
    PopTransform();
}

void Game::DrawToLoadingCache()
{
    DrawSceneToCacheTexture(1.0f);
}

// --- lookups -------------------------------------------------------------------------------------------

Scene* Game::GetScene(std::string_view path)
{
    if (path.empty() || path.front() != '/' || path.back() != '/') {
        const std::string text(path);
        ReportWarning("Scene path has to start with / and end with /. Got (%s) instead.", text.c_str());
        return nullptr;
    }
    Scene* scene = this;
    size_t at = 1;
    while (at < path.size()) {
        const size_t end = path.find('/', at);
        const std::string_view component = path.substr(at, end - at);
        // An empty component ends the walk where it stands: "/Locations//" is "/Locations/".
        if (component.empty())
            return scene;
        // A name longer than any scene's can hold names none.
        if (component.size() > kMaxPathComponent)
            return nullptr;
        scene = scene->GetSceneByName(component);
        if (!scene)
            return nullptr;
        at = end + 1;
    }
    return scene;
}

Object* Game::Pick(const Matrix3& matrix, Point point, bool store)
{
    Matrix3 inverse;
    if (!matrix.TryInverse(inverse))
        return nullptr;
    const Point local = inverse.TransformPoint(point);
    const auto& scenes = GetScenes();
    for (size_t i = scenes.size(); i-- > 0;) {
        Scene* scene = scenes[i].get();
        if (!scene->IsActive())
            continue;
        const Point size = scene->GetSize();
        if (local.x >= 0.0f && local.x < size.x && local.y >= 0.0f && local.y < size.y) {
            if (Object* hit = scene->Pick(matrix, point, store))
                return hit;
        }
    }
    return nullptr;
}

double Game::GetLoadedPercent() const
{
    const ResourceManager* resources = GetResourceManager();
    if (!resources)
        return 1.0;
    const size_t count = resources->GetResourceCount();
    // Nothing asked for is everything loaded: a loading bar waiting for 100% must not wait for ever.
    if (count == 0)
        return 1.0;
    return double(resources->GetLoadedCount()) / double(count);
}

// --- progress ------------------------------------------------------------------------------------------

bool Game::LoadProfileData()
{
    return progress_ ? progress_->LoadProfileData(*this) : false;
}

bool Game::SaveProfileData()
{
    return progress_ ? progress_->SaveProfileData(*this) : true;
}

// --- input ---------------------------------------------------------------------------------------------

void Game::BlockInput()
{
    ++blockInputCounter_;
    // While input is blocked no hover changes the cursor, so it shows the default one meanwhile.
    if (!cursorChangeDisabled_)
        SetCursor("");
}

void Game::UnblockInput()
{
    if (--blockInputCounter_ < 0)
        blockInputCounter_ = 0;
}

// --- sounds --------------------------------------------------------------------------------------------

void Game::SetSoundVolume(const char* name, float volume)
{
    GetNamedSounds()->SetSoundVolume(name ? name : "", volume);
}

bool Game::IsSoundPlaying(const char* name)
{
    return GetNamedSounds()->IsSoundPlaying(name ? name : "");
}

void Game::AddLoadedSceneMemory(uint64_t bytes)
{
    const uint64_t room = UINT64_MAX - loadedSceneMemory_;
    loadedSceneMemory_ += bytes < room ? bytes : room;
}

void Game::SubtractLoadedSceneMemory(uint64_t bytes)
{
    loadedSceneMemory_ -= bytes < loadedSceneMemory_ ? bytes : loadedSceneMemory_;
}

} // namespace QOR
