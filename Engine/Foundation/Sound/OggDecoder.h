#pragma once

#include "Foundation/Sound/SoundDecoder.h"

#include <vorbis/vorbisfile.h>

namespace QOR::SoundSystem {

// Ogg Vorbis through vorbisfile, reading the SDL stream through callbacks.
class OggDecoder final : public SoundDecoder {
public:
    OggDecoder();
    ~OggDecoder() override;

    bool Open(SDL_RWops* stream) override;
    void Seek(uint32_t position) override;
    void Close() override;
    uint32_t Read(int16_t* buffer, uint32_t count) override;

private:
    OggVorbis_File m_file;
    SDL_RWops* m_stream = nullptr;
    bool m_fileOpen = false; // m_file holds vorbisfile state that ov_clear must release
    int m_channels = 0;
};

} // namespace QOR::SoundSystem
