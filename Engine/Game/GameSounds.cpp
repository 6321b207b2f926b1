#include "Game/GameSounds.h"

#include "Foundation/Config/CVars.h"
#include "Foundation/Math/Random.h"
#include "Foundation/Renderer/Renderer.h"
#include "Foundation/Report/Report.h"
#include "Foundation/Sound/SoundData.h"
#include "Foundation/Sound/SoundInstance.h"
#include "Foundation/Sound/SoundSystem.h"
#include "Resources/ResourceManager.h"
#include "Resources/SoundResource.h"

#include <algorithm>

namespace QOR {
namespace {

// The loading screen is drawn once per this many entries while "sounds.xml" is read.
constexpr size_t kEntriesPerLoadingScreen = 50;

const char* OrEmpty(const char* text)
{
    return text ? text : "";
}

SoundSystem::SoundData* SampleOf(Resource::Sound* sound)
{
    return sound ? sound->GetSample() : nullptr;
}

void DrawLoadingScreen()
{
    if (TheRenderer)
        TheRenderer->UpdateLoadingScreen(true);
}

} // namespace

GameSounds::GameSounds() : loadingScreen_(DrawLoadingScreen) {}

GameSounds::~GameSounds() = default;

// --- the table -------------------------------------------------------------------------------------

void GameSounds::LoadSoundDescriptors(ResourceManager& manager)
{
    const std::string path = manager.GetResourcePath("sounds.xml");
    Serializer in;
    // A file that cannot be read has been warned about by the file layer; a damaged one is fatal.
    if (!in.BeginRead(path)) {
        LoadSoundDescriptors(manager, in);
        return;
    }
    LoadSoundDescriptors(manager, in);
    in.End();
}

void GameSounds::LoadSoundDescriptors(ResourceManager& manager, Deserializer& in)
{
    if (Resource::Sound* current = GetCurrentMusic())
        if (SoundSystem::SoundData* sample = current->GetSample())
            sample->Stop();
    if (Resource::Sound* queued = GetQueuedMusic())
        if (SoundSystem::SoundData* sample = queued->GetSample())
            sample->Stop();
    currentMusic_.Reset();
    queuedMusic_.Reset();
    if (SoundSystem::CurrentSoundSystem)
        SoundSystem::CurrentSoundSystem->StopGroup(nullptr);
    sounds_.clear();

    ReadSoundDescriptors(in, descriptors_);
    for (size_t index = 0; index < descriptors_.size(); ++index) {
        const SoundDescriptor& descriptor = descriptors_[index];
        ResourceRef ref = manager.GetSound(descriptor.Filename.view(), descriptor.Name, descriptor.Options);
        // One path names one resource: a sound file that some other kind already holds is no sound.
        if (!ref.As<Resource::Sound>()) {
            ReportError("Could not get sound `%s`", descriptor.Filename.c_str());
        } else {
            ref->Request(ResourceLoadRequestType::Synchronous);
            sounds_.insert_or_assign(std::string(descriptor.Name.view()), std::move(ref));
        }
        if (index % kEntriesPerLoadingScreen == 0 && loadingScreen_)
            loadingScreen_();
    }
}

void GameSounds::Clear()
{
    currentMusic_.Reset();
    queuedMusic_.Reset();
    sounds_.clear();
    descriptors_.clear();
}

Resource::Sound* GameSounds::SoundOf(const ResourceRef& ref) const
{
    return ref.As<Resource::Sound>();
}

Resource::Sound* GameSounds::FindSoundQuietly(const char* name) const
{
    const auto found = sounds_.find(std::string_view(OrEmpty(name)));
    return found == sounds_.end() ? nullptr : SoundOf(found->second);
}

Resource::Sound* GameSounds::FindSound(const char* name)
{
    Resource::Sound* sound = FindSoundQuietly(name);
    if (!sound)
        ReportWarning("Could not find sound `%s`", OrEmpty(name));
    return sound;
}

const SoundDescriptor* GameSounds::FindSoundDescriptor(const char* name) const
{
    const std::string_view wanted(OrEmpty(name));
    for (const SoundDescriptor& descriptor : descriptors_) {
        if (descriptor.Name.view() == wanted)
            return &descriptor;
    }
    return nullptr;
}

// --- named sounds ----------------------------------------------------------------------------------

void GameSounds::PlaySound(const char* name, float volume, bool looped)
{
    if (Resource::Sound* sound = FindSound(name))
        sound->Play(kSoundGroup, looped, false, volume);
}

void GameSounds::PauseSound(const char* name, bool paused)
{
    if (SoundSystem::SoundData* sample = SampleOf(FindSound(name)))
        sample->SetPaused(paused);
}

void GameSounds::StopSound(const char* name)
{
    if (SoundSystem::SoundData* sample = SampleOf(FindSound(name)))
        sample->Stop();
}

bool GameSounds::SetSoundVolume(const char* name, float volume)
{
    Resource::Sound* sound = FindSound(name);
    if (!sound)
        return false;
    if (SoundSystem::SoundData* sample = sound->GetSample())
        sample->SetVolume(volume < 0.0f ? sound->GetOptions().DefaultVolume : volume);
    return true;
}

float GameSounds::GetSoundPosition(const char* name)
{
    Resource::Sound* sound = FindSound(name);
    if (!sound)
        return -1.0f;
    SoundSystem::SoundData* sample = sound->GetSample();
    SoundSystem::Instance* last = sample ? sample->LastInstance() : nullptr;
    return last ? float(last->PositionSeconds()) : 0.0f;
}

void GameSounds::SeekSound(const char* name, float seconds)
{
    SoundSystem::SoundData* sample = SampleOf(FindSound(name));
    if (SoundSystem::Instance* last = sample ? sample->LastInstance() : nullptr)
        last->Seek(seconds);
}

bool GameSounds::IsSoundPlaying(const char* name)
{
    SoundSystem::SoundData* sample = SampleOf(FindSound(name));
    SoundSystem::Instance* last = sample ? sample->LastInstance() : nullptr;
    return last && last->IsPlaying() && !last->IsPaused();
}

std::vector<Symbol> GameSounds::GetSoundTags(const char* name) const
{
    if (const SoundDescriptor* descriptor = FindSoundDescriptor(name))
        return descriptor->Tags;
    ReportError("No sound named `%s`", OrEmpty(name));
    return {};
}

double GameSounds::GetSoundLength(const char* name) const
{
    const SoundDescriptor* descriptor = FindSoundDescriptor(name);
    return descriptor ? descriptor->Duration : 0.0;
}

std::vector<Symbol> GameSounds::GetSoundsByTag(const char* tag) const
{
    std::vector<Symbol> names;
    for (const SoundDescriptor& descriptor : descriptors_) {
        if (descriptor.HasTag(tag))
            names.push_back(descriptor.Name);
    }
    return names;
}

Symbol GameSounds::PlayRandomSound(const char* tag, float volume, bool looped)
{
    const std::vector<Symbol> names = GetSoundsByTag(tag);
    if (names.empty())
        return Symbol();
    const Symbol chosen = names[size_t(Random()) % names.size()];
    if (Resource::Sound* sound = FindSoundQuietly(chosen.c_str()))
        sound->Play(kSoundGroup, looped, false, volume);
    return chosen;
}

void GameSounds::StopAllSounds(bool alsoMusic)
{
    SoundSystem::SoundSystem* system = SoundSystem::CurrentSoundSystem;
    if (!system)
        return;
    system->StopGroup(kSoundGroup);
    if (alsoMusic)
        system->StopGroup(kMusicGroup);
}

// --- music -----------------------------------------------------------------------------------------

Resource::Sound* GameSounds::GetCurrentMusic() const
{
    return SoundOf(currentMusic_);
}

Resource::Sound* GameSounds::GetQueuedMusic() const
{
    return SoundOf(queuedMusic_);
}

Symbol GameSounds::GetCurrentMusicName() const
{
    const Resource::Sound* sound = GetCurrentMusic();
    return sound ? sound->GetSoundName() : Symbol();
}

Symbol GameSounds::GetQueuedMusicName() const
{
    const Resource::Sound* sound = GetQueuedMusic();
    return sound ? sound->GetSoundName() : Symbol();
}

void GameSounds::RestoreCurrentMusic(const char* name)
{
    if (!name || !*name)
        return;
    Resource::Sound* sound = FindSound(name);
    currentMusic_ = ResourceRef(sound);
}

void GameSounds::RestoreQueuedMusic(const char* name)
{
    if (!name || !*name)
        return;
    Resource::Sound* sound = FindSound(name);
    queuedMusic_ = ResourceRef(sound);
}

void GameSounds::StartMusic(Resource::Sound& sound, float volume)
{
    sound.Play(kMusicGroup, true, false, volume);
}

void GameSounds::PlayMusic(const char* name)
{
    // An unknown name changes nothing: it neither starts silence nor calls off a pending switch.
    Resource::Sound* track = FindSound(name);
    if (!track)
        return;
    Resource::Sound* current = GetCurrentMusic();
    if (!current) {
        currentMusic_ = ResourceRef(track);
        StartMusic(*track, 1.0f);
        return;
    }
    if (track == current) {
        if (queuedMusic_) {
            // An interrupted switch is called off; the current track fades back in.
            queuedMusic_.Reset();
            return;
        }
        // The current track again: nothing to do while it plays. Once stopped (StopAllSounds with the
        // music) it is still recorded as current, and asking for it must be heard.
        SoundSystem::SoundData* sample = current->GetSample();
        SoundSystem::Instance* last = sample ? sample->LastInstance() : nullptr;
        if (!last || !last->IsPlaying())
            StartMusic(*current, musicFade_ < 0.0f ? -1.0f : musicFade_);
        return;
    }
    queuedMusic_ = ResourceRef(track);
}

void GameSounds::UpdateMusic(double timeStep)
{
    const double speed = double(cvMusicFadeSpeed.Get());
    bool changed = false;
    if (Resource::Sound* queued = GetQueuedMusic()) {
        musicFade_ = float(double(musicFade_) - speed * timeStep);
        if (musicFade_ <= 0.0f) {
            if (SoundSystem::SoundData* sample = SampleOf(GetCurrentMusic()))
                sample->Stop();
            currentMusic_ = std::move(queuedMusic_);
            queuedMusic_.Reset();
            musicFade_ = 0.0f;
            StartMusic(*queued, 0.0f);
        }
        changed = true;
    }
    // Also in the frame that switched: the new track starts silent and its fade-in begins at once.
    if (GetCurrentMusic() && !queuedMusic_ && musicFade_ < 1.0f) {
        musicFade_ = float(std::min(1.0, double(musicFade_) + speed * timeStep));
        changed = true;
    }
    if (changed)
        ApplyMusicVolume();
}

void GameSounds::ApplyMusicVolume()
{
    Resource::Sound* current = GetCurrentMusic();
    SoundSystem::SoundData* sample = SampleOf(current);
    if (!sample)
        return;
    sample->SetVolume(musicFade_ < 0.0f ? current->GetOptions().DefaultVolume : musicFade_);
}

void GameSounds::PauseMusic(bool paused)
{
    if (SoundSystem::SoundData* sample = SampleOf(GetCurrentMusic()))
        sample->SetPaused(paused);
}

void GameSounds::StopMusic()
{
    if (SoundSystem::SoundData* sample = SampleOf(GetCurrentMusic()))
        sample->Stop();
    currentMusic_.Reset();
    queuedMusic_.Reset();
}

// --- group volumes ---------------------------------------------------------------------------------

void GameSounds::SetMusicVolume(float volume)
{
    musicVolume_ = volume;
    if (SoundSystem::CurrentSoundSystem)
        SoundSystem::CurrentSoundSystem->SetGroupVolume(kMusicGroup, volume);
}

void GameSounds::SetGlobalSoundVolume(float volume)
{
    globalSoundVolume_ = volume;
    if (SoundSystem::CurrentSoundSystem)
        SoundSystem::CurrentSoundSystem->SetGroupVolume(kSoundGroup, volume);
}

} // namespace QOR
