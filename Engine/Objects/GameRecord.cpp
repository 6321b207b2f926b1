// The saved record of the Game: the Scene record of the root "/", then the game-wide fields.
//
// The achievement definitions, the task list, the music and the playing sounds belong to services
// that keep their own state; each has its place below, in the record's order, and writes what the
// Game holds of it today.
#include "Objects/Game.h"

#include "Foundation/Serialization/Serializer.h"
#include "Objects/RecordFields.h"

namespace QOR {
namespace {

template <class T> T* As(Scriptable* object)
{
    return dynamic_cast<T*>(object);
}

// Reads an object reference into `set` when the field is present: null for the empty text, and
// null (with the field taken as read) for a path of the wrong kind.
template <class T, class Setter>
void ReadPointerField(Serializer& in, const char* name, const char* typeName, Setter&& set)
{
    Scriptable* reference = nullptr;
    if (Record::ReadReference(in, name, typeName, reference))
        set(As<T>(reference));
}

void WriteScene(Serializer& out, const char* name, const Scene* scene)
{
    if (scene)
        Record::WriteReferenceField(out, name, scene);
}

void WriteObject(Serializer& out, const char* name, const Object* object)
{
    if (object)
        Record::WriteReferenceField(out, name, object);
}

} // namespace

void Game::SetDefaults()
{
    waitForScenes_ = false;
    mouseOverObject_.Reset();
    mouseDownObject_.Reset();
    keyboardFocusObject_.Reset();
    blockInputCounter_ = 0;
    itemSize_ = Point{72.0f, 60.0f};
    currentLocation_.Reset();
    currentInterface_.Reset();
    cursorsScene_.Reset();
    interfaceScene_.Reset();
    interfaceMainScene_.Reset();
    interfaceHOScene_.Reset();
    locationsScene_.Reset();
    classesScene_.Reset();
    musicFade_ = 1.0f;
    cursorObject_.Reset();
    cursorName_ = Symbol();
    cursorAnimSource_.Reset();
    cursorChangeDisabled_ = false;
    currentProfileName_.clear();
    saveDisabled_ = true;
    newGame_ = true;
    // The estimate of loaded image memory is not reset: the scenes whose graphics are loaded stay
    // loaded through a game load, and each takes back exactly what it added when it unloads.
    SetActive(true);
    SetSize(Point{1024.0f, 768.0f});
}

void Game::Serialize(Serializer& out)
{
    Scene::Serialize(out);

    // The achievement definitions (none are kept by the Game yet).
    out.BeginFieldWrite("BaseAchievements");
    out.EndFieldWrite();
    if (waitForScenes_)
        out.WriteField("WaitForScenes", true);
    WriteObject(out, "MouseOverObject", mouseOverObject_.Get());
    WriteObject(out, "MouseDownObject", mouseDownObject_.Get());
    WriteObject(out, "KeyboardFocusObject", keyboardFocusObject_.Get());
    if (blockInputCounter_ != 0)
        out.WriteField("BlockInputCounter", blockInputCounter_);
    if (itemSize_.x != 72.0f || itemSize_.y != 60.0f)
        out.WriteField("ItemSize", itemSize_);
    WriteScene(out, "CurrentLocation", currentLocation_.Get());
    WriteScene(out, "CurrentInterface", currentInterface_.Get());
    WriteScene(out, "CursorsScene", cursorsScene_.Get());
    WriteScene(out, "InterfaceScene", interfaceScene_.Get());
    WriteScene(out, "InterfaceMainScene", interfaceMainScene_.Get());
    WriteScene(out, "InterfaceHOScene", interfaceHOScene_.Get());
    WriteScene(out, "LocationsScene", locationsScene_.Get());
    WriteScene(out, "ClassesScene", classesScene_.Get());
    if (musicFade_ != 1.0f)
        out.WriteField("MusicFade", musicFade_);
    WriteObject(out, "CursorObject", cursorObject_.Get());
    if (!cursorName_.empty())
        out.WriteField("CursorName", cursorName_.c_str());
    out.BeginFieldWrite("CursorIconAnimation");
    // The pointer does not keep its object alive: one that has died since is written as none
    // rather than followed.
    if (cursorIconAnimation_.object && !Typeable::IsLive(static_cast<const Typeable*>(cursorIconAnimation_.object)))
        out.WriteValue(GUDPointer());
    else
        out.WriteValue(cursorIconAnimation_);
    out.EndFieldWrite();
    WriteObject(out, "CursorAnimSource", cursorAnimSource_.Get());
    if (cursorChangeDisabled_)
        out.WriteField("CursorChangeDisabled", true);
    if (!currentProfileName_.empty())
        out.WriteField("CurrentProfileName", currentProfileName_);
    if (!saveDisabled_)
        out.WriteField("SaveDisabled", false);
    if (!newGame_)
        out.WriteField("NewGame", false);
    // The task list's tasks (the Game holds none yet).
    out.WriteRaw("<TaskList><Tasks></></>");
    // The music playing and the music waiting (none is played through the Game yet).
    out.WriteField("CurrentMusic", "");
    out.WriteField("QueuedMusic", "");
    // The sound instances playing (none is restarted through the Game yet); the wrapper stands
    // also for none.
    out.WriteRaw("<SoundInstances><elements count=\"0\"></></>");
}

void Game::Deserialize(Deserializer& in)
{
    SetDefaults();
    // "CurrentMusic", "QueuedMusic" and "SoundInstances" are read here, before the scenes, by the
    // music and the sound instances once the Game plays them.

    Scene::Deserialize(in);

    // "BaseAchievements" is read here by the achievements once the Game keeps them.
    Record::ReadBool(in, "WaitForScenes", "bool", waitForScenes_);
    ReadPointerField<Object>(in, "MouseOverObject", "Object*", [this](Object* o) { mouseOverObject_ = o; });
    ReadPointerField<Object>(in, "MouseDownObject", "Object*", [this](Object* o) { mouseDownObject_ = o; });
    ReadPointerField<Object>(in, "KeyboardFocusObject", "Object*", [this](Object* o) { keyboardFocusObject_ = o; });
    int blockInput = 0;
    if (Record::ReadInt(in, "BlockInputCounter", "int", blockInput))
        SetBlockInputCounter(blockInput);
    in.ReadPointField("ItemSize", itemSize_);
    ReadPointerField<Scene>(in, "CurrentLocation", "Scene*", [this](Scene* s) { currentLocation_ = s; });
    ReadPointerField<Scene>(in, "CurrentInterface", "Scene*", [this](Scene* s) { currentInterface_ = s; });
    ReadPointerField<Scene>(in, "CursorsScene", "Scene*", [this](Scene* s) { cursorsScene_ = s; });
    ReadPointerField<Scene>(in, "InterfaceScene", "Scene*", [this](Scene* s) { interfaceScene_ = s; });
    ReadPointerField<Scene>(in, "InterfaceMainScene", "Scene*", [this](Scene* s) { interfaceMainScene_ = s; });
    ReadPointerField<Scene>(in, "InterfaceHOScene", "Scene*", [this](Scene* s) { interfaceHOScene_ = s; });
    ReadPointerField<Scene>(in, "LocationsScene", "Scene*", [this](Scene* s) { locationsScene_ = s; });
    ReadPointerField<Scene>(in, "ClassesScene", "Scene*", [this](Scene* s) { classesScene_ = s; });
    Record::ReadFloat(in, "MusicFade", "float", musicFade_);
    ReadPointerField<Object>(in, "CursorObject", "Object*", [this](Object* o) { cursorObject_ = o; });
    Record::ReadSymbol(in, "CursorName", "Symbol", cursorName_);
    if (in.BeginField("CursorIconAnimation", "GUDPointer<Animation>")) {
        cursorIconAnimation_.Parse(in.ReadText());
        in.EndField();
    }
    ReadPointerField<Object>(in, "CursorAnimSource", "Object*", [this](Object* o) { cursorAnimSource_ = o; });
    Record::ReadBool(in, "CursorChangeDisabled", "bool", cursorChangeDisabled_);
    Record::ReadString(in, "CurrentProfileName", "String", currentProfileName_);
    Record::ReadBool(in, "SaveDisabled", "bool", saveDisabled_);
    Record::ReadBool(in, "NewGame", "bool", newGame_);
    // "TaskList" is read here by the task list once the Game keeps it.
}

} // namespace QOR
