#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace QOR {

// Encodings of a translation table file, told by its first bytes.
enum class TextFileEncoding {
    kUtf8,
    kUtf16LittleEndian,
    kUtf16BigEndian,
    kUcs4LittleEndian, // refused
    kUcs4BigEndian,    // refused
};

// The encoding of a file that starts with `data` (fewer than four bytes are fine: a missing byte
// matches no pattern) and how many bytes of byte-order mark to skip.
TextFileEncoding DetectTextEncoding(const uint8_t* data, size_t size, size_t& skipped);

// The text in UTF-16, one code unit per character of the Basic Multilingual Plane:
// - UTF-16 is taken unit by unit; an odd last byte, which cannot hold a unit, is dropped.
// - UTF-8 gives U+FFFD for a byte that cannot start a sequence, for a sequence cut short by a byte
//   that does not continue it (that byte then starts afresh) or by the end of the data, and for
//   every four-byte sequence (outside the Basic Multilingual Plane).
// False for the UCS-4 encodings, which are not read.
bool DecodeTextAsUtf16(const uint8_t* data, size_t size, std::u16string& out, TextFileEncoding& encoding);

// Reads a translation table file into UTF-16. A file that cannot be opened warns "Could not open
// file {%s} (mode %s)"; a UCS-4 file warns "Unsupported encoding: %s\n". Both give false. `count`
// is the text's length plus one, as the resource reports its size.
bool ReadTextAsUTF16(const std::string& path, std::u16string& out, uint32_t& count);

} // namespace QOR
