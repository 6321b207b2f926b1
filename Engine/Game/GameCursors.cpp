#include "Game/GameCursors.h"

#include "Foundation/Config/CVars.h"
#include "Foundation/Files/FileSystem.h"
#include "Foundation/Math/TransformStack.h"
#include "Foundation/Report/Report.h"
#include "Foundation/Serialization/GUDPointer.h"
#include "Game/Game.h"
#include "Graphics/AnimationList.h"
#include "Objects/Object.h"
#include "Platform/CursorFile.h"
#include "Platform/FileSystemPlatform.h"
#include "Platform/SystemCursor.h"
#include "Resources/DrawingModifications.h"
#include "Resources/ResourceManager.h"

#include <cstring>
#include <string>

namespace QOR {
namespace {

constexpr const char* kDefaultCursor = "default_cursor";
// The icon is drawn at this scale and this far right of the cursor's width; content was laid out
// with exactly 0.666, not two thirds.
constexpr float kIconScale = 0.666f;

// The animation an icon or a cursor picture stands for: the named one, or with the empty name the
// current one, else the first. Null when the object has none of that.
Animation* ChooseAnimation(Object& object, const char* name)
{
    AnimationList* list = object.GetAnimationList();
    if (!list)
        return nullptr;
    if (name && *name)
        return list->FindAnimation(name);
    if (Animation* current = list->GetCurrentAnimation())
        return current;
    return list->GetAnimation(0);
}

bool RefusesHardwareCursor(const Object& object)
{
    const Property& value = object.GetProperty("dont_use_hw_cursor");
    return value.GetKind() == Property::kBool && value.GetBool();
}

} // namespace

GameCursors::~GameCursors()
{
    FreeHardwareCursors();
}

void GameCursors::SetCursor(const char* name)
{
    if (!name || !*name)
        name = kDefaultCursor;
    // Before the game file named its cursors scene (or in a game without one) there is no cursor to
    // change to, and the system's cursor is left alone.
    Scene* cursors = game_.GetCursorsScene();
    if (!cursors)
        return;
    Object* object = cursors->GetObject(name);
    const bool hardware = game_.GetUseHardwareCursors() && object && !RefusesHardwareCursor(*object);

    if (Object* current = game_.GetCursorObject(); current && hardware && current->GetShown())
        current->SetShown(false);

    if (std::strcmp(name, game_.GetCursorName().c_str()) != 0) {
        if (!object) {
            WarnMissingCursor(name);
            return;
        }
        if (Object* old = game_.GetCursorObject())
            old->SetShown(false);
        game_.SetCursorName(Symbol::Intern(name));
        game_.SetCursorObject(object);
    }

    Object* cursor = game_.GetCursorObject();
    if (hardware && cursor) {
        if (SDL_Cursor* made = LoadHardwareCursor(cursor)) {
            ShowHardwareCursor(made);
            return;
        }
        // A cursor file that cannot be used leaves the cursor drawn, rather than no cursor at all.
    }
    HideSystemCursor();
    if (cursor)
        cursor->SetShown(true);
}

void GameCursors::WarnMissingCursor(const char* name)
{
    // The dispatch asks for the cursor every frame: one warning per name is enough.
    if (warnedNames_.insert(Symbol::Intern(name).c_str()).second)
        ReportWarning("Trying to change to nonexistent cursor `%s`, aborting...", name);
}

SDL_Cursor* GameCursors::LoadHardwareCursor(Object* cursorObject)
{
    if (!cursorObject)
        return nullptr;
    const uint64_t key = cursorObject->GetSerial();
    if (auto found = hardwareCursors_.find(key); found != hardwareCursors_.end())
        return found->second;

    ResourceManager* resources = game_.GetResourceManager();
    if (!resources)
        return nullptr;
    const std::string& name = cursorObject->GetName();
    std::string path = resources->GetResourcePath("HardwareCursors/" + name + ".cur");
    if (!FS::FileExists(path)) {
        ReportWarning("Hardware cursor file for cursor `%s` does not exist", name.c_str());
        path = resources->GetResourcePath("HardwareCursors/default_cursor.cur");
        if (!FS::FileExists(path)) {
            ReportError("Default hardware cursor file does not exist! (HardwareCursors/default_cursor.cur)");
            return nullptr;
        }
    }

    SDL_Cursor* made = nullptr;
    Platform::CursorImage image;
    const Platform::CursorFileError error = Platform::LoadCursorFile(Platform::FindPathIgnoringCase(path), image);
    if (error != Platform::CursorFileError::None) {
        ReportWarning("Hardware cursor file {%s} cannot be used (%s); the cursor `%s` is drawn instead", path.c_str(),
            Platform::CursorFileErrorText(error), name.c_str());
    } else if (!(made = Platform::CurrentSystemCursorPort().create(image))) {
        ReportWarning("The system refused the cursor of {%s}; the cursor `%s` is drawn instead", path.c_str(),
            name.c_str());
    }
    // Failures are kept too, so that a damaged file is read and reported once.
    hardwareCursors_[key] = made;
    return made;
}

void GameCursors::FreeHardwareCursors()
{
    shownCursor_ = nullptr;
    const Platform::SystemCursorPort& port = Platform::CurrentSystemCursorPort();
    for (auto& [key, cursor] : hardwareCursors_) {
        if (cursor)
            port.free(cursor);
    }
    hardwareCursors_.clear();
}

void GameCursors::ShowHardwareCursor(SDL_Cursor* cursor)
{
    const Platform::SystemCursorPort& port = Platform::CurrentSystemCursorPort();
    if (shownCursor_ != cursor) {
        port.set(cursor);
        shownCursor_ = cursor;
    }
    if (systemCursorShown_ != 1) {
        port.show(true);
        systemCursorShown_ = 1;
    }
}

void GameCursors::HideSystemCursor()
{
    shownCursor_ = nullptr;
    if (systemCursorShown_ != 0) {
        Platform::CurrentSystemCursorPort().show(false);
        systemCursorShown_ = 0;
    }
}

void GameCursors::ClearCursorIcon(GUDPointer& pointer)
{
    pointer = GUDPointer();
}

bool GameCursors::SetCursorIcon(Object* object, const char* animationName)
{
    GUDPointer& icon = game_.MutableCursorIconAnimation();
    if (!object || !object->GetAnimationList()) {
        ClearCursorIcon(icon);
        game_.SetCursorAnimSource(nullptr);
        return false;
    }
    Animation* animation = ChooseAnimation(*object, animationName);
    if (!animation)
        return false;
    icon.object = object;
    // The chosen animation's own name, so that the pointer finds it again when the empty name
    // asked for "the current one".
    icon.elementName = animation->Name;
    icon.elementType = Symbol::Intern("AnimationPtr");
    icon.ClearCache();
    game_.SetCursorAnimSource(object);
    return true;
}

bool GameCursors::SetCursorGraphic(Object* object, const char* animationName)
{
    Scene* cursors = game_.GetCursorsScene();
    if (!object || !object->GetAnimationList()) {
        if (cvForceIsTablet.Get())
            game_.CallGlobalEvent("CursorGraphicChange", Property());
        game_.SetDirty();
        game_.SetCursorChangeDisabled(false);
        if (Object* defaultCursor = cursors ? cursors->GetObject(kDefaultCursor) : nullptr)
            defaultCursor->SetInternalFrames("cursor");
        SetCursor(kDefaultCursor);
        return false;
    }
    Animation* animation = ChooseAnimation(*object, animationName);
    if (!animation)
        return false;
    const WeakRef<Object> source(object);
    const Symbol chosen = animation->Name;
    if (cvForceIsTablet.Get()) {
        GUDPointer pointer;
        pointer.object = object;
        pointer.elementName = chosen;
        pointer.elementType = Symbol::Intern("Animation");
        game_.CallGlobalEvent("CursorGraphicChange", Property(pointer.ToString()));
        return true;
    }
    SetCursor(kDefaultCursor);
    game_.SetDirty();
    game_.SetCursorChangeDisabled(true);
    HideSystemCursor();
    Object* defaultCursor = cursors ? cursors->GetObject(kDefaultCursor) : nullptr;
    if (defaultCursor) {
        defaultCursor->SetShown(true);
        // "Show" handlers run later (queued); the source is checked all the same.
        if (Object* from = source.Get())
            defaultCursor->SetExternalFrames("cursor", from, chosen.c_str());
    }
    return true;
}

void GameCursors::DrawCursorIcon(Point mouse)
{
    GUDPointer& icon = game_.MutableCursorIconAnimation();
    // The icon sits beside the cursor object: without one there is nowhere to draw it. The pointer
    // does not keep its object alive either.
    Object* cursor = game_.GetCursorObject();
    if (!cursor || !icon.object || !Typeable::IsLive(static_cast<const Typeable*>(icon.object)))
        return;
    Animation* animation = icon.ResolveAs<Animation>();
    if (!animation)
        return;
    const Point at{mouse.x + kIconScale * cursor->GetSize().x, mouse.y};
    // Scaled about its own origin first, then moved beside the cursor.
    PushTransform(Matrix3::Scale(kIconScale, kIconScale) * Matrix3::Translation(at));
    animation->Draw(DrawingModifications(), 1.0f, Color{1.0f, 1.0f, 1.0f, 1.0f}, 1);
    PopTransform();
}

} // namespace QOR
