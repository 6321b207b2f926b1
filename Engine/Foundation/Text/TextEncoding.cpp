#include "Foundation/Text/TextEncoding.h"

#include <cstdint>

namespace QOR {

std::u16string Utf8ToUtf16(std::string_view text)
{
    std::u16string result;
    AppendUtf8AsUtf16(text, result);
    return result;
}

void AppendUtf8AsUtf16(std::string_view text, std::u16string& out)
{
    out.reserve(out.size() + text.size());
    uint32_t code = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        if (b < 0x80)
            code = b;
        else if (b < 0xC0)
            code = (code << 6) | (b & 0x3F);
        else if (b < 0xE0)
            code = b & 0x1F;
        else if (b < 0xF0)
            code = b & 0x0F;
        else
            code = b & 0x07;
        const bool nextIsContinuation
            = i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80;
        if (!nextIsContinuation && code <= 0x10FFFF)
            out.push_back(static_cast<char16_t>(code & 0xFFFF));
    }
}

std::u16string Utf8ToUtf16(const char* text)
{
    return text ? Utf8ToUtf16(std::string_view(text)) : std::u16string();
}

namespace {
template <typename Emit> void EncodeUnits(std::u16string_view text, Emit&& emit)
{
    for (char16_t u : text) {
        if (u == 0)
            break;
        if (u < 0x80) {
            emit(static_cast<char>(u));
        } else if (u < 0x800) {
            emit(static_cast<char>(0xC0 + (u >> 6)));
            emit(static_cast<char>(0x80 + (u & 0x3F)));
        } else if (u == 0xFFFE || u == 0xFFFF) {
            emit(static_cast<char>(u & 0xFF));
        } else {
            emit(static_cast<char>(0xE0 + (u >> 12)));
            emit(static_cast<char>(0x80 + ((u >> 6) & 0x3F)));
            emit(static_cast<char>(0x80 + (u & 0x3F)));
        }
    }
}
} // namespace

size_t Utf8LengthOfUtf16(std::u16string_view text)
{
    size_t length = 0;
    EncodeUnits(text, [&](char) { ++length; });
    return length;
}

void EncodeUtf16AsUtf8(std::u16string_view text, std::string& out)
{
    EncodeUnits(text, [&](char c) { out.push_back(c); });
}

std::string Utf16ToUtf8(std::u16string_view text)
{
    std::string result;
    result.reserve(Utf8LengthOfUtf16(text));
    EncodeUtf16AsUtf8(text, result);
    return result;
}

std::string Utf16ToUtf8(const char16_t* text)
{
    return text ? Utf16ToUtf8(std::u16string_view(text)) : std::string();
}

void AppendAscii(const char* text, std::u16string& out)
{
    for (; *text; ++text)
        out.push_back(static_cast<char16_t>(static_cast<unsigned char>(*text)));
}

} // namespace QOR
