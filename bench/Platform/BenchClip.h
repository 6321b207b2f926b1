#pragma once

// The clip the video benchmarks play, and the plain loop that decodes it straight against libogg,
// libtheora and libyuv on one thread: the limit both benchmarks report against.

#include "Platform/Theora/VideoTestFiles.h"

#include <libyuv/convert_argb.h>
#include <ogg/ogg.h>
#include <theora/theoradec.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace QOR::Bench {

constexpr int kClipWidth = 640;
constexpr int kClipHeight = 360;
constexpr int kClipFrames = 90;

// 90 frames at 30 per second of smooth moving shapes with some texture: motion the encoder must
// code, like a cut scene. Encoded once, on first use.
inline const VideoTest::Bytes& BenchClip()
{
    static const VideoTest::Bytes file = VideoTest::EncodeClip(
        {.width = kClipWidth, .height = kClipHeight, .fpsNumerator = 30, .frames = kClipFrames},
        [](int frame, int x, int y, uint8_t& l, uint8_t& cb, uint8_t& cr) {
            const double wave = std::sin((x + frame * 4) * 0.03) * std::cos((y - frame * 2) * 0.025);
            l = uint8_t(120 + 80 * wave + ((x * 7 + y * 13 + frame) & 7));
            cb = uint8_t(128 + 60 * std::sin((x + y + frame * 3) * 0.01));
            cr = uint8_t(128 + 60 * std::cos((x - y - frame * 5) * 0.012));
        }).File();
    return file;
}

// Decodes the whole clip into `rgb` (width x height x 3, RGB order) frame by frame, calling
// `show()` after each; returns the frames decoded.
template <class Show>
int DecodeClipPlainly(std::vector<uint8_t>& rgb, Show&& show)
{
    const VideoTest::Bytes& file = BenchClip();
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    char* buffer = ogg_sync_buffer(&sync, long(file.size()));
    std::memcpy(buffer, file.data(), file.size());
    ogg_sync_wrote(&sync, long(file.size()));
    ogg_stream_state stream;
    th_info info;
    th_comment comment;
    th_info_init(&info);
    th_comment_init(&comment);
    th_setup_info* setup = nullptr;
    th_dec_ctx* decoder = nullptr;
    int headers = 0;
    int shown = 0;
    ogg_page page;
    while (ogg_sync_pageout(&sync, &page) == 1) {
        if (ogg_page_bos(&page))
            ogg_stream_init(&stream, ogg_page_serialno(&page));
        ogg_stream_pagein(&stream, &page);
        ogg_packet packet;
        while (ogg_stream_packetout(&stream, &packet) == 1) {
            if (headers < 3) {
                th_decode_headerin(&info, &comment, &setup, &packet);
                if (++headers == 3)
                    decoder = th_decode_alloc(&info, setup);
                continue;
            }
            if (th_decode_packetin(decoder, &packet, nullptr) != 0)
                continue;
            th_ycbcr_buffer planes;
            th_decode_ycbcr_out(decoder, planes);
            libyuv::I420ToRAW(planes[0].data, planes[0].stride, planes[1].data, planes[1].stride, planes[2].data,
                planes[2].stride, rgb.data(), kClipWidth * 3, kClipWidth, kClipHeight);
            show();
            ++shown;
        }
    }
    th_decode_free(decoder);
    th_setup_free(setup);
    th_comment_clear(&comment);
    th_info_clear(&info);
    ogg_stream_clear(&stream);
    ogg_sync_clear(&sync);
    return shown;
}

} // namespace QOR::Bench
