#include "Foundation/Serialization/TagNesting.h"

#include <cstring>

namespace QOR {

size_t TagNestingDepth(const char* text)
{
    size_t depth = 0, deepest = 0;
    const char* p = text;
    while ((p = std::strchr(p, '<')) != nullptr) {
        if (p[1] == '/') {
            if (depth)
                --depth;
            ++p;
            continue;
        }
        if (p[1] == '!') {
            const char* close = nullptr;
            if (std::strncmp(p, "<![CDATA[", 9) == 0)
                close = std::strstr(p + 9, "]]>");
            else if (std::strncmp(p, "<!--", 4) == 0)
                close = std::strstr(p + 4, "-->");
            else
                close = std::strchr(p + 2, '>');
            if (!close)
                break;
            p = close + 1;
            continue;
        }
        if (p[1] == '?') {
            const char* close = std::strstr(p + 2, "?>");
            if (!close)
                break;
            p = close + 2;
            continue;
        }
        // An opening tag; one that closes itself adds no level. Quoted attribute values may hold '>'.
        const char* q = p + 1;
        char quote = 0;
        while (*q && (quote || *q != '>')) {
            if (quote) {
                if (*q == quote)
                    quote = 0;
            } else if (*q == '"' || *q == '\'') {
                quote = *q;
            }
            ++q;
        }
        if (!*q)
            break;
        if (q[-1] != '/') {
            ++depth;
            if (depth > deepest)
                deepest = depth;
            if (deepest > kMaxTagNesting)
                return deepest;
        }
        p = q + 1;
    }
    return deepest;
}

} // namespace QOR
