#pragma once

#include "Foundation/Text/Symbol.h"
#include "Resources/Resource.h"
#include "Resources/SoundOptions.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace QOR::SoundSystem {
class Instance;
class SoundData;
} // namespace QOR::SoundSystem

namespace QOR::Resource {

// One sound file as one sample of the sound system, under the name of its entry in "sounds.xml".
// With Preload the sample is loaded when the resource is requested; otherwise at its first play, so
// a sound that is never played never loads.
class Sound : public Resource {
public:
    static constexpr int32_t kType = kTypeSound;

    int32_t GetType() const override { return kType; }

    // Starts an instance in the group ("sounds", "music"); a negative volume takes the options'
    // DefaultVolume. Null when the sample cannot be had (its file failed to load). Main thread.
    SoundSystem::Instance* Play(const char* groupName, bool looped, bool paused, float volume);

    Symbol GetSoundName() const { return soundName_; }
    const SoundOptions& GetOptions() const { return options_; }
    // The loaded sample, or null.
    SoundSystem::SoundData* GetSample() const { return sample_.load(std::memory_order_acquire); }

protected:
    int32_t Load() override;
    void FreeData() override;

private:
    friend class QOR::ResourceManager;
    Sound(ResourceManager& manager, std::string path, Symbol soundName, const SoundOptions& options)
        : Resource(manager, std::move(path)), soundName_(soundName), options_(options)
    {
    }
    ~Sound() override;

    // Opens the file and hands its stream to the sound system; false after the fatal report.
    bool LoadData();

    const Symbol soundName_;
    const SoundOptions options_;
    std::atomic<SoundSystem::SoundData*> sample_{nullptr};
};

} // namespace QOR::Resource
