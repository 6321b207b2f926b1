#include "Foundation/Sound/WAVDecoder.h"

#include "Foundation/Report/Report.h"

#include <SDL.h>

#include <cstring>

namespace QOR::SoundSystem {

namespace {

constexpr int64_t kFirstChunkOffset = 12; // after "RIFF", the RIFF size and "WAVE"
constexpr uint32_t kFormatFieldBytes = 16;

bool ReadChunkHeader(SDL_RWops* stream, char (&id)[4], uint32_t& size)
{
    uint8_t header[8];
    if (SDL_RWread(stream, header, 1, sizeof header) != sizeof header)
        return false;
    std::memcpy(id, header, 4);
    size = uint32_t(header[4]) | uint32_t(header[5]) << 8 | uint32_t(header[6]) << 16 | uint32_t(header[7]) << 24;
    return true;
}

uint16_t Little16(const uint8_t* bytes)
{
    return uint16_t(bytes[0] | bytes[1] << 8);
}

} // namespace

WAVDecoder::~WAVDecoder()
{
    Close();
}

bool WAVDecoder::Open(SDL_RWops* stream)
{
    Close();
    m_stream = stream;
    m_sampleCount = 0;
    m_channels = 0;
    m_dataOffset = m_dataEnd = 0;
    if (stream == nullptr || SDL_RWseek(stream, kFirstChunkOffset, RW_SEEK_SET) < 0)
        return false;

    // Walk the chunks up to "data". Every chunk is padded to an even size, and a chunk may come
    // before "fmt " or between it and "data" ("LIST", "fact", ...); a file without "data" ends
    // the walk at the end of the stream and plays nothing.
    bool haveFormat = false;
    uint16_t bitsPerSample = 0;
    char id[4];
    uint32_t size = 0;
    for (;;) {
        if (!ReadChunkHeader(stream, id, size))
            return false;
        if (std::memcmp(id, "data", 4) == 0)
            break;
        uint32_t consumed = 0;
        if (std::memcmp(id, "fmt ", 4) == 0 && size >= kFormatFieldBytes) {
            uint8_t fields[kFormatFieldBytes];
            if (SDL_RWread(stream, fields, 1, sizeof fields) != sizeof fields)
                return false;
            // audio format (2), channels (2), sample rate (4), byte rate (4), block align (2), bits (2)
            m_channels = Little16(fields + 2);
            bitsPerSample = Little16(fields + 14);
            haveFormat = true;
            consumed = kFormatFieldBytes;
        }
        int64_t skip = int64_t(size) - consumed + (size & 1);
        if (SDL_RWseek(stream, skip, RW_SEEK_CUR) < 0)
            return false;
    }

    if (!haveFormat || (m_channels != 1 && m_channels != 2) || bitsPerSample != 16) {
        ReportWarning("WAV sound format not supported (%u channels, %u bits per sample)", unsigned(m_channels),
            unsigned(bitsPerSample));
        m_channels = 0;
        return false;
    }

    m_dataOffset = SDL_RWtell(stream);
    // The size field is not trusted beyond the bytes the stream really holds.
    int64_t dataBytes = size;
    int64_t streamSize = SDL_RWsize(stream);
    if (streamSize >= 0 && m_dataOffset + dataBytes > streamSize)
        dataBytes = streamSize > m_dataOffset ? streamSize - m_dataOffset : 0;
    int64_t frameBytes = 2 * int64_t(m_channels);
    int64_t frames = dataBytes / frameBytes;
    m_dataEnd = m_dataOffset + frames * frameBytes;
    m_sampleCount = static_cast<uint32_t>(frames * 2);
    return true;
}

void WAVDecoder::Seek(uint32_t position)
{
    if (m_stream == nullptr || m_channels == 0 || position >= m_sampleCount)
        return;
    // Whole frames only, so left and right never swap.
    int64_t frame = position / 2;
    SDL_RWseek(m_stream, m_dataOffset + frame * 2 * m_channels, RW_SEEK_SET);
}

void WAVDecoder::Close()
{
    if (m_stream == nullptr)
        return;
    SDL_RWclose(m_stream);
    m_stream = nullptr;
}

uint32_t WAVDecoder::Read(int16_t* buffer, uint32_t count)
{
    if (m_stream == nullptr || m_channels == 0)
        return 0;
    int64_t position = SDL_RWtell(m_stream);
    if (position < m_dataOffset || position >= m_dataEnd)
        return 0;
    // Whole frames of what is left of the data chunk: the chunks after it are not sound.
    int64_t frameBytes = 2 * int64_t(m_channels);
    int64_t framesLeft = (m_dataEnd - position) / frameBytes;
    int64_t frames = count / 2;
    if (frames > framesLeft)
        frames = framesLeft;
    size_t wanted = static_cast<size_t>(frames * m_channels); // 16-bit values
    size_t done = 0;
    while (done < wanted) {
        size_t got = SDL_RWread(m_stream, buffer + done, 2, wanted - done);
        if (got == 0)
            break;
        done += got;
    }
    for (size_t i = 0; i < done; ++i)
        buffer[i] = static_cast<int16_t>(SDL_SwapLE16(static_cast<uint16_t>(buffer[i])));
    uint32_t delivered = static_cast<uint32_t>(done); // at most count
    return m_channels == 2 ? delivered : SpreadMono(buffer, delivered);
}

} // namespace QOR::SoundSystem
