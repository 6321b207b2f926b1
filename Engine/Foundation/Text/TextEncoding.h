#pragma once

#include <string>
#include <string_view>

namespace QOR {

// UTF-8 to UTF-16 keeping one 16-bit unit per character (Basic Multilingual Plane only); malformed
// input decodes by the same byte rules without a report.
std::u16string Utf8ToUtf16(const char* text);
std::u16string Utf8ToUtf16(std::string_view text);
// The same, appended to out, so that a caller converting every frame reuses one buffer.
void AppendUtf8AsUtf16(std::string_view text, std::u16string& out);

// UTF-16 to UTF-8 unit by unit, without surrogate pairing; stops at the first zero unit.
std::string Utf16ToUtf8(const char16_t* text);
std::string Utf16ToUtf8(std::u16string_view text);

// The number of bytes EncodeUtf16AsUtf8 writes for the text.
size_t Utf8LengthOfUtf16(std::u16string_view text);
void EncodeUtf16AsUtf8(std::u16string_view text, std::string& out);

// Appends each byte as one 16-bit unit (for ASCII patterns).
void AppendAscii(const char* text, std::u16string& out);

} // namespace QOR
