#pragma once

#include "Foundation/Sound/SoundDecoder.h"

#include <cstdint>

namespace QOR::SoundSystem {

// RIFF WAVE with 16-bit PCM samples, mono or stereo, read straight from the stream.
class WAVDecoder final : public SoundDecoder {
public:
    ~WAVDecoder() override;

    bool Open(SDL_RWops* stream) override;
    void Seek(uint32_t position) override;
    void Close() override;
    uint32_t Read(int16_t* buffer, uint32_t count) override;

private:
    SDL_RWops* m_stream = nullptr;
    int64_t m_dataOffset = 0; // stream position of the first sample
    int64_t m_dataEnd = 0;    // stream position just after the last whole frame
    uint16_t m_channels = 0;
};

} // namespace QOR::SoundSystem
