#pragma once

// The one walk both sound decoder targets make over an input: open it from memory, read it in
// blocks as the mixer would, seek where the input says and read again, then close.

#include "Foundation/Sound/SoundDecoder.h"

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace QOR::Fuzz {

inline void DecodeSound(uint32_t format, const uint8_t* data, size_t size)
{
    // SDL makes no stream of zero bytes.
    if (size <= 4)
        return;
    // The last four bytes say where to seek; the rest is the file.
    uint32_t seek = 0;
    for (int i = 0; i < 4; ++i)
        seek |= uint32_t(data[size - 4 + size_t(i)]) << (8 * i);
    std::unique_ptr<SoundSystem::SoundDecoder> decoder(SoundSystem::CreateDecoder(format));
    SDL_RWops* stream = SDL_RWFromConstMem(data, int(size - 4));
    if (decoder == nullptr || stream == nullptr)
        std::abort();
    if (!decoder->Open(stream)) {
        if (decoder->SampleCount() != 0)
            std::abort();
        decoder->Close();
        return;
    }
    // Enough to cross a few blocks of any stream, not so much that one input takes long.
    constexpr uint32_t kBlock = 4096;
    constexpr uint32_t kMaxBlocks = 64;
    static int16_t buffer[kBlock];
    for (uint32_t block = 0; block < kMaxBlocks; ++block) {
        const uint32_t read = decoder->Read(buffer, kBlock);
        if (read > kBlock)
            std::abort();
        if (read == 0)
            break;
    }
    const uint32_t count = decoder->SampleCount();
    decoder->Seek(count != 0 ? seek % (count + 1) : seek);
    decoder->ReadSamples(buffer, kBlock);
    decoder->Seek(seek);
    decoder->ReadSamples(buffer, kBlock);
    decoder->Close();
    decoder->Close();
}

} // namespace QOR::Fuzz
