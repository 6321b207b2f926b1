#include "Resources/SoundResource.h"

#include "Foundation/Files/File.h"
#include "Foundation/Report/Report.h"
#include "Foundation/Sound/SoundData.h"
#include "Foundation/Sound/SoundSystem.h"
#include "Resources/ResourceManager.h"

namespace QOR {

ResourceRef ResourceManager::GetSound(std::string_view name, Symbol soundName, const SoundOptions& options)
{
    return GetOrCreate<Resource::Sound>(name, soundName, options);
}

namespace Resource {

Sound::~Sound()
{
    FreeData();
}

int32_t Sound::Load()
{
    if (!CanStartLoad())
        return 1;
    // A sample that a play already fetched is kept: it is the one this resource would load.
    if (!options_.Preload || GetSample() != nullptr)
        return 0;
    return LoadData() ? 0 : 1;
}

bool Sound::LoadData()
{
    FS::FileRef file = FS::FileRef::Create();
    SoundSystem::SoundSystem* system = SoundSystem::CurrentSoundSystem;
    if (system == nullptr || file->Open(GetPath(), FS::kOpenRead) != 0) {
        ReportError("Could not load sound {%s}", GetPath().c_str());
        SetState(State::Failed);
        return false;
    }
    // The sound system takes the stream over: a streamed sample goes on reading it while it lives.
    SoundSystem::SoundData* sample = system->LoadSound(file->DetachStream(), soundName_.c_str(),
        static_cast<SoundSystem::StreamingMode>(options_.StreamingBehavior));
    sample_.store(sample, std::memory_order_release);
    return sample != nullptr;
}

void Sound::FreeData()
{
    SoundSystem::SoundData* sample = sample_.exchange(nullptr, std::memory_order_acq_rel);
    if (sample != nullptr && SoundSystem::CurrentSoundSystem != nullptr)
        SoundSystem::CurrentSoundSystem->UnloadSound(sample);
}

SoundSystem::Instance* Sound::Play(const char* groupName, bool looped, bool paused, float volume)
{
    if (GetSample() == nullptr && GetState() != State::Failed) {
        // The first play of a sound without Preload fetches its sample; so does a play of a Preload
        // sound whose sample went (unloaded while a holder still plays it) rather than playing nothing.
        // The loader may be inside this resource right now: the fetch waits for it.
        RunExclusively([this] {
            if (GetSample() == nullptr && GetState() != State::Failed)
                LoadData();
        });
    }
    SoundSystem::SoundData* sample = GetSample();
    if (sample == nullptr)
        return nullptr;
    if (volume < 0.0f)
        volume = options_.DefaultVolume;
    if (options_.Unique) {
        if (SoundSystem::Instance* last = sample->LastInstance())
            sample->DestroyInstance(last);
    }
    return sample->Play(groupName, looped, paused, 0.0f, 0.0, volume);
}

} // namespace Resource
} // namespace QOR
