#pragma once

// Sound files made by the tests themselves: RIFF WAVE bytes assembled chunk by chunk, and Ogg
// Vorbis encoded with libvorbisenc.

#include <SDL.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace QOR::SoundTest {

using Bytes = std::vector<uint8_t>;

inline void PutLittle(Bytes& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

inline void PutChunk(Bytes& out, const char* id, const Bytes& body, bool pad = true)
{
    out.insert(out.end(), id, id + 4);
    PutLittle(out, static_cast<uint32_t>(body.size()), 4);
    out.insert(out.end(), body.begin(), body.end());
    if (pad && body.size() % 2 != 0)
        out.push_back(0);
}

inline Bytes FormatChunkBody(uint16_t channels, uint16_t bits = 16, uint32_t rate = 22050, size_t size = 16)
{
    Bytes body;
    PutLittle(body, 1, 2); // PCM
    PutLittle(body, channels, 2);
    PutLittle(body, rate, 4);
    PutLittle(body, rate * channels * bits / 8, 4);
    PutLittle(body, channels * bits / 8, 2);
    PutLittle(body, bits, 2);
    body.resize(size, 0);
    return body;
}

inline Bytes SampleBytes(const std::vector<int16_t>& values)
{
    Bytes body;
    for (int16_t value : values)
        PutLittle(body, static_cast<uint16_t>(value), 2);
    return body;
}

// "RIFF", size, "WAVE", then the chunks as given.
inline Bytes RiffFile(const Bytes& chunks)
{
    Bytes out = {'R', 'I', 'F', 'F'};
    PutLittle(out, static_cast<uint32_t>(chunks.size() + 4), 4);
    out.insert(out.end(), {'W', 'A', 'V', 'E'});
    out.insert(out.end(), chunks.begin(), chunks.end());
    return out;
}

// A plain 16-bit PCM file: "fmt " then "data".
inline Bytes MakeWav(uint16_t channels, const std::vector<int16_t>& values)
{
    Bytes chunks;
    PutChunk(chunks, "fmt ", FormatChunkBody(channels));
    PutChunk(chunks, "data", SampleBytes(values));
    return RiffFile(chunks);
}

// Interleaved stereo frames whose every sample is its own frame index plus a channel mark, so a
// test can tell exactly which frame and channel it holds.
inline std::vector<int16_t> CountingStereo(uint32_t frames)
{
    std::vector<int16_t> values;
    values.reserve(frames * 2);
    for (uint32_t i = 0; i < frames; ++i) {
        values.push_back(static_cast<int16_t>(i % 16384));
        values.push_back(static_cast<int16_t>(-int(i % 16384) - 1));
    }
    return values;
}

inline std::vector<int16_t> Constant(uint32_t samples, int16_t value)
{
    return std::vector<int16_t>(samples, value);
}

// A read-only SDL stream over bytes the caller keeps alive.
inline SDL_RWops* StreamOf(const Bytes& bytes)
{
    return SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
}

// Encodes frames of interleaved float samples (-1..1) as an Ogg Vorbis file.
inline Bytes EncodeOgg(int channels, long rate, const std::vector<float>& interleaved, float quality = 0.4f,
    int serial = 4242)
{
    Bytes out;
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, channels, rate, quality) != 0)
        std::abort();
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, serial);

    ogg_page page;
    auto putPage = [&out](const ogg_page& p) {
        out.insert(out.end(), p.header, p.header + p.header_len);
        out.insert(out.end(), p.body, p.body + p.body_len);
    };
    ogg_packet header, commentHeader, codeHeader;
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentHeader, &codeHeader);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentHeader);
    ogg_stream_packetin(&stream, &codeHeader);
    while (ogg_stream_flush(&stream, &page) != 0)
        putPage(page);

    auto drain = [&]() {
        ogg_packet packet;
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0)
                    putPage(page);
            }
        }
    };
    const size_t frames = interleaved.size() / channels;
    for (size_t start = 0; start < frames; start += 1024) {
        int count = static_cast<int>(std::min<size_t>(1024, frames - start));
        float** buffer = vorbis_analysis_buffer(&dsp, count);
        for (int i = 0; i < count; ++i)
            for (int c = 0; c < channels; ++c)
                buffer[c][i] = interleaved[(start + i) * channels + c];
        vorbis_analysis_wrote(&dsp, count);
        drain();
    }
    vorbis_analysis_wrote(&dsp, 0);
    drain();
    while (ogg_stream_flush(&stream, &page) != 0)
        putPage(page);

    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

// A tone on the left channel (and the right too for mono), silence on the right of stereo.
inline std::vector<float> Tone(int channels, size_t frames, double hertz = 440.0, long rate = 22050)
{
    std::vector<float> values(frames * channels, 0.0f);
    for (size_t i = 0; i < frames; ++i)
        values[i * channels] = static_cast<float>(0.5 * std::sin(2.0 * M_PI * hertz * double(i) / double(rate)));
    return values;
}

// Noise over a tone on every channel: it compresses badly, so the file has many pages.
inline std::vector<float> Noisy(int channels, size_t frames)
{
    std::vector<float> values(frames * channels);
    uint32_t state = 12345;
    for (size_t i = 0; i < values.size(); ++i) {
        state = state * 1664525u + 1013904223u;
        float noise = float(state >> 8) / float(1u << 24) - 0.5f;
        values[i] = 0.3f * noise + 0.3f * float(std::sin(double(i / channels) * 0.05));
    }
    return values;
}

// Writes the bytes to a file in a folder of its own under the per-program work folder.
inline std::string WriteTestFile(const std::string& name, const Bytes& bytes)
{
    const char* root = std::getenv("QOR_TEST_TMP");
    std::filesystem::path folder = std::filesystem::path(root != nullptr ? root : "/tmp") / "sound-files";
    std::filesystem::create_directories(folder);
    std::filesystem::path path = folder / name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path.string();
}

} // namespace QOR::SoundTest
