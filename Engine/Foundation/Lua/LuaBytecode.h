#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace QOR {

// The Lua 5.2 we link dumps functions with their debug information (source text, line table, local
// and upvalue names), and the handler sources are kept as chunk names, so a dumped handler would
// carry its whole source. This rewrites a chunk made by this build's lua_dump without that
// information. Input of another build, or truncated or malformed input, gives false and leaves `out`
// empty.
bool StripLuaBytecode(std::string_view chunk, std::vector<uint8_t>& out);

} // namespace QOR
