#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Sounds of the demo game, made by synthesis and written as RIFF WAVE or Ogg Vorbis. The engine
// plays every file at the device rate and never resamples, so everything is made at 22050 Hz.
namespace QorDemo {

constexpr int kSoundRate = 22050;

struct SoundClip {
    int channels = 2;
    std::vector<float> samples; // interleaved, -1 to 1
    size_t Frames() const { return channels > 0 ? samples.size() / size_t(channels) : 0; }
    double Seconds() const { return double(Frames()) / kSoundRate; }
};

// 16-bit PCM WAVE.
bool WriteWav(const std::string& path, const SoundClip& clip, std::string& error);
// Ogg Vorbis at a quality from -0.1 to 1 (variable bit rate).
bool WriteOggVorbis(const std::string& path, const SoundClip& clip, float quality, std::string& error);

// The demo's sounds, by name as "sounds.xml" knows them.
SoundClip MakeClick();          // a short wooden tick for buttons
SoundClip MakePickup();         // a rising three-note chime
SoundClip MakeFound();          // a bright bell for a found object
SoundClip MakeDoorCreak();      // a slow creak with a thud
SoundClip MakeHint();           // a shimmer
SoundClip MakeSparkle();        // a tiny high glint
SoundClip MakeAchievement();    // a fanfare of four notes
SoundClip MakeMusic(int piece); // 0 menu, 1 garden, 2 library: loops of whole bars

} // namespace QorDemo
