#pragma once

#include <cstdint>
#include <string>

namespace QOR {

// The four characters of a result code packed first-in-most-significant-byte ("FILH" for
// 1179208776), or the empty text when one of its bytes is no printable ASCII character.
std::string FourCharacterCodeText(uint32_t code);

} // namespace QOR
