/*
 * Turns the bytes of a cursor file into one RGBA picture, and that picture into an SDL colour
 * cursor. ReadCursorFile checks the six-byte directory and scans each sixteen-byte entry. It reads
 * only each picture's declared size through OutlineOf, keeps the one nearest the preferred size,
 * and only then decodes that one with libpng or DecodeBitmap. LoadCursorFile reads a regular file
 * into memory under a size cap and passes the bytes on. ReadCursorFile and LoadCursorFile leave
 * the output image empty on every error.
 */
#include "Platform/CursorFile.h"

#include "Platform/FileSystemPlatform.h"

#include <SDL.h>
#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <cstring>

namespace QOR::Platform {
namespace {

// The directory holds a reserved word, the type (2 for a cursor) and the picture count, each
// 16-bit little-endian. Each entry after it is 16 bytes: the hot spot at bytes 4 and 6, the byte
// count at 8 and the offset at 12.
constexpr size_t kDirectorySize = 6;
constexpr size_t kEntrySize = 16;
constexpr uint32_t kInfoHeaderSize = 40; // the bitmap header every later version starts with
constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Little-endian reads with no bounds of their own: every caller checks beforehand that the bytes
// lie inside the buffer.
uint16_t Read16(const uint8_t* at)
{
    return uint16_t(at[0] | (at[1] << 8));
}

uint32_t Read32(const uint8_t* at)
{
    return uint32_t(at[0]) | (uint32_t(at[1]) << 8) | (uint32_t(at[2]) << 16) | (uint32_t(at[3]) << 24);
}

// PNG stores its numbers big-endian, unlike the cursor directory and the bitmap header.
uint32_t ReadBig32(const uint8_t* at)
{
    return (uint32_t(at[0]) << 24) | (uint32_t(at[1]) << 16) | (uint32_t(at[2]) << 8) | uint32_t(at[3]);
}

// One directory entry with the bytes of its picture.
struct Entry {
    const uint8_t* data = nullptr;
    size_t size = 0;
    int32_t hotSpotX = 0;
    int32_t hotSpotY = 0;
};

// Size and colour depth a picture declares, read without decoding it.
struct Outline {
    bool readable = false;
    int32_t width = 0;
    int32_t height = 0;
    int32_t bits = 0;
};

bool IsPng(const Entry& entry)
{
    return entry.size >= sizeof kPngSignature && std::memcmp(entry.data, kPngSignature, sizeof kPngSignature) == 0;
}

// Works from headers alone, so choosing among many entries costs no decoding. An outline is
// readable only when both sides come out positive.
Outline OutlineOf(const Entry& entry)
{
    Outline outline;
    if (IsPng(entry)) {
        // The IHDR chunk always comes first: length, "IHDR", width, height, bit depth, colour type.
        if (entry.size < 26 || std::memcmp(entry.data + 12, "IHDR", 4) != 0)
            return outline;
        // Clamped so that a side of 2^31 or more stays a large positive int32_t instead of turning
        // negative. DecodePng later refuses it as too large.
        outline.width = int32_t(std::min<uint32_t>(ReadBig32(entry.data + 16), 0x7FFFFFFF));
        outline.height = int32_t(std::min<uint32_t>(ReadBig32(entry.data + 20), 0x7FFFFFFF));
        // PNG counts as 32 bits, so at equal distance it wins over any bitmap of fewer bits and
        // ties with a 32-bit one.
        outline.bits = 32;
    } else {
        if (entry.size < kInfoHeaderSize || Read32(entry.data) < kInfoHeaderSize)
            return outline;
        outline.width = int32_t(Read32(entry.data + 4));
        // Halved because the bitmap height covers both colour and mask rows: a stored 64 reads as
        // 32.
        outline.height = int32_t(Read32(entry.data + 8)) / 2;
        outline.bits = Read16(entry.data + 14);
    }
    outline.readable = outline.width > 0 && outline.height > 0;
    return outline;
}

CursorFileError DecodePng(const Entry& entry, CursorImage& image)
{
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    // This step reads only the header. The size check below therefore runs before any pixel memory
    // is allocated, so a PNG claiming 100000 x 100000 is refused before gigabytes are requested.
    if (!png_image_begin_read_from_memory(&png, entry.data, entry.size))
        return CursorFileError::BadImage;
    if (png.width == 0 || png.height == 0 || png.width > uint32_t(kMaxCursorSide) ||
        png.height > uint32_t(kMaxCursorSide)) {
        png_image_free(&png);
        return CursorFileError::Unsupported;
    }
    // Asking for RGBA makes libpng convert any colour type and bit depth into 4 bytes per pixel,
    // the layout CursorImage holds.
    png.format = PNG_FORMAT_RGBA;
    image.width = int32_t(png.width);
    image.height = int32_t(png.height);
    image.pixels.assign(size_t(png.width) * png.height * 4, 0);
    if (!png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr)) {
        png_image_free(&png);
        return CursorFileError::BadImage;
    }
    return CursorFileError::None;
}

// A bitmap picture: the colour (XOR) rows, then the 1-bit transparency (AND) rows, both bottom-up and
// padded to 4 bytes, the colour rows after the header and its palette.
CursorFileError DecodeBitmap(const Entry& entry, CursorImage& image)
{
    if (entry.size < kInfoHeaderSize)
        return CursorFileError::Truncated;
    const uint8_t* header = entry.data;
    const uint32_t headerSize = Read32(header);
    if (headerSize < kInfoHeaderSize)
        return headerSize == 12 ? CursorFileError::Unsupported : CursorFileError::BadImage;
    const int32_t width = int32_t(Read32(header + 4));
    const int32_t doubledHeight = int32_t(Read32(header + 8));
    const uint16_t planes = Read16(header + 12);
    const uint16_t bits = Read16(header + 14);
    const uint32_t compression = Read32(header + 16);
    const uint32_t coloursUsed = Read32(header + 32);
    // The header counts the colour and mask rows together, so a picture is half as high.
    const int32_t height = doubledHeight / 2;
    // A planes value of 0 passes as well as 1; only values above 1 are refused.
    if (width <= 0 || height <= 0 || planes > 1)
        return CursorFileError::BadImage;
    if (width > kMaxCursorSide || height > kMaxCursorSide)
        return CursorFileError::Unsupported;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
        return CursorFileError::Unsupported;
    if (compression != 0)
        return CursorFileError::Unsupported;

    // For 8 bits or fewer, a count of 0 means the full palette of 2^bits entries (256 for 8-bit),
    // and a larger count than the bits can index is damage. Above 8 bits the declared count is
    // still added to colourStart, so it moves the colour rows.
    uint64_t paletteEntries = coloursUsed;
    if (bits <= 8) {
        if (paletteEntries == 0)
            paletteEntries = uint64_t(1) << bits;
        if (paletteEntries > (uint64_t(1) << bits))
            return CursorFileError::BadImage;
    }
    const uint64_t paletteStart = headerSize;
    const uint64_t colourStart = paletteStart + paletteEntries * 4;
    // Rows are padded to 32-bit words. A 32-pixel 4-bit row takes (128 + 31) / 32 * 4 = 16 bytes,
    // and its 1-bit mask row (32 + 31) / 32 * 4 = 4 bytes. Everything is computed in 64 bits, so a
    // huge colour count cannot wrap.
    const uint64_t colourStride = (uint64_t(width) * bits + 31) / 32 * 4;
    const uint64_t maskStart = colourStart + colourStride * uint64_t(height);
    const uint64_t maskStride = (uint64_t(width) + 31) / 32 * 4;
    const uint64_t maskEnd = maskStart + maskStride * uint64_t(height);
    // Checking the mask's start puts every colour row inside the buffer. The mask itself may still
    // be cut short, which matters only when no pixel carries alpha.
    if (maskStart > entry.size)
        return CursorFileError::Truncated;
    const uint8_t* palette = entry.data + paletteStart;
    const uint8_t* colours = entry.data + colourStart;
    const uint8_t* mask = maskEnd <= entry.size ? entry.data + maskStart : nullptr;

    image.width = width;
    image.height = height;
    image.pixels.assign(size_t(width) * size_t(height) * 4, 0);
    bool anyAlpha = false;
    for (int32_t y = 0; y < height; ++y) {
        // Rows are stored bottom-up, so output row y reads stored row height - 1 - y.
        const uint8_t* row = colours + uint64_t(height - 1 - y) * colourStride;
        uint8_t* out = image.pixels.data() + size_t(y) * size_t(width) * 4;
        for (int32_t x = 0; x < width; ++x, out += 4) {
            uint8_t blue = 0, green = 0, red = 0, alpha = 0;
            if (bits <= 8) {
                const uint32_t bit = uint32_t(x) * bits;
                // Pixels are packed from the high bit. For 4-bit x = 3: bit = 12, the byte is
                // row[1] and the shift is 8 - 4 - 4 = 0, which gives its low nibble.
                const uint32_t index = (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
                // An index past a short palette shows black, as the system draws it.
                if (index < paletteEntries) {
                    blue = palette[index * 4];
                    green = palette[index * 4 + 1];
                    red = palette[index * 4 + 2];
                }
            } else {
                const uint8_t* pixel = row + size_t(x) * (bits / 8);
                blue = pixel[0];
                green = pixel[1];
                red = pixel[2];
                // 24-bit pixels start at alpha 0 and so rely entirely on the mask pass for
                // opacity.
                alpha = bits == 32 ? pixel[3] : 0;
                anyAlpha = anyAlpha || alpha != 0;
            }
            // Stored order is blue, green, red; the output is red, green, blue, alpha.
            out[0] = red;
            out[1] = green;
            out[2] = blue;
            out[3] = alpha;
        }
    }
    // A 32-bit picture that uses its alpha channel needs no mask; every other picture takes its
    // transparency from the mask, and cannot do without it.
    if (anyAlpha)
        return CursorFileError::None;
    // The partly filled picture is cleared, so the caller never sees colours without transparency.
    if (mask == nullptr) {
        image = CursorImage();
        return CursorFileError::Truncated;
    }
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = mask + uint64_t(height - 1 - y) * maskStride;
        uint8_t* out = image.pixels.data() + size_t(y) * size_t(width) * 4;
        for (int32_t x = 0; x < width; ++x, out += 4) {
            // A clear mask bit means opaque: the pixel keeps its colour with alpha 255. A set bit
            // over black stays fully transparent.
            const bool maskSet = (row[x / 8] >> (7 - x % 8)) & 1;
            if (!maskSet) {
                out[3] = 255;
            } else if (out[0] != 0 || out[1] != 0 || out[2] != 0) {
                // Mask set over a colour inverts the screen beneath, which a colour cursor cannot do:
                // such pixels (the text cursor's bar) are drawn opaque black instead.
                out[0] = out[1] = out[2] = 0;
                out[3] = 255;
            }
        }
    }
    return CursorFileError::None;
}

} // namespace

