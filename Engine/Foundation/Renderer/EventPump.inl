#pragma once

namespace QOR {

template <typename Out>
void ForEachCodePoint(const char* text, Out&& out)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (*p != 0) {
        const unsigned lead = *p;
        unsigned length = 0;
        uint32_t codePoint = 0;
        uint32_t minimum = 0;
        if (lead < 0x80) {
            out(uint32_t(lead));
            ++p;
            continue;
        }
        if ((lead & 0xE0) == 0xC0) {
            length = 2;
            codePoint = lead & 0x1F;
            minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            codePoint = lead & 0x0F;
            minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            codePoint = lead & 0x07;
            minimum = 0x10000;
        } else {
            ++p; // a stray continuation byte or an invalid lead
            continue;
        }
        unsigned taken = 1;
        while (taken < length && (p[taken] & 0xC0) == 0x80) {
            codePoint = (codePoint << 6) | (p[taken] & 0x3F);
            ++taken;
        }
        if (taken == length && codePoint >= minimum && codePoint <= 0x10FFFF &&
            (codePoint < 0xD800 || codePoint > 0xDFFF))
            out(codePoint);
        p += taken;
    }
}

} // namespace QOR
