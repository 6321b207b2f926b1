// A scene's life beyond drawing: its data and graphics loaded with an urgency and unloaded, its
// share of the Game's image memory, its file (a saved game's or the definition), its save, the
// location events, and the wait for its graphics behind the loading screen.
#include "Objects/Scene.h"

#include "Foundation/Config/CVars.h"
#include "Foundation/Files/File.h"
#include "Foundation/Lua/LuaScriptWatch.h"
#include "Foundation/Lua/LuaStateSnapshot.h"
#include "Foundation/Renderer/Renderer.h"
#include "Foundation/Report/Report.h"
#include "Foundation/Serialization/Serializer.h"
#include "Objects/ForeignSaveCode.h"
#include "Objects/GameHost.h"
#include "Objects/Object.h"
#include "Platform/QuitWatch.h"
#include "Records/RecordFields.h"
#include "Resources/ResourceManager.h"

#include <SDL.h>

#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <thread>

namespace QOR {
namespace {

// Scene files name child scenes, whose files name theirs; a chain of folders that leads back into
// itself (a link in the data) must not read for ever.
constexpr int kMaxSceneFileNesting = 32;
int sceneFileNesting = 0;

// Milliseconds a wait runs before the loading screen shows whatever the size: over eight minutes,
// kept as content was tuned with it.
constexpr uint64_t kLoadingScreenDelayMs = 500000;

ResourceManager* CurrentResources()
{
    GameHost* game = CurrentGameHost();
    return game ? game->GetResourceManager() : nullptr;
}

// Code that a saved game carries runs while the save is read, under one instruction budget for the
// whole read, nested scene files included. A definition read meanwhile (the fallback of a damaged
// save) is the game's own content and runs unbounded, as it does when no save is read.
class SavedCodeBudget {
public:
    explicit SavedCodeBudget(bool readingSave) : outerShared_(sharing)
    {
        if (!readingSave) {
            budget_.emplace(std::numeric_limits<uint64_t>::max());
            sharing = false;
        } else if (!sharing) {
            budget_.emplace(SavedCodeInstructionBudget(), SavedCodeMillisecondBudget());
            sharing = true;
        }
    }
    ~SavedCodeBudget() { sharing = outerShared_; }
    SavedCodeBudget(const SavedCodeBudget&) = delete;
    SavedCodeBudget& operator=(const SavedCodeBudget&) = delete;

private:
    static inline bool sharing = false; // a save's budget is the innermost one
    bool outerShared_;
    std::optional<ScriptInstructionBudget> budget_;
};

const char* RootElementOf(const Scene& scene)
{
    return scene.GetTypeableType() == kGameTypeCode ? "game" : "scene";
}

// Reads one file into the scene. A definition that does not parse is the reader's fatal error; a
// saved game that does not parse, or that is not this kind of record, or that names kinds no
// factory makes or holds a word where a number belongs, gives false and `why`.
// A saved file that this installation did not write keeps only the code the game's own content
// holds; `definition` is the scene's definition file, which says what that is.
bool ReadRecordFile(Scene& scene, const std::string& file, Serializer::ParseFailure onFailure, std::string& why,
    const std::string& definition = std::string())
{
    const bool readingSave = onFailure == Serializer::ParseFailure::Quiet;
    const SavedCodeBudget budget(readingSave);
    // A save that is refused leaves nothing of its code behind in the script state.
    std::optional<SavedCodeRollback> rollback;
    if (readingSave)
        rollback.emplace();
    Serializer in;
    if (!in.BeginRead(file, onFailure)) {
        why = in.LastError();
        return false;
    }
    std::optional<ForeignSaveCode> foreign;
    if (in.ReadsSavedState() && !in.WrittenHere())
        foreign.emplace(file, definition, CurrentByteCodeFile());
    // Set for this file alone: a scene file read inside it has its own check, or none.
    const SavedCodeCheckScope check(foreign ? &*foreign : nullptr);
    const char* root = RootElementOf(scene);
    if (std::strcmp(in.CursorName(), root) != 0) {
        why = std::string("its record is \"") + in.CursorName() + "\", not \"" + root + "\"";
        if (onFailure == Serializer::ParseFailure::Fatal)
            ReportError("Scene file {%s} is not a %s record", file.c_str(), root);
        return false;
    }
    const WeakRef<Scene> alive(&scene);
    scene.Deserialize(in);
    if (rollback && in.RecordDamaged())
        rollback->Restore();
    if (alive && in.RecordDamaged()) {
        why = in.LastError();
        return false;
    }
    return true;
}

} // namespace

// --- loading ------------------------------------------------------------------------------------------

void Scene::Load(ResourceLoadRequestType priority)
{
    const Platform::MainThreadActivity loading(Platform::MainThreadWork::Progress);
    const int level = int(priority);
    const WeakRef<Scene> self(this);
    if (!loaded_ || loadPriority_ < level) {
        loadPriority_ = level;
        loaded_ = true;
        LoadGraphics(priority, false);
        for (size_t i = subscenes_.size(); i-- > 0;) {
            if (i >= subscenes_.size())
                continue;
            Scene* child = subscenes_[i].get();
            if (child->active_ || child->loadingBehavior_ == LoadingBehavior::AlwaysLoaded) {
                child->Load(priority);
                if (!self)
                    return;
            }
        }
    }
    ExecuteEvent("Load", Property(double(level)));
}

void Scene::Unload()
{
    const WeakRef<Scene> self(this);
    if (loaded_) {
        loaded_ = false;
        for (size_t i = 0; i < subscenes_.size(); ++i) {
            Scene* child = subscenes_[i].get();
            if (child->active_ || child->loadingBehavior_ != LoadingBehavior::Normal) {
                child->Unload();
                if (!self)
                    return;
            }
        }
    }
    ExecuteEvent("Unload", Property());
}

uint64_t Scene::GetEstimatedImagesSize() const
{
    const Renderer* renderer = TheRenderer;
    const bool padded = renderer && (renderer->Capabilities() & kCapNonPowerOfTwo) == 0;
    return padded ? estimatedPaddedImagesSize_ : estimatedImagesSize_;
}

void Scene::LoadGraphics(ResourceLoadRequestType priority, bool recursive)
{
    if (!loadedGraphics_) {
        // What is added is remembered: the sizes may be read again before the graphics unload.
        countedImageBytes_ = GetEstimatedImagesSize();
        if (GameHost* game = CurrentGameHost())
            game->AddLoadedSceneMemory(countedImageBytes_);
        QOR_TRACE("+ Loading scene %s (%uMB)\n", GetName().c_str(), unsigned(countedImageBytes_ >> 20));
    }
    loadedGraphics_ = true;
    for (const auto& object : objects_) {
        const int loading = object->GetObjectLoading();
        if (loading == ObjectLoadingBehavior::Automatic ||
            (loading == ObjectLoadingBehavior::WhenShown && object->GetShown()))
            object->LoadGraphics(priority);
    }
    if (recursive) {
        for (const auto& child : subscenes_)
            child->LoadGraphics(priority, true);
    }
}

void Scene::UnloadGraphics()
{
    if (loadedGraphics_) {
        if (GameHost* game = CurrentGameHost())
            game->SubtractLoadedSceneMemory(countedImageBytes_);
        countedImageBytes_ = 0;
    }
    loadedGraphics_ = false;
    for (const auto& object : objects_)
        object->UnloadGraphics();
    for (const auto& child : subscenes_)
        child->UnloadGraphics();
}

// --- files ----------------------------------------------------------------------------------------------

bool Scene::ReadSceneFile(std::string_view path)
{
    const Platform::MainThreadActivity loading(Platform::MainThreadWork::Progress);
    if (Renderer* renderer = TheRenderer)
        renderer->UpdateLoadingScreen(true);
    const std::string scenePath = path.empty() ? GetPath() : std::string(path);
    ResourceManager* resources = CurrentResources();
    if (!resources) {
        ReportWarning("Scene `%s` cannot be read: there is no resource manager", scenePath.c_str());
        return false;
    }
    if (sceneFileNesting >= kMaxSceneFileNesting) {
        ReportWarning("Scene `%s` is nested more than %i scene files deep; it is not read", scenePath.c_str(),
            kMaxSceneFileNesting);
        return false;
    }
    struct Nesting {
        Nesting() { ++sceneFileNesting; }
        ~Nesting() { --sceneFileNesting; }
    } nesting;
    QOR_TRACE("Loading scene {%s}...\n", scenePath.c_str());

    std::string file = resources->GetSceneFilePath(FS::kOpenRead, this, scenePath);
    const bool fromSave =
        resources->GetUseSavedState() && file == resources->GetSceneFilePath(FS::kOpenWrite, this, scenePath);
    std::string why;
    const WeakRef<Scene> self(this);
    if (fromSave) {
        // The definition's path, whatever the profile holds.
        resources->SetUseSavedState(false);
        const std::string definition = resources->GetSceneFilePath(FS::kOpenRead, this, scenePath);
        resources->SetUseSavedState(true);
        if (ReadRecordFile(*this, file, Serializer::ParseFailure::Quiet, why, definition))
            return true;
        if (!self)
            return false;
        ReportWarning("Saved scene {%s} is damaged (%s); the scene starts from its definition", file.c_str(),
            why.c_str());
        file = definition;
    }
    return ReadRecordFile(*this, file, Serializer::ParseFailure::Fatal, why);
}

bool Scene::SaveScene(bool onlyDirty)
{
    bool saved = true;
    for (size_t i = 0; i < subscenes_.size(); ++i)
        saved = subscenes_[i]->SaveScene(onlyDirty) && saved;
    if (saveBehavior_ == SaveBehaviorTypes::NoSave)
        return saved;
    if (saveBehavior_ == SaveBehaviorTypes::Default && onlyDirty && !IsDirty())
        return saved;
    ResourceManager* resources = CurrentResources();
    if (!resources) {
        ReportWarning("Scene `%s` cannot be saved: there is no resource manager", GetPath().c_str());
        return false;
    }
    const std::string file = resources->GetSceneFilePath(FS::kOpenWrite, this);
    QOR_TRACE("Saving scene {%s}...\n", GetPath().c_str());
    Serializer out;
    out.BeginWrite(file);
    out.WriteRaw("<?xml version=\"1.0\" ?>");
    out.WriteFormat("<scene name=\"%s\">", Record::AttributeText(GetName()).c_str());
    Serialize(out);
    out.WriteRaw("</>");
    // A write that failed has been reported; the old file is whole and the changes stay marked, so
    // that the next save tries again.
    if (!out.EndSave())
        return false;
    ClearDirty();
    for (const auto& object : objects_)
        object->ClearDirty();
    return saved;
}

// --- locations --------------------------------------------------------------------------------------------

void Scene::EnterLocation()
{
    const WeakRef<Scene> self(this);
    auto runOnAll = [&](const char* event) {
        ExecuteEvent(event, Property());
        for (size_t i = 0; self && i < objects_.size(); ++i)
            objects_[i]->ExecuteEvent(event, Property());
    };
    if (!visited_)
        runOnAll("FirstEnterLocation");
    if (!self)
        return;
    runOnAll("EnterLocation");
    if (!self)
        return;
    lastVisited_ = int64_t(SDL_GetTicks64());
}

void Scene::ExitLocation()
{
    const WeakRef<Scene> self(this);
    ExecuteEvent("ExitLocation", Property());
    for (size_t i = 0; self && i < objects_.size(); ++i)
        objects_[i]->ExecuteEvent("ExitLocation", Property());
    if (!self)
        return;
    visited_ = true;
    SetDirty();
}

// --- waiting --------------------------------------------------------------------------------------------

void Scene::WaitForSceneLoad()
{
    const Platform::MainThreadActivity loading(Platform::MainThreadWork::Progress);
    GameHost* game = CurrentGameHost();
    if (!game || !game->GetWaitForScenes() || !loaded_)
        return;
    uint64_t bytes = 0;
    for (const auto& object : objects_)
        bytes += object->BytesToLoad();
    const double screenBytes = cvEmulatedResolutionX.Get() * cvEmulatedResolutionY.Get() * 4.0;
    bool drawLoadingScreen = double(bytes) > double(uint64_t(screenBytes > 0.0 ? screenBytes : 0.0));
    const uint64_t start = SDL_GetTicks64();

    const WeakRef<Scene> self(this);
    const WeakRef<Scene> gameAlive(&game->GetRootScene());
    bool pumped = false;
    for (;;) {
        if (!self || !gameAlive)
            return;
        // Nothing is left to arrive once the loader has nothing more to deliver and every upload it
        // posted has run: an image that failed to load then counts as done, and the wait ends.
        ResourceManager* resources = game->GetResourceManager();
        bool nothingLeft = !resources || resources->NothingMoreToLoad();
        Renderer* renderer = TheRenderer;
        if (nothingLeft && renderer) {
            renderer->ProcessTextureCommands();
            nothingLeft = renderer->QueuedTextureCommands() == 0;
        }
        bool allLoaded = true;
        for (const auto& object : objects_) {
            if (!object->IsLoaded()) {
                allLoaded = false;
                break;
            }
        }
        if (allLoaded || nothingLeft) {
            SkipNextFrameTime = true;
            if (pumped)
                Mouse.DiscardRound();
            return;
        }
        if (!drawLoadingScreen) {
            const uint64_t now = SDL_GetTicks64();
            if (now < start || now - start > kLoadingScreenDelayMs)
                drawLoadingScreen = true;
        }
        for (int i = 0; i < 10; ++i) {
            if (renderer) {
                renderer->UpdateLoadingScreen(drawLoadingScreen);
                pumped = true;
                // Looked at, not taken: the application frame still handles them after the wait.
                bool quit = Platform::QuitRequested();
                for (uint32_t code : renderer->AppEvents())
                    quit = quit || (code & 0xFF) == 0;
                if (quit) {
                    // The Game's exit saves and ends the program; the wait is over either way.
                    game->RequestExit();
                    return;
                }
            }
            std::this_thread::yield();
        }
    }
}

} // namespace QOR
