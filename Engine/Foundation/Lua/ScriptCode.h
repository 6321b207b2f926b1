#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace QOR {

// The compiled code of one handler function: its own stripped bytecode, or a view of a record in the
// mapped "bytecode.dat" that many handlers share. Copies share the view.
struct ScriptCode {
    std::vector<uint8_t> bytes; // unused while view is set
    std::string source;         // the text the code was compiled from, when known
    const uint8_t* view = nullptr; // a 32-bit little-endian length, then that many bytes; not owned

    // The bytecode the Lua loader receives: the view's bytes after its length word, else the own bytes.
    std::string_view Code() const
    {
        if (view != nullptr) {
            uint32_t length = uint32_t(view[0]) | uint32_t(view[1]) << 8 | uint32_t(view[2]) << 16 |
                uint32_t(view[3]) << 24;
            return {reinterpret_cast<const char*>(view) + 4, length};
        }
        return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
    }
};

} // namespace QOR
