// Reads arbitrary text with the engine's own C-grammar number readers and with the C library, and
// stops at the first text where value or end differ: polygons and records rely on reading exactly
// what the library would.
#include "Foundation/Text/Strings.h"
#include "FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    QOR::Fuzz::WriteSeedsIfAsked({QOR::Fuzz::BytesOf("12.5;3;"), QOR::Fuzz::BytesOf("-0.000123e-5"),
        QOR::Fuzz::BytesOf("  0x1Ap3"), QOR::Fuzz::BytesOf("-infinity"), QOR::Fuzz::BytesOf("123456789012345678901"),
        QOR::Fuzz::BytesOf("1e400"), QOR::Fuzz::BytesOf("9223372036854775808")});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The readers take zero-terminated texts; every suffix is a text of its own, as in a list.
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (size_t start = 0; start <= text.size(); ++start) {
        const char* begin = text.c_str() + start;
        char* libraryEnd = nullptr;
        const double library = std::strtod(begin, &libraryEnd);
        const char* end = nullptr;
        const double ours = QOR::ReadCDouble(begin, &end);
        // NaNs compare by bits as well: the library's sign and payload are kept.
        if (std::memcmp(&library, &ours, sizeof ours) != 0 || end != libraryEnd) {
            std::fprintf(stderr, "ReadCDouble(\"%s\") = %a ending at %td; strtod gives %a ending at %td\n", begin, ours,
                end - begin, library, libraryEnd - begin);
            std::abort();
        }
        char* longEnd = nullptr;
        const long libraryLong = std::strtol(begin, &longEnd, 10);
        const char* ourLongEnd = nullptr;
        const long ourLong = QOR::ReadCLong(begin, &ourLongEnd);
        if (ourLong != libraryLong || ourLongEnd != longEnd) {
            std::fprintf(stderr, "ReadCLong(\"%s\") = %ld ending at %td; strtol gives %ld ending at %td\n", begin,
                ourLong, ourLongEnd - begin, libraryLong, longEnd - begin);
            std::abort();
        }
    }
    return 0;
}
