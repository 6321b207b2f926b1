#pragma once

#include <cstddef>
#include <string>

namespace QOR {

// Room Base64Encode needs for length bytes, its closing zero included.
constexpr size_t Base64EncodedSize(size_t length)
{
    return (length + 2) / 3 * 4 + 1;
}

// Writes the standard-alphabet Base64 text of the bytes with "=" padding and a closing zero; out
// holds at least Base64EncodedSize(length) bytes.
void Base64Encode(char* out, const void* bytes, size_t length);
std::string Base64Encode(const void* bytes, size_t length);

// Replaces out with the bytes of the Base64 text. Decoding stops at the first "=" or any
// character outside the alphabet (a line break included); a final group of two or three
// characters gives one or two bytes, a lone final character none.
void Base64Decode(std::string& out, const char* text);

} // namespace QOR
