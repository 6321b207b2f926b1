#include "Sounds.h"

#include "AssetFiles.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace QorDemo {

namespace {
constexpr double kPi = 3.14159265358979323846;

void Put16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}
int16_t ToPcm(float v)
{
    return int16_t(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f));
}

// A deterministic noise source, so that every build makes the same files.
struct Noise {
    uint32_t state;
    explicit Noise(uint32_t seed) : state(seed * 747796405u + 2891336453u) {}
    float Next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return float(state & 0xFFFFFF) / float(0x7FFFFF) - 1.0f;
    }
};

SoundClip Silence(double seconds, int channels = 2)
{
    SoundClip clip;
    clip.channels = channels;
    clip.samples.assign(size_t(seconds * kSoundRate) * size_t(channels), 0.0f);
    return clip;
}

// Adds a note: a few harmonics under an attack and exponential decay, placed in the stereo field.
void AddNote(SoundClip& clip, double start, double length, double frequency, float volume, float pan = 0.0f,
    float brightness = 0.4f, double attack = 0.005)
{
    const size_t first = size_t(start * kSoundRate);
    const size_t count = size_t(length * kSoundRate);
    const float left = volume * std::sqrt(0.5f * (1.0f - pan));
    const float right = volume * std::sqrt(0.5f * (1.0f + pan));
    for (size_t i = 0; i < count && first + i < clip.Frames(); ++i) {
        const double t = double(i) / kSoundRate;
        const double envelope = std::min(1.0, t / attack) * std::exp(-4.0 * t / length) * std::min(1.0, (length - t) / 0.01);
        double v = std::sin(2 * kPi * frequency * t) + brightness * std::sin(4 * kPi * frequency * t)
            + brightness * brightness * std::sin(6 * kPi * frequency * t);
        v *= envelope / (1.0 + brightness + brightness * brightness);
        float* frame = &clip.samples[(first + i) * size_t(clip.channels)];
        frame[0] += float(v) * left;
        if (clip.channels > 1)
            frame[1] += float(v) * right;
    }
}

double Midi(int note)
{
    return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}

void Normalize(SoundClip& clip, float peak)
{
    float highest = 0.0f;
    for (float s : clip.samples)
        highest = std::max(highest, std::fabs(s));
    if (highest > 0.0f)
        for (float& s : clip.samples)
            s *= peak / highest;
}
} // namespace

bool WriteWav(const std::string& path, const SoundClip& clip, std::string& error)
{
    const uint32_t dataBytes = uint32_t(clip.samples.size() * 2);
    std::vector<uint8_t> out;
    out.reserve(44 + dataBytes);
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    Put32(out, 36 + dataBytes);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put32(out, 16);
    Put16(out, 1); // PCM
    Put16(out, uint32_t(clip.channels));
    Put32(out, kSoundRate);
    Put32(out, uint32_t(kSoundRate * clip.channels * 2));
    Put16(out, uint32_t(clip.channels * 2));
    Put16(out, 16);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    Put32(out, dataBytes);
    for (float s : clip.samples)
        Put16(out, uint16_t(ToPcm(s)));
    return WriteBytes(path, out.data(), out.size(), error);
}

bool WriteOggVorbis(const std::string& path, const SoundClip& clip, float quality, std::string& error)
{
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, clip.channels, kSoundRate, quality) != 0) {
        vorbis_info_clear(&info);
        error = "the Vorbis encoder refuses the format of " + path;
        return false;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_comment_add_tag(&comment, "ENCODER", "QOR demo asset generator");
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 0x51 << 24 | 0x4F52);

    std::vector<uint8_t> out;
    auto appendPage = [&out](const ogg_page& page) {
        out.insert(out.end(), page.header, page.header + page.header_len);
        out.insert(out.end(), page.body, page.body + page.body_len);
    };
    ogg_packet header, commentPacket, codebook;
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentPacket, &codebook);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentPacket);
    ogg_stream_packetin(&stream, &codebook);
    ogg_page page;
    while (ogg_stream_flush(&stream, &page) != 0)
        appendPage(page);

    const size_t frames = clip.Frames();
    const size_t chunk = 1024;
    size_t done = 0;
    bool ended = false;
    while (!ended) {
        const size_t n = std::min(chunk, frames - done);
        if (n == 0) {
            vorbis_analysis_wrote(&dsp, 0);
        } else {
            float** buffer = vorbis_analysis_buffer(&dsp, int(n));
            for (size_t i = 0; i < n; ++i)
                for (int c = 0; c < clip.channels; ++c)
                    buffer[c][i] = clip.samples[(done + i) * size_t(clip.channels) + size_t(c)];
            vorbis_analysis_wrote(&dsp, int(n));
            done += n;
        }
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0) {
                    appendPage(page);
                    if (ogg_page_eos(&page))
                        ended = true;
                }
            }
        }
    }
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return WriteBytes(path, out.data(), out.size(), error);
}

SoundClip MakeClick()
{
    SoundClip clip = Silence(0.08, 1);
    Noise noise(1);
    float low = 0.0f;
    for (size_t i = 0; i < clip.Frames(); ++i) {
        const float t = float(i) / kSoundRate;
        low += 0.35f * (noise.Next() - low);
        clip.samples[i] = (low * 0.8f + 0.5f * float(std::sin(2 * kPi * 1800.0 * t))) * std::exp(-t * 70.0f);
    }
    Normalize(clip, 0.7f);
    return clip;
}

