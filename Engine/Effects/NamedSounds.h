#pragma once

namespace QOR {

// The game's sounds by the names "sounds.xml" gives them, as the engine's timed parts use them: the
// SoundFade effect sets a sound's volume, the SoundEnd wait of sequences asks whether it still
// plays. The Game's table of named sounds provides this; a fake stands in for it in tests.
class NamedSounds {
public:
    virtual ~NamedSounds() = default;

    // Every instance of the sound takes the volume; below 0 means the sound's default volume.
    // Whether the name is known (an unknown one has already been warned about).
    virtual bool SetSoundVolume(const char* name, float volume) = 0;
    // The sound's last instance exists, plays and is not paused. False for an unknown name (warned).
    virtual bool IsSoundPlaying(const char* name) = 0;
};

// The running game's named sounds (or a test's stand-in in its place); null without a game. The Game
// module installs the lookup.
NamedSounds* CurrentNamedSounds();
using NamedSoundsLookup = NamedSounds* (*)();
void SetNamedSoundsLookup(NamedSoundsLookup lookup);

} // namespace QOR
