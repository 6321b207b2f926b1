#pragma once

// Theora clips made by the tests with libtheora's own encoder, optionally with an interleaved Vorbis
// sound track, and the damage the tests do to them.

#include <ogg/ogg.h>
#include <theora/theoraenc.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace QOR::VideoTest {

using Bytes = std::vector<uint8_t>;

// One page's bytes, header then body.
using Page = Bytes;

struct ClipOptions {
    int width = 32;  // the picture
    int height = 16;
    int picX = 0;    // where the picture sits in the 16-aligned frame
    int picY = 0;
    int frameWidth = 0; // 0: the picture's size rounded up to 16 (after the offset)
    int frameHeight = 0;
    uint32_t fpsNumerator = 25;
    uint32_t fpsDenominator = 1;
    int frames = 10;
    th_pixel_fmt format = TH_PF_420;
    bool withSound = false;
};

// Colour of each frame in Y'CbCr over the whole frame (padding included); the picture region is
// what the decoder shows.
using FrameFill = std::function<void(int frame, int x, int y, uint8_t& luma, uint8_t& cb, uint8_t& cr)>;

// Frame k is a flat grey whose level tells the frame: Y' = 16 + 8 k (k < 28).
inline uint8_t GreyLumaOf(int frame)
{
    return uint8_t(16 + 8 * (frame % 28));
}

inline FrameFill GreyFrames()
{
    return [](int frame, int, int, uint8_t& y, uint8_t& cb, uint8_t& cr) {
        y = GreyLumaOf(frame);
        cb = cr = 128;
    };
}

// The RGB grey a limited-range Y' becomes.
inline int GreyRgbOf(int frame)
{
    return int(std::lround((GreyLumaOf(frame) - 16) * 255.0 / 219.0));
}

struct EncodedClip {
    std::vector<Page> pages; // in file order
    Bytes File() const
    {
        Bytes out;
        for (const Page& page : pages)
            out.insert(out.end(), page.begin(), page.end());
        return out;
    }
    // The pages that hold only headers (every stream's), the rest being data.
    size_t headerPages = 0;
};

