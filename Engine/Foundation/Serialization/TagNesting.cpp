#include "Foundation/Serialization/TagNesting.h"

#include <rapidxml.hpp>

#include <cstdint>
#include <cstring>

namespace QOR {
namespace {

// The parser's own character classes: a walk with any other idea of a name or a blank could be
// talked into counting a deep text as shallow.
using Classes = rapidxml::internal::lookup_tables<0>;

bool IsBlank(char c)
{
    return Classes::lookup_whitespace[static_cast<uint8_t>(c)] != 0;
}

bool IsNodeNameChar(char c)
{
    return Classes::lookup_node_name[static_cast<uint8_t>(c)] != 0;
}

bool IsAttributeNameChar(char c)
{
    return Classes::lookup_attribute_name[static_cast<uint8_t>(c)] != 0;
}

// The first `c` from p on, or null at the terminator. A plain walk rather than strchr: a checked
// build reads the whole rest of the text at every strchr, which makes a walk over a long text
// quadratic there.
const char* FindChar(const char* p, char c)
{
    while (*p != c) {
        if (*p == '\0')
            return nullptr;
        ++p;
    }
    return p;
}

const char* SkipBlanks(const char* p)
{
    while (IsBlank(*p))
        ++p;
    return p;
}

// Null when the text ends first: the parser stops there with an error.
const char* SkipPast(const char* p, const char* terminator)
{
    const char* found = std::strstr(p, terminator);
    return found != nullptr ? found + std::strlen(terminator) : nullptr;
}

// A document type declaration up to its '>', skipping bracketed parts by counting brackets, as the
// parser does (quotes mean nothing to it there).
const char* SkipDoctype(const char* p)
{
    while (*p != '>') {
        if (*p == '\0')
            return nullptr;
        if (*p++ != '[')
            continue;
        for (int depth = 1; depth > 0; ++p) {
            if (*p == '[')
                ++depth;
            else if (*p == ']')
                --depth;
            else if (*p == '\0')
                return nullptr;
        }
    }
    return p + 1;
}

// One node, p just after its '<'. Returns where the parser goes on, or null where it stops with an
// error; `opened` tells whether an element's contents begin there.
const char* SkipNodeStart(const char* p, bool& opened)
{
    opened = false;
    if (*p == '?') // the "<?xml " declaration and processing instructions alike end at "?>"
        return SkipPast(p + 1, "?>");
    if (*p == '!') {
        if (p[1] == '-' && p[2] == '-')
            return SkipPast(p + 3, "-->");
        if (std::strncmp(p + 1, "[CDATA[", 7) == 0)
            return SkipPast(p + 8, "]]>");
        if (std::strncmp(p + 1, "DOCTYPE", 7) == 0 && IsBlank(p[8]))
            return SkipDoctype(p + 9);
        const char* close = FindChar(p + 1, '>'); // any other "<!": skipped up to '>'
        return close != nullptr ? close + 1 : nullptr;
    }

    const char* name = p;
    while (IsNodeNameChar(*p))
        ++p;
    if (p == name)
        return nullptr;
    p = SkipBlanks(p);
    while (IsAttributeNameChar(*p)) {
        while (IsAttributeNameChar(*p))
            ++p;
        p = SkipBlanks(p);
        if (*p != '=')
            return nullptr;
        p = SkipBlanks(p + 1);
        const char quote = *p;
        if (quote != '"' && quote != '\'')
            return nullptr;
        // Entities inside the value never reach past its closing quote.
        const char* close = FindChar(p + 1, quote);
        if (close == nullptr)
            return nullptr;
        p = SkipBlanks(close + 1);
    }
    if (*p == '>') {
        opened = true;
        return p + 1;
    }
    if (*p == '/' && p[1] == '>')
        return p + 2;
    return nullptr;
}

} // namespace

size_t TagNestingDepth(const char* text)
{
    const char* p = text;
    if (static_cast<uint8_t>(p[0]) == 0xEF && static_cast<uint8_t>(p[1]) == 0xBB && static_cast<uint8_t>(p[2]) == 0xBF)
        p += 3;
    size_t depth = 0;
    size_t deepest = 0;
    for (;;) {
        if (depth == 0) {
            // Between top-level nodes only blanks may stand.
            p = SkipBlanks(p);
            if (*p != '<')
                break;
        } else {
            // Character data runs up to the next '<'; entity errors inside it would stop the parser
            // sooner, never later.
            p = FindChar(p, '<');
            if (p == nullptr)
                break;
            if (p[1] == '/') {
                p += 2;
                while (IsNodeNameChar(*p))
                    ++p;
                p = SkipBlanks(p);
                if (*p != '>')
                    break;
                ++p;
                --depth;
                continue;
            }
        }
        bool opened = false;
        p = SkipNodeStart(p + 1, opened);
        if (p == nullptr)
            break;
        if (opened && ++depth > deepest) {
            deepest = depth;
            if (deepest > kMaxTagNesting)
                break;
        }
    }
    return deepest;
}

} // namespace QOR
