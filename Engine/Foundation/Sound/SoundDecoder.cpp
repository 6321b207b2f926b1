/*
 * Holds the decoders' shared helpers and the factory. ReadSamples calls a subclass's Read until
 * the request is met or Read returns 0. DetectFormat picks a format from the stream's first four
 * bytes, and CreateDecoder returns a new decoder the caller owns.
 */
#include "Foundation/Sound/SoundDecoder.h"

#include "Foundation/Sound/OggDecoder.h"
#include "Foundation/Sound/WAVDecoder.h"

#include <SDL.h>

#include <cstring>

namespace QOR::SoundSystem {

uint32_t SoundDecoder::ReadSamples(int16_t* buffer, uint32_t count)
{
    while (count > 0) {
        uint32_t delivered = Read(buffer, count);
        if (delivered == 0)
            break;
        buffer += delivered;
        count -= delivered;
    }
    return count;
}

uint32_t SoundDecoder::SpreadMono(int16_t* buffer, uint32_t count)
{
    // From the end back, so that no value is overwritten before it has been moved.
    for (uint32_t i = count; i-- > 0;) {
        // Example, count 3 holding a, b, c: i=2 writes slots 5 and 4, then 3 and 2, then 1 and 0,
        // giving a a b b c c.
        int16_t value = buffer[i];
        buffer[2 * i + 1] = value;
        buffer[2 * i] = value;
    }
    return count * 2;
}

namespace {

bool StartsWith(SDL_RWops* stream, const char (&magic)[5])
{
    char head[4];
    // False when the seek fails or fewer than four bytes arrive.
    if (SDL_RWseek(stream, 0, RW_SEEK_SET) < 0 || SDL_RWread(stream, head, 1, 4) != 4)
        return false;
    return std::memcmp(head, magic, 4) == 0;
}

} // namespace

uint32_t DetectFormat(SDL_RWops* stream)
{
    if (stream == nullptr)
        return kFormatNone;
    if (StartsWith(stream, "OggS"))
        return kFormatOgg;
    if (StartsWith(stream, "RIFF"))
        return kFormatWav;
    return kFormatNone;
}

SoundDecoder* CreateDecoder(uint32_t format)
{
    switch (format) {
    case kFormatOgg:
        return new OggDecoder();
    case kFormatWav:
        return new WAVDecoder();
    default:
        return nullptr;
    }
}

} // namespace QOR::SoundSystem
