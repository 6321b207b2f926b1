#pragma once

#include "Effects/NamedSounds.h"
#include "Foundation/Text/Symbol.h"
#include "Game/SoundDescriptor.h"
#include "Resources/ResourceRef.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace QOR {

class ResourceManager;
namespace Resource {
class Sound;
}

// The game's sounds by the names "sounds.xml" gives them, and its one music channel. The Game owns
// one and offers these operations to scripts; sounds play in the group "sounds", music in the group
// "music", whose volumes are the profile's GlobalSoundVolume and MusicVolume.
//
// A name that "sounds.xml" does not describe is warned about ("Could not find sound `%s`") and
// changes nothing. Main thread only; the sound system is reached through its locked operations.
class GameSounds : public NamedSounds {
public:
    static constexpr const char* kSoundGroup = "sounds";
    static constexpr const char* kMusicGroup = "music";

    GameSounds();
    ~GameSounds() override;
    GameSounds(const GameSounds&) = delete;
    GameSounds& operator=(const GameSounds&) = delete;

    // --- the table ---------------------------------------------------------------------------------
    // Stops the music and every sound, then reads "sounds.xml" under the manager's data root and
    // requests each described sound (Synchronous: Preload sounds load now, the others at their first
    // play). The loading screen is drawn before the entries 0, 50, 100...
    void LoadSoundDescriptors(ResourceManager& manager);
    // Reads descriptors from an open read pass; the same as above after the file is parsed.
    void LoadSoundDescriptors(ResourceManager& manager, Deserializer& in);
    // Drops the table, the descriptors and the music (a game that ends, or a manager that goes).
    void Clear();

    // The described sound, or null after the warning "Could not find sound `%s`".
    Resource::Sound* FindSound(const char* name);
    // The same without a warning, for callers that handle the absence themselves.
    Resource::Sound* FindSoundQuietly(const char* name) const;
    // The first descriptor whose Name is that name; null when none.
    const SoundDescriptor* FindSoundDescriptor(const char* name) const;
    const std::vector<SoundDescriptor>& GetDescriptors() const { return descriptors_; }

    // --- named sounds --------------------------------------------------------------------------------
    // Plays in "sounds"; a volume below 0 takes the sound's DefaultVolume, a Unique sound's last
    // instance is stopped first.
    void PlaySound(const char* name, float volume, bool looped);
    void PauseSound(const char* name, bool paused);
    void StopSound(const char* name);
    // Every instance takes the volume; below 0 the sound's DefaultVolume. Whether the name is known.
    bool SetSoundVolume(const char* name, float volume) override;
    // Seconds into the last instance; 0 without one; -1 for an unknown name.
    float GetSoundPosition(const char* name);
    // Moves the last instance; the position lands on a whole stereo frame (Instance::Seek), so it may
    // read back less than two samples (about 45 microseconds) earlier than asked.
    void SeekSound(const char* name, float seconds);
    // The last instance exists, plays and is not paused.
    bool IsSoundPlaying(const char* name) override;
    // A copy of the sound's tags; an unknown name is a fatal error ("No sound named `%s`").
    std::vector<Symbol> GetSoundTags(const char* name) const;
    // The "sounds.xml" Duration; 0 for a name it does not describe.
    double GetSoundLength(const char* name) const;
    // The names of the sounds with that tag (ASCII letters compared without case), in file order.
    std::vector<Symbol> GetSoundsByTag(const char* tag) const;
    // Plays a sound chosen at random among those with the tag and returns its name; the empty name,
    // and nothing played, when none has it.
    Symbol PlayRandomSound(const char* tag, float volume, bool looped);
    // Stops the group "sounds", and "music" too when asked. The music stays recorded.
    void StopAllSounds(bool alsoMusic);

    // --- music -----------------------------------------------------------------------------------------
    // Starts the track at once when none plays; otherwise queues it behind a fade-out of the current
    // one (the current track again calls a switch off and fades back in).
    void PlayMusic(const char* name);
    // Runs the cross-fade at cvMusicFadeSpeed per second; once per frame.
    void UpdateMusic(double timeStep);
    void PauseMusic(bool paused);
    // Stops the current track and forgets the current and queued ones; the fade level stays.
    void StopMusic();
    Resource::Sound* GetCurrentMusic() const;
    Resource::Sound* GetQueuedMusic() const;
    // The names saved games record; empty for none.
    Symbol GetCurrentMusicName() const;
    Symbol GetQueuedMusicName() const;
    // A saved game's music, by name: a name the table lacks warns and leaves no music; an empty one
    // leaves the field as it is. Nothing starts playing here (the saved instances do that).
    void RestoreCurrentMusic(const char* name);
    void RestoreQueuedMusic(const char* name);
    float GetMusicFade() const { return musicFade_; }
    void SetMusicFade(float fade) { musicFade_ = fade; }

    // --- group volumes (profile settings) -----------------------------------------------------------
    float GetMusicVolume() const { return musicVolume_; }
    float GetGlobalSoundVolume() const { return globalSoundVolume_; }
    void SetMusicVolume(float volume);
    void SetGlobalSoundVolume(float volume);

    // What draws the loading screen while the table is read; the renderer's by default. Tests count.
    void SetLoadingScreenHook(std::function<void()> hook) { loadingScreen_ = std::move(hook); }

private:
    Resource::Sound* SoundOf(const ResourceRef& ref) const;
    // Starts the music track in "music", looped, at that volume.
    void StartMusic(Resource::Sound& sound, float volume);
    void ApplyMusicVolume();

    std::vector<SoundDescriptor> descriptors_; // "sounds.xml" in file order
    // One entry per described name, compared as text.
    std::map<std::string, ResourceRef, std::less<>> sounds_;
    ResourceRef currentMusic_;
    ResourceRef queuedMusic_;
    float musicFade_ = 1.0f;
    float musicVolume_ = 0.5f;
    float globalSoundVolume_ = 0.5f;
    std::function<void()> loadingScreen_;
};

} // namespace QOR
