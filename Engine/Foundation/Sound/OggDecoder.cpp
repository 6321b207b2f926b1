#include "Foundation/Sound/OggDecoder.h"

#include "Foundation/Report/Report.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <limits>

namespace QOR::SoundSystem {

namespace {

size_t ReadStream(void* buffer, size_t size, size_t count, void* source)
{
    return SDL_RWread(static_cast<SDL_RWops*>(source), buffer, size, count);
}

int SeekStream(void* source, ogg_int64_t offset, int origin)
{
    int whence = origin == SEEK_CUR ? RW_SEEK_CUR : origin == SEEK_END ? RW_SEEK_END : RW_SEEK_SET;
    return SDL_RWseek(static_cast<SDL_RWops*>(source), offset, whence) < 0 ? -1 : 0;
}

long TellStream(void* source)
{
    return static_cast<long>(SDL_RWseek(static_cast<SDL_RWops*>(source), 0, RW_SEEK_CUR));
}

// vorbisfile closes its source when it clears; the stream belongs to the decoder, which closes it
// itself after clearing, so here it is only rewound.
int RewindStream(void* source)
{
    SDL_RWseek(static_cast<SDL_RWops*>(source), 0, RW_SEEK_SET);
    return 0;
}

const ov_callbacks kStreamCallbacks = {ReadStream, SeekStream, RewindStream, TellStream};

} // namespace

OggDecoder::OggDecoder()
{
    std::memset(&m_file, 0, sizeof m_file);
}

OggDecoder::~OggDecoder()
{
    Close();
}

bool OggDecoder::Open(SDL_RWops* stream)
{
    Close();
    m_stream = stream;
    m_sampleCount = 0;
    m_channels = 0;
    std::memset(&m_file, 0, sizeof m_file);
    if (stream == nullptr)
        return false;
    int result = ov_open_callbacks(stream, &m_file, nullptr, 0, kStreamCallbacks);
    switch (result) {
    case 0:
        break;
    case OV_EREAD:
        ReportError("OGG Decoding - A read from media returned an error.");
        return false;
    case OV_ENOTVORBIS:
        ReportError("OGG Decoding - Bitstream does not contain any Vorbis data.");
        return false;
    case OV_EVERSION:
        ReportError("OGG Decoding - Vorbis version mismatch.");
        return false;
    case OV_EBADHEADER:
        ReportError("OGG Decoding - Invalid Vorbis bitstream header.");
        return false;
    case OV_EFAULT:
        ReportError("OGG Decoding - Internal logic fault; indicates a bug or heap/stack corruption.");
        return false;
    default:
        return false;
    }
    m_fileOpen = true;

    vorbis_info* info = ov_info(&m_file, -1);
    int channels = info != nullptr ? info->channels : 0;
    if (channels != 1 && channels != 2) {
        ReportWarning("Ogg sounds with %i channels are not supported", channels);
        return false;
    }
    m_channels = channels;
    // The frame total comes from the last page's granule position: a damaged file can claim any
    // length, so nothing is ever allocated from it unchecked.
    ogg_int64_t frames = ov_pcm_total(&m_file, -1);
    constexpr ogg_int64_t kMaxFrames = std::numeric_limits<uint32_t>::max() / 2;
    if (frames < 0)
        frames = 0;
    if (frames > kMaxFrames)
        frames = kMaxFrames;
    m_sampleCount = static_cast<uint32_t>(frames * 2);
    return true;
}

void OggDecoder::Seek(uint32_t position)
{
    if (!m_fileOpen || m_channels == 0)
        return;
    ogg_int64_t frame = position / 2;
    // Streaming reads straight on from where the last read stopped; only a jump costs a seek.
    if (ov_pcm_tell(&m_file) != frame)
        ov_pcm_seek(&m_file, frame);
}

void OggDecoder::Close()
{
    if (m_stream == nullptr)
        return;
    if (m_fileOpen)
        ov_clear(&m_file);
    m_fileOpen = false;
    SDL_RWclose(m_stream);
    m_stream = nullptr;
}

uint32_t OggDecoder::Read(int16_t* buffer, uint32_t count)
{
    if (!m_fileOpen || m_channels == 0)
        return 0;
    // vorbisfile delivers whole frames only: a stereo read asks for an even count.
    uint32_t wanted = m_channels == 1 ? count / 2 : count & ~1u;
    char* out = reinterpret_cast<char*>(buffer);
    size_t filled = 0;
    const size_t bytes = static_cast<size_t>(wanted) * 2;
    while (filled < bytes) {
        size_t chunk = bytes - filled;
        if (chunk > static_cast<size_t>(std::numeric_limits<int>::max()))
            chunk = static_cast<size_t>(std::numeric_limits<int>::max()) & ~size_t(3);
        int section = 0;
        long got = ov_read(&m_file, out + filled, static_cast<int>(chunk), 0, 2, 1, &section);
        if (got == 0)
            break;
        if (got == OV_HOLE)
            continue; // a gap in the pages: the decoder resynchronises and the sound goes on
        if (got < 0) {
            if (got == OV_EBADLINK)
                ReportError("[OGG] An invalid stream section was supplied to libvorbisfile, or the requested link is "
                            "corrupt.");
            else if (got == OV_EINVAL)
                ReportError("[OGG] The file headers couldn't be read or are corrupt, or that the initial open call "
                            "for vf failed.");
            break;
        }
        filled += static_cast<size_t>(got);
    }
    uint32_t delivered = static_cast<uint32_t>(filled / 2);
    return m_channels == 2 ? delivered : SpreadMono(buffer, delivered);
}

} // namespace QOR::SoundSystem