const char* CursorFileErrorText(CursorFileError error)
{
    switch (error) {
    case CursorFileError::None:
        return "no error";
    case CursorFileError::CannotOpen:
        return "the file cannot be read";
    case CursorFileError::NotACursor:
        return "not a cursor file";
    case CursorFileError::NoImage:
        return "no readable picture in the cursor file";
    case CursorFileError::Truncated:
        return "the cursor file is cut short";
    case CursorFileError::BadImage:
        return "a picture of the cursor file is damaged";
    case CursorFileError::Unsupported:
        return "a picture of the cursor file has a kind cursors do not use";
    }
    return "unknown error";
}

CursorFileError ReadCursorFile(const uint8_t* data, size_t size, CursorImage& image, int32_t preferredSize)
{
    image = CursorImage();
    // Needs reserved word 0 and type 2, or the bytes are not taken as a cursor at all.
    if (data == nullptr || size < kDirectorySize || Read16(data) != 0 || Read16(data + 2) != 2)
        return CursorFileError::NotACursor;
    const size_t count = Read16(data + 4);
    if (count == 0)
        return CursorFileError::NoImage;
    // The count is at most 65535, so count * 16 cannot overflow. The whole directory must fit
    // before any entry is read: 3 entries need 6 + 48 = 54 bytes.
    if (kDirectorySize + count * kEntrySize > size)
        return CursorFileError::Truncated;

    // Choose before decoding: a hostile directory may list 65535 large pictures.
    Entry chosen;
    Outline chosenOutline;
    int64_t chosenDistance = 0;
    bool anyInside = false;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* record = data + kDirectorySize + i * kEntrySize;
        const uint32_t bytes = Read32(record + 8);
        const uint32_t offset = Read32(record + 12);
        // Entries pointing past the end are skipped. When every entry does, the result is
        // Truncated rather than NoImage.
        if (offset >= size)
            continue;
        anyInside = true;
        Entry entry;
        entry.data = data + offset;
        // Some writers get the byte count wrong; what lies in the file is what can be read.
        entry.size = std::min<size_t>(bytes, size - offset);
        // These two 16-bit directory fields hold the hot spot, so it is never negative. It is
        // clamped to the decoded picture at the end.
        entry.hotSpotX = Read16(record + 4);
        entry.hotSpotY = Read16(record + 6);
        const Outline outline = OutlineOf(entry);
        if (!outline.readable)
            continue;
        // The distance is the sum of both side differences. With preferred size 32, a 48x48 and a
        // 16x16 picture both score 32, so bits decide. The strict comparisons keep the earliest
        // entry among full ties.
        const int64_t distance = std::abs(int64_t(outline.width) - preferredSize) + std::abs(int64_t(outline.height) - preferredSize);
        if (chosen.data == nullptr || distance < chosenDistance ||
            (distance == chosenDistance && outline.bits > chosenOutline.bits)) {
            chosen = entry;
            chosenOutline = outline;
            chosenDistance = distance;
        }
    }
    if (chosen.data == nullptr)
        return anyInside ? CursorFileError::NoImage : CursorFileError::Truncated;

    const CursorFileError error = IsPng(chosen) ? DecodePng(chosen, image) : DecodeBitmap(chosen, image);
    if (error != CursorFileError::None) {
        image = CursorImage();
        return error;
    }
    // Keeps the hot spot inside the picture: 40 on a 32-wide picture becomes 31.
    image.hotSpotX = std::min(chosen.hotSpotX, image.width - 1);
    image.hotSpotY = std::min(chosen.hotSpotY, image.height - 1);
    return CursorFileError::None;
}

