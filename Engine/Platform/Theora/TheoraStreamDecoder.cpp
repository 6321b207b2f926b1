#include "Platform/Theora/TheoraStreamDecoder.h"

#include <libyuv/convert_argb.h>

namespace QOR::Platform {
namespace {

constexpr long kReadChunk = 16384;
// Frames that one lost page can hold (a page has at most 255 packets).
constexpr int64_t kMaxLostFrames = 256;

} // namespace

TheoraStreamDecoder::TheoraStreamDecoder()
{
    ogg_sync_init(&sync_);
    th_info_init(&info_);
    th_comment_init(&comment_);
}

TheoraStreamDecoder::~TheoraStreamDecoder()
{
    Close();
    ogg_sync_clear(&sync_);
    th_info_clear(&info_);
    th_comment_clear(&comment_);
}

void TheoraStreamDecoder::Close()
{
    if (context_ != nullptr)
        th_decode_free(context_);
    context_ = nullptr;
    if (setup_ != nullptr)
        th_setup_free(setup_);
    setup_ = nullptr;
    if (streamOpen_)
        ogg_stream_clear(&stream_);
    streamOpen_ = false;
    streamEnded_ = false;
    lastIndex_ = -1;
    firstIndex_ = -1;
    th_info_clear(&info_);
    th_info_init(&info_);
    th_comment_clear(&comment_);
    th_comment_init(&comment_);
    ogg_sync_reset(&sync_);
}

bool TheoraStreamDecoder::Fail(const char* message)
{
    error_ = message;
    return false;
}

TheoraStreamDecoder::PageRead TheoraStreamDecoder::ReadPage(ogg_page& page)
{
    for (;;) {
        // -1: bytes were skipped to find the next page (damage that Ogg's checksums caught); pages
        // after it may already be buffered.
        const int found = ogg_sync_pageout(&sync_, &page);
        if (found == 1)
            return PageRead::Page;
        if (found < 0)
            continue;
        char* buffer = ogg_sync_buffer(&sync_, kReadChunk);
        if (buffer == nullptr) {
            error_ = "out of memory reading the video";
            return PageRead::Failed;
        }
        const long read = source_->Read(reinterpret_cast<uint8_t*>(buffer), size_t(kReadChunk));
        if (read < 0) {
            error_ = "the video file cannot be read";
            return PageRead::Failed;
        }
        if (read == 0)
            return PageRead::End;
        ogg_sync_wrote(&sync_, read);
    }
}

bool TheoraStreamDecoder::Open(VideoByteSource& source)
{
    Close();
    source_ = &source;
    error_.clear();
    if (!ReadHeaders()) {
        Close();
        return false;
    }
    return true;
}

bool TheoraStreamDecoder::ReadHeaders()
{
    int headers = 0;
    bool sawPage = false;
    ogg_page page;
    while (headers < 3) {
        const PageRead read = ReadPage(page);
        if (read == PageRead::Failed)
            return false;
        if (read == PageRead::End)
            return Fail(!sawPage ? "not an Ogg file"
                                 : streamOpen_ ? "the video's headers are cut short" : "no Theora video in the file");
        sawPage = true;
        if (!streamOpen_) {
            // The streams' first pages all come before any other page; a later page means that
            // none of them was Theora.
            if (!ogg_page_bos(&page))
                return Fail("no Theora video in the file");
            ogg_stream_state probe;
            ogg_stream_init(&probe, ogg_page_serialno(&page));
            ogg_packet packet;
            if (ogg_stream_pagein(&probe, &page) == 0 && ogg_stream_packetout(&probe, &packet) == 1 &&
                th_decode_headerin(&info_, &comment_, &setup_, &packet) > 0) {
                stream_ = probe;
                streamOpen_ = true;
                headers = 1;
            } else {
                ogg_stream_clear(&probe);
                // A failed probe may have filled part of the header records.
                th_info_clear(&info_);
                th_info_init(&info_);
                th_comment_clear(&comment_);
                th_comment_init(&comment_);
            }
            // Packets after the identification header never share its page.
            continue;
        }
        if (ogg_page_serialno(&page) != stream_.serialno)
            continue;
        if (ogg_stream_pagein(&stream_, &page) != 0)
            return Fail("the video's headers are damaged");
        ogg_packet packet;
        int out;
        while (headers < 3 && (out = ogg_stream_packetout(&stream_, &packet)) != 0) {
            if (out < 0)
                return Fail("the video's headers are damaged");
            const int result = th_decode_headerin(&info_, &comment_, &setup_, &packet);
            if (result <= 0)
                return Fail(result == 0 ? "the video's headers are incomplete" : "the video's headers are damaged");
            ++headers;
        }
    }

    picture_.width = info_.pic_width;
    picture_.height = info_.pic_height;
    picture_.fpsNumerator = info_.fps_numerator;
    picture_.fpsDenominator = info_.fps_denominator;
    picture_.pixelFormat = int(info_.pixel_fmt);
    if (picture_.width == 0 || picture_.height == 0)
        return Fail("the video has no picture (0 x 0)");
    if (info_.frame_width > kMaxVideoSide || info_.frame_height > kMaxVideoSide ||
        uint64_t(info_.frame_width) * info_.frame_height > kMaxVideoPixels)
        return Fail("the video's picture is too large");
    if (info_.pic_x + uint64_t(info_.pic_width) > info_.frame_width ||
        info_.pic_y + uint64_t(info_.pic_height) > info_.frame_height)
        return Fail("the video's headers are damaged");
    if (info_.fps_numerator == 0 || info_.fps_denominator == 0)
        return Fail("the video has no frame rate");
    if (info_.pixel_fmt != TH_PF_420 && info_.pixel_fmt != TH_PF_422 && info_.pixel_fmt != TH_PF_444)
        return Fail("the video's pixel format is unknown");
    context_ = th_decode_alloc(&info_, setup_);
    if (context_ == nullptr)
        return Fail("the video's headers are damaged");
    th_setup_free(setup_);
    setup_ = nullptr;
    return true;
}

bool TheoraStreamDecoder::Rewind()
{
    if (source_ == nullptr)
        return Fail("the video is not open");
    const Picture before = picture_;
    VideoByteSource* source = source_;
    Close();
    source_ = source;
    if (!source_->Rewind()) {
        Close();
        return Fail("the video file cannot go back to its start");
    }
    if (!ReadHeaders()) {
        Close();
        return false;
    }
    if (!(picture_ == before)) {
        Close();
        return Fail("the video file changed while it played");
    }
    return true;
}

TheoraStreamDecoder::Step TheoraStreamDecoder::DecodeFrame(uint8_t* output, TheoraOutputMode mode, uint64_t& frameIndex)
{
    if (context_ == nullptr) {
        if (error_.empty())
            error_ = "the video is not open";
        return Step::Failed;
    }
    for (;;) {
        ogg_packet packet;
        const int out = ogg_stream_packetout(&stream_, &packet);
        if (out == 1) {
            ogg_int64_t granule = 0;
            const int result = th_decode_packetin(context_, &packet, &granule);
            // A zero-length packet repeats the previous picture: still a frame with its own time.
            if (result != 0 && result != TH_DUPFRAME) {
                error_ = "the video's data is damaged";
                return Step::Failed;
            }
            // The page's last packet carries the stream's frame number; the others follow the previous
            // frame. A number that goes back, or leaps further than lost pages can explain, is damage:
            // trusting it could stall the clock or push the clip's end out of reach.
            int64_t index = lastIndex_ + 1;
            if (packet.granulepos >= 0) {
                const int64_t stated = th_granule_frame(context_, packet.granulepos);
                // A stream cut out of a longer one may start anywhere: times count from its first frame.
                if (lastIndex_ < 0 ? stated >= 0 : (stated > lastIndex_ && stated - lastIndex_ <= kMaxLostFrames))
                    index = stated;
            }
            if (firstIndex_ < 0)
                firstIndex_ = index;
            lastIndex_ = index;
            frameIndex = uint64_t(index - firstIndex_);
            if (output != nullptr)
                Convert(output, mode);
            return Step::Frame;
        }
        // out < 0: pages are missing (Ogg dropped a damaged one); the decoder goes on with the next
        // packet, as players do, and the picture mends itself at the next key frame.
        if (out < 0)
            continue;
        if (streamEnded_)
            return Step::End;
        ogg_page page;
        const PageRead read = ReadPage(page);
        if (read == PageRead::Failed)
            return Step::Failed;
        if (read == PageRead::End)
            return Step::End;
        if (ogg_page_serialno(&page) != stream_.serialno) {
            // A new first page after the data starts a chained file; only its first part plays.
            if (ogg_page_bos(&page))
                streamEnded_ = true;
            continue;
        }
        if (ogg_stream_pagein(&stream_, &page) != 0)
            continue;
        if (ogg_page_eos(&page))
            streamEnded_ = true;
    }
}

void TheoraStreamDecoder::Convert(uint8_t* output, TheoraOutputMode mode)
{
    th_ycbcr_buffer planes;
    if (th_decode_ycbcr_out(context_, planes) != 0)
        return;
    const int width = int(info_.pic_width);
    const int height = int(info_.pic_height);
    // Chroma planes are decimated horizontally for 4:2:0 and 4:2:2, vertically for 4:2:0 only.
    const int chromaX = info_.pixel_fmt == TH_PF_444 ? int(info_.pic_x) : int(info_.pic_x / 2);
    const int chromaY = info_.pixel_fmt == TH_PF_420 ? int(info_.pic_y / 2) : int(info_.pic_y);
    const uint8_t* y = planes[0].data + ptrdiff_t(info_.pic_y) * planes[0].stride + info_.pic_x;
    const uint8_t* u = planes[1].data + ptrdiff_t(chromaY) * planes[1].stride + chromaX;
    const uint8_t* v = planes[2].data + ptrdiff_t(chromaY) * planes[2].stride + chromaX;
    // libyuv names layouts by the 32-bit word: its "RAW" is R, G, B in memory and its "ABGR" is
    // R, G, B, A in memory, the byte orders GL_RGB and GL_RGBA read.
    using Converter = int (*)(const uint8_t*, int, const uint8_t*, int, const uint8_t*, int, uint8_t*, int, int, int);
    static constexpr Converter kConverters[3][2] = {
        {libyuv::I420ToRAW, libyuv::I420ToABGR},
        {libyuv::I422ToRAW, libyuv::I422ToABGR},
        {libyuv::I444ToRAW, libyuv::I444ToABGR},
    };
    const int format = info_.pixel_fmt == TH_PF_420 ? 0 : info_.pixel_fmt == TH_PF_422 ? 1 : 2;
    const int rgba = mode == TheoraOutputMode::Rgba ? 1 : 0;
    kConverters[format][rgba](y, planes[0].stride, u, planes[1].stride, v, planes[2].stride, output,
                              width * BytesPerPixel(mode), width, height);
}

} // namespace QOR::Platform