inline Page PageBytes(const ogg_page& page)
{
    Page out(page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
    return out;
}

inline EncodedClip EncodeClip(const ClipOptions& options, const FrameFill& fill = GreyFrames())
{
    th_info info;
    th_info_init(&info);
    info.pic_width = uint32_t(options.width);
    info.pic_height = uint32_t(options.height);
    info.pic_x = uint32_t(options.picX);
    info.pic_y = uint32_t(options.picY);
    info.frame_width = uint32_t(options.frameWidth ? options.frameWidth : (options.picX + options.width + 15) & ~15);
    info.frame_height = uint32_t(options.frameHeight ? options.frameHeight : (options.picY + options.height + 15) & ~15);
    info.fps_numerator = options.fpsNumerator;
    info.fps_denominator = options.fpsDenominator;
    info.aspect_numerator = 1;
    info.aspect_denominator = 1;
    info.colorspace = TH_CS_UNSPECIFIED;
    info.pixel_fmt = options.format;
    info.target_bitrate = 0;
    info.quality = 63;
    info.keyframe_granule_shift = 4;
    th_enc_ctx* encoder = th_encode_alloc(&info);
    if (encoder == nullptr)
        std::abort();
    ogg_stream_state video;
    ogg_stream_init(&video, 1001);
    th_comment comment;
    th_comment_init(&comment);

    std::vector<Page> videoHeaders, videoData, soundHeaders, soundData;
    ogg_page page;
    ogg_packet packet;
    bool first = true;
    while (th_encode_flushheader(encoder, &comment, &packet) > 0) {
        ogg_stream_packetin(&video, &packet);
        // The identification header has a page of its own, as Ogg requires of a stream's first page.
        if (first)
            while (ogg_stream_flush(&video, &page) != 0)
                videoHeaders.push_back(PageBytes(page));
        first = false;
    }
    while (ogg_stream_flush(&video, &page) != 0)
        videoHeaders.push_back(PageBytes(page));

    const int chromaShiftX = options.format == TH_PF_444 ? 0 : 1;
    const int chromaShiftY = options.format == TH_PF_420 ? 1 : 0;
    const int fw = int(info.frame_width), fh = int(info.frame_height);
    Bytes luma(size_t(fw) * fh), cbPlane(size_t(fw >> chromaShiftX) * (fh >> chromaShiftY)), crPlane(cbPlane.size());
    for (int frame = 0; frame < options.frames; ++frame) {
        for (int y = 0; y < fh; ++y)
            for (int x = 0; x < fw; ++x) {
                uint8_t l, cb, cr;
                fill(frame, x, y, l, cb, cr);
                luma[size_t(y) * fw + x] = l;
                if ((x & ((1 << chromaShiftX) - 1)) == 0 && (y & ((1 << chromaShiftY) - 1)) == 0) {
                    const size_t at = size_t(y >> chromaShiftY) * size_t(fw >> chromaShiftX) + size_t(x >> chromaShiftX);
                    cbPlane[at] = cb;
                    crPlane[at] = cr;
                }
            }
        th_ycbcr_buffer buffer;
        buffer[0] = {fw, fh, fw, luma.data()};
        buffer[1] = {fw >> chromaShiftX, fh >> chromaShiftY, fw >> chromaShiftX, cbPlane.data()};
        buffer[2] = {fw >> chromaShiftX, fh >> chromaShiftY, fw >> chromaShiftX, crPlane.data()};
        if (th_encode_ycbcr_in(encoder, buffer) != 0)
            std::abort();
        const int last = frame == options.frames - 1;
        while (th_encode_packetout(encoder, last, &packet) > 0) {
            ogg_stream_packetin(&video, &packet);
            // A page per frame, so that the tests can cut and damage the file frame by frame.
            while (ogg_stream_flush(&video, &page) != 0)
                videoData.push_back(PageBytes(page));
        }
    }
    while (ogg_stream_flush(&video, &page) != 0)
        videoData.push_back(PageBytes(page));
    th_encode_free(encoder);
    th_comment_clear(&comment);
    th_info_clear(&info);
    ogg_stream_clear(&video);

    if (options.withSound) {
        vorbis_info sound;
        vorbis_info_init(&sound);
        if (vorbis_encode_init_vbr(&sound, 2, 22050, 0.3f) != 0)
            std::abort();
        vorbis_comment soundComment;
        vorbis_comment_init(&soundComment);
        vorbis_dsp_state dsp;
        vorbis_analysis_init(&dsp, &sound);
        vorbis_block block;
        vorbis_block_init(&dsp, &block);
        ogg_stream_state stream;
        ogg_stream_init(&stream, 2002);
        ogg_packet h1, h2, h3;
        vorbis_analysis_headerout(&dsp, &soundComment, &h1, &h2, &h3);
        ogg_stream_packetin(&stream, &h1);
        while (ogg_stream_flush(&stream, &page) != 0)
            soundHeaders.push_back(PageBytes(page));
        ogg_stream_packetin(&stream, &h2);
        ogg_stream_packetin(&stream, &h3);
        while (ogg_stream_flush(&stream, &page) != 0)
            soundHeaders.push_back(PageBytes(page));
        auto drain = [&] {
            while (vorbis_analysis_blockout(&dsp, &block) == 1) {
                vorbis_analysis(&block, nullptr);
                vorbis_bitrate_addblock(&block);
                while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0) {
                    ogg_stream_packetin(&stream, &packet);
                    while (ogg_stream_flush(&stream, &page) != 0)
                        soundData.push_back(PageBytes(page));
                }
            }
        };
        const int samples = int(22050.0 * options.frames * options.fpsDenominator / options.fpsNumerator) + 1;
        for (int start = 0; start < samples; start += 1024) {
            const int count = std::min(1024, samples - start);
            float** channels = vorbis_analysis_buffer(&dsp, count);
            for (int i = 0; i < count; ++i)
                channels[0][i] = channels[1][i] = float(0.3 * std::sin((start + i) * 0.05));
            vorbis_analysis_wrote(&dsp, count);
            drain();
        }
        vorbis_analysis_wrote(&dsp, 0);
        drain();
        while (ogg_stream_flush(&stream, &page) != 0)
            soundData.push_back(PageBytes(page));
        ogg_stream_clear(&stream);
        vorbis_block_clear(&block);
        vorbis_dsp_clear(&dsp);
        vorbis_comment_clear(&soundComment);
        vorbis_info_clear(&sound);
    }

    // Every stream's first page, then the other header pages, then the data pages interleaved.
    EncodedClip clip;
    clip.pages.push_back(videoHeaders[0]);
    if (!soundHeaders.empty())
        clip.pages.push_back(soundHeaders[0]);
    clip.pages.insert(clip.pages.end(), videoHeaders.begin() + 1, videoHeaders.end());
    if (!soundHeaders.empty())
        clip.pages.insert(clip.pages.end(), soundHeaders.begin() + 1, soundHeaders.end());
    clip.headerPages = clip.pages.size();
    for (size_t i = 0; i < std::max(videoData.size(), soundData.size()); ++i) {
        if (i < soundData.size())
            clip.pages.push_back(soundData[i]);
        if (i < videoData.size())
            clip.pages.push_back(videoData[i]);
    }
    return clip;
}

// Recomputes a page's checksum after its bytes were changed, so that Ogg takes the damage in.
inline void FixChecksum(Page& bytes)
{
    ogg_page page;
    page.header = bytes.data();
    page.header_len = 27 + bytes[26];
    page.body = bytes.data() + page.header_len;
    page.body_len = long(bytes.size()) - page.header_len;
    ogg_page_checksum_set(&page);
}

// Byte offset of the first packet in a page (its body).
inline size_t BodyOffset(const Page& bytes)
{
    return 27 + size_t(bytes[26]);
}

inline void Put24(Page& bytes, size_t at, uint32_t value)
{
    bytes[at] = uint8_t(value >> 16);
    bytes[at + 1] = uint8_t(value >> 8);
    bytes[at + 2] = uint8_t(value);
}

} // namespace QOR::VideoTest