CursorFileError LoadCursorFile(const std::string& path, CursorImage& image, int32_t preferredSize)
{
    image = CursorImage();
    // A named pipe under the cursor's name would hold the start until something wrote to it.
    FILE* file = OpenRegularFileToRead(path, false);
    if (file == nullptr)
        return CursorFileError::CannotOpen;
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    size_t read;
    while ((read = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        // Checked before appending, so memory never passes kMaxCursorFileSize. An oversized file
        // reports NotACursor.
        if (bytes.size() + read > kMaxCursorFileSize) {
            std::fclose(file);
            return CursorFileError::NotACursor;
        }
        bytes.insert(bytes.end(), chunk, chunk + read);
    }
    // fread returning 0 ends the loop both at end of file and on a read error; ferror tells the
    // two apart.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed)
        return CursorFileError::CannotOpen;
    return ReadCursorFile(bytes.data(), bytes.size(), image, preferredSize);
}

SDL_Cursor* CreateColorCursor(const CursorImage& image)
{
    if (image.width <= 0 || image.height <= 0 || image.pixels.size() != size_t(image.width) * size_t(image.height) * 4) {
        SDL_SetError("Empty cursor picture");
        return nullptr;
    }
    // The surface borrows the pixels with a pitch of width * 4 and no copy. The const_cast is
    // needed only because SDL's signature takes a non-const pointer.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(image.pixels.data()), image.width,
                                                              image.height, 32, image.width * 4, SDL_PIXELFORMAT_RGBA32);
    if (surface == nullptr)
        return nullptr;
    // SDL copies the pixels, so the surface over the caller's bytes can go at once.
    SDL_Cursor* cursor = SDL_CreateColorCursor(surface, image.hotSpotX, image.hotSpotY);
    SDL_FreeSurface(surface);
    return cursor;
}

} // namespace QOR::Platform
