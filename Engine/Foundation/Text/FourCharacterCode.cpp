#include "Foundation/Text/FourCharacterCode.h"

namespace QOR {

std::string FourCharacterCodeText(uint32_t code)
{
    std::string text(4, ' ');
    for (int i = 0; i < 4; ++i) {
        const unsigned byte = (code >> (24 - 8 * i)) & 0xFFu;
        if (byte < 0x20 || byte > 0x7E)
            return {};
        text[size_t(i)] = char(byte);
    }
    return text;
}

} // namespace QOR
