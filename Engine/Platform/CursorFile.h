#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct SDL_Cursor;

namespace QOR::Platform {

// One picture of a ".cur" cursor file as straight RGBA bytes, rows top to bottom.
struct CursorImage {
    int32_t width = 0;
    int32_t height = 0;
    // The pixel that points; always inside the picture.
    int32_t hotSpotX = 0;
    int32_t hotSpotY = 0;
    std::vector<uint8_t> pixels; // width * height * 4
};

enum class CursorFileError {
    None,
    CannotOpen,  // the file cannot be read
    NotACursor,  // no cursor directory at the start
    NoImage,     // the directory lists no picture that can be read
    Truncated,   // a picture or the directory reaches past the end of the file
    BadImage,    // a picture's own header or PNG data is damaged
    Unsupported, // a picture kind cursors do not use (compressed bitmaps, 16-bit colours...)
};

const char* CursorFileErrorText(CursorFileError error);

// Largest side of a cursor picture: the directory cannot describe more.
constexpr int32_t kMaxCursorSide = 256;
// Files larger than this are not cursors.
constexpr size_t kMaxCursorFileSize = 16u << 20;

// Reads the cursor file's bytes: the directory, then the picture whose size is nearest to
// preferredSize (on equal distance the one with more colours, then the first). Pictures are
// bitmaps of 1, 4, 8, 24 or 32 bits per pixel with their transparency mask, or PNG. On an error the
// image is left empty.
CursorFileError ReadCursorFile(const uint8_t* data, size_t size, CursorImage& image, int32_t preferredSize = 32);
CursorFileError LoadCursorFile(const std::string& path, CursorImage& image, int32_t preferredSize = 32);

// An SDL colour cursor of the picture (SDL's video must be running); null with SDL's error set when
// SDL cannot make one. The caller frees it with SDL_FreeCursor.
SDL_Cursor* CreateColorCursor(const CursorImage& image);

} // namespace QOR::Platform
