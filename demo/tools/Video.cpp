#include "Video.h"

#include "AssetFiles.h"

#include <theora/theoraenc.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace QorDemo {

namespace {
uint8_t Clamp8(float v)
{
    return uint8_t(std::clamp(std::lround(v), 0L, 255L));
}
} // namespace

bool WriteTheoraVideo(const std::string& path, int width, int height, int fps, int frameCount,
    const std::function<void(Canvas&, int)>& drawFrame, std::string& error)
{
    // Theora codes whole macroblocks; the picture sits at the top left of the coded frame.
    const int codedWidth = (width + 15) & ~15;
    const int codedHeight = (height + 15) & ~15;
    th_info info;
    th_info_init(&info);
    info.frame_width = uint32_t(codedWidth);
    info.frame_height = uint32_t(codedHeight);
    info.pic_width = uint32_t(width);
    info.pic_height = uint32_t(height);
    info.pic_x = 0;
    info.pic_y = 0;
    info.fps_numerator = uint32_t(fps);
    info.fps_denominator = 1;
    info.aspect_numerator = 1;
    info.aspect_denominator = 1;
    info.colorspace = TH_CS_UNSPECIFIED;
    info.pixel_fmt = TH_PF_420;
    info.target_bitrate = 0;
    info.quality = 48;
    th_enc_ctx* encoder = th_encode_alloc(&info);
    th_info_clear(&info);
    if (!encoder) {
        error = "the Theora encoder refuses the format of " + path;
        return false;
    }
    ogg_stream_state stream;
    ogg_stream_init(&stream, 0x51 << 24 | 0x5649);
    std::vector<uint8_t> out;
    auto appendPage = [&out](const ogg_page& page) {
        out.insert(out.end(), page.header, page.header + page.header_len);
        out.insert(out.end(), page.body, page.body + page.body_len);
    };

    th_comment comment;
    th_comment_init(&comment);
    ogg_packet packet;
    ogg_page page;
    bool first = true;
    while (th_encode_flushheader(encoder, &comment, &packet) > 0) {
        ogg_stream_packetin(&stream, &packet);
        // The identification header has a page of its own.
        if (first) {
            while (ogg_stream_flush(&stream, &page) != 0)
                appendPage(page);
            first = false;
        }
    }
    while (ogg_stream_flush(&stream, &page) != 0)
        appendPage(page);
    th_comment_clear(&comment);

    std::vector<uint8_t> planeY(size_t(codedWidth) * size_t(codedHeight), 16);
    std::vector<uint8_t> planeU(size_t(codedWidth / 2) * size_t(codedHeight / 2), 128);
    std::vector<uint8_t> planeV(planeU.size(), 128);
    bool ok = true;
    for (int i = 0; i < frameCount && ok; ++i) {
        Canvas canvas(width, height, Rgba{0, 0, 0, 1});
        drawFrame(canvas, i);
        // BT.601 studio range, chroma averaged over 2 x 2 pixels.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const Rgba& p = canvas.At(x, y);
                planeY[size_t(y) * size_t(codedWidth) + size_t(x)]
                    = Clamp8(16.0f + 219.0f * (0.299f * p.r + 0.587f * p.g + 0.114f * p.b));
            }
        for (int y = 0; y < height / 2; ++y)
            for (int x = 0; x < width / 2; ++x) {
                float r = 0, g = 0, b = 0;
                for (int k = 0; k < 4; ++k) {
                    const Rgba& p = canvas.At(std::min(width - 1, 2 * x + (k & 1)), std::min(height - 1, 2 * y + (k >> 1)));
                    r += p.r * 0.25f;
                    g += p.g * 0.25f;
                    b += p.b * 0.25f;
                }
                const size_t at = size_t(y) * size_t(codedWidth / 2) + size_t(x);
                planeU[at] = Clamp8(128.0f + 224.0f * (-0.169f * r - 0.331f * g + 0.5f * b));
                planeV[at] = Clamp8(128.0f + 224.0f * (0.5f * r - 0.419f * g - 0.081f * b));
            }
        th_ycbcr_buffer buffer;
        buffer[0] = {codedWidth, codedHeight, codedWidth, planeY.data()};
        buffer[1] = {codedWidth / 2, codedHeight / 2, codedWidth / 2, planeU.data()};
        buffer[2] = {codedWidth / 2, codedHeight / 2, codedWidth / 2, planeV.data()};
        if (th_encode_ycbcr_in(encoder, buffer) != 0) {
            error = "the Theora encoder refused frame " + std::to_string(i) + " of " + path;
            ok = false;
            break;
        }
        const int last = i == frameCount - 1 ? 1 : 0;
        while (th_encode_packetout(encoder, last, &packet) > 0) {
            ogg_stream_packetin(&stream, &packet);
            while (ogg_stream_pageout(&stream, &page) != 0)
                appendPage(page);
        }
    }
    while (ogg_stream_flush(&stream, &page) != 0)
        appendPage(page);
    ogg_stream_clear(&stream);
    th_encode_free(encoder);
    return ok && WriteBytes(path, out.data(), out.size(), error);
}

} // namespace QorDemo
