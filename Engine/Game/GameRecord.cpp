// The saved record of the Game: the Scene record of the root "/", then the game-wide fields.
//
// The achievement definitions and the task list belong to the progress layer, which writes and reads
// them at their places in the record; the music and the playing sounds are the Game's sound table's.
#include "Game/Game.h"

#include "Foundation/Serialization/Serializer.h"
#include "Foundation/Sound/SoundInstance.h"
#include "Foundation/Sound/SoundSystem.h"
#include "Records/RecordFields.h"
#include "Resources/SoundResource.h"

#include <cmath>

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

// The described sound whose sample the instance plays; null for a sample no described sound holds.
const Resource::Sound* DescribedSoundOf(const GameSounds& sounds, const SoundSystem::SoundData* sample)
{
    if (!sample)
        return nullptr;
    for (const SoundDescriptor& descriptor : sounds.GetDescriptors()) {
        const Resource::Sound* sound = sounds.FindSoundQuietly(descriptor.Name.c_str());
        if (sound && sound->GetSample() == sample)
            return sound;
    }
    return nullptr;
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
    lastMousePos_ = Point{};
    currentMousePos_ = Point{};
    lastButtons_ = 0;
    currentButtons_ = 0;
    endGame_ = false;
    totalGameTime_ = 0.0;
    fullscreen_ = true;
    difficulty_ = 1;
    useHardwareCursors_ = true;
    sounds_.StopMusic();
    sounds_.SetMusicVolume(0.5f);
    sounds_.SetGlobalSoundVolume(0.5f);
    // The estimate of loaded image memory is not reset: the scenes whose graphics are loaded stay
    // loaded through a game load, and each takes back exactly what it added when it unloads.
    SetActive(true);
    SetSize(Point{1024.0f, 768.0f});
}

void Game::Serialize(Serializer& out)
{
    Scene::Serialize(out);

    out.BeginFieldWrite("BaseAchievements");
    if (progress_)
        progress_->WriteBaseAchievements(out);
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
    if (progress_)
        progress_->WriteTaskList(out);
    else
        out.WriteRaw("<TaskList><Tasks></></>");
    out.WriteField("CurrentMusic", sounds_.GetCurrentMusicName().c_str());
    out.WriteField("QueuedMusic", sounds_.GetQueuedMusicName().c_str());
    WriteSoundInstances(out);
}

void Game::WriteSoundInstances(Serializer& out)
{
    // Only the sounds playing now, each under the name "sounds.xml" gives its sample: a paused one
    // is not restarted by a load, and one that no described sound plays cannot be found again.
    struct Playing {
        Symbol name;
        std::string group;
        float volume;
        double position;
        bool looped;
    };
    std::vector<Playing> playing;
    if (SoundSystem::SoundSystem* system = SoundSystem::CurrentSoundSystem) {
        std::vector<SoundSystem::Instance*> instances;
        SoundSystem::SoundSystem::DeviceLock lock(*system);
        system->GetAllInstances(instances);
        for (SoundSystem::Instance* instance : instances) {
            if (!instance->IsPlaying() || instance->IsPaused())
                continue;
            const Resource::Sound* sound = DescribedSoundOf(sounds_, instance->Sound());
            if (!sound)
                continue;
            const SoundSystem::Group* group = instance->GetGroup();
            playing.push_back(Playing{sound->GetSoundName(), group ? group->name : std::string(), instance->Volume(),
                double(instance->Position()) / double(SoundSystem::kSamplesPerSecond), instance->IsLooped()});
        }
    }
    out.WriteFormat("<SoundInstances><elements count=\"%u\">", unsigned(playing.size()));
    for (const Playing& item : playing) {
        out.WriteRaw("<e>");
        out.WriteSoundInstance(item.looped, item.volume, item.position,
            Record::AttributeText(item.name.c_str()).c_str(), false, Record::AttributeText(item.group).c_str());
        out.WriteRaw("</>");
    }
    out.WriteRaw("</></>");
}

void Game::ReadSoundInstances(Deserializer& in)
{
    if (!in.BeginField("SoundInstances", "eastl::vector<SoundInstance>"))
        return;
    in.ReadList(soundInstances_, [this](Serializer& reader, SavedSoundInstance& item) {
        const Serializer::SoundInstanceAttributes read = reader.ReadSoundInstanceAttributes();
        item.group = read.group;
        item.volume = std::isfinite(read.volume) ? read.volume : 1.0f;
        item.looped = read.looped;
        item.paused = read.paused;
        item.position = std::isfinite(read.position) && read.position > 0.0 ? read.position : 0.0;
        Resource::Sound* sound = sounds_.FindSound(read.parent.c_str());
        item.sound = ResourceRef(sound);
    });
    in.EndField();
}

void Game::Deserialize(Deserializer& in)
{
    // The cursors read next may be other objects: the system cursors are made again for them.
    FreeHardwareCursors();
    SetDefaults();
    std::string music;
    if (Record::ReadString(in, "CurrentMusic", "Symbol", music) && !music.empty())
        sounds_.RestoreCurrentMusic(music.c_str());
    music.clear();
    if (Record::ReadString(in, "QueuedMusic", "Symbol", music) && !music.empty())
        sounds_.RestoreQueuedMusic(music.c_str());
    ReadSoundInstances(in);

    Scene::Deserialize(in);

    if (progress_ && in.BeginField("BaseAchievements", "eastl::vector<Achievement>")) {
        progress_->ReadBaseAchievements(in);
        in.EndField();
    }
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
    if (progress_)
        progress_->ReadTaskList(in);
}

} // namespace QOR
