#pragma once

#include "Platform/Theora/VideoByteSource.h"

#include <ogg/ogg.h>
#include <theora/theoradec.h>

#include <cstdint>
#include <string>

namespace QOR::Platform {

// Layout of the pixels a clip hands out: bytes in memory order, as the renderer's textures take them.
enum class TheoraOutputMode {
    Rgb,  // R, G, B
    Rgba, // R, G, B, A (always opaque)
};

inline int BytesPerPixel(TheoraOutputMode mode)
{
    return mode == TheoraOutputMode::Rgba ? 4 : 3;
}

// Largest picture side and area a clip may declare: the decoder allocates its frames from the header,
// so a damaged header must not ask for gigabytes.
constexpr uint32_t kMaxVideoSide = 8192;
constexpr uint64_t kMaxVideoPixels = uint64_t(4096) * 4096;

// Reads the first Theora stream of an Ogg file and decodes its frames one at a time into RGB(A)
// pictures. Other streams (sound tracks) are skipped page by page. Not thread-safe: one thread at a
// time drives it.
class TheoraStreamDecoder {
public:
    struct Picture {
        uint32_t width = 0;
        uint32_t height = 0;
        uint32_t fpsNumerator = 0;
        uint32_t fpsDenominator = 0;
        int pixelFormat = 0;
        bool operator==(const Picture&) const = default;
    };

    enum class Step {
        Frame, // a picture was decoded (and converted when asked)
        End,   // the stream has no more frames
        Failed // damaged data or a read error: see Error()
    };

    TheoraStreamDecoder();
    ~TheoraStreamDecoder();
    TheoraStreamDecoder(const TheoraStreamDecoder&) = delete;
    TheoraStreamDecoder& operator=(const TheoraStreamDecoder&) = delete;

    // Reads the headers from the start of the source. False (with Error set) when the source holds no
    // usable Theora stream.
    bool Open(VideoByteSource& source);
    // Back to the first frame, reading the headers again; they must describe the same picture.
    bool Rewind();
    void Close();

    // Decodes the next frame. With output, the picture goes there as width x height pixels of the
    // mode's layout, rows packed. frameIndex: the frame's place in the stream counted from its first
    // frame; after pages lost to damage it follows the stream's own frame numbers, so later frames
    // keep their times.
    Step DecodeFrame(uint8_t* output, TheoraOutputMode mode, uint64_t& frameIndex);

    const Picture& GetPicture() const { return picture_; }
    double FrameDuration() const { return double(picture_.fpsDenominator) / double(picture_.fpsNumerator); }
    const std::string& Error() const { return error_; }

private:
    enum class PageRead { Page, End, Failed };
    PageRead ReadPage(ogg_page& page);
    bool ReadHeaders();
    bool Fail(const char* message);
    void Convert(uint8_t* output, TheoraOutputMode mode);

    VideoByteSource* source_ = nullptr;
    ogg_sync_state sync_;
    ogg_stream_state stream_;
    bool streamOpen_ = false;
    bool streamEnded_ = false; // the last page of the stream has been read
    int64_t lastIndex_ = -1;   // the stream's frame number of the last frame decoded
    int64_t firstIndex_ = -1;  // ... and of the first one
    th_info info_;
    th_comment comment_;
    th_setup_info* setup_ = nullptr;
    th_dec_ctx* context_ = nullptr;
    Picture picture_;
    std::string error_;
};

} // namespace QOR::Platform
