// Parses arbitrary text with the engine's tagged-text tree and with RapidXML (default flags) and
// stops at the first text on which they differ in what they accept, the error they give or the
// tree they build.
#include "Foundation/Serialization/TaggedTextTreeBesideRapidXml.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto comparison = QOR::Testing::CompareWithRapidXml(text);
    if (!comparison.difference.empty()) {
        std::fprintf(stderr, "differs from RapidXML: %s\n", comparison.difference.c_str());
        std::abort();
    }
    return 0;
}