SoundClip MakePickup()
{
    SoundClip clip = Silence(0.6);
    AddNote(clip, 0.00, 0.25, Midi(72), 0.5f, -0.3f);
    AddNote(clip, 0.08, 0.25, Midi(76), 0.5f, 0.0f);
    AddNote(clip, 0.16, 0.44, Midi(79), 0.5f, 0.3f);
    Normalize(clip, 0.7f);
    return clip;
}

SoundClip MakeFound()
{
    SoundClip clip = Silence(0.9);
    AddNote(clip, 0.0, 0.9, Midi(84), 0.6f, 0.0f, 0.2f);
    AddNote(clip, 0.0, 0.9, Midi(91), 0.3f, 0.2f, 0.1f);
    AddNote(clip, 0.05, 0.8, Midi(96), 0.2f, -0.2f, 0.1f);
    Normalize(clip, 0.7f);
    return clip;
}

SoundClip MakeDoorCreak()
{
    SoundClip clip = Silence(1.2, 1);
    Noise noise(7);
    double phase = 0.0;
    for (size_t i = 0; i < clip.Frames(); ++i) {
        const double t = double(i) / kSoundRate;
        // A stick-slip creak: a low tone whose pitch wanders, pulsed by a slow rattle.
        const double frequency = 180.0 + 60.0 * std::sin(2 * kPi * 0.7 * t) + 25.0 * std::sin(2 * kPi * 3.1 * t);
        phase += 2 * kPi * frequency / kSoundRate;
        const double pulse = 0.5 + 0.5 * std::sin(2 * kPi * 23.0 * t);
        double v = (std::sin(phase) + 0.5 * std::sin(3 * phase)) * pulse * (t < 0.9 ? std::min(1.0, t / 0.1) : 0.0);
        // The thud at the end.
        if (t >= 0.9)
            v += 0.8 * std::sin(2 * kPi * 70.0 * (t - 0.9)) * std::exp(-(t - 0.9) * 18.0) + 0.15 * noise.Next() * std::exp(-(t - 0.9) * 30.0);
        clip.samples[i] = float(v);
    }
    Normalize(clip, 0.6f);
    return clip;
}

SoundClip MakeHint()
{
    SoundClip clip = Silence(1.0);
    const int notes[] = {79, 83, 86, 91, 95};
    for (int i = 0; i < 5; ++i)
        AddNote(clip, 0.07 * i, 0.6, Midi(notes[i]), 0.35f, -0.6f + 0.3f * float(i), 0.15f);
    Normalize(clip, 0.6f);
    return clip;
}

SoundClip MakeSparkle()
{
    SoundClip clip = Silence(0.35);
    AddNote(clip, 0.00, 0.2, Midi(100), 0.4f, 0.4f, 0.1f);
    AddNote(clip, 0.06, 0.28, Midi(103), 0.3f, -0.4f, 0.1f);
    Normalize(clip, 0.5f);
    return clip;
}

SoundClip MakeAchievement()
{
    SoundClip clip = Silence(1.6);
    const int notes[] = {72, 76, 79, 84};
    for (int i = 0; i < 4; ++i)
        AddNote(clip, 0.14 * i, i == 3 ? 1.1 : 0.3, Midi(notes[i]), 0.5f, 0.0f, 0.5f, 0.01);
    AddNote(clip, 0.42, 1.1, Midi(60), 0.35f, 0.0f, 0.3f, 0.02);
    Normalize(clip, 0.7f);
    return clip;
}

SoundClip MakeMusic(int piece)
{
    // Four bars of four beats; the last note dies before the loop point.
    static const int progressions[3][4][3] = {
        {{57, 60, 64}, {53, 57, 60}, {55, 59, 62}, {52, 55, 59}}, // menu: A minor, F, G, E minor
        {{60, 64, 67}, {57, 60, 64}, {53, 57, 60}, {55, 59, 62}}, // garden: C, A minor, F, G
        {{50, 53, 57}, {55, 58, 62}, {57, 61, 64}, {50, 53, 57}}, // library: D minor, G minor, A, D minor
    };
    const double tempo[3] = {84.0, 96.0, 72.0};
    piece = std::clamp(piece, 0, 2);
    const double beat = 60.0 / tempo[piece];
    SoundClip clip = Silence(beat * 16.0);
    for (int bar = 0; bar < 4; ++bar) {
        const int* chord = progressions[piece][bar];
        const double barStart = bar * 4 * beat;
        // A soft pad of the chord, the bass an octave below, and an arpeggio on the eighths.
        for (int k = 0; k < 3; ++k)
            AddNote(clip, barStart, 4 * beat - 0.02, Midi(chord[k]), 0.16f, -0.5f + 0.5f * float(k), 0.1f, 0.4);
        AddNote(clip, barStart, 2 * beat, Midi(chord[0] - 12), 0.3f, 0.0f, 0.3f, 0.02);
        AddNote(clip, barStart + 2 * beat, 2 * beat - 0.02, Midi(chord[0] - 12), 0.25f, 0.0f, 0.3f, 0.02);
        for (int step = 0; step < 8; ++step) {
            const int note = chord[(step * (piece + 1)) % 3] + 12 * (step % 4 == 3 ? 1 : 0) + 12;
            AddNote(clip, barStart + step * beat * 0.5, beat * 0.45, Midi(note), 0.14f, step % 2 ? 0.4f : -0.4f, 0.35f);
        }
    }
    Normalize(clip, 0.6f);
    return clip;
}

} // namespace QorDemo
