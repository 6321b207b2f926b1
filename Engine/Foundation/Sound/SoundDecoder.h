#pragma once

#include <cstdint>

struct SDL_RWops;

namespace QOR::SoundSystem {

// Stream formats, the characters packed with the last one in the lowest byte; 0 is none.
constexpr uint32_t kFormatNone = 0;
constexpr uint32_t kFormatOgg = 0x4F4747; // 'OGG'
constexpr uint32_t kFormatWav = 0x574156; // 'WAV'

// Reads one sound file as interleaved signed 16-bit stereo samples (two per frame); mono files
// come out doubled into both channels. Nothing is resampled: the device plays every file at its
// own rate. One decoder serves one sound, always under the sound system's lock once the sound is
// shared with the mixer.
class SoundDecoder {
public:
    virtual ~SoundDecoder() = default;

    // Takes the stream over: Close closes it, also when opening fails. False when the stream holds
    // nothing this decoder can play (the sample count is then 0).
    virtual bool Open(SDL_RWops* stream) = 0;
    // The next Read starts at this interleaved sample position.
    virtual void Seek(uint32_t position) = 0;
    // Releases the decoding state and the stream; a second Close does nothing.
    virtual void Close() = 0;
    // Delivers up to count samples; fewer only at the end of the data, 0 at the end.
    virtual uint32_t Read(int16_t* buffer, uint32_t count) = 0;

    // Reads until count samples are delivered or the data ends; returns how many are still missing.
    uint32_t ReadSamples(int16_t* buffer, uint32_t count);

    // Interleaved stereo samples in the whole sound, two per frame.
    uint32_t SampleCount() const { return m_sampleCount; }

protected:
    // Turns count mono values at the start of buffer into count left/right pairs in place; returns
    // the stereo samples, 2 x count. The buffer holds room for the pairs.
    static uint32_t SpreadMono(int16_t* buffer, uint32_t count);

    uint32_t m_sampleCount = 0;
};

// The format of a stream by its first four bytes ("OggS" or "RIFF"). Moves the stream: the caller
// rewinds it afterwards.
uint32_t DetectFormat(SDL_RWops* stream);
// A decoder for the format, with no stream yet; null for an unknown format.
SoundDecoder* CreateDecoder(uint32_t format);

} // namespace QOR::SoundSystem
